#include "viewer/ViewGeometry.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

ViewArea Area(int32_t w, int32_t h) {
    ViewArea a;
    a.ClientWidth = w;
    a.ClientHeight = h;
    a.ScrollBarWidth = 16;
    return a;
}

ViewGeometry Zoomed(int32_t percent) {
    ViewGeometry g(false);
    while (g.ZoomPercent() < percent) g.ZoomIn();
    while (g.ZoomPercent() > percent) g.ZoomOut();
    return g;
}

} // namespace

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesZeroDivisor) {
    EXPECT_EQ(MulDiv(2000, 800, 3000), 533);
    EXPECT_EQ(MulDiv(1, 1, 2), 1);
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(2000000000, 2000000000, 2000000000), 2000000000); // no overflow
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
}

TEST(FitRule, Table) {
    struct Case {
        ViewSize box, picture, expected;
    };
    const Case cases[] = {
        {{800, 600}, {3000, 2000}, {800, 533}},
        {{400, 400}, {100, 50}, {400, 200}},   // doubled until it covers the box
        {{800, 600}, {600, 900}, {400, 600}},  // portrait: height fills
        {{800, 600}, {1000, 990}, {606, 600}}, // nearly square: second correction
        {{500, 100}, {1, 1}, {100, 100}},
        {{800, 600}, {0, 100}, {0, 0}}, // empty picture: no endless doubling
        {{0, 600}, {100, 100}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitRule(c.box, c.picture), c.expected)
            << c.picture.Width << "x" << c.picture.Height << " in " << c.box.Width << "x"
            << c.box.Height;
    }
}

TEST(ViewGeometryZoom, StepsLimitsAndDialog) {
    ViewGeometry g(false);
    EXPECT_EQ(g.ZoomPanelText(), "100%");
    EXPECT_TRUE(g.ZoomIn());
    EXPECT_EQ(g.ZoomPercent(), 125);

    ViewGeometry top = Zoomed(800);
    EXPECT_FALSE(top.ZoomIn());
    EXPECT_EQ(top.ZoomPercent(), 800);
    ViewGeometry bottom = Zoomed(25);
    EXPECT_FALSE(bottom.ZoomOut());
    EXPECT_EQ(bottom.ZoomPercent(), 25);

    struct Case {
        int32_t result, expected;
    };
    for (auto c : {Case{130, 125}, Case{25, 25}, Case{799, 775}, Case{10, 25}, Case{5000, 800}}) {
        ViewGeometry d(false);
        d.ZoomTo(c.result);
        EXPECT_EQ(d.ZoomPercent(), c.expected) << c.result;
    }
    ViewGeometry cancelled = Zoomed(300);
    EXPECT_FALSE(cancelled.ZoomTo(ViewGeometry::DialogCancel));
    EXPECT_EQ(cancelled.ZoomPercent(), 300);
    EXPECT_STREQ(ViewGeometry::ZoomDialogCaption, "Set Magnification (%)");

    // While fitting the zoom commands do nothing; switching Fit off gives 100 %.
    ViewGeometry fit(true);
    EXPECT_FALSE(fit.ZoomCommandsEnabled());
    EXPECT_FALSE(fit.ZoomIn());
    EXPECT_EQ(fit.ZoomPanelText(), "Fit");
    ViewGeometry back = Zoomed(400);
    back.ToggleFit();
    back.ToggleFit();
    EXPECT_EQ(back.ZoomPercent(), 100);
    EXPECT_TRUE(back.ZoomCommandsEnabled());
}

TEST(ViewGeometryFit, SmallPicturesKeepTheirSizeUnlessUpsampled) {
    ViewGeometry g(true);
    auto l = g.Layout(Area(400, 400), {100, 50});
    EXPECT_EQ(l.Display, (ViewSize{100, 50}));
    EXPECT_EQ(l.Origin, (ViewPoint{150, 175}));
    EXPECT_FALSE(l.ScrollBars);

    EXPECT_TRUE(g.ToggleUpsampled());
    l = g.Layout(Area(400, 400), {100, 50});
    EXPECT_EQ(l.Display, (ViewSize{400, 200}));
    EXPECT_EQ(l.Origin, (ViewPoint{0, 100}));
    // A slideshow ignores the check.
    EXPECT_EQ(g.Layout(Area(400, 400), {100, 50}, true).Display, (ViewSize{100, 50}));
}

