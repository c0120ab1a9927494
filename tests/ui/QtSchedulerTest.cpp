/*
 * Checks QtScheduler's ordering and cancelling rules by running Qt's event loop through RunUntil,
 * which alternates ProcessPending with short waits until a condition holds or about two seconds
 * pass. One test mixes one-shot timers with posted tasks; the other a repeating timer that cancels
 * itself and an idle task that stops once it returns false.
 */
#include "platform/qt/QtScheduler.h"

#include "UiTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>

using lumora::platform::QtScheduler;

namespace {

// Runs the event loop until done() or about two seconds passed.
template <class Done> bool RunUntil(QtScheduler& scheduler, Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) {
        scheduler.ProcessPending();
        QTest::qWait(1);
    }
    return done();
}

} // namespace

TEST(QtScheduler, TimersFireInDueOrderAndPostedTasksInPostingOrder) {
    QtScheduler scheduler;
    std::string log;
    scheduler.StartTimer(60, false, [&] { log += "c"; });
    scheduler.StartTimer(20, false, [&] { log += "a"; });
    scheduler.StartTimer(40, false, [&] { log += "b"; });
    auto dropped = scheduler.StartTimer(30, false, [&] { log += "X"; });
    scheduler.Post([&] { log += "1"; });
    auto droppedPost = scheduler.Post([&] { log += "Y"; });
    scheduler.Post([&] {
        log += "2";
        scheduler.Post([&] { log += "3"; });
    });
    scheduler.Cancel(dropped);
    scheduler.Cancel(droppedPost);
    ASSERT_TRUE(RunUntil(scheduler, [&] { return log.size() >= 6; }));
    QTest::qWait(50);
    scheduler.ProcessPending();
    // Every posted task runs before any timer, even the 20 ms one; the task posted from within
    // task 2 comes after it, the cancelled X and Y never run, and the extra wait shows that
    // nothing arrives late.
    EXPECT_EQ(log, "123abc");
}

TEST(QtScheduler, RepeatingTimersAndIdleTasksStopWhenToldTo) {
    QtScheduler scheduler;
    int ticks = 0;
    lumora::platform::TaskId repeating = 0;
    repeating = scheduler.StartTimer(5, true, [&] {
        if (++ticks == 3) scheduler.Cancel(repeating); // cancelling itself while it runs
    });
    int idleRuns = 0;
    scheduler.AddIdle([&] { return ++idleRuns < 4; });
    ASSERT_TRUE(RunUntil(scheduler, [&] { return ticks >= 3 && idleRuns >= 4; }));
    QTest::qWait(40);
    scheduler.ProcessPending();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(idleRuns, 4);
}
