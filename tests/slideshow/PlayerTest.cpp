// The slideshow player driven headless: a fake clock, scripted prompts and
// media, pictures written by our own writers into a temporary folder.
#include "slideshow/HeadlessShow.h"
#include "slideshow/SlideSearch.h"
#include "slideshow/SlideshowPlayer.h"

#include "image/CodecRegistry.h"
#include "platform/ScriptedMedia.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

using platform::Button;
using platform::MessageKind;
using platform::ScriptedMedia;
using platform::ScriptedPrompts;

// Colours are 0xRRGGBB values, compared through PixelAt, which drops the top byte.
constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Grey = 0x808080;

// A picture of one colour (MakeColor layout) with a white top-left pixel.
void WritePicture(const std::string& path, int w, int h, uint32_t colour) {
    TDibGraphic image;
    image.NewImage(w, h, ifRGB24);
    FillRect24(image, {0, 0, w, h}, colour);
    // The white top-left pixel lets tests see where the picture's corner ended up after rotation
    // or placement.
    image.SetPixel(0, 0, 0xFFFFFF);
    SaveImageFile(image, path);
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream writes and closes at the end of the statement, so the file is complete
    // before the player reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// A script of the given slide sections ("F=a.bmp,0\nW=5") over the folders.
std::string ScriptText(const std::vector<std::string>& folders,
                       const std::vector<std::string>& slides, int run = 1) {
    // N counts the slides plus one, so two slides give N=3. Folders are numbered from 0 in
    // [Directory], and slides are sections [1], [2], and so on. RUN is the slide the show starts
    // at. Lines end in CRLF.
    std::string s = "[Header]\r\nVer=11\r\nRUN=" + std::to_string(run) +
                    "\r\nN=" + std::to_string(slides.size() + 1) + "\r\n\r\n[Directory]\r\n";
    for (size_t i = 0; i < folders.size(); ++i)
        s += std::to_string(i) + "=" + folders[i] + "\r\n";
    s += "\r\n";
    for (size_t k = 0; k < slides.size(); ++k)
        s += "[" + std::to_string(k + 1) + "]\r\n" + slides[k] + "\r\n\r\n";
    return s;
}

uint32_t PixelAt(const TDibGraphic& screen, int x, int y) {
    return screen.GetPixel(x, y) & 0xFFFFFF;
}

// Bundles one headless show. The host is a 320x240 screen with a fake clock. ScriptedMedia reads
// that same clock, so clip lengths pass in host time. The running marker lives in the temporary
// folder. Member order matters: dir must come before marker, which names a file in it.
struct Show {
    test::TempDir dir;
    THeadlessShowHost host{{320, 240}};
    ScriptedPrompts prompts;
    ScriptedMedia media{[this] { return host.NowMs(); }};
    platform::RunningMarker marker{dir.File("run")};
    ShowOptions options;
    std::unique_ptr<TSlideshowPlayer> player;
    std::vector<std::string> roots;

    Show() {
        // A fixed seed makes every random effect and pick repeat from run to run.
        options.seed = 7;
        options.viewerBackground = Grey;
        options.windowColour = 0xFFFFFF;
    }
    std::string Folder() const { return dir.Path() + "/"; }
    // The player is created on first use. Tests must set options, roots and host callbacks before
    // calling Player.
    TSlideshowPlayer& Player() {
        if (!player)
            player = std::make_unique<TSlideshowPlayer>(
                ShowServices{host, prompts, media, marker, nullptr, nullptr, roots}, options);
        return *player;
    }
    // Stops the show once n slides have been shown.
    void StopAfter(size_t n) {
        // Replaces any earlier onSlideShown. The player pointer is set by then, because the
        // callback only runs inside a started show.
        host.onSlideShown = [this, n](const TDibGraphic&, int) {
            if (host.slides.size() >= n) player->RequestStop();
        };
    }
    std::string Script(const std::string& name, const std::vector<std::string>& slides,
                       int run = 1) {
        // The temporary folder is directory 0, so "F=name,0" names a file beside the script.
        WriteText(dir.File(name), ScriptText({Folder()}, slides, run));
        return dir.File(name);
    }
    std::vector<std::string> Texts() const { return prompts.MessageTexts(); }
};

// RUN=3 starts at slide 3, wraps after slide 4 and is stopped after six slides: 3, 4, 1, 2, 3, 4.
// Inside the show the marker must exist and be owned by this process, and the state must be
// Running. Afterwards the marker is gone and the state is Idle.
TEST(PlayerTest, ScriptPlaysFromRunAroundTheEndWithMarkerHeldOnlyWhileItPlays) {
    Show s;
    for (const char* n : {"1.bmp", "2.bmp", "3.bmp", "4.bmp"})
        WritePicture(s.dir.File(n), 80, 80, Green);
    const std::string script = s.Script(
        "run3.ssq",
        {"F=1.bmp,0\r\nW=2", "F=2.bmp,0\r\nW=2", "F=3.bmp,0\r\nW=2", "F=4.bmp,0\r\nW=2"}, 3);
    bool markerDuringShow = false;
    ShowState stateDuringShow = ShowState::Idle;
    s.host.onSlideShown = [&](const TDibGraphic&, int) {
        markerDuringShow = s.marker.Exists() && s.marker.Owner() == getpid();
        stateDuringShow = s.player->State();
        if (s.host.slides.size() >= 6) s.player->RequestStop();
    };
    // With full screen not forced, the log must start with "enter window" rather than "enter
    // full".
    s.options.alwaysFullScreen = false;
    s.Player().StartScriptShow(script);

    EXPECT_EQ(s.host.slides, (std::vector<int>{3, 4, 1, 2, 3, 4}));
    // Each slide waits its W=2 seconds before the next.
    EXPECT_GE(s.host.slideTimes[1] - s.host.slideTimes[0], 2000);
    EXPECT_TRUE(markerDuringShow);
    EXPECT_EQ(stateDuringShow, ShowState::Running);
    EXPECT_FALSE(s.marker.Exists());
    EXPECT_EQ(s.player->State(), ShowState::Idle);
    EXPECT_EQ(s.host.log.front(), "enter window");
    EXPECT_EQ(s.host.log.back(), "redisplay");
    EXPECT_EQ(s.host.captions[0], "Slide 3 of 4 \n 3.bmp");
    EXPECT_TRUE(s.Texts().empty());
}

// None of these starts plays a slide, takes the marker or goes full screen.
TEST(PlayerTest, StartsThatDoNotPlay) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string tooFew = TSlideshowPlayer::TooFewSlidesText;
    const Case cases[] = {
        {"no first slide", "[Header]\r\nN=3\r\n[Directory]\r\n0=/x/\r\n", "Bad SSQ file."},
        {"directory out of order",
         "[Header]\r\nN=3\r\n[Directory]\r\n1=/x/\r\n\r\n[1]\r\nF=a,0\r\n", "Bad SSQ file."},
        {"empty file", "", "Bad SSQ file."},
        {"one slide", ScriptText({"/x/"}, {"F=a.jpg,0"}), tooFew},
        {"no N line", "[Header]\r\n[Directory]\r\n0=/x/\r\n\r\n[1]\r\nF=a,0\r\n", tooFew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show s;
        // Unreadable scripts show "Bad SSQ file." with an Ok button. Too few slides asks a
        // question, which is answered Yes here and leads only to "help 110" in the log.
        s.prompts.Answer(c.message == tooFew ? Button::Yes : Button::Ok);
        WriteText(s.dir.File("s.ssq"), c.text);
        s.Player().StartScriptShow(s.dir.File("s.ssq"));
        EXPECT_EQ(s.Texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(s.host.slides.empty());
        EXPECT_FALSE(s.marker.Exists());
        EXPECT_EQ(std::count(s.host.log.begin(), s.host.log.end(), "enter full"), 0);
        if (c.message == tooFew) {
            EXPECT_EQ(s.host.log, std::vector<std::string>{"help 110"});
        }
    }
    // A missing script file and a folder are bad scripts too.
    Show s;
    // A script path that does not exist and a path that is a folder each give the same message.
    s.Player().StartScriptShow(s.dir.File("none.ssq"));
    s.Player().StartScriptShow(s.dir.Path());
    EXPECT_EQ(s.Texts(), (std::vector<std::string>{"Bad SSQ file.", "Bad SSQ file."}));
}

TEST(PlayerTest, BusyWindowStartsNothingAndAnotherShowIsOnlyWarnedAbout) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    const std::string script = s.Script("s.ssq", {"F=a.bmp,0", "F=a.bmp,0"});
    s.host.SetBusy(true);
    // A busy host ignores the start completely: nothing is logged and nothing is asked.
    s.Player().StartScriptShow(script);
    EXPECT_TRUE(s.host.log.empty());
    EXPECT_TRUE(s.Texts().empty());

    // A marker of another live process (our parent) stays where it is.
    s.host.SetBusy(false);
    ::mkdir(s.dir.File("run").c_str(), 0700);
    WriteText(s.marker.Path(), std::to_string(getppid()));
    ASSERT_TRUE(s.marker.Exists());
    s.StopAfter(1);
    s.Player().StartScriptShow(script);
    // Another live owner only produces a warning. The show still plays its first slide before
    // StopAfter ends it.
    EXPECT_EQ(s.Texts(), std::vector<std::string>{"Enhanced SSQ slideshow already running."});
    EXPECT_EQ(s.host.slides.size(), 1u);
}

TEST(PlayerTest, RightReleaseSkipsTheWaitOtherButtonsAndEscapeEnd) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    const std::string script = s.Script("s.ssq", {"F=a.bmp,0\r\nW=30", "F=a.bmp,0\r\nW=30"});
    // At 1000 ms a right release cuts the 30-second wait, so slide 2 appears before 2000 ms. At
    // 2000 ms a middle release ends the show, and the clock stops there.
    s.host.At(1000, [&] { s.player->MouseReleased(ShowMouseButton::Right); });
    s.host.At(2000, [&] { s.player->MouseReleased(ShowMouseButton::Middle); });
    s.Player().StartScriptShow(script);
    ASSERT_EQ(s.host.slides, (std::vector<int>{1, 2}));
    EXPECT_LT(s.host.slideTimes[1], 2000);
    EXPECT_EQ(s.host.NowMs(), 2000);
    EXPECT_EQ(s.host.log.back(), "redisplay");

    // A left release and Escape each end the show at 500 ms, while the first 30-second wait is
    // still running.
    for (auto stop :
         {std::function<void(TSlideshowPlayer&)>(
              [](TSlideshowPlayer& p) { p.MouseReleased(ShowMouseButton::Left); }),
          std::function<void(TSlideshowPlayer&)>([](TSlideshowPlayer& p) { p.KeyEscape(); })}) {
        Show t;
        WritePicture(t.dir.File("a.bmp"), 80, 80, Green);
        const std::string sc = t.Script("s.ssq", {"F=a.bmp,0\r\nW=30", "F=a.bmp,0\r\nW=30"});
        t.host.At(500, [&] { stop(*t.player); });
        t.Player().StartScriptShow(sc);
        EXPECT_EQ(t.host.slides, std::vector<int>{1});
        EXPECT_EQ(t.host.NowMs(), 500);
        EXPECT_FALSE(t.host.inShow);
    }
}