TEST(ViewGeometryFit, VisibleBarsShrinkThePictureArea) {
    ViewArea a = Area(800, 650);
    a.ToolbarHeight = 30;
    a.ToolbarVisible = true;
    a.PathBoxHeight = 24;
    a.PathBoxVisible = false;
    a.StatusbarHeight = 20;
    a.StatusbarVisible = true;
    EXPECT_EQ(a.PictureArea(), (ViewSize{800, 600}));
    ViewGeometry g(true);
    EXPECT_EQ(g.Layout(a, {3000, 2000}).Display, (ViewSize{800, 533}));
    EXPECT_EQ(g.Current().Origin, (ViewPoint{0, 33}));
}

TEST(ViewGeometryZoom, DisplaySizeRoundsTiesToEven) {
    ViewGeometry g = Zoomed(150);
    // 101 × 1.5 = 151.5 -> 152; 103 × 1.5 = 154.5 -> 154
    EXPECT_EQ(g.Layout(Area(2000, 2000), {101, 103}).Display, (ViewSize{152, 154}));
    ViewGeometry q = Zoomed(25);
    // 10 × 0.25 = 2.5 -> 2; 6 × 0.25 = 1.5 -> 2
    EXPECT_EQ(q.Layout(Area(2000, 2000), {10, 6}).Display, (ViewSize{2, 2}));
}

TEST(ViewGeometryZoom, ScrollPositionSurvivesAsPercentageWithAlignment) {
    // 1001 wide: at 100 % position 250 is 25 %; at 400 % that is 1001,
    // rounded down to a multiple of the factor 4.
    ViewGeometry g(false);
    auto area = Area(400, 300);
    g.Layout(area, {1001, 2000});
    g.SetScrollPosition({250, 0});
    g.ZoomTo(400);
    auto l = g.Layout(area, {1001, 2000});
    EXPECT_EQ(l.Range, (ViewSize{4004, 8000}));
    EXPECT_EQ(l.Position.X, 1000);
    EXPECT_TRUE(l.HandCursor);
    EXPECT_TRUE(l.ScrollBars);

    // A position near the end is pulled back so no empty space shows.
    g.SetScrollPosition({4004, 0});
    g.ZoomTo(800);
    l = g.Layout(area, {1001, 2000});
    EXPECT_EQ(l.Range.Width, 8008);
    EXPECT_EQ(l.Position.X, 8008 - l.Visible.Width - (8008 - l.Visible.Width) % 8);
    EXPECT_LE(l.Position.X + l.Visible.Width, l.Range.Width);
}

TEST(ViewGeometryZoom, ScrollBoxKeepsWholeMagnifiedPixels) {
    ViewGeometry g = Zoomed(300);
    auto l = g.Layout(Area(401, 302), {1000, 1000});
    EXPECT_EQ(l.Box, (ViewSize{399, 300}));
    EXPECT_EQ(l.Visible, (ViewSize{383, 284}));
    ViewGeometry h = Zoomed(175); // below 200 %: no reduction
    EXPECT_EQ(h.Layout(Area(401, 302), {1000, 1000}).Box, (ViewSize{401, 302}));
    // A picture that fits needs no bars and no hand cursor.
    auto small = h.Layout(Area(401, 302), {100, 100});
    EXPECT_FALSE(small.HandCursor);
    EXPECT_EQ(small.Position, (ViewPoint{0, 0}));
}

TEST(WindowSizing, FitWindowOneToN) {
    WindowMetrics m{8, 30, 50, 1024, 768};
    EXPECT_EQ(FitWindowSize({100, 100}, 2, m), std::nullopt); // 58 wide
    EXPECT_EQ(FitWindowSize({800, 600}, 1, m), (ViewSize{808, 680}));
    EXPECT_EQ(FitWindowSize({3000, 2000}, 2, m), (ViewSize{1024, 768}));
    EXPECT_EQ(FitWindowSize({800, 600}, 0, m), std::nullopt);

    ViewGeometry g(false);
    EXPECT_EQ(g.FitWindow(1, {800, 600}, m, true), std::nullopt); // maximised
    EXPECT_FALSE(g.FitToWindow());
    EXPECT_TRUE(g.FitWindow(1, {800, 600}, m, false).has_value());
    EXPECT_TRUE(g.FitToWindow());
}

