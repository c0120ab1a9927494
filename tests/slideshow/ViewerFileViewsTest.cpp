/*
 * Checks how TViewerFileViews plays clips, shows text and reports failures, using a fake host,
 * scripted prompts and scripted media that record every request. Each test builds a fresh Views
 * bundle, registers clips or writes files, calls the views, then compares the recorded media
 * calls, host panes and message texts.
 */
#include "slideshow/ViewerFileViews.h"

#include "platform/ScriptedMedia.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Area can be changed between calls to act as a resize; every pane shown is appended, so later
// entries reflect re-layouts.
struct FakeHost : FileViewHost {
    ViewSize area{800, 600};
    std::vector<TextPane> shown;
    bool textVisible = false;
    ViewSize Area() override { return area; }
    uint32_t Background() override { return MakeColor(10, 20, 30); }
    void ShowTextView(const TextPane& pane) override {
        shown.push_back(pane);
        textVisible = true;
    }
    void HideTextView() override { textVisible = false; }
};

// Members are built in declaration order, so host, prompts, media and settings exist before views
// binds to them. Tests change settings after construction and expect PlayMedia to see the change.
struct Views {
    test::TempDir dir;
    int64_t now = 0;
    FakeHost host;
    platform::ScriptedPrompts prompts;
    platform::ScriptedMedia media{[this] { return now; }};
    ViewerSettings settings{};
    TViewerFileViews views{host, prompts, media, settings};
};

// Flattens a rectangle so gtest can compare and print it.
std::vector<int> Sides(const TImageRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

TEST(ViewerFileViews, VideoIsFittedIntoTheAreaAndFollowsIt) {
    struct Case {
        const char* name;
        bool autoPlay, autoSize;
        ViewSize video;
        platform::MediaRect rect;
        std::vector<std::string> calls;
    };
    // In an 800 × 600 area, 1600 × 900 scaled by 0.5 is 800 × 450 at y (600 − 450) / 2 = 75. For
    // the held clip, 8 × 160 = 1280 is too wide, so 4× gives 640 × 480 at (80, 60).
    const Case cases[] = {
        // Larger than the area: fitted and centred, looping with "Auto Play".
        {"large", true, true, {1600, 900}, {0, 75, 800, 450}, {"loop", "play 0,75 800x450"}},
        // Small with "Auto Size video": fitted up to the area.
        {"small fitted", true, true, {160, 120}, {0, 0, 800, 600}, {"loop", "play 0,0 800x600"}},
        // Small without it: the largest of 8x, 4x, 2x below the area; held
        // on its first frame without "Auto Play".
        {"small held",
         false,
         false,
         {160, 120},
         {80, 60, 640, 480},
         {"play 80,60 640x480", "pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Views v;
        v.settings.MediaAutoPlay = c.autoPlay;
        v.settings.AutoSizeVideo = c.autoSize;
        v.media.AddClip("/m/clip.avi", {{c.video.Width, c.video.Height}, 1000});
        ASSERT_TRUE(v.views.PlayMedia("/m/clip.avi"));
        EXPECT_EQ(v.views.VideoRect(), c.rect);
        // The first recorded call is left out; only the calls after it are compared.
        std::vector<std::string> calls(v.media.Calls().begin() + 1, v.media.Calls().end());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(v.views.Paused(), !c.autoPlay);
    }

    Views v;
    v.media.AddClip("/m/clip.avi", {{1600, 900}, 1000});
    ASSERT_TRUE(v.views.PlayMedia("/m/clip.avi"));
    // At 400 × 400 the clip scales by 0.25 to 400 × 225, and (400 − 225) / 2 = 87.5 appears as 87.
    v.host.area = {400, 400};
    v.views.AreaChanged();
    EXPECT_EQ(v.media.Calls().back(), "place 0,87 400x225");
    EXPECT_TRUE(v.views.TogglePause());
    EXPECT_EQ(v.media.Calls().back(), "pause");
    v.views.Close();
    EXPECT_EQ(v.media.Calls().back(), "stop");
    EXPECT_FALSE(v.views.TogglePause());
}

TEST(ViewerFileViews, FailuresNameTheFileAndSayWhy) {
    Views v;
    // No clip is registered for this path, so the scripted media fails with its own reason.
    EXPECT_FALSE(v.views.PlayMedia("/m/broken.mp3"));
    EXPECT_TRUE(v.views.MediaShown().empty());
    v.views.ShowText(v.dir.File("gone.txt"));
    EXPECT_FALSE(v.host.textVisible);
    v.views.DrawVector("/pics/logo.wmf");
    const auto texts = v.prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Cannot play broken.mp3\nNo such clip.");
    // The reason text for the missing file is not fixed here, so only the prefix and a non-empty
    // remainder are checked.
    EXPECT_EQ(texts[1].rfind("Cannot show gone.txt\n", 0), 0u) << texts[1];
    EXPECT_GT(texts[1].size(), std::string("Cannot show gone.txt\n").size());
    EXPECT_EQ(texts[2],
              std::string("Cannot show logo.wmf\n") + TViewerFileViews::VectorUnsupportedText);
}

TEST(ViewerFileViews, TextFillsTheAreaAndGivesWayToMedia) {
    Views v;
    test::WriteFileBytes(v.dir.File("note.rtf"),
                         std::vector<uint8_t>{'{', '\\', 'r', 't', 'f', '1', ' ', 'O', 'n', 'e',
                                              '\\', 'p', 'a', 'r', ' ', 'T', 'w', 'o', '}'});
    v.views.ShowText(v.dir.File("note.rtf"));
    ASSERT_EQ(v.host.shown.size(), 1u);
    EXPECT_EQ(v.host.shown[0].text, "One\nTwo");
    EXPECT_EQ(Sides(v.host.shown[0].rect), (std::vector<int>{0, 0, 800, 600}));
    EXPECT_EQ(v.host.shown[0].background, MakeColor(10, 20, 30));
    v.host.area = {300, 200};
    v.views.AreaChanged();
    EXPECT_EQ(Sides(v.host.shown.back().rect), (std::vector<int>{0, 0, 300, 200}));
    // Sound replaces the text.
    v.media.AddClip("/m/song.wav", {{0, 0}, 1000});
    ASSERT_TRUE(v.views.PlayMedia("/m/song.wav"));
    EXPECT_FALSE(v.host.textVisible);
    EXPECT_EQ(v.views.VideoRect(), platform::MediaRect{});
    EXPECT_TRUE(v.prompts.Shown().empty());
}