TEST(PlayerTest, DisplayChangeEndsTheShowWithItsWarning) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    const std::string script = s.Script("s.ssq", {"F=a.bmp,0\r\nW=30", "F=a.bmp,0"});
    // At 100 ms a display change ends the show with its warning, and the host leaves show mode.
    s.host.At(100, [&] { s.player->DisplayChanged(); });
    s.Player().StartScriptShow(script);
    EXPECT_EQ(s.Texts(),
              std::vector<std::string>{"Display has changed.\nLumora 6.71 should be closed and "
                                       "restarted."});
    EXPECT_FALSE(s.host.inShow);
}

TEST(PlayerTest, BackgroundCarriesOverAndCaptionTakesItsBand) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 100, 100, Green);
    // B is 0x00BBGGRR: 0000FF is red.
    const std::string script =
        s.Script("s.ssq", {"F=a.bmp,0", "F=a.bmp,0\r\nB=0000FF", "F=a.bmp,0\r\nS=Hello"});
    std::vector<uint32_t> corner, band;
    s.host.onSlideShown = [&](const TDibGraphic& screen, int) {
        corner.push_back(PixelAt(screen, 5, 5));
        // (5, 5) is outside the 100x100 centred picture. Row 239 is the bottom screen row, where
        // the caption band sits by default.
        band.push_back(PixelAt(screen, 5, 239));
        if (s.host.slides.size() >= 3) s.player->RequestStop();
    };
    s.Player().StartScriptShow(script);
    // The first slide is on the viewer's background, the third keeps the second's.
    EXPECT_EQ(corner, (std::vector<uint32_t>{Grey, Red, Red}));
    // On the third slide the band is white, the window colour, while the corner keeps the red
    // background carried over from slide 2.
    EXPECT_EQ(band, (std::vector<uint32_t>{Grey, Red, 0xFFFFFF}));
    // Row 215 is 24 rows above the bottom and already red, so the caption band is 24 rows tall.
    EXPECT_EQ(PixelAt(s.player->Screen(), 5, 239 - 24), Red);

    Show top;
    // textPosition 1 moves the caption band to the top row, leaving the bottom row on the grey
    // background.
    top.options.textPosition = 1;
    WritePicture(top.dir.File("a.bmp"), 100, 100, Green);
    top.StopAfter(1);
    top.Player().StartScriptShow(top.Script("s.ssq", {"F=a.bmp,0\r\nS=Hi", "F=a.bmp,0"}));
    EXPECT_EQ(PixelAt(top.player->Screen(), 5, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(top.player->Screen(), 5, 239), Grey);
}

