// Following changes on disk: a watch on the current folder (inotify through
// the window layer) marks it changed, and a poll every 1333 ms acts on the
// mark when nothing of ours is busy: a folder that is gone, or a refresh.
#pragma once

#include "platform/Scheduler.h"

#include <functional>
#include <string>

namespace lumora {

// Watches one folder for names that appear, vanish or change; calls the
// monitor's Changed() when something happened.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;
    // Returns false when the folder cannot be watched.
    virtual bool Watch(const std::string& folder) = 0;
    virtual void Unwatch() = 0;
};

class TFolderMonitor {
public:
    static constexpr int PollMs = 1333;

    TFolderMonitor(platform::Scheduler& scheduler, FolderWatch& watch)
        : scheduler_(scheduler), watch_(watch) {}
    ~TFolderMonitor() { Terminate(); }
    TFolderMonitor(const TFolderMonitor&) = delete;
    TFolderMonitor& operator=(const TFolderMonitor&) = delete;

    // True while a listing, file command or drag runs: the poll waits.
    std::function<bool()> busy;
    // The folder changed and still exists.
    std::function<void()> onChange;
    // The folder is gone.
    std::function<void()> onFolderGone;

    // Watches folder from now on (enabled: "Auto refresh" is on).
    void Restart(const std::string& folder, bool enabled);
    // Our own file commands: changes are not acted on until Resume, which
    // forgets what happened meanwhile (the command refreshes by itself).
    void Suspend();
    void Resume();
    void Terminate();
    // From the watch.
    void Changed() { changed_ = true; }

    bool Active() const { return timer_ != 0; }
    bool Suspended() const { return suspended_ > 0; }
    const std::string& Folder() const { return folder_; }

private:
    void Poll();

    platform::Scheduler& scheduler_;
    FolderWatch& watch_;
    std::string folder_;
    platform::TaskId timer_ = 0;
    int suspended_ = 0;
    bool changed_ = false;
};

// A watch that does nothing (headless runs).
class NoFolderWatch : public FolderWatch {
public:
    bool Watch(const std::string&) override { return true; }
    void Unwatch() override {}
};

} // namespace lumora