TEST(WindowSizing, AdjustPlacesTheWindow) {
    WindowMetrics m{8, 30, 50, 1024, 768};
    TRect at{600, 500, 700, 600};
    // Plain: size only.
    EXPECT_EQ(AdjustWindow({400, 300}, at, false, false, m), (TRect{600, 500, 1008, 880}));
    // AutoSize: moved so it ends inside the screen (height limited to 768).
    EXPECT_EQ(AdjustWindow({400, 300}, at, true, false, m), (TRect{600, 388, 1008, 768}));
    // AutoCenter: centred.
    EXPECT_EQ(AdjustWindow({400, 300}, at, true, true, m), (TRect{308, 194, 716, 574}));
    // Larger than the screen: limited, negative coordinates become 0.
    EXPECT_EQ(AdjustWindow({4000, 3000}, at, true, false, m), (TRect{0, 0, 1024, 768}));

    EXPECT_EQ(KeepInsideScreen({900, 700, 1200, 900}, 1024, 768), (TRect{724, 568, 1024, 768}));
    EXPECT_EQ(KeepInsideScreen({10, 10, 300, 200}, 1024, 768), (TRect{10, 10, 300, 200}));
}

TEST(FullScreen, HidesWhatWasShownAndRestoresTheRectangle) {
    ViewerSettings s = ViewerSettings::Defaults();
    ViewGeometry g(true);
    TRect window{-20, 40, 780, 640};
    g.SelectSelectTool();
    g.ToggleFullScreen(window, s, BarsShown{});
    EXPECT_TRUE(g.FullScreen().Active);
    EXPECT_EQ(g.Tool(), MouseTool::Hand);
    EXPECT_TRUE(g.FullScreen().MenusHidden);
    EXPECT_TRUE(g.FullScreen().ToolbarHidden);
    EXPECT_TRUE(g.FullScreen().PathBoxHidden);
    EXPECT_TRUE(g.FullScreen().StatusbarHidden);
    EXPECT_EQ(g.FullScreenCaption(), "Normal window");
    EXPECT_FALSE(g.NormalWindowCommandsEnabled());
    EXPECT_TRUE(g.ScreenButtonDown());

    g.ToggleFullScreen({0, 0, 1024, 768}, s, BarsShown{});
    EXPECT_FALSE(g.FullScreen().Active);
    EXPECT_EQ(g.RestoredRect(), window);
    EXPECT_EQ(g.FullScreenCaption(), "Full screen");
    EXPECT_TRUE(g.FullScreen().ToolbarHidden); // tells the window what to show again

    // Menus kept, merged bars, hidden status bar, or no maximising at all.
    s.FullScreenMenus = true;
    s.MergeBars = true;
    ViewGeometry h(true);
    h.ToggleFullScreen(window, s, BarsShown{true, true, false, false});
    EXPECT_FALSE(h.FullScreen().MenusHidden);
    EXPECT_FALSE(h.FullScreen().ToolbarHidden);
    EXPECT_FALSE(h.FullScreen().PathBoxHidden);
    EXPECT_FALSE(h.FullScreen().StatusbarHidden);
    s = ViewerSettings::Defaults();
    s.MaxFullScreen = false;
    ViewGeometry k(true);
    k.ToggleFullScreen(window, s, BarsShown{});
    EXPECT_FALSE(k.FullScreen().MenusHidden || k.FullScreen().ToolbarHidden ||
                 k.FullScreen().StatusbarHidden);
}

TEST(MouseTools, HandDragScrollsAndStopsAtTheEdges) {
    ViewGeometry g(false);
    g.Layout(Area(400, 300), {1000, 1000});
    g.SetScrollPosition({100, 100});
    g.MouseDown(MouseButton::Left, {200, 200}, 24);
    // Mouse points are in picture-control coordinates: screen point + scroll
    // position. Screen (100,100) -> (130,80): the picture follows the mouse.
    EXPECT_EQ(g.MouseMove({230, 180}, true, 24), (ViewPoint{70, 120}));
    // Screen (400,80): limited at 0 horizontally.
    EXPECT_EQ(g.MouseMove({470, 200}, true, 24), (ViewPoint{0, 120}));
    // Turning back 10 pixels scrolls 10 pixels at once.
    EXPECT_EQ(g.MouseMove({390, 200}, true, 24), (ViewPoint{10, 120}));
    // And never past the end of the range.
    auto end = g.MouseMove({-5000, -5000}, true, 24);
    EXPECT_EQ(*end, (ViewPoint{1000 - g.Current().Visible.Width, 1000 - g.Current().Visible.Height}));
    EXPECT_EQ(g.MouseMove({0, 0}, false, 24), std::nullopt); // button no longer held
}