TEST(PlayerTest, SlideImageIsRotatedZoomedPlacedAndFitted) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 100, 60, Green);
    WritePicture(s.dir.File("big.bmp"), 1000, 500, Blue);
    const std::string script =
        s.Script("s.ssq", {"F=a.bmp,0\r\nY=90", "F=a.bmp,0\r\nP=10,20", "F=a.bmp,0\r\nZ=50",
                           "F=big.bmp,0", "F=a.bmp,0\r\nU=50,50\r\nP=300,0"});
    std::vector<std::unique_ptr<TDibGraphic>> keep;
    s.host.onSlideShown = [&](const TDibGraphic& screen, int) {
        keep.push_back(std::make_unique<TDibGraphic>());
        keep.back()->Assign(&screen);
        if (s.host.slides.size() >= 5) s.player->RequestStop();
    };
    s.Player().StartScriptShow(script);
    ASSERT_EQ(keep.size(), 5u);
    // Turned clockwise a quarter: 60 x 100, the white corner now top right.
    const TDibGraphic& turned = *keep[0];
    // 100x60 turned becomes 60x100, centred at ((320-60)/2, (240-100)/2) = (130, 70). The white
    // pixel lands at the right end of row 70, x = 130 + 59.
    EXPECT_EQ(PixelAt(turned, 130 + 59, 70), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(turned, 130, 70), Green);
    EXPECT_EQ(PixelAt(turned, 129, 70), Grey);
    // At its position.
    EXPECT_EQ(PixelAt(*keep[1], 10, 20), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(*keep[1], 9, 20), Grey);
    // Half size, centred: 50 x 30 at (135, 105).
    EXPECT_EQ(PixelAt(*keep[2], 136, 110), Green);
    EXPECT_EQ(PixelAt(*keep[2], 134, 110), Grey);
    EXPECT_EQ(PixelAt(*keep[2], 184, 110), Green);
    EXPECT_EQ(PixelAt(*keep[2], 185, 110), Grey);
    EXPECT_EQ(PixelAt(*keep[2], 160, 104), Grey);
    // Larger than the window: fitted to 320 x 160, centred.
    EXPECT_EQ(PixelAt(*keep[3], 0, 39), Grey);
    EXPECT_EQ(PixelAt(*keep[3], 5, 45), Blue);
    EXPECT_EQ(PixelAt(*keep[3], 5, 201), Grey);
    // Fitted into its 50 x 50 panel (50 x 30); P=300,0 would reach past the
    // window, so it is centred.
    EXPECT_EQ(PixelAt(*keep[4], 136, 110), Green);
    EXPECT_EQ(PixelAt(*keep[4], 134, 110), Grey);
    EXPECT_EQ(PixelAt(*keep[4], 185, 110), Grey);
}

