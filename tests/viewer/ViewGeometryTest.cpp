#include "viewer/ViewGeometry.h"

#include <gtest/gtest.h>

#include <limits>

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

    // While fitting "Zoom to" waits; switching Fit off gives 100 %.
    ViewGeometry fit(true);
    EXPECT_FALSE(fit.ZoomCommandsEnabled());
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
    // Zoomed: the picture about to be shown at the magnification, not the
    // layout still holding the previous picture.
    ViewGeometry z = Zoomed(200);
    z.Layout(Area(800, 600), {300, 100});
    EXPECT_EQ(z.AdjustDisplaySize({150, 250}, m), (ViewSize{300, 500}));
    // Before any layout at all (the first picture of a run with Fit off).
    EXPECT_EQ(Zoomed(100).AdjustDisplaySize({640, 480}, m), (ViewSize{640, 480}));
}

TEST(ViewGeometryZoom, StepsFromFitLeaveFitAroundTheViewCentre) {
    struct Case {
        ViewSize picture;
        bool in;
        int32_t zoom;
    };
    // 1200 x 900 fitted into 500 x 400 shows at 42 %; 100 x 50 keeps 100 %;
    // 8000 x 100 fitted shows at 6 %, so both steps end at the 25 % floor.
    const Case cases[] = {
        {{1200, 900}, true, 50},  {{1200, 900}, false, 25},  {{100, 50}, true, 125},
        {{100, 50}, false, 75},   {{8000, 100}, true, 25},   {{8000, 100}, false, 25},
        {{2000, 1000}, true, 50}, {{2000, 1000}, false, 25},
    };
    for (const Case& c : cases) {
        ViewGeometry g(true);
        g.Layout(Area(500, 400), c.picture);
        ASSERT_TRUE(c.in ? g.ZoomIn() : g.ZoomOut());
        EXPECT_FALSE(g.FitToWindow());
        EXPECT_EQ(g.ZoomPercent(), c.zoom) << c.picture.Width << (c.in ? " +" : " -");
    }

    // The point in the middle of the fitted view stays in the middle: at
    // 100 % the picture's centre (600, 480) sits in the middle (242, 192) of
    // what the scroll bars leave visible (484 x 384).
    ViewGeometry g(true);
    g.Layout(Area(500, 400), {1200, 960});
    g.ToggleFit();
    const ViewLayout& l = g.Layout(Area(500, 400), {1200, 960});
    EXPECT_EQ(l.Display, (ViewSize{1200, 960}));
    EXPECT_EQ(l.Position, (ViewPoint{358, 288}));
    // Later layouts (a resize, a finer decode) keep that position.
    EXPECT_EQ(g.Layout(Area(500, 400), {1200, 960}).Position, (ViewPoint{358, 288}));
}

TEST(ViewGeometryZoom, WheelZoomKeepsThePointUnderThePointer) {
    ViewGeometry g(false);
    g.Layout(Area(500, 400), {1000, 1000});
    g.SetScrollPosition({100, 200});
    // Under (50, 40) lies picture pixel (150, 240); at 200 % it is (300, 480).
    ASSERT_TRUE(g.ZoomAt(true, {50, 40}));
    EXPECT_EQ(g.ZoomPercent(), 125);
    while (g.ZoomPercent() < 200)
        ASSERT_TRUE(g.ZoomAt(true, {50, 40}));
    const ViewLayout& l = g.Layout(Area(500, 400), {1000, 1000});
    EXPECT_EQ(l.Position, (ViewPoint{250, 440}));
    // At the limits nothing changes; from Fit it leaves Fit.
    ViewGeometry top = Zoomed(800);
    EXPECT_FALSE(top.ZoomAt(true, {0, 0}));
    ViewGeometry fit(true);
    fit.Layout(Area(500, 400), {1000, 1000});
    EXPECT_TRUE(fit.ZoomAt(false, {10, 10}));
    EXPECT_FALSE(fit.FitToWindow());
    EXPECT_EQ(fit.ZoomPanelText(), "25%");
}

TEST(ViewGeometryZoom, ANewPictureOpensAtItsTopLeftCorner) {
    ViewGeometry g(false);
    auto area = Area(400, 300);
    g.Layout(area, {2000, 2000});
    g.SetScrollPosition({1600, 1700});
    ASSERT_EQ(g.Layout(area, {2000, 2000}).Position, (ViewPoint{1600, 1700}));
    g.ResetAfterOpen();
    EXPECT_EQ(g.Layout(area, {3000, 2500}).Position, (ViewPoint{0, 0}));
}

TEST(WindowSizing, PlaceOnScreenKeepsWindowsUsableAndVisible) {
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    const TRect screen{0, 0, 1280, 1024};
    struct Case {
        TRect stored, available, placed;
    };
    const Case cases[] = {
        {{100, 50, 900, 650}, screen, {100, 50, 900, 650}}, // fits: unchanged
        {{0, 0, 70, 196}, screen, {0, 0, 320, 240}},        // too small
        {{0, 0, 60000, 60000}, screen, {0, 0, 1280, 1024}}, // too large
        {{Max - 10, Max - 10, Max, Max}, screen, {960, 784, 1280, 1024}},
        {{Min, Min, Max, Max}, screen, {0, 0, 1280, 1024}},
        {{500, 500, 100, 100}, screen, {500, 500, 820, 740}},              // reversed
        {{2000, 100, 2400, 400}, screen, {880, 100, 1280, 400}},           // off the right edge
        {{0, 0, 400, 300}, {0, 30, 1280, 1024}, {0, 30, 400, 330}},        // below a top panel
        {{-900, 0, -100, 600}, {-1280, 0, 0, 1024}, {-900, 0, -100, 600}}, // a left screen
        {{0, 0, 100, 100}, {0, 0, 200, 150}, {0, 0, 200, 150}}, // screen below the minimum
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOnScreen(c.stored, c.available), c.placed)
            << c.stored.Left << "," << c.stored.Top << "," << c.stored.Right << ","
            << c.stored.Bottom;
    }
    // Adjust never makes a window smaller than the minimum either.
    WindowMetrics m{8, 30, 50, 1024, 768};
    EXPECT_EQ(AdjustWindow({16, 16}, {0, 0, 10, 10}, false, false, m), (TRect{0, 0, 320, 240}));
}
