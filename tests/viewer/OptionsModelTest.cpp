/*
 * Tests the options dialog model. The model is built from live program settings and an environment
 * of display bits, a common-controls level and a full-screen flag, and exposes each check box and
 * value with its caption, tab, visibility, enabled state and checked state. SetChecked and
 * SetValue return whether anything changed, and clicks on hidden or disabled entries are refused.
 * Every change stays inside the model until Apply or Ok writes it back into the live settings.
 */
#include "viewer/OptionsModel.h"

#include "image/ImageGuard.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// The defaults describe a 24-bit display at controls level 4, not in full screen; tests pass lower
// values to reach the boxes that depend on them.
OptionsModel Open(const ProgramSettings& live, int32_t bits = 24, int32_t comctl = 4,
                  bool fullScreen = false) {
    return OptionsModel(live, OptionsEnvironment{bits, comctl, fullScreen});
}

} // namespace

TEST(OptionsModel, TabsListTheirBoxesWithCaptions) {
    EXPECT_EQ(OptionsModel::TabCaption(OptionsTab::Multimedia), "Multimedia");
    auto viewer = OptionsModel::BoxesOf(OptionsTab::Viewer);
    // The Viewer and Explorer tabs list 11 boxes each, so adding or moving a box changes these
    // counts.
    EXPECT_EQ(viewer.size(), 11u);
    EXPECT_EQ(OptionsModel::BoxesOf(OptionsTab::Explorer).size(), 11u);
    ProgramSettings live;
    auto m = Open(live);
    EXPECT_EQ(m.Box(OptionBox::MergeBars).Caption, "M&erge Tool bar and Path box");
    EXPECT_EQ(m.Box(OptionBox::MediaAutoPlay).Caption, "Auto &Play + Loop");
    EXPECT_EQ(m.Value(OptionValue::ThumbSize).Caption, "Thumb si&ze");
    EXPECT_EQ(m.ValueOf(OptionValue::ThumbSize), 1); // code 3, "120 x 90"
}

TEST(OptionsModel, MergingBarsHidesToolbarAndRelabelsPathBox) {
    ProgramSettings live;
    auto m = Open(live);
    EXPECT_EQ(m.Box(OptionBox::PathBox).Caption, "&Path box");
    // SetChecked returns true only when the box really changed, so the steps below rely on the
    // merge having taken effect.
    ASSERT_TRUE(m.SetChecked(OptionBox::MergeBars, true));
    EXPECT_FALSE(m.Box(OptionBox::ToolBar).Checked);
    EXPECT_FALSE(m.Box(OptionBox::ToolBar).Visible);
    EXPECT_FALSE(m.Box(OptionBox::ButtonText).Checked);
    EXPECT_FALSE(m.Box(OptionBox::ButtonText).Visible);
    EXPECT_EQ(m.Box(OptionBox::PathBox).Caption, "&Tool bar");
    // The tool bar box is now hidden, so the click is refused and SetChecked returns false.
    EXPECT_FALSE(m.SetChecked(OptionBox::ToolBar, true)); // hidden box ignores clicks
    m.SetChecked(OptionBox::MergeBars, false);
    EXPECT_TRUE(m.Box(OptionBox::ToolBar).Visible);
    EXPECT_EQ(m.Box(OptionBox::PathBox).Caption, "&Path box");
}