TEST(PlayerTest, TransitionStepsKeepTheirTimeAndGoAtTheDisplaysPace) {
    // Code 86, blinds of four: 200 steps 25 ms apart at the normal speed.
    for (const int64_t frameMs : {10, 40}) {
        Show s;
        WritePicture(s.dir.File("a.bmp"), 200, 100, Green);
        s.host.frameMs = frameMs;
        std::vector<int64_t> times;
        s.host.onFrame = [&](const TDibGraphic&, const TImageRect&) {
            times.push_back(s.host.NowMs());
        };
        s.StopAfter(1);
        // E is hex, so 56 is code 86: blinds of four, 200 steps 25 ms apart at the normal speed.
        s.Player().StartScriptShow(s.Script("s.ssq", {"F=a.bmp,0\r\nE=56", "F=a.bmp,0"}));
        SCOPED_TRACE(frameMs);
        // The transition's frames, the background clear going with the first.
        ASSERT_GT(times.size(), 2u);
        const size_t frames = times.size();
        const int64_t took = times.back() - times[0];
        if (frameMs == 10) {
            // A frame every 10 ms over the 199 x 25 ms asked for.
            EXPECT_EQ(frames, 499u);
            EXPECT_GE(took, 199 * 25);
            EXPECT_LE(took, 199 * 25 + 2 * frameMs);
        } else {
            // Frames slower than the steps: one step a frame, no sleeping on top.
            EXPECT_EQ(frames, 200u);
            // At 40 ms, slower than a 25 ms step, each frame shows one step: 200 frames over 199 *
            // 40 ms.
            EXPECT_EQ(took, 199 * frameMs);
        }
    }
}

TEST(PlayerTest, SmallPicturesComeWithoutTransition) {
    for (int side : {60, 100}) {
        Show s;
        WritePicture(s.dir.File("a.bmp"), side, side, Green);
        s.StopAfter(1);
        // E=8 is a wipe. A 60-pixel picture is below the 65-pixel minimum and comes plainly; 100
        // pixels gets the wipe's steps.
        s.Player().StartScriptShow(s.Script("s.ssq", {"F=a.bmp,0\r\nE=8", "F=a.bmp,0"}));
        // One plain frame (the background clear goes with it), or the steps
        // of a wipe.
        if (side < 65) {
            EXPECT_EQ(s.host.frames, 1) << side;
        } else {
            EXPECT_GT(s.host.frames, 10) << side;
        }
    }
}

TEST(PlayerTest, GammaOfTheSlideBrightensAndDarkens) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 100, 100, 0x404040);
    // G is hex: C8 is 200 and 32 is 50, read as gamma 2.0 and 0.5 by the checks below.
    s.Script("s.ssq", {"F=a.bmp,0\r\nG=C8", "F=a.bmp,0\r\nG=32"});
    std::vector<uint32_t> centre;
    s.host.onSlideShown = [&](const TDibGraphic& screen, int) {
        // Only the blue byte of the centre pixel is checked. It starts at 0x40 in the written
        // picture.
        centre.push_back(PixelAt(screen, 160, 120) & 0xFF);
        if (s.host.slides.size() >= 2) s.player->RequestStop();
    };
    s.Player().StartScriptShow(s.dir.File("s.ssq"));
    ASSERT_EQ(centre.size(), 2u);
    EXPECT_GT(centre[0], 0x60u); // gamma 2.0
    EXPECT_LT(centre[1], 0x20u); // gamma 0.5
}

