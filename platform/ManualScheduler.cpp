/*
 * Keeps posted tasks in a queue, idle tasks in a list, and timers in a map together with a (due,
 * id) set that gives their firing order. All three draw ids from one counter, so Cancel can look
 * in each. ProcessPending drains the posted work, then fires due timers, each followed by the
 * posted work it left behind.
 */
#include "platform/ManualScheduler.h"

#include <algorithm>
#include <stdexcept>

namespace lumora::platform {

TaskId ManualScheduler::Post(std::function<void()> task) {
    TaskId id = nextId_++;
    posted_.emplace_back(id, std::move(task));
    return id;
}

TaskId ManualScheduler::AddIdle(std::function<bool()> task) {
    TaskId id = nextId_++;
    idle_.emplace_back(id, std::move(task));
    return id;
}

TaskId ManualScheduler::StartTimer(int intervalMs, bool repeat, std::function<void()> task) {
    TaskId id = nextId_++;
    // A repeating timer of 0 ms gets 1 ms, so it can't fire again and again at one instant. A
    // negative one-shot interval becomes 0, making the timer due at the next ProcessPending.
    int64_t interval = std::max(intervalMs, repeat ? 1 : 0);
    timers_.emplace(id, Timer{now_ + interval, interval, repeat, std::move(task)});
    dueOrder_.emplace(now_ + interval, id);
    return id;
}

void ManualScheduler::Cancel(TaskId id) {
    std::erase_if(posted_, [id](const auto& p) { return p.first == id; });
    std::erase_if(idle_, [id](const auto& p) { return p.first == id; });
    if (auto it = timers_.find(id); it != timers_.end()) {
        dueOrder_.erase({it->second.due, id});
        timers_.erase(it);
    }
}

void ManualScheduler::RunPosted(int& budget) {
    while (!posted_.empty()) {
        // budget is shared by reference through one ProcessPending call, so posted tasks and
        // timers together count toward MaxTasksPerCall.
        if (--budget < 0)
            throw std::runtime_error("ManualScheduler: posted tasks keep posting new ones.");
        // The task leaves the queue before it runs, so anything it posts goes behind the rest.
        auto task = std::move(posted_.front().second);
        posted_.pop_front();
        task();
    }
}

void ManualScheduler::FireTimer(TaskId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    Timer& timer = it->second;
    dueOrder_.erase({timer.due, id});
    // Keep a copy: the task may cancel its own timer while it runs.
    std::function<void()> task = timer.task;
    if (timer.repeat) {
        // The next due time follows the previous one, not the clock. A 10 ms timer started at 0,
        // then AdvanceBy(35), fires at 10, 20 and 30 and leaves the clock at 35.
        timer.due += timer.interval;
        dueOrder_.emplace(timer.due, id);
    } else {
        timers_.erase(it);
    }
    task();
}

void ManualScheduler::ProcessPending() {
    int budget = MaxTasksPerCall;
    RunPosted(budget);
    while (!dueOrder_.empty() && dueOrder_.begin()->first <= now_) {
        if (--budget < 0) throw std::runtime_error("ManualScheduler: timers keep falling due.");
        FireTimer(dueOrder_.begin()->second);
        RunPosted(budget);
    }
}

bool ManualScheduler::RunNextTimer() {
    ProcessPending();
    if (dueOrder_.empty()) return false;
    auto [due, id] = *dueOrder_.begin();
    now_ = std::max(now_, due);
    FireTimer(id);
    ProcessPending();
    return true;
}

void ManualScheduler::AdvanceBy(int64_t ms) {
    ProcessPending();
    int64_t target = now_ + std::max<int64_t>(ms, 0);
    while (!dueOrder_.empty() && dueOrder_.begin()->first <= target) {
        now_ = dueOrder_.begin()->first;
        FireTimer(dueOrder_.begin()->second);
        ProcessPending();
    }
    now_ = target;
}

bool ManualScheduler::RunIdle() {
    ProcessPending();
    // The ids are taken first so that idle tasks added during this round wait for the next one.
    // Each id is looked up again because an earlier task may have cancelled it.
    std::vector<TaskId> ids;
    ids.reserve(idle_.size());
    for (const auto& entry : idle_)
        ids.push_back(entry.first);
    for (TaskId id : ids) {
        auto it =
            std::find_if(idle_.begin(), idle_.end(), [id](const auto& p) { return p.first == id; });
        if (it == idle_.end()) continue; // cancelled by an earlier task
        std::function<bool()> task = it->second;
        bool more = task();
        if (!more) Cancel(id);
        ProcessPending();
    }
    return !idle_.empty();
}

bool ManualScheduler::RunIdleUntilDone(int rounds) {
    for (int i = 0; i < rounds; ++i)
        if (!RunIdle()) return false;
    return !idle_.empty();
}

} // namespace lumora::platform
