// The thumbnail generation pass: a queue of work items, each the making of
// one picture, with a result handler told about every item that was worked
// on.
//
// The same per-item work (Work) runs in three ways:
// - one item per idle moment of the user-interface thread (StartIdle), the
//   cooperative pass that keeps the window usable on its own;
// - on worker threads (StartThreads), results handed back to the owner's
//   thread by DeliverResults as the pictures finish, the items the window
//   shows first (Prioritize);
// - synchronously over all items with progress and cancel (RunAll; the
//   catalog and web pages use it as Local_DoThumbnails).
// Each way writes the same cache files with the same content.
//
// The pass keeps its own copy of the items and their states: an item that
// is not tsPending is passed over, and a resumed pass walks the list again,
// finding the pictures already made with one file query each.
#pragma once

#include "explorer/ThumbCache.h"
#include "explorer/ThumbIcons.h"
#include "explorer/ThumbMaker.h"
#include "platform/Scheduler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumora {

struct ThumbWorkItem {
    int index = -1;           // the caller's number for the item (its record)
    std::string sourcePath{}; // full path of the file
    ThumbFileStamp stamp{};   // size and time as listed
    ThumbState state = tsPending;
};

struct ThumbWorkResult {
    int index = -1;
    ThumbState state = tsPending;
    std::string picturePath{};
    std::string dimensions{}; // "1600x1200(24)" when a picture was made from the image
    std::string reason{};     // why tsFailed or tsTooLarge
    bool made = false;        // a picture file was written by this step
};

// The work item of a listed record: folder (with its trailing "/") and the
// record's name, size and time; index is the record number.
ThumbWorkItem WorkItemFor(const std::string& folder, const FileEntry& entry, int index);

using ThumbResultHandler = std::function<void(const ThumbWorkResult&)>;

// The status-bar text of a percentage: "Thumbs:42%".
std::string ThumbProgressText(int percent);
// Shown when a pass is stopped before its end.
inline constexpr const char* ThumbStoppedText = "Click Thumb button to update thumbnails.";

class ThumbPass {
public:
    // cache must be configured and prepared for the items' folder; it and
    // icons (nullptr: the built-in set) must outlive the pass.
    explicit ThumbPass(const ThumbCache& cache, ThumbIcons* icons = nullptr);
    ~ThumbPass();
    ThumbPass(const ThumbPass&) = delete;
    ThumbPass& operator=(const ThumbPass&) = delete;

    // The work of one item: nothing for items that are not pending; the
    // stored picture when present; otherwise a new one. A picture that
    // cannot be written because the folder set has gone is written again
    // after the folder is made anew.
    ThumbWorkResult Work(const ThumbWorkItem& item, ThumbMaker& maker) const;

    // Takes the items for a new pass (stopping a running one) and writes the
    // placeholder pictures. onResult is called on the owner's thread for
    // every item worked on. False when the list is empty.
    bool Start(std::vector<ThumbWorkItem> items, ThumbResultHandler onResult);

    // ---- one item per idle moment ----

    // Installs the idle step on scheduler, which must outlive the pass or its
    // Stop. busy, when given, makes an idle
    // moment do nothing while it returns true (a listing or file command
    // runs). onProgress is called with the percentage when it changes.
    void StartIdle(platform::Scheduler& scheduler, std::function<bool()> busy = {},
                   std::function<void(int percent)> onProgress = {});
    // One step: the next item. Returns whether items remain.
    bool Step();

    // ---- worker threads ----

    // Starts jobs worker threads (at least 1) over the items. wake is called
    // from a worker whenever a result waits (the window posts a call of
    // DeliverResults to its own thread); it may be empty.
    void StartThreads(int jobs, std::function<void()> wake = {});
    // Hands the waiting results to the result handler; returns how many. On
    // the owner's thread only.
    int DeliverResults();
    // Items at positions first..last (in the order given to Start) are taken
    // before the others, for example the ones on the screen.
    void Prioritize(int first, int last);
    // Blocks until the workers are done, delivering results as they arrive.
    void Wait();

    // ---- synchronous ----

    // Works through every item in order. progress gets index × 100 / count
    // after each item; returning false cancels. Returns false when cancelled.
    bool RunAll(const std::function<bool(int percent)>& progress = {});

    // ---- state ----

    // Suspends the pass (idle or threads); the items keep their states.
    void Stop();
    // Continues a stopped pass that is not complete from its first item.
    void Resume();
    bool Active() const { return active_; }
    bool Complete() const { return complete_; }
    int Count() const { return int(items_.size()); }
    const std::vector<ThumbWorkItem>& Items() const { return items_; }
    // The last percentage reported by the idle pass.
    int Percent() const { return lastPercent_; }

private:
    void Finish();
    // Keeps the state of the item at position pos and tells the handler.
    void Record(int pos, const ThumbWorkResult& result);
    void WorkerLoop();
    int ClaimNext();
    void JoinWorkers();

    const ThumbCache& cache_;
    ThumbIcons* icons_;
    std::vector<ThumbWorkItem> items_;
    ThumbResultHandler onResult_;
    std::unique_ptr<ThumbMaker> maker_;

    // idle pass
    platform::Scheduler* scheduler_ = nullptr;
    platform::TaskId idleTask_ = 0;
    std::function<bool()> busy_;
    std::function<void(int)> onProgress_;
    int index_ = -1;
    int lastIndex_ = -1;
    int lastPercent_ = -1;
    bool active_ = false;
    bool complete_ = false;
    enum class Mode { None, Idle, Threads };
    Mode mode_ = Mode::None;
    Mode resumeMode_ = Mode::None;

    // worker threads
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::pair<int, ThumbWorkResult>> outbox_; // (position, result)
    std::vector<char> claimed_;
    int cursor_ = 0;
    int priorityFirst_ = 0, priorityLast_ = -1;
    int running_ = 0;
    int jobs_ = 1;
    std::atomic<bool> stopping_{false};
    std::function<void()> wake_;
};

// The synchronous pass run before catalog and web pages are written: takes
// items into pass and works through them in order, giving progress (0..100)
// after each item and then running the scheduler's pending work (when given),
// so that a click on Cancel gets through; progress returning false cancels.
// Returns false when cancelled: the caller writes no pages then.
bool Local_DoThumbnails(ThumbPass& pass, std::vector<ThumbWorkItem> items,
                        const std::function<bool(int percent)>& progress,
                        platform::Scheduler* scheduler = nullptr);

} // namespace lumora