TEST(PlayerTest, MissingFilesAreFoundBesideTheScriptOrUnderAnotherMount) {
    Show s;
    // The script names /media/old/pics/; the pictures are on another mount.
    const std::string mount = s.dir.File("mnt");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((mount + "/pics").c_str(), 0700), 0);
    WritePicture(mount + "/pics/a.bmp", 80, 80, Green);
    WritePicture(mount + "/pics/b.bmp", 80, 80, Blue);
    WritePicture(s.dir.File("c.bmp"), 80, 80, Red);
    // Roots are tried in order for a directory that does not exist. The old prefix
    // /nonexistent-old-mount is replaced by each root until mnt/pics/a.bmp is found.
    s.roots = {"/nonexistent-old-mount", mount, "/"};
    WriteText(s.dir.File("s.ssq"), ScriptText({"/nonexistent-old-mount/pics/", "/elsewhere/"},
                                              {"F=a.bmp,0", "F=b.bmp,0", "F=c.bmp,1"}));
    s.StopAfter(3);
    s.Player().StartScriptShow(s.dir.File("s.ssq"));
    EXPECT_EQ(s.host.slides, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(s.Texts().empty());

    // Not found anywhere: the show ends and names the slide.
    Show t;
    WritePicture(t.dir.File("a.bmp"), 80, 80, Green);
    WriteText(t.dir.File("s.ssq"),
              ScriptText({t.Folder()}, {"F=a.bmp,0", "F=gone.jpg,0", "F=a.bmp,0"}));
    t.Player().StartScriptShow(t.dir.File("s.ssq"));
    EXPECT_EQ(t.host.slides, std::vector<int>{1});
    // The message names the slide's place, 2 of 3, the folder as written in the script, and the
    // file name.
    EXPECT_EQ(t.Texts(), std::vector<std::string>{
                             "Missing or unsupported file in slideshow.\nPlease see FAQ to resolve "
                             "this problem.\n\nSlide 2 of 3\nFolder: " +
                             t.Folder() + "\nFilename: gone.jpg"});
    EXPECT_FALSE(t.host.inShow);
    EXPECT_FALSE(t.marker.Exists());
}

TEST(PlayerTest, HostileAndUnsupportedSlidesStopWithTheirReason) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"huge.bmp",
         [](const std::string& p) {
             // A BMP header claiming 60000 x 60000 pixels and holding none.
             std::vector<uint8_t> b(54, 0);
             // A BMP header claiming 60000 x 60000 pixels (per the case comment) but holding no
             // pixel data.
             b[0] = 'B', b[1] = 'M', b[10] = 54, b[14] = 40, b[26] = 1, b[28] = 24;
             b[18] = 0x60, b[19] = 0xEA, b[22] = 0x60, b[23] = 0xEA;
             test::WriteFileBytes(p, b);
         },
         "60000x60000"},
        {"junk.jpg", [](const std::string& p) { WriteText(p, "not a picture at all"); }, ""},
        {"cut.png", [](const std::string& p) { WriteText(p, "\x89PNG\r\n\x1a\n"); }, ""},
        {"drawing.wmf", [](const std::string& p) { WriteText(p, "x"); }, "metafiles"},
        {"noise.xyz", [](const std::string& p) { WriteText(p, "x"); }, "not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show s;
        WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
        c.make(s.dir.File(c.name));
        s.Player().StartScriptShow(
            s.Script("s.ssq", {"F=a.bmp,0", std::string("F=") + c.name + ",0"}));
        EXPECT_EQ(s.host.slides, std::vector<int>{1});
        ASSERT_EQ(s.Texts().size(), 1u);
        EXPECT_NE(s.Texts()[0].find("Filename: " + std::string(c.name)), std::string::npos);
        EXPECT_NE(s.Texts()[0].find(c.reason), std::string::npos) << s.Texts()[0];
        EXPECT_FALSE(s.host.inShow);
    }
}

