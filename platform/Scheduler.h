// Deferred work, idle work and timers, as the program's single user-interface
// thread runs them. The Qt layer maps them onto its event loop; ManualScheduler
// runs them when a test (or a headless run) says so.
#pragma once

#include <cstdint>
#include <functional>

namespace lumora::platform {

using TaskId = uint64_t; // never 0

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs the work that is waiting: posted tasks and timers that are due.
    // Long loops call it after each item so that the user's commands (cancel)
    // get through.
    virtual void ProcessPending() = 0;
    // Runs task later, after the current work, in the order posted.
    virtual TaskId Post(std::function<void()> task) = 0;
    // Calls task whenever there is nothing else to do, until it returns false
    // (no more work) or is cancelled.
    virtual TaskId AddIdle(std::function<bool()> task) = 0;
    // Calls task once after intervalMs, or every intervalMs when repeat is set.
    virtual TaskId StartTimer(int intervalMs, bool repeat, std::function<void()> task) = 0;
    // Drops a posted task, idle task or timer; unknown or finished ids are ignored.
    virtual void Cancel(TaskId id) = 0;
};

} // namespace lumora::platform
