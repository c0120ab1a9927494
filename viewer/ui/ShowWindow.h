// The slideshow's screen: a window over the viewer (full screen when the show
// asks for it) that paints the frames the player hands it, shows text slides
// and videos, and forwards Esc, mouse releases and display changes to the
// player. TSlideshowUi ties the player to the viewer window: its commands,
// its options and what happens after a show.
#pragma once

#include "platform/Media.h"
#include "platform/RunningMarker.h"
#include "platform/qt/QtDrawing.h"
#include "platform/qt/QtPrompts.h"
#include "slideshow/SlideshowPlayer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class QTextEdit;

namespace lumora {

class TWebForm;

class TShowWindow : public QWidget, public ShowHost {
public:
    explicit TShowWindow(TWebForm& form);
    ~TShowWindow() override;

    void SetPlayer(TSlideshowPlayer* player) { player_ = player; }
    // The prompts of the show: their boxes stand over the show while it runs.
    void SetPrompts(platform::QtPrompts* prompts) { prompts_ = prompts; }

    // ShowHost
    int64_t NowMs() override { return clock_.elapsed(); }
    void Pump(int64_t ms) override;
    bool Busy() override;
    ViewSize ClientSize() override { return {width(), height()}; }
    void EnterShow(bool fullScreen, uint32_t background) override;
    void LeaveShow() override;
    void SetCaption(const std::string& text) override;
    void ShowFrame(const TDibGraphic& screen, const TImageRect& changed) override;
    void ShowFrameParts(const TDibGraphic& screen, const std::vector<TImageRect>& parts) override;
    double FrameMs() override { return refreshMs_; }
    void ShowTextPane(const TextPane& pane) override;
    void HideTextPane() override;
    void ShowHelp(int context) override;
    void AfterShow(ShowMode mode, const std::string& lastShown) override;
    void CloseProgram() override;
    // With LUMORA_SHOW_PROBE=FILE each moment is written to FILE as "NAME MS"
    // and the show ends after LUMORA_SHOW_PROBE_SLIDES slides (default 5).
    void Moment(ShowMoment moment) override;

    // Frames painted in the last show, and the time they took (for the
    // start-up probe and the benchmark).
    int PaintedFrames() const { return painted_; }
    // Esc in any of the program's windows while no show runs: whether it is
    // taken, and with take set, taking it.
    std::function<bool(bool take)> escapeBeforeShow;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wake();

    TWebForm& form_;
    TSlideshowPlayer* player_ = nullptr;
    platform::QtPrompts* prompts_ = nullptr;
    QElapsedTimer clock_;
    QImage canvas_;
    QTextEdit* text_ = nullptr;
    QEventLoop* waiting_ = nullptr;
    double nextFrame_ = -1; // when the next frame is due, ms on clock_
    double refreshMs_ = 1000.0 / 60;
    int painted_ = 0;
    std::string probeFile_;
    std::string probe_;
    int probeSlides_ = 5;
    int waitsEnded_ = 0;
};

class TSlideshowUi {
public:
    explicit TSlideshowUi(TWebForm& form);
    ~TSlideshowUi();

    // Plays the script at path (the viewer's open routes and the command line).
    void PlayScript(const std::string& path);
    // Plays the bookmark list ("Slideshow", "&Run", "Instant slideshow", R).
    void RunList();
    // "Select SSQ script": chooses a script and plays it.
    void SelectScript();
    // "Select from 173 Transitions Effects": the check list, written to "selFX01" on OK.
    void ChooseEffects();
    // Ends a running show.
    void Stop();
    bool Running() const { return player_ && player_->State() != ShowState::Idle; }
    TShowWindow& Window() { return *window_; }
    // What a show started now follows: the viewer's options and modes.
    ShowOptions OptionsFromSettings() const;

private:
    TWebForm& form_;
    platform::QtPrompts prompts_;
    platform::RunningMarker marker_;
    std::unique_ptr<TShowWindow> window_;
    std::unique_ptr<platform::Media> media_;
    platform::QtDrawing drawing_;
    std::unique_ptr<TSlideshowPlayer> player_;
    bool firstScript_ = true;
    // Esc came while the program waited to play the script it was started for.
    bool startCancelled_ = false;
};

} // namespace lumora
