/*
 * Drives ManualScheduler, a scheduler whose clock moves only when the test advances it. Posted
 * tasks run before timers. Timers fire in due order, with ties broken by start order. Work posted
 * from inside a timer runs before the next timer. Cancel works on posted tasks and timers, even
 * from within a running callback. Idle tasks run after pending work until they report that they
 * are finished. A task that keeps posting itself makes the scheduler throw.
 */
#include "platform/ManualScheduler.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lumora::platform;

namespace {

struct Log {
    ManualScheduler& scheduler;
    std::vector<std::string> lines;
    // Returns a callback that, when run, records its label together with the clock time at that
    // moment, e.g. "tick@20".
    std::function<void()> Note(std::string what) {
        return [this, what] { lines.push_back(what + "@" + std::to_string(scheduler.Now())); };
    }
};

} // namespace

TEST(ManualScheduler, RunsTimersInDueOrderWithTheirPostedWorkBetween) {
    ManualScheduler scheduler;
    Log log{scheduler, {}};
    scheduler.StartTimer(30, false, log.Note("late"));
    scheduler.StartTimer(10, false, [&] {
        log.Note("first")();
        scheduler.Post(log.Note("posted by first"));
    });
    scheduler.StartTimer(10, true, log.Note("tick"));
    scheduler.Post(log.Note("posted"));
    scheduler.Post(log.Note("posted second"));

    // Posted work runs first at time 0. At 10, "first" beats "tick" because it was started
    // earlier, and its posted task runs before "tick". At 30, "late" precedes "tick" for the same
    // reason. The clock stops at 35.
    scheduler.AdvanceBy(35);
    EXPECT_EQ(scheduler.Now(), 35);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"posted@0", "posted second@0", "first@10",
                                                   "posted by first@10", "tick@10", "tick@20",
                                                   "late@30", "tick@30"}));
    EXPECT_EQ(scheduler.TimerCount(), 1u); // only the repeating one is left

    log.lines.clear();
    // RunNextTimer jumps the clock to the next due time: the repeating timer, last at 30, fires at
    // 40.
    EXPECT_TRUE(scheduler.RunNextTimer());
    EXPECT_EQ(log.lines, std::vector<std::string>{"tick@40"});
}

TEST(ManualScheduler, CancelStopsTasksAndTimersEvenFromInside) {
    ManualScheduler scheduler;
    int ticks = 0, dropped = 0;
    TaskId repeating = 0;
    repeating = scheduler.StartTimer(5, true, [&] {
        // Cancelling its own id inside the third tick (at 15) stops the repeating timer before
        // tick 4 is due.
        if (++ticks == 3) scheduler.Cancel(repeating);
    });
    TaskId posted = scheduler.Post([&] { ++dropped; });
    TaskId once = scheduler.StartTimer(1, false, [&] { ++dropped; });
    scheduler.Cancel(posted);
    scheduler.Cancel(once);
    scheduler.Cancel(12345); // unknown ids are ignored
    scheduler.AdvanceBy(100);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(dropped, 0);
    // After the cancellations no timer is left, so there is nothing to run.
    EXPECT_FALSE(scheduler.RunNextTimer());
}

TEST(ManualScheduler, IdleTasksRunAfterPendingWorkUntilDone) {
    ManualScheduler scheduler;
    std::vector<std::string> log;
    int thumbs = 0;
    scheduler.AddIdle([&] {
        log.push_back("thumb " + std::to_string(++thumbs));
        return thumbs < 3;
    });
    scheduler.Post([&] { log.push_back("posted"); });
    scheduler.StartTimer(0, false, [&] { log.push_back("zero timer"); });
    // First runs the posted task and the zero-delay timer, then one idle step; thumbs is 1 < 3, so
    // the idle task asks to run again.
    EXPECT_TRUE(scheduler.RunIdle());
    // Runs thumb 2 and thumb 3; the task returns false at 3 and is removed, leaving no idle work.
    EXPECT_FALSE(scheduler.RunIdleUntilDone());
    EXPECT_EQ(log,
              (std::vector<std::string>{"posted", "zero timer", "thumb 1", "thumb 2", "thumb 3"}));
    EXPECT_EQ(scheduler.IdleCount(), 0u);
    // The zero-delay timer ran without the clock moving.
    EXPECT_EQ(scheduler.Now(), 0);
}

TEST(ManualScheduler, EndlessSelfPostingStopsWithAnError) {
    ManualScheduler scheduler;
    std::function<void()> again = [&] { scheduler.Post(again); };
    scheduler.Post(again);
    // Each run posts itself again, so the queue never empties; ProcessPending throws rather than
    // looping forever.
    EXPECT_THROW(scheduler.ProcessPending(), std::runtime_error);
}