TEST(MouseTools, SelectionThresholdSnappingAndShiftZoom) {
    ViewGeometry g(true);
    g.Layout(Area(400, 400), {3000, 2000});
    g.SelectSelectTool();
    // 3 × 10 pixels: no selection items.
    g.MouseDown(MouseButton::Left, {10, 10}, 24);
    g.MouseMove({13, 20}, true, 24);
    EXPECT_FALSE(g.MouseUp(MouseButton::Left, false, {3000, 2000}).SelectionMade);
    EXPECT_FALSE(g.SelectionItemsEnabled());

    // Dragged up-left from the start point, held below zero.
    g.MouseDown(MouseButton::Left, {50, 40}, 24);
    g.MouseMove({-7, 5}, true, 24);
    EXPECT_EQ(g.Selection(), (DisplayRect{0, 5, 50, 40}));
    auto r = g.MouseUp(MouseButton::Left, true, {3000, 2000});
    EXPECT_TRUE(r.SelectionMade);
    EXPECT_TRUE(r.ZoomToRegion);
    EXPECT_TRUE(g.SelectionItemsEnabled());
    g.SelectHandTool();
    EXPECT_FALSE(g.SelectionItemsEnabled());
    EXPECT_TRUE(g.Selection().Empty());

    // Snapping at 300 % and for 1-bit (start) / up to 7-bit (moving) pictures.
    ViewGeometry z = Zoomed(300);
    z.Layout(Area(400, 400), {1000, 1000});
    z.SelectSelectTool();
    z.MouseDown(MouseButton::Left, {10, 11}, 24);
    z.MouseMove({35, 50}, true, 24);
    EXPECT_EQ(z.Selection(), (DisplayRect{9, 9, 33, 48}));
    z.MouseDown(MouseButton::Left, {10, 11}, 4); // start: factor 3; moving: 8
    z.MouseMove({35, 50}, true, 4);
    EXPECT_EQ(z.Selection(), (DisplayRect{9, 9, 32, 48}));
    z.MouseDown(MouseButton::Left, {10, 11}, 1);
    z.MouseMove({35, 50}, true, 1);
    EXPECT_EQ(z.Selection(), (DisplayRect{8, 8, 32, 48}));
    EXPECT_EQ(ViewGeometry(true).SnapStep(24, true), 1);
}

TEST(MouseTools, DisplayToPictureConversion) {
    // Fitted at half size.
    ViewGeometry fit(true);
    fit.Layout(Area(400, 400), {800, 600});
    ASSERT_EQ(fit.Current().Display, (ViewSize{400, 300}));
    PictureRect p = fit.ToPicture({10, 10, 20, 30}, {800, 600});
    EXPECT_EQ(p, (PictureRect{20, 20, 41, 61}));
    EXPECT_EQ(fit.ToDisplay(p, {800, 600}), (DisplayRect{10, 10, 20, 30}));
    // Right and bottom are limited to the picture.
    EXPECT_EQ(fit.ToPicture({0, 0, 400, 300}, {800, 600}), (PictureRect{0, 0, 800, 600}));

    ViewGeometry z = Zoomed(300);
    z.Layout(Area(500, 500), {800, 600});
    EXPECT_EQ(z.ToPicture({30, 60, 90, 120}, {800, 600}), (PictureRect{10, 20, 31, 41}));
    EXPECT_EQ(z.ToDisplay({10, 20, 31, 41}, {800, 600}), (DisplayRect{30, 60, 93, 123}));
}

TEST(ViewGeometryWindow, AdjustWhileFittingUsesTheScreenNotTheLastFit) {
    WindowMetrics m{.FrameWidth = 10, .FrameHeight = 30, .BarsHeight = 70,
                    .ScreenWidth = 1290, .ScreenHeight = 800};
    ViewGeometry g(true);
    // The window had been shrunk to a portrait picture: the fit into it is narrow.
    g.Layout(Area(400, 600), {4000, 3000});
    ASSERT_EQ(g.Current().Display, (ViewSize{400, 300}));
    // Adjust sizes for the screen's largest area (1280 x 700), not for 400 x 300.
    EXPECT_EQ(g.AdjustDisplaySize({4000, 3000}, m), (ViewSize{933, 700}));
    // A small picture keeps its size; upsampled it fills the area.
    EXPECT_EQ(g.AdjustDisplaySize({200, 100}, m), (ViewSize{200, 100}));
    g.ToggleUpsampled();
    EXPECT_EQ(g.AdjustDisplaySize({200, 100}, m), (ViewSize{1280, 640}));
    // Zoomed: the display size of the current layout.
    ViewGeometry z = Zoomed(200);
    z.Layout(Area(800, 600), {300, 100});
    EXPECT_EQ(z.AdjustDisplaySize({300, 100}, m), (ViewSize{600, 200}));
}