TEST(PlayerTest, NestedScriptReplacesTheRunningOneAndSelfNestingEnds) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    s.Script("inner.ssq", {"F=a.bmp,0\r\nS=inner 1", "F=a.bmp,0\r\nS=inner 2"});
    // Slide 2 of the outer script is itself a script.
    s.Script("outer.ssq", {"F=a.bmp,0\r\nS=outer 1", "F=inner.ssq,0", "F=a.bmp,0\r\nS=outer 3"});
    s.StopAfter(5);
    s.Player().StartScriptShow(s.dir.File("outer.ssq"));
    // The inner script replaces the outer one and then repeats on its own: outer 1, inner 1, inner
    // 2, inner 1, inner 2. Outer slide 3 never plays.
    EXPECT_EQ(s.host.slides, (std::vector<int>{1, 1, 2, 1, 2}));
    EXPECT_TRUE(s.Texts().empty());

    // A script whose first slide is itself would never show anything.
    Show t;
    WritePicture(t.dir.File("a.bmp"), 80, 80, Green);
    t.Script("self.ssq", {"F=self.ssq,0", "F=a.bmp,0"});
    t.Player().StartScriptShow(t.dir.File("self.ssq"));
    EXPECT_TRUE(t.host.slides.empty());
    // A script whose first slide is the script itself is rejected before anything is shown.
    EXPECT_EQ(t.Texts(), std::vector<std::string>{"Bad SSQ file."});
    EXPECT_FALSE(t.host.inShow);
    EXPECT_FALSE(t.marker.Exists());
}

TEST(PlayerTest, MediaSlides) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    // Clips registered with ScriptedMedia get a size and a length in ms. A sound clip has an empty
    // size.
    s.media.AddClip(s.dir.File("v.avi"), {{160, 120}, 5000});
    s.media.AddClip(s.dir.File("s.wav"), {{}, 60000});
    for (const char* n : {"v.avi", "s.wav"})
        WriteText(s.dir.File(n), "media");
    s.Script("s.ssq", {"F=s.wav,0\r\nW=1", "F=v.avi,0\r\nW=1", "F=a.bmp,0\r\nW=1"});
    s.StopAfter(3);
    s.Player().StartScriptShow(s.dir.File("s.ssq"));
    EXPECT_EQ(s.host.slides, (std::vector<int>{1, 2, 3}));
    // The sound plays on under the video, the show waits for the video's
    // end, which is fitted into the window; the sound ends with the show.
    const std::vector<std::string> expected = {"sound " + s.dir.File("s.wav"),
                                               "open " + s.dir.File("v.avi"), "play 0,0 320x240",
                                               "stop", "stop sound"};
    EXPECT_EQ(s.media.Calls(), expected);
    // The 5000 ms video plus W=1 makes 6000 ms, with 400 ms of tolerance.
    EXPECT_GE(s.host.slideTimes[1] - s.host.slideTimes[0], 5000 + 1000 - 400);

    // Jukebox: the sound goes to the media player and the show waits for it.
    Show j;
    j.options.jukebox = true;
    WritePicture(j.dir.File("a.bmp"), 80, 80, Green);
    j.media.AddClip(j.dir.File("s.mp3"), {{}, 7000});
    WriteText(j.dir.File("s.mp3"), "media");
    j.Script("s.ssq", {"F=s.mp3,0", "F=a.bmp,0"});
    j.StopAfter(2);
    j.Player().StartScriptShow(j.dir.File("s.ssq"));
    // In jukebox mode the 7-second sound holds the first slide, so slide 2 comes no earlier than
    // 7000 ms.
    EXPECT_GE(j.host.slideTimes[1], 7000);

    // Media that cannot be played stops the show naming the file.
    Show f;
    WritePicture(f.dir.File("a.bmp"), 80, 80, Green);
    // x.mpg is not registered with ScriptedMedia, so it cannot be played.
    WriteText(f.dir.File("x.mpg"), "media");
    f.Player().StartScriptShow(f.Script("s.ssq", {"F=a.bmp,0", "F=x.mpg,0"}));
    ASSERT_EQ(f.Texts().size(), 1u);
    EXPECT_NE(f.Texts()[0].find("Filename: x.mpg"), std::string::npos);
}

TEST(PlayerTest, DeviceFailuresEndTheShowWithTheDeviceMessage) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    s.Player().StartScriptShow(
        s.Script("s.ssq", {"F=a.bmp,0", "F=------------------------------\r\nX=3"}));
    EXPECT_EQ(s.Texts(), std::vector<std::string>{"CD Audio device unavailable."});
    EXPECT_FALSE(s.host.inShow);

    Show cd;
    // With a CD drive present, the track plays and the show goes on to the next slide.
    cd.media.SetCdDrive(true);
    WritePicture(cd.dir.File("a.bmp"), 80, 80, Green);
    cd.StopAfter(2);
    cd.Player().StartScriptShow(
        cd.Script("s.ssq", {"F=------------------------------\r\nX=3", "F=a.bmp,0"}));
    EXPECT_EQ(cd.host.slides, (std::vector<int>{1, 2}));
    EXPECT_NE(std::find(cd.media.Calls().begin(), cd.media.Calls().end(), "cd 3"),
              cd.media.Calls().end());

    Show w;
    WritePicture(w.dir.File("a.bmp"), 80, 80, Green);
    // s.wav is not registered with the media fake, which yields the audio device message instead
    // of the file message.
    WriteText(w.dir.File("s.wav"), "not playable");
    w.Player().StartScriptShow(w.Script("s.ssq", {"F=a.bmp,0", "F=s.wav,0"}));
    EXPECT_EQ(w.Texts(), std::vector<std::string>{"Audio device unavailable."});
}

