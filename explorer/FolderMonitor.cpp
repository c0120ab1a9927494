/*
 * Ties a folder watch to a repeating timer. The watch's Changed only sets a flag, and Poll, every
 * PollMs, acts on that flag when not suspended or busy, reporting either a vanished folder or a
 * change.
 */
#include "explorer/FolderMonitor.h"

#include <sys/stat.h>

namespace lumora {

void TFolderMonitor::Restart(const std::string& folder, bool enabled) {
    Terminate();
    folder_ = folder;
    if (!enabled || folder.empty()) return;
    if (!watch_.Watch(folder)) return;
    timer_ = scheduler_.StartTimer(PollMs, true, [this] { Poll(); });
}

void TFolderMonitor::Suspend() {
    ++suspended_;
}

void TFolderMonitor::Resume() {
    // Suspends nest. Only the last Resume drops the changes seen meanwhile, and a Resume without a
    // Suspend does nothing.
    if (suspended_ > 0 && --suspended_ == 0) changed_ = false;
}

void TFolderMonitor::Terminate() {
    if (timer_ != 0) {
        scheduler_.Cancel(timer_);
        timer_ = 0;
        // Unwatch runs only when a timer exists, since Restart starts the timer only after Watch
        // succeeded.
        watch_.Unwatch();
    }
    changed_ = false;
}

void TFolderMonitor::Poll() {
    if (!changed_ || suspended_ > 0 || (busy && busy())) return;
    changed_ = false;
    struct stat st {};
    bool exists = ::stat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!exists) {
        if (onFolderGone) onFolderGone();
    } else if (onChange) {
        onChange();
    }
}

} // namespace lumora
