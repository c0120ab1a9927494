#include "platform/qt/QtScheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace lumora::platform {

QtScheduler::QtScheduler() = default;

QtScheduler::~QtScheduler() {
    // The timers are children of context_ and go with it.
    timers_.clear();
}

void QtScheduler::ProcessPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TaskId QtScheduler::Post(std::function<void()> task) {
    TaskId id = nextId_++;
    posted_.emplace_back(id, std::move(task));
    // One queued call per post; each runs the oldest task still waiting, so
    // cancelled tasks leave the order of the others intact.
    QMetaObject::invokeMethod(
        &context_, [this] { RunNextPosted(); }, Qt::QueuedConnection);
    return id;
}

void QtScheduler::RunNextPosted() {
    if (posted_.empty()) return;
    auto task = std::move(posted_.front().second);
    posted_.pop_front();
    task();
}

TaskId QtScheduler::AddIdle(std::function<bool()> task) {
    TaskId id = nextId_++;
    auto* timer = new QTimer(&context_);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, task = std::move(task)] {
        // Keep the task alive while it runs: it may cancel itself.
        auto run = task;
        if (!run()) Drop(id);
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

TaskId QtScheduler::StartTimer(int intervalMs, bool repeat, std::function<void()> task) {
    TaskId id = nextId_++;
    auto* timer = new QTimer(&context_);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(intervalMs, repeat ? 1 : 0));
    timer->setSingleShot(!repeat);
    QObject::connect(timer, &QTimer::timeout, &context_,
                     [this, id, repeat, task = std::move(task)] {
                         auto run = task;
                         if (!repeat) Drop(id);
                         run();
                     });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void QtScheduler::Drop(TaskId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    QTimer* timer = it->second;
    timers_.erase(it);
    timer->stop();
    // Possibly inside its own timeout: delete once control is back in the loop.
    timer->deleteLater();
}

void QtScheduler::Cancel(TaskId id) {
    std::erase_if(posted_, [id](const auto& p) { return p.first == id; });
    Drop(id);
}

} // namespace lumora::platform