TEST(PlayerTest, TextSlideShowsItsPaneForItsWait) {
    Show s;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    WriteText(s.dir.File("note.txt"), "Hello\nthere");
    s.StopAfter(3);
    s.Player().StartScriptShow(
        s.Script("s.ssq", {"F=note.txt,0\r\nU=100,50\r\nW=3", "F=a.bmp,0", "F=note.txt,0"}));
    ASSERT_EQ(s.host.textPanes.size(), 2u);
    EXPECT_EQ(s.host.textPanes[0].text, "Hello\nthere");
    // U=100,50 makes the pane 100 wide, centred at (320 - 100) / 2 = 110. The third slide has no
    // U, so its pane spans the full 320 width.
    EXPECT_EQ(s.host.textPanes[0].rect.left, 110);
    EXPECT_EQ(s.host.textPanes[0].rect.Width(), 100);
    EXPECT_EQ(s.host.textPanes[1].rect.Width(), 320);
    EXPECT_GE(s.host.slideTimes[1] - s.host.slideTimes[0], 3000);
    // The pane goes when the next slide starts and when the show ends.
    EXPECT_EQ(std::count(s.host.log.begin(), s.host.log.end(), "hide text"), 2);
}

TEST(PlayerTest, ListShowStartsAfterTheShownBookmarkAndWraps) {
    Show s;
    std::vector<std::string> list;
    for (const char* n : {"1.bmp", "2.bmp", "3.bmp"}) {
        WritePicture(s.dir.File(n), 100, 100, Green);
        list.push_back(s.dir.File(n));
    }
    s.options.slideWaitMs = 1500;
    s.StopAfter(4);
    // Bookmark 1 starts at slide 3, and the list then wraps to 1, 2, 3. Slides are counted from 1.
    s.Player().StartListShow(list, 1);
    EXPECT_EQ(s.host.slides, (std::vector<int>{3, 1, 2, 3}));
    EXPECT_EQ(s.host.slideTimes[1] - s.host.slideTimes[0] >= 1500, true);
    // No effect selected: every slide still comes with a transition.
    EXPECT_GT(s.host.frames, 4 * 2);
    // The log ends by opening the last picture shown.
    EXPECT_EQ(s.host.log.back(), "open " + list[2]);
    EXPECT_EQ(s.host.captions[0], "Slide 3 of 3 \n " + list[2]);

    Show first;
    first.StopAfter(2);
    for (const char* n : {"1.bmp", "2.bmp"})
        WritePicture(first.dir.File(n), 80, 80, Green);
    // Bookmark 0 starts at the first picture.
    first.Player().StartListShow({first.dir.File("1.bmp"), first.dir.File("2.bmp")}, 0);
    EXPECT_EQ(first.host.slides, (std::vector<int>{1, 2}));

    Show missing;
    WritePicture(missing.dir.File("1.bmp"), 80, 80, Green);
    // A list show with a file that does not exist ends with the same message as a script show. The
    // folder is that file's own folder.
    missing.Player().StartListShow({missing.dir.File("1.bmp"), missing.dir.File("2.bmp")}, 0);
    EXPECT_EQ(missing.Texts(),
              std::vector<std::string>{"Missing or unsupported file in slideshow.\nPlease see FAQ "
                                       "to resolve this problem.\n\nSlide 2 of 2\nFolder: " +
                                       missing.Folder() + "\nFilename: 2.bmp"});

    Show one;
    // For a one-picture list, answering No to the too-few question logs nothing, not even the help
    // entry.
    one.prompts.Answer(Button::No);
    one.Player().StartListShow({"/x.jpg"}, 0);
    EXPECT_EQ(one.Texts(), std::vector<std::string>{TSlideshowPlayer::TooFewSlidesText});
    EXPECT_TRUE(one.host.log.empty());
}

TEST(PlayerTest, ShowTheProgramWasStartedForIsFullScreenAndClosesIt) {
    Show s;
    // A program started for the script goes full screen even with alwaysFullScreen off, and closes
    // itself when the show ends.
    s.options.alwaysFullScreen = false;
    s.options.startedForScript = true;
    WritePicture(s.dir.File("a.bmp"), 80, 80, Green);
    s.StopAfter(1);
    s.Player().StartScriptShow(s.Script("s.ssq", {"F=a.bmp,0", "F=a.bmp,0"}));
    EXPECT_EQ(s.host.log.front(), "enter full");
    EXPECT_EQ(s.host.log.back(), "close program");

    // Also when the script is bad.
    Show bad;
    bad.options.startedForScript = true;
    // The close happens even when the script cannot be read, and then it is the only log entry.
    bad.Player().StartScriptShow(bad.dir.File("none.ssq"));
    EXPECT_EQ(bad.host.log, std::vector<std::string>{"close program"});
}

