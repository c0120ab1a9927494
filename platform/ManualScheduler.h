// A Scheduler whose clock moves only when told: every run is the same. For
// tests, and for headless runs that drive the work to its end.
//
// Time starts at 0 ms. Posted tasks run in the order posted; timers fire in
// the order of their due time, timers due at the same time in the order they
// were started. A repeating timer fires at start + interval, start + 2 ×
// interval, ...; an interval below 1 ms counts as 1 ms for repeating timers
// (0 is fine for one-shot ones). After every task or timer, the posted tasks
// it left behind run before time moves on.
#pragma once

#include "platform/Scheduler.h"

#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace lumora::platform {

class ManualScheduler : public Scheduler {
public:
    // ProcessPending stops with std::runtime_error after this many tasks in one
    // call: tasks that keep posting themselves would otherwise never end.
    static constexpr int MaxTasksPerCall = 1000000;

    int64_t Now() const { return now_; }

    void ProcessPending() override;
    TaskId Post(std::function<void()> task) override;
    TaskId AddIdle(std::function<bool()> task) override;
    TaskId StartTimer(int intervalMs, bool repeat, std::function<void()> task) override;
    void Cancel(TaskId id) override;

    // Moves the clock forward by ms, firing the timers that fall due on the
    // way at their own times. Runs the pending work first.
    void AdvanceBy(int64_t ms);
    // Moves the clock to the next timer's due time and fires it (with the
    // work it leaves behind). Returns false when no timer is left.
    bool RunNextTimer();
    // One idle moment: runs the pending work, then each idle task once, in the
    // order added. Returns whether idle tasks remain.
    bool RunIdle();
    // Runs idle moments until no idle task remains or rounds have been run.
    // Returns whether idle tasks remain.
    bool RunIdleUntilDone(int rounds = 100000);

    size_t PostedCount() const { return posted_.size(); }
    size_t IdleCount() const { return idle_.size(); }
    size_t TimerCount() const { return timers_.size(); }

private:
    struct Timer {
        int64_t due;
        int64_t interval;
        bool repeat;
        std::function<void()> task;
    };

    void RunPosted(int& budget);
    void FireTimer(TaskId id);

    int64_t now_ = 0;
    TaskId nextId_ = 1;
    std::deque<std::pair<TaskId, std::function<void()>>> posted_;
    std::vector<std::pair<TaskId, std::function<bool()>>> idle_;
    std::map<TaskId, Timer> timers_;
    std::set<std::pair<int64_t, TaskId>> dueOrder_; // (due, id): ids grow with start order
};

} // namespace lumora::platform
