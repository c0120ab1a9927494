// A ShowHost without a window: a clock that moves only while the player
// waits, a screen of a given size, and every call recorded. Tests script
// input at given times; lumora-cli uses it to play a show into files.
#pragma once

#include "slideshow/SlideshowPlayer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumora {

class THeadlessShowHost : public ShowHost {
public:
    explicit THeadlessShowHost(ViewSize client) : client_(client) {}

    // Runs action once the clock reaches ms (while the player waits).
    void At(int64_t ms, std::function<void()> action) { events_.emplace(ms, std::move(action)); }
    // Called for every slide that stands complete.
    std::function<void(const TDibGraphic& screen, int slideNumber)> onSlideShown{};
    // Called for every painted frame.
    std::function<void(const TDibGraphic& screen, const TImageRect& changed)> onFrame{};
    // Time a painted frame takes (the display's pace), ms.
    int64_t frameMs = 0;

    void SetClientSize(ViewSize size) { client_ = size; }
    void SetBusy(bool busy) { busy_ = busy; }

    int64_t NowMs() override { return now_; }
    void Pump(int64_t ms) override;
    bool Busy() override { return busy_; }
    ViewSize ClientSize() override { return client_; }
    void EnterShow(bool fullScreen, uint32_t background) override;
    void LeaveShow() override;
    void SetCaption(const std::string& text) override { captions.push_back(text); }
    void ShowFrame(const TDibGraphic& screen, const TImageRect& changed) override;
    double FrameMs() override { return double(frameMs); }
    void ShowTextPane(const TextPane& pane) override;
    void HideTextPane() override { log.push_back("hide text"); }
    void SlideShown(const TDibGraphic& screen, int slideNumber) override;
    void ShowHelp(int context) override { log.push_back("help " + std::to_string(context)); }
    void AfterShow(ShowMode mode, const std::string& lastShown) override;
    void CloseProgram() override { log.push_back("close program"); }

    // What happened, in order: "enter full", "slide 3", "leave", ...
    std::vector<std::string> log;
    std::vector<std::string> captions;
    std::vector<int> slides;         // numbers of the slides shown, in order
    std::vector<int64_t> slideTimes; // the clock at each
    std::vector<TextPane> textPanes;
    int frames = 0;
    bool inShow = false;

private:
    ViewSize client_;
    int64_t now_ = 0;
    bool busy_ = false;
    std::multimap<int64_t, std::function<void()>> events_;
};

} // namespace lumora