TEST(PlayerTest, PlansAndPlacesPicturesVideosAndPanes) {
    // Placement is computed for an 800x600 screen without running a show.
    const ViewSize screen{800, 600};
    struct Case {
        const char* name;
        ViewSize picture;
        SlideLook look;
        ViewSize final;
    };
    const Case cases[] = {
        {"as it is", {400, 300}, {}, {400, 300}},
        {"zoom", {400, 300}, {.zoom = 150}, {600, 450}},
        {"zoom past the window fits", {400, 300}, {.zoom = 400}, {800, 600}},
        {"panel", {400, 300}, {.panelW = 200, .panelH = 200}, {200, 150}},
        {"panel as large as the window is none",
         {400, 300},
         {.panelW = 800, .panelH = 600},
         {400, 300}},
        {"rotation", {400, 300}, {.rotation = 90}, {300, 400}},
        {"rotation then fit", {1600, 900}, {.rotation = 90}, {338, 600}},
        {"aspect 16:9", {300, 300}, {.aspect = TAspectMode::Wide}, {533, 300}},
        {"list shows ignore zoom", {400, 300}, {.script = false, .zoom = 50}, {400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SlidePlan plan = PlanSlideImage(c.picture, c.look, screen);
        EXPECT_EQ(plan.final, c.final);
        // A reduced JPEG decode never gives fewer pixels than the plan needs.
        const int scale = SlideJpegScale(c.picture, plan);
        EXPECT_GE((c.picture.Width + scale - 1) / scale * plan.shown.Width / c.picture.Width,
                  std::min(plan.resample.Width, plan.shown.Width));
    }
    // 4000x3000 on 1920x1080 fits to 1440x1080. Halving to 2000x1500 still covers that, so the
    // scale is 2.
    EXPECT_EQ(SlideJpegScale({4000, 3000}, PlanSlideImage({4000, 3000}, {}, {1920, 1080})), 2);

    EXPECT_EQ(PlaceSlide({200, 100}, {.posX = 10, .posY = 20}, screen).left, 10);
    // x = 700 plus a width of 200 would pass 800, so the picture is centred at (800 - 200) / 2 =
    // 300. List shows ignore the position and centre too.
    EXPECT_EQ(PlaceSlide({200, 100}, {.posX = 700, .posY = 20}, screen).left, 300);
    EXPECT_EQ(PlaceSlide({200, 100}, {.script = false, .posX = 10, .posY = 20}, screen).left, 300);
    EXPECT_EQ(PlaceSlide({800, 100}, {}, screen).left, 0);

    using platform::MediaRect;
    // A script video with no zoom fills the whole screen. Zoom 150 gives 480x360, centred at (160,
    // 120).
    EXPECT_EQ(PlaceVideo({320, 240}, {}, screen, false), (MediaRect{0, 0, 800, 600}));
    EXPECT_EQ(PlaceVideo({320, 240}, {.zoom = 150}, screen, false),
              (MediaRect{160, 120, 480, 360}));
    // In a list show 160x120 becomes 640x480, centred at (80, 60). The last argument set to true
    // fills the screen instead.
    EXPECT_EQ(PlaceVideo({160, 120}, {.script = false}, screen, false),
              (MediaRect{80, 60, 640, 480}));
    EXPECT_EQ(PlaceVideo({160, 120}, {.script = false}, screen, true), (MediaRect{0, 0, 800, 600}));

    // Pane position 2 puts the top at 552, 48 rows above the bottom. At zoom 50 the pane is
    // centred starting at x = 200. The caption band is 24 rows high: at the bottom for position 0,
    // at the top for position 1.
    EXPECT_EQ(PlaceTextPane({}, screen, 2).top, 552);
    EXPECT_EQ(PlaceTextPane({.zoom = 50}, screen, 0).left, 200);
    EXPECT_EQ(CaptionBand(screen, 0).top, 576);
    EXPECT_EQ(CaptionBand(screen, 1).top, 0);
}

} // namespace
} // namespace lumora

namespace lumora {
namespace {

TEST(SlideSearchTest, MountTableGivesTheVolumesThatCanHoldPictures) {
    const std::string mounts = "overlay / overlay rw 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "tmpfs /run tmpfs rw 0 0\n"
                               "/dev/sdb1 /media/ann/My\\040Disk vfat rw 0 0\n"
                               "/dev/sda2 /home ext4 rw 0 0\n"
                               "garbage\n";
    // Only device-backed mounts are kept; proc, tmpfs and malformed lines are dropped. The \040
    // escape in a mount point becomes a space. "/" comes last, and even an empty table yields just
    // "/".
    EXPECT_EQ(VolumeRootsOf(mounts),
              (std::vector<std::string>{"/media/ann/My Disk", "/home", "/"}));
    EXPECT_EQ(VolumeRootsOf(""), std::vector<std::string>{"/"});
}

} // namespace
} // namespace lumora
