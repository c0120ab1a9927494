// The Scheduler on the Qt event loop: posted tasks as queued calls (run in the
// order posted), idle tasks as zero-interval timers, timers as QTimers.
#pragma once

#include "platform/Scheduler.h"

#include <QObject>

#include <deque>
#include <map>
#include <utility>

class QTimer;

namespace lumora::platform {

class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    void ProcessPending() override;
    TaskId Post(std::function<void()> task) override;
    TaskId AddIdle(std::function<bool()> task) override;
    TaskId StartTimer(int intervalMs, bool repeat, std::function<void()> task) override;
    void Cancel(TaskId id) override;

private:
    void RunNextPosted();
    void Drop(TaskId id);

    QObject context_;
    TaskId nextId_ = 1;
    std::deque<std::pair<TaskId, std::function<void()>>> posted_;
    std::map<TaskId, QTimer*> timers_; // idle tasks and timers; owned by context_
};

} // namespace lumora::platform
