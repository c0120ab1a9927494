/*
 * Runs the thumbnail work for a list of items in one of three modes: idle steps on a scheduler,
 * worker threads, or a blocking loop in RunAll. Start must come first: it stores the items, makes
 * maker_ for the single-threaded modes and writes the placeholders. Every finished item passes
 * through Record, which writes its state back into items_ so that later steps, claims and resumes
 * skip it, and then calls the result handler. In thread mode the workers never call Record; they
 * push results into outbox_ under mutex_ and call wake, and the owning thread drains them with
 * DeliverResults or Wait. Stop ends any mode, records the results already made and remembers the
 * mode for Resume.
 */
#include "explorer/ThumbPass.h"

#include "platform/AppFolders.h"

#include <algorithm>
#include <sys/stat.h>

namespace lumora {

namespace {

// Keeps the trailing '/'; a path with no '/' gives an empty string.
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FolderExists(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

ThumbWorkItem WorkItemFor(const std::string& folder, const FileEntry& entry, int index) {
    ThumbWorkItem item;
    item.index = index;
    // folder must already end with '/', since the name is appended directly.
    item.sourcePath = folder + entry.RealName();
    item.stamp = {entry.FileSize, entry.DosDateTime, entry.TimeOfDayMs};
    item.state = static_cast<ThumbState>(entry.ThumbState);
    return item;
}

// For 42 this gives "Thumbs:42%".
std::string ThumbProgressText(int percent) {
    return "Thumbs:" + std::to_string(percent) + "%";
}

ThumbPass::ThumbPass(const ThumbCache& cache, ThumbIcons* icons) : cache_(cache), icons_(icons) {}

// Joins any workers before the members they use are destroyed.
ThumbPass::~ThumbPass() {
    Stop();
}

ThumbWorkResult ThumbPass::Work(const ThumbWorkItem& item, ThumbMaker& maker) const {
    ThumbWorkResult result;
    result.index = item.index;
    result.state = item.state;
    // Items that are already done, too large or failed come back unchanged, with made false.
    if (item.state != tsPending) return result;
    result.picturePath = cache_.ThumbPathOf(item.sourcePath, item.stamp);
    // An existing picture counts as done without being made again, and made stays false.
    if (PicturePresent(result.picturePath)) {
        result.state = tsDone;
        return result;
    }
    ThumbOutcome outcome = maker.Make(item.sourcePath, result.picturePath);
    const std::string folder = ParentFolder(result.picturePath);
    // Only a failure whose parent folder is missing is retried, and only once; other failures
    // stand.
    if (outcome.state == tsFailed && !folder.empty() && !FolderExists(folder)) {
        // The cache was removed under the pass: make its folders again (with
        // the placeholders, when the whole configuration went) and retry once.
        const bool configGone = !FolderExists(cache_.ConfigFolder());
        if (platform::AppFolders::EnsureFolder(folder)) {
            if (configGone) maker.WritePlaceholders(cache_);
            outcome = maker.Make(item.sourcePath, result.picturePath);
        }
    }
    result.state = outcome.state;
    result.dimensions = std::move(outcome.dimensions);
    result.reason = std::move(outcome.reason);
    // made is true only for a picture this call produced.
    result.made = outcome.state == tsDone;
    return result;
}

bool ThumbPass::Start(std::vector<ThumbWorkItem> items, ThumbResultHandler onResult) {
    // Any running mode is stopped first so that items_ is not replaced under the workers.
    Stop();
    items_ = std::move(items);
    onResult_ = std::move(onResult);
    maker_ = std::make_unique<ThumbMaker>(cache_.Settings(), icons_);
    complete_ = false;
    index_ = -1;
    lastIndex_ = int(items_.size()) - 1;
    lastPercent_ = -1;
    // An empty list returns false and writes no placeholders.
    if (items_.empty()) return false;
    platform::AppFolders::EnsureFolder(cache_.ConfigFolder());
    maker_->WritePlaceholders(cache_);
    return true;
}

void ThumbPass::Record(int pos, const ThumbWorkResult& result) {
    // Runs only on the owner's thread, from Step, RunAll, DeliverResults or Stop.
    items_[size_t(pos)].state = result.state;
    if (onResult_) onResult_(result);
}

void ThumbPass::StartIdle(platform::Scheduler& scheduler, std::function<bool()> busy,
                          std::function<void(int percent)> onProgress) {
    Stop();
    if (items_.empty() || complete_) return;
    scheduler_ = &scheduler;
    busy_ = std::move(busy);
    onProgress_ = std::move(onProgress);
    mode_ = Mode::Idle;
    active_ = true;
    // Steps restart at the first item; items already recorded are skipped by their state.
    index_ = -1;
    lastIndex_ = int(items_.size()) - 1;
    idleTask_ = scheduler.AddIdle([this] {
        // While busy returns true, the task stays scheduled without doing any work.
        if (busy_ && busy_()) return true;
        const bool more = Step();
        // Cleared so that a later Stop does not cancel a task that has already finished.
        if (!more) idleTask_ = 0;
        return more;
    });
}

// Handles one item per call and returns false once the last index has been passed or the pass is
// inactive.
bool ThumbPass::Step() {
    if (!active_ || index_ >= lastIndex_) return false;
    ++index_;
    const ThumbWorkItem& item = items_[size_t(index_)];
    if (item.state == tsPending) Record(index_, Work(item, *maker_));
    if (index_ >= lastIndex_) {
        Finish();
        return false;
    }
    // With lastIndex_ 9 and index_ 4 this gives 44; a lastIndex_ of 0 has already finished above.
    const int percent = lastIndex_ > 0 ? index_ * 100 / lastIndex_ : 100;
    // Progress is reported only when the whole-number percent changes.
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        if (onProgress_) onProgress_(percent);
    }
    return true;
}

void ThumbPass::Finish() {
    active_ = false;
    complete_ = true;
    mode_ = Mode::None;
    // 100 is reported on every finish, whichever mode ran.
    lastPercent_ = 100;
    if (onProgress_) onProgress_(100);
}

void ThumbPass::StartThreads(int jobs, std::function<void()> wake) {
    Stop();
    if (items_.empty() || complete_) return;
    jobs_ = std::max(1, jobs);
    wake_ = std::move(wake);
    mode_ = Mode::Threads;
    active_ = true;
    {
        std::lock_guard lock(mutex_);
        // claimed_ is zeroed and running_ is set before any worker starts, so DeliverResults
        // cannot see running_ at 0 too early.
        claimed_.assign(items_.size(), 0);
        cursor_ = 0;
        outbox_.clear();
        running_ = jobs_;
        stopping_ = false;
    }
    for (int i = 0; i < jobs_; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

// The priority window is scanned first, clamped to the list, and then cursor_ moves forward. Each
// position is marked claimed once whether or not it is pending, so neither scan visits it again.
int ThumbPass::ClaimNext() {
    // Under mutex_.
    if (stopping_) return -1;
    const int count = int(claimed_.size());
    for (int p = std::max(0, priorityFirst_); p <= std::min(priorityLast_, count - 1); ++p) {
        if (claimed_[size_t(p)]) continue;
        claimed_[size_t(p)] = 1;
        if (items_[size_t(p)].state == tsPending) return p;
    }
    while (cursor_ < count) {
        const int p = cursor_++;
        if (claimed_[size_t(p)]) continue;
        claimed_[size_t(p)] = 1;
        if (items_[size_t(p)].state == tsPending) return p;
    }
    return -1;
}

void ThumbPass::WorkerLoop() {
    // Each thread makes its own ThumbMaker, because one maker serves one thread at a time.
    ThumbMaker maker(cache_.Settings(), icons_);
    for (;;) {
        ThumbWorkItem item;
        int pos;
        {
            std::lock_guard lock(mutex_);
            pos = ClaimNext();
            if (pos < 0) break;
            // The item is copied under the lock, and Work then runs without holding it.
            item = items_[size_t(pos)];
        }
        ThumbWorkResult result = Work(item, maker);
        bool first;
        {
            std::lock_guard lock(mutex_);
            first = outbox_.empty();
            outbox_.emplace_back(pos, std::move(result));
        }
        done_.notify_all();
        // wake fires only when the outbox goes from empty to non-empty, so the owner must drain
        // all of it with DeliverResults.
        if (first && wake_) wake_();
    }
    {
        std::lock_guard lock(mutex_);
        // The last worker to leave brings running_ to 0, which DeliverResults and Wait treat as
        // the end of the pass.
        --running_;
    }
    done_.notify_all();
    if (wake_) wake_();
}

int ThumbPass::DeliverResults() {
    std::deque<std::pair<int, ThumbWorkResult>> results;
    bool finished;
    {
        std::lock_guard lock(mutex_);
        // Results are taken under the lock and recorded after it is released, so the handler may
        // call back into the pass.
        results.swap(outbox_);
        // There is no finish while Stop is joining, because Stop records the leftover results
        // itself.
        finished = mode_ == Mode::Threads && running_ == 0 && !stopping_;
    }
    for (const auto& [pos, r] : results)
        Record(pos, r);
    // Every worker has already exited, so joining does not block.
    if (finished) {
        JoinWorkers();
        Finish();
    }
    // Returns how many results this call recorded.
    return int(results.size());
}

// Takes effect at the next claim; ClaimNext clamps a range that lies outside the list.
void ThumbPass::Prioritize(int first, int last) {
    std::lock_guard lock(mutex_);
    priorityFirst_ = first;
    priorityLast_ = last;
}

void ThumbPass::Wait() {
    // Finish, reached through DeliverResults, sets mode_ to None and so ends the loop.
    while (mode_ == Mode::Threads) {
        {
            std::unique_lock lock(mutex_);
            // Wakes on a new result or when all the workers have exited.
            done_.wait(lock, [this] { return !outbox_.empty() || running_ == 0; });
        }
        DeliverResults();
    }
}

void ThumbPass::JoinWorkers() {
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

bool ThumbPass::RunAll(const std::function<bool(int percent)>& progress) {
    Stop();
    // The loop uses the maker_ made by Start and runs on the calling thread.
    if (items_.empty()) return true;
    active_ = true;
    const int count = int(items_.size());
    for (int pos = 0; pos < count; ++pos) {
        const ThumbWorkItem& item = items_[size_t(pos)];
        if (item.state == tsPending) Record(pos, Work(item, *maker_));
        // Reports the percent after each item: three items give 33, 66 and 100. A false return
        // stops the loop with active_ cleared and complete_ left unset.
        if (progress && !progress((pos + 1) * 100 / count)) {
            active_ = false;
            return false;
        }
    }
    Finish();
    return true;
}

void ThumbPass::Stop() {
    // Only an idle task that is still scheduled is cancelled.
    if (mode_ == Mode::Idle && scheduler_ && idleTask_) scheduler_->Cancel(idleTask_);
    idleTask_ = 0;
    if (!workers_.empty()) {
        // Workers see stopping_ at their next claim, and joining waits for the items in flight.
        stopping_ = true;
        JoinWorkers();
        // Pictures finished before the stop are kept.
        std::deque<std::pair<int, ThumbWorkResult>> results;
        {
            std::lock_guard lock(mutex_);
            results.swap(outbox_);
        }
        for (const auto& [pos, r] : results)
            Record(pos, r);
        stopping_ = false;
    }
    // An interrupted pass restarts from the beginning next time, skipping the items already
    // recorded.
    if (active_) {
        index_ = -1;
        lastIndex_ = -1;
        complete_ = false;
    }
    active_ = false;
    // The mode that was running is kept for Resume.
    if (mode_ != Mode::None) resumeMode_ = mode_;
    mode_ = Mode::None;
}

void ThumbPass::Resume() {
    // Does nothing when the pass is finished, empty or already running.
    if (complete_ || items_.empty() || active_) return;
    // Restarts the remembered mode with the job count, wake, scheduler and callbacks from its last
    // start.
    if (resumeMode_ == Mode::Threads)
        StartThreads(jobs_, wake_);
    else if (resumeMode_ == Mode::Idle && scheduler_)
        StartIdle(*scheduler_, busy_, onProgress_);
}

bool Local_DoThumbnails(ThumbPass& pass, std::vector<ThumbWorkItem> items,
                        const std::function<bool(int percent)>& progress,
                        platform::Scheduler* scheduler) {
    // An empty list counts as success, and no result handler is used.
    if (!pass.Start(std::move(items), {})) return true;
    return pass.RunAll([&](int percent) {
        // A missing progress callback means carry on, and pending scheduler work runs after every
        // item.
        const bool go = !progress || progress(percent);
        if (scheduler) scheduler->ProcessPending();
        return go;
    });
}

} // namespace lumora