TEST(OptionsModel, EnablingRules) {
    ProgramSettings live;
    auto m = Open(live);
    // Button text follows the tool bar (viewer and explorer pairs).
    m.SetChecked(OptionBox::ToolBar, false);
    EXPECT_FALSE(m.Box(OptionBox::ButtonText).Enabled);
    m.SetChecked(OptionBox::ExplorerToolBar, false);
    EXPECT_FALSE(m.Box(OptionBox::ExplorerButtonText).Enabled);
    // "with Menus" needs the menus.
    EXPECT_TRUE(m.Box(OptionBox::FullScreenMenus).Enabled);
    m.SetChecked(OptionBox::Menus, false);
    EXPECT_FALSE(m.Box(OptionBox::FullScreenMenus).Enabled);
    // Unchecking Auto Size unchecks and disables Auto Center.
    ASSERT_TRUE(m.Box(OptionBox::AutoCenter).Checked);
    m.SetChecked(OptionBox::AutoSize, false);
    EXPECT_FALSE(m.Box(OptionBox::AutoCenter).Checked);
    EXPECT_FALSE(m.Box(OptionBox::AutoCenter).Enabled);
    // Track bar needs the player controls.
    m.SetChecked(OptionBox::MediaControls, false);
    EXPECT_FALSE(m.Box(OptionBox::MediaTrackBar).Enabled);
    // Underline needs single click; both hidden on an old controls level.
    EXPECT_FALSE(m.Box(OptionBox::UnderlineItems).Enabled);
    m.SetChecked(OptionBox::SingleClick, true);
    EXPECT_TRUE(m.SetChecked(OptionBox::UnderlineItems, true));
    // Single click with underline is stored as click style 2, and clearing single click takes it
    // back to 0.
    EXPECT_EQ(m.Explorer().ClickStyle, 2);
    m.SetChecked(OptionBox::SingleClick, false);
    EXPECT_EQ(m.Explorer().ClickStyle, 0);
    // Controls level 2 instead of the default 4 hides both click boxes.
    EXPECT_FALSE(Open(live, 24, 2).Box(OptionBox::SingleClick).Visible);
    EXPECT_FALSE(Open(live, 24, 2).Box(OptionBox::UnderlineItems).Visible);
}

TEST(OptionsModel, DisplayDependentBoxes) {
    ProgramSettings live;
    live.Viewer.AutoReduce = true;
    live.Viewer.UseScreen = true;
    struct Case {
        int32_t bits;
        bool useScreen, paletteChoices;
    };
    // Only the 8-bit display disables and unchecks Use Screen, even though live has it on, and
    // only 8 bits enables the palette choices; 15 and 24 bits reverse both.
    for (auto c : {Case{8, false, true}, Case{15, true, false}, Case{24, true, false}}) {
        auto m = Open(live, c.bits);
        EXPECT_EQ(m.Box(OptionBox::UseScreen).Enabled, c.useScreen) << c.bits;
        EXPECT_EQ(m.Box(OptionBox::UseScreen).Checked, c.useScreen) << c.bits;
        EXPECT_EQ(m.Box(OptionBox::DitherThumbs).Enabled, c.paletteChoices) << c.bits;
        EXPECT_EQ(m.Value(OptionValue::SvgaPalette).Enabled, c.paletteChoices) << c.bits;
        EXPECT_EQ(m.Value(OptionValue::JpegPalette).Enabled, c.paletteChoices) << c.bits;
    }
    auto m = Open(live, 24);
    // Clearing Auto Reduce also clears and disables Use Screen.
    m.SetChecked(OptionBox::AutoReduce, false);
    EXPECT_FALSE(m.Box(OptionBox::UseScreen).Checked);
    EXPECT_FALSE(m.Box(OptionBox::UseScreen).Enabled);
    // At 24 bits the JPEG palette is disabled, so SetValue refuses it.
    EXPECT_FALSE(Open(live, 24).SetValue(OptionValue::JpegPalette, 0)); // disabled
}

TEST(OptionsModel, FullScreenLocksTheScreenLayoutBoxes) {
    ProgramSettings live;
    // The full-screen flag disables the screen layout boxes and refuses clicks on them; Auto Size
    // stays enabled.
    auto m = Open(live, 24, 4, true);
    for (auto box : {OptionBox::MaxFullScreen, OptionBox::FullScreenMenus, OptionBox::StatusBar,
                     OptionBox::ToolBar, OptionBox::Menus, OptionBox::PathBox,
                     OptionBox::MergeBars})
        EXPECT_FALSE(m.Box(box).Enabled) << m.Box(box).Caption;
    EXPECT_FALSE(m.SetChecked(OptionBox::StatusBar, false));
    EXPECT_TRUE(m.Box(OptionBox::AutoSize).Enabled);
}

