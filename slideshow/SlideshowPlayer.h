// TSlideshowPlayer: plays a slideshow script or the viewer's bookmark list
// in the window it is given, slide after slide, until the user stops it or a
// slide cannot be shown.
//
// The player is a state machine, Idle → Starting → Running → Ending → Idle,
// and a show is one call (StartScriptShow, StartListShow) that returns when
// the show has ended. It runs on the window's thread: while it waits it lets
// the window service its events through ShowHost::Pump, and the window's key
// and mouse handlers reach it through KeyEscape, MouseReleased and
// DisplayChanged. Everything it does to the screen goes through ShowHost, so
// a headless host with a fake clock (HeadlessShow.h) plays the same show.
#pragma once

#include "image/DibGraphic.h"
#include "image/ImageOps.h"
#include "platform/Drawing.h"
#include "platform/Media.h"
#include "platform/Prompts.h"
#include "platform/RunningMarker.h"
#include "platform/SettingsStore.h"
#include "slideshow/EffectTable.h"
#include "slideshow/Random.h"
#include "slideshow/SlideImage.h"
#include "slideshow/SsqScript.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

enum class ShowMode { Script, List };
enum class ShowState { Idle, Starting, Running, Ending };
enum class ShowMouseButton { Left, Middle, Right };
// Moments a host may time (the benchmark's probe).
enum class ShowMoment { ShowStarted, WaitEnded, TransitionFrame, TransitionEnded };

// A text slide's pane: where, on what colour, and the text it shows.
struct TextPane {
    TImageRect rect{};
    uint32_t background = 0; // MakeColor layout
    std::string path;
    std::string text;
};

// The window a show plays in.
class ShowHost {
public:
    virtual ~ShowHost() = default;

    // Milliseconds on a clock that only moves forward.
    virtual int64_t NowMs() = 0;
    // Services the window's events; returns after at most ms, sooner when an
    // event may have changed the show's flags.
    virtual void Pump(int64_t ms) = 0;
    // True while the window is busy with another long operation.
    virtual bool Busy() { return false; }
    // The size of the area the show paints.
    virtual ViewSize ClientSize() = 0;
    // Turns the window into the show's screen (full screen when asked),
    // painted in background (MakeColor layout); LeaveShow restores it.
    virtual void EnterShow(bool fullScreen, uint32_t background) = 0;
    virtual void LeaveShow() = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // Paints the screen, of which the part changed is new. Frames of a
    // transition come one after another; the host paces them to its display.
    virtual void ShowFrame(const TDibGraphic& screen, const TImageRect& changed) = 0;
    // The same for a transition's frame, of which the parts listed are new;
    // by default their bounding box is.
    virtual void ShowFrameParts(const TDibGraphic& screen, const std::vector<TImageRect>& parts);
    // The time between two frames of the display, ms (0: not known).
    virtual double FrameMs() { return 0; }
    virtual void ShowTextPane(const TextPane& pane) = 0;
    virtual void HideTextPane() = 0;
    // A slide stands complete on the screen (transition and caption done),
    // before its wait.
    virtual void SlideShown(const TDibGraphic& /*screen*/, int /*slideNumber*/) {}
    virtual void ShowHelp(int /*context*/) {}
    // After the show: a script show shows the viewer's picture again, a list
    // show opens lastShown (the last bookmark shown; empty when none).
    virtual void AfterShow(ShowMode /*mode*/, const std::string& /*lastShown*/) {}
    // The program was started to play the script and closes now.
    virtual void CloseProgram() {}
    // A moment of the show (after the frame it names is painted).
    virtual void Moment(ShowMoment /*moment*/) {}
};

// The viewer options a show follows.
struct ShowOptions {
    bool alwaysFullScreen = true;              // "Always &Full screen"
    bool autoSizeVideo = true;                 // "Auto &Size video"
    bool jukebox = false;                      // "SSQ &Jukebox"
    int64_t slideWaitMs = 500;                 // list shows
    int textPosition = 0;                      // "Te&xt position": 0 Auto, 1 Top, 2 Bottom
    int effectSpeed = 1;                       // "Effects &speed" 0..3
    TAspectMode aspect = TAspectMode::Monitor; // the viewer's (Image > Aspect)
    int listGamma = 100;                       // the viewer's gamma ×100 (list shows)
    uint32_t viewerBackground = 0;             // MakeColor layout
    uint32_t windowColour = 0xFFFFFF;          // the caption band (MakeColor layout)
    uint32_t captionTextColour = 0;            // MakeColor layout
    // The program was started to play a script: full screen, and it closes
    // when the show ends.
    bool startedForScript = false;
    std::optional<uint64_t> seed; // the random draws of effects
};

