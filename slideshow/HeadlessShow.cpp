/*
 * Records each host call in public lists and keeps a simulated clock. Time passes only in Pump and
 * with each painted frame, and scripted events run when the clock reaches them.
 */
#include "slideshow/HeadlessShow.h"

namespace lumora {

void THeadlessShowHost::Pump(int64_t ms) {
    // Events due by now run first; otherwise the clock moves to the next
    // event or by ms, whichever comes first.
    const int64_t until = now_ + std::max<int64_t>(ms, 0);
    // At most one event runs per call. It is removed before it runs so that it can schedule more,
    // and the clock never moves back for an overdue one.
    auto due = events_.begin();
    if (due != events_.end() && due->first <= until) {
        now_ = std::max(now_, due->first);
        auto action = std::move(due->second);
        events_.erase(due);
        action();
        return;
    }
    now_ = until;
}

void THeadlessShowHost::EnterShow(bool fullScreen, uint32_t) {
    inShow = true;
    log.push_back(fullScreen ? "enter full" : "enter window");
}

void THeadlessShowHost::LeaveShow() {
    inShow = false;
    log.push_back("leave");
}

void THeadlessShowHost::ShowFrame(const TDibGraphic& screen, const TImageRect& changed) {
    ++frames;
    // Painting costs frameMs of simulated time.
    now_ += frameMs;
    if (onFrame) onFrame(screen, changed);
}

void THeadlessShowHost::ShowTextPane(const TextPane& pane) {
    textPanes.push_back(pane);
    log.push_back("text " + pane.path);
}

void THeadlessShowHost::SlideShown(const TDibGraphic& screen, int slideNumber) {
    slides.push_back(slideNumber);
    slideTimes.push_back(now_);
    log.push_back("slide " + std::to_string(slideNumber));
    if (onSlideShown) onSlideShown(screen, slideNumber);
}

void THeadlessShowHost::AfterShow(ShowMode mode, const std::string& lastShown) {
    log.push_back(mode == ShowMode::Script ? "redisplay" : "open " + lastShown);
}

} // namespace lumora