TEST(OptionsModel, ApplyIsEnabledByChangesAndWritesTheLiveSettings) {
    ProgramSettings live;
    live.Viewer.ViewerRect = {1, 2, 3, 4};
    auto m = Open(live);
    EXPECT_FALSE(m.ApplyEnabled());
    // A click that leaves the state unchanged returns false and does not enable Apply.
    EXPECT_FALSE(m.SetChecked(OptionBox::AutoSize, true)); // already checked
    EXPECT_FALSE(m.ApplyEnabled());

    m.SetChecked(OptionBox::TurboMode, true);
    m.SetValue(OptionValue::FaxQuality, 9); // limited to 3
    m.SetValue(OptionValue::ThumbSize, 4);
    m.SetChecked(OptionBox::SaveProfile, false);
    EXPECT_TRUE(m.ApplyEnabled());
    EXPECT_FALSE(live.Viewer.TurboMode); // nothing written before Apply

    // Apply writes only the dialog's own fields, so a rectangle changed in live after the model
    // was opened survives Apply.
    live.Viewer.ViewerRect = {10, 20, 30, 40}; // moved while the window was open
    m.Apply(live);
    EXPECT_FALSE(m.ApplyEnabled());
    EXPECT_TRUE(live.Viewer.TurboMode);
    EXPECT_EQ(live.Viewer.FaxQuality, 3);
    // Thumb size choice 4 is stored in the live settings as code 6.
    EXPECT_EQ(live.Explorer.ThumbSizeCode, 6);
    EXPECT_FALSE(live.SaveProfile);
    EXPECT_EQ(live.Viewer.ViewerRect, (TRect{10, 20, 30, 40}));

    m.SetValue(OptionValue::SlideDelay, 2500);
    // Ok writes changes to the live settings just as Apply does.
    m.Ok(live);
    EXPECT_EQ(live.Viewer.SlideDelay, 2500);
}

TEST(OptionsModel, FolderWalkAndPictureLimitReachTheLiveSettingsAndTheGuard) {
    ProgramSettings live;
    auto m = Open(live);
    EXPECT_EQ(m.Box(OptionBox::WalkFolder).Caption, "&Walk the folder of a single picture");
    EXPECT_EQ(m.Box(OptionBox::WalkFolder).Tab, OptionsTab::Viewer);
    EXPECT_TRUE(m.Box(OptionBox::WalkFolder).Checked);
    EXPECT_EQ(m.Value(OptionValue::MaxMegapixels).Tab, OptionsTab::Graphics);
    EXPECT_EQ(m.ValueOf(OptionValue::MaxMegapixels), DefaultMaxImagePixels / 1'000'000);
    ASSERT_TRUE(m.SetChecked(OptionBox::WalkFolder, false));
    ASSERT_TRUE(m.SetValue(OptionValue::MaxMegapixels, 1'000'000));
    EXPECT_EQ(m.ValueOf(OptionValue::MaxMegapixels), MaxMegapixelsLimit);
    EXPECT_TRUE(live.WalkFolder); // nothing changes before Apply
    m.Apply(live);
    EXPECT_FALSE(live.WalkFolder);
    EXPECT_EQ(live.MaxMegapixels(), MaxMegapixelsLimit);
    // Apply also sets the shared pixel limit to the megapixel count times 1,000,000.
    EXPECT_EQ(MaxImagePixels(), int64_t(MaxMegapixelsLimit) * 1'000'000);
    ASSERT_TRUE(m.SetValue(OptionValue::MaxMegapixels, 0));
    EXPECT_EQ(m.ValueOf(OptionValue::MaxMegapixels), 1);
    // Putting the default back restores the shared limit to DefaultMaxImagePixels for tests that
    // run after this one.
    live.SetMaxMegapixels(DefaultMaxMegapixels);
    EXPECT_EQ(MaxImagePixels(), DefaultMaxImagePixels);
}