struct ShowServices {
    ShowHost& host;
    platform::Prompts& prompts;
    platform::Media& media;
    platform::RunningMarker& marker;
    // Draws the caption text; without it the band is drawn empty.
    platform::Drawing* drawing = nullptr;
    // Where the effect selection ("selFX01") is read; none: nothing selected.
    platform::SettingsStore* store = nullptr;
    // The mount points a missing slide file is looked for under; empty: the
    // system's (MountedVolumeRoots).
    std::vector<std::string> volumeRoots{};
    // The text of a text slide; empty: ReadTextSlide, a paragraph a line.
    std::function<std::string(const std::string& path)> readText{};
};

class TSlideshowPlayer {
public:
    // Scripts larger than this are refused as bad.
    static constexpr int64_t MaxScriptBytes = int64_t(256) << 20;
    // Scripts that lead straight into other scripts this often without a
    // slide shown in between (one naming itself, two naming each other) end
    // the show as a bad script.
    static constexpr int MaxNestedScripts = 16;
    // Help page offered when a show has fewer than two slides.
    static constexpr int MultipleSelectionHelp = 110;

    static constexpr const char* AlreadyRunningText = "Enhanced SSQ slideshow already running.";
    static constexpr const char* BadScriptText = "Bad SSQ file.";
    static constexpr const char* TooFewSlidesText =
        "Two or more slides are required for slideshow.\nShow help regarding multiple file "
        "selection?";
    static constexpr const char* MissingFileText =
        "Missing or unsupported file in slideshow.\nPlease see FAQ to resolve this problem.\n";
    static constexpr const char* DisplayChangedText =
        "Display has changed.\nLumora 6.71 should be closed and restarted.";
    static constexpr const char* AudioUnavailableText = "Audio device unavailable.";
    static constexpr const char* CdUnavailableText = "CD Audio device unavailable.";

    TSlideshowPlayer(ShowServices services, ShowOptions options);
    ~TSlideshowPlayer();
    TSlideshowPlayer(const TSlideshowPlayer&) = delete;
    TSlideshowPlayer& operator=(const TSlideshowPlayer&) = delete;

    void SetOptions(const ShowOptions& options) { options_ = options; }
    const ShowOptions& Options() const { return options_; }

    // Plays the script at path; returns when the show has ended (at once
    // when a show is running or the window is busy).
    void StartScriptShow(const std::string& path);
    // Plays bookmarks, starting after shownIndex (with it when it is 0).
    void StartListShow(const std::vector<std::string>& bookmarks, int shownIndex);

    // Input while a show runs.
    void KeyEscape();
    void MouseReleased(ShowMouseButton button);
    void DisplayChanged();
    // Ends the show after the current step (closing the window, a headless limit).
    void RequestStop() { stopRequested_ = true; }

    ShowState State() const { return state_; }
    bool Running() const { return state_ == ShowState::Running; }
    ShowMode Mode() const { return mode_; }
    // The detail of the slide that stopped the last show ("" when none did).
    const std::string& StopDetail() const { return stopDetail_; }
    // Slides that stood complete on the screen in the last show.
    int SlidesShown() const { return slidesShown_; }
    // The screen as last painted.
    const TDibGraphic& Screen() const { return screen_; }

private:
    struct Script;
    enum class Step { Next, Stop };

    bool Begin();
    bool LoadScript(const std::string& path, bool nested);
    void PrepareWindow();
    void Loop();
    Step ScriptSlide();
    Step ListSlide();
    Step ShowFile(const std::string& path, const DecodedSlide* slide, int number, int count,
                  const std::string& folder, const std::string& name);
    Step ShowPicture(const std::string& path, const DecodedSlide* slide);
    Step PlayMedia(const std::string& path, const DecodedSlide* slide);
    Step ShowText(const std::string& path, const DecodedSlide& slide);
    Step Fail(const std::string& detail);
    Step DeviceFailure(const char* text);
    void End();
    void Wait(int64_t ms);
    void Sleep(int64_t ms);
    void EnsureScreen();
    void ClearScreen(uint32_t colour);
    void DrawCaption(const std::string& caption);
    void MarkShown(int number);
    SlideLook LookOf(const DecodedSlide* slide) const;

    ShowServices services_;
    ShowOptions options_;
    EffectTable effects_;
    TShowRandom random_;
    std::unique_ptr<TShowEffects> showEffects_;

    ShowState state_ = ShowState::Idle;
    ShowMode mode_ = ShowMode::Script;
    bool stopRequested_ = false;
    bool skipWait_ = false;
    bool displayChanged_ = false;
    bool markerOwned_ = false;
    bool windowPrepared_ = false;
    bool textShown_ = false;
    bool soundPlaying_ = false;
    bool cdPlaying_ = false;
    std::string stopDetail_;
    std::string stopReason_;
    int slidesShown_ = 0;
    int nestedSinceShown_ = 0;

    std::unique_ptr<Script> script_;
    std::vector<std::string> bookmarks_;
    int listIndex_ = 0;
    std::string lastShown_;

    uint32_t background_ = 0;
    TDibGraphic screen_;
};

} // namespace lumora
