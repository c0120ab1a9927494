/*
 * Tests the filter dialog model without a window: the per-kind table of captions and extra
 * buttons, the line each kind records, and a TFilterDialog driven through its calls. A dialog is
 * built from a TFilterDialogRequest holding the parameters, picture, editing state and recorder.
 * MoveSlider and CommitText change positions, and Test renders the visible region into Preview and
 * enables Apply. Apply or Cancel ends the dialog, with Apply writing V1..V3 and recording a line.
 * ScriptedFilterDialog replays queued steps through the same model.
 */
#include "FilterTestImages.h"
#include "editing/CommandRecorder.h"
#include "editing/FilterDialogModel.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersMisc.h"
#include "editing/Masks.h"
#include "editing/PointOps.h"
#include "editing/ScriptedFilterDialog.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

using test::FromBytes;
using test::PhotoLikeBytes;
using test::ToBytes;

// These wrap several values in one array, so a single EXPECT_EQ compares them together and prints
// all of them on failure.
std::array<int, 3> Tri(int a, int b, int c) {
    return {a, b, c};
}
std::array<int, 4> Quad(int a, int b, int c, int d) {
    return {a, b, c, d};
}

// All three sliders share the range min..max, each with its own start; the last two fields are
// fixed at 8 and 1.
TFilterDlgParam Sliders(int kind, int min, int max, int p1, int p2 = 0, int p3 = 0) {
    TFilterDlgParam p;
    p.Kind = kind;
    p.Slider[0] = {min, max, p1, 8, 1};
    p.Slider[1] = {min, max, p2, 8, 1};
    p.Slider[2] = {min, max, p3, 8, 1};
    return p;
}

// Every test gets a fresh 40 × 30 picture from seed 7, a state and a recorder. Request points the
// one shared request at them, so fields set on request beforehand, such as MinText or Swatch, are
// kept.
struct FilterDialogTest : ::testing::Test {
    std::unique_ptr<TDibGraphic> image = FromBytes(PhotoLikeBytes(40, 30, 7));
    TEditingState state;
    TLineRecorder recorder;
    TFilterDialogRequest request;

    TFilterDialogRequest& Request(const TFilterDlgParam& param) {
        request.Param = param;
        request.Image = image.get();
        request.State = &state;
        request.Recorder = &recorder;
        return request;
    }
};

TEST(FilterKindTable, CaptionsHiddenSlidersAndExtras) {
    struct TCase {
        int kind;
        std::array<const char*, 3> captions;
        TCurveButton curve;
        bool swatch, reset, single;
    };
    const TCase cases[] = {
        {100, {"&Red  ", "&Green", "&Blue "}, TCurveButton::None, false, true, false},
        {112, {"&Red  ", "&Green", "&Blue "}, TCurveButton::Histogram, false, true, false},
        {156, {"&Red  ", "&Green", "&Blue "}, TCurveButton::None, true, true, false},
        {133, {"&Shadows", "High&Light", ""}, TCurveButton::Histogram, false, true, false},
        {411, {"&Center", "&Band", ""}, TCurveButton::Histogram, false, true, false},
        {416, {"&Brightness", "&Contrast", ""}, TCurveButton::Histogram, false, true, false},
        {510, {"&Blend", "&Field", ""}, TCurveButton::None, false, true, false},
        {141, {"&Center", "&Band", "&Gain"}, TCurveButton::EqCurve, true, true, false},
        {150, {"H&ue", "&Lum", "&Sat"}, TCurveButton::None, true, true, false},
        {151, {"H&ue band", "&Lum band", "&Sat band"}, TCurveButton::ShowMask, true, true, false},
        {153, {"H&ue band", "&Lum band", "&Sat band"}, TCurveButton::None, true, true, false},
        {160, {"&Match", "", ""}, TCurveButton::None, true, true, true},
        {230, {"&Filter", "&Effect", ""}, TCurveButton::None, false, true, false},
        {531, {"&Band", "&Mask", ""}, TCurveButton::None, false, true, false},
        {401, {"&Shadows", "&Median", "High&Light"}, TCurveButton::Histogram, false, true, false},
        {32, {"&Filter", "", ""}, TCurveButton::None, false, false, true},
        {101, {"&Filter", "", ""}, TCurveButton::None, false, false, true},
        {999, {"&Filter", "", ""}, TCurveButton::None, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const TFilterKindInfo k = FilterKindInfo(c.kind);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(k.Captions[i], c.captions[i]);
            // A slider is shown exactly when its kind gives it a caption; kind 999 gets the same
            // single Filter slider as kinds 32 and 101.
            EXPECT_EQ(k.SliderVisible[i], *c.captions[i] != 0);
        }
        EXPECT_EQ(k.Curve, c.curve);
        EXPECT_EQ(k.Swatch, c.swatch);
        EXPECT_EQ(k.ResetVisible, c.reset);
        EXPECT_EQ(k.SingleValue, c.single);
    }
    EXPECT_EQ(FilterKindInfo(140).CurveCaption, "E&Q Curve");
    EXPECT_EQ(FilterKindInfo(155).CurveCaption, "Show mask");
    EXPECT_TRUE(FilterKindInfo(156).SwatchSilver && FilterKindInfo(156).SwatchBesideSlider3);
    EXPECT_FALSE(FilterKindInfo(140).SwatchSilver);
    EXPECT_TRUE(FilterKindInfo(998).Wizard);
}

TEST(FilterCommandText, EveryRecordingKind) {
    struct TCase {
        int kind;
        std::array<int, 3> v;
        std::array<int, 3> starts;
        const char* line;
    };
    const TCase cases[] = {
        {1, {200, 200, 200}, {}, "OUTLIER=200"},
        {3, {7, 7, 7}, {}, "SOFTEN=7"},
        {4, {4, 4, 4}, {}, "DESPECKLE=4"},
        {30, {192, 192, 192}, {}, "GAUSSIAN=192"},
        {31, {112, 112, 112}, {}, "DEFOCUS=112"},
        {32, {4, 4, 4}, {}, "MEANREMOVAL=4"},
        {33, {3, 3, 3}, {}, "HIGHPASSMEDIUM=3"},
        {34, {2, 2, 2}, {}, "HIGHPASSLIGHT=2"},
        {36, {-7, -7, -7}, {}, "UNSPOT=-7"},
        {101, {120, 120, 120}, {}, "GAMMA=120,120,120"},
        {100, {90, 100, 110}, {}, "GAMMA=90,100,110"},
        {102, {1, 2, 3}, {}, "GAMMA_SUPRESS=1,2,3"},
        {103, {150, 150, 150}, {}, "GAMMA_SATURATION=150"},
        {111, {-5, -5, -5}, {}, "BRIGHTNESS=-5,-5,-5"},
        {112, {1, -2, 3}, {}, "SHIFT=1,-2,3"},
        {113, {-4, -5, -6}, {}, "ZERO"},
        {121, {9, 9, 9}, {}, "CONTRAST=9,9,9"},
        {130, {10, 200, 0}, {}, "ENHANCE=10,200"},
        {133, {10, 200, 0}, {}, "LIGHTING=10,200"},
        {134, {10, 200, 0}, {}, "SUPRESS=10,200"},
        {135, {10, 200, 0}, {}, "SATURATION=10,200"},
        {131, {1, 2, 3}, {}, "SHADOWS=1,2,3"},
        {132, {250, 251, 252}, {}, "HIGHLIGHTS=250,251,252"},
        {140, {127, 63, 20}, {}, "PARAMETRIC_EQ_ALL=127,63,20"},
        {143, {127, 63, -20}, {}, "PARAMETRIC_EQ_BLU=127,63,-20"},
        {150, {-600, 0, 10}, {}, "HLS=-600,0,10"},
        {151, {7864320, 1, 2}, {}, "MASK_HLS=7864320,1,2"},
        {154, {1, 2, 3}, {}, "REPLACE_HLSINV=1,2,3"},
        {155, {1, 2, 3}, {}, "AIRBRUSH=1,2,3"},
        {157, {10, 20, 30}, {}, "REPLACE_RGBINV=10,20,30"},
        {230, {160, 48, 48}, {}, "UNSHARPMASK=160,48"},
        {231, {240, 64, 64}, {}, "CLEAN=240,64"},
        {241, {255, 64, 0}, {}, "DEFOG=255,64"},
        {520, {64, 255, 0}, {}, "MASK_EDGES=64,255"},
        {410, {120, 50, 0}, {100, 40, 0}, "MAP_EQ=120,50"},
        {411, {100, 40, 0}, {100, 40, 0}, "MAP_RED=0,0"},
        {415, {90, 45, 0}, {100, 40, 0}, "MAP_LIT=-10,5"},
        {416, {130, 60, 0}, {128, 64, 0}, "MAP_RGB=2,-4"},
        {114, {1, 2, 3}, {}, ""},
        {160, {5, 5, 5}, {}, ""},
        {250, {4, 4, 4}, {}, ""},
        {251, {4, 4, 4}, {}, ""},
        {500, {50, 50, 50}, {}, ""},
        {510, {99, 1, 0}, {}, ""},
        {400, {0, 128, 255}, {}, ""},
        {999, {0, 0, 0}, {}, ""},
    };
    // Single-slider kinds such as 101 repeat the value three times, while 103 records one and 113
    // records a bare word. Kind 151 keeps a packed band, 120 × 65536 = 7864320. The map kinds 411
    // to 416 record changes from the starts, 90 − 100 = −10 and 45 − 40 = 5, while 410 records its
    // values as they are. Kinds with an empty expected line record nothing.
    for (const TCase& c : cases)
        EXPECT_EQ(FilterCommandText(c.kind, c.v, c.starts), c.line) << c.kind;
}

TEST_F(FilterDialogTest, OpensWithSharedRangeAndLabelsAndApplyOnlyAfterTest) {
    TFilterDlgParam p = Sliders(130, 0, 255, 10, 200);
    p.Slider[1] = {5, 6, 200, 8, 1}; // ignored without own labels
    request.MinText = "0 (less)";
    TFilterDialog d(Request(p));
    // The range comes from slider 0, while the position stays slider 1's own 200.
    EXPECT_EQ(d.Slider(1).Min, 0);
    EXPECT_EQ(d.Slider(1).Max, 255);
    EXPECT_EQ(d.Slider(1).Position, 200);
    EXPECT_EQ(d.Slider(2).MinLabel, "0 (less)");
    EXPECT_EQ(d.Slider(2).MaxLabel, "255"); // no text: the number
    EXPECT_EQ(d.Slider(0).EditText, "10");
    EXPECT_FALSE(d.Slider(2).Visible);
    // Apply stays disabled, returns no value and records nothing until Test has run once.
    EXPECT_FALSE(d.ApplyEnabled());
    EXPECT_FALSE(d.Apply().has_value());
    EXPECT_TRUE(recorder.Lines().empty());
    d.Test();
    EXPECT_TRUE(d.ApplyEnabled());
    // Apply hands back the first slider's value and records the kind's line.
    EXPECT_EQ(d.Apply(), 10);
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"ENHANCE=10,200"});

    TFilterDlgParam own = Sliders(140, 0, 255, 127);
    own.OwnLabels = true;
    own.Slider[1] = {7, 127, 63, 8, 1};
    own.MinLabel[1] = "7 (narrow)";
    TFilterDialog e(Request(own));
    // With OwnLabels the slider keeps its own range and label.
    EXPECT_EQ(e.Slider(1).Min, 7);
    EXPECT_EQ(e.Slider(1).MinLabel, "7 (narrow)");
}

TEST_F(FilterDialogTest, TypedTextIsClampedOrRestored) {
    TFilterDialog d(Request(Sliders(111, -127, 127, 0)));
    const struct {
        const char* text;
        int position;
    } cases[] = {{"42", 42},
                 {" -17 ", -17},
                 {"+5", 5},
                 {"abc", 5},
                 {"", 5},
                 {"1e3", 5},
                 {"12x", 5},
                 {"500", 127},
                 {"-500", -127},
                 {"99999999999999999999", 127},
                 {"-99999999999999999999", -127},
                 {"-", -127}};
    // The rows run in order against one slider. Text that is not a whole number restores the last
    // position, here the 5 from +5; blanks and a sign are allowed. Numbers outside −127..127 are
    // clamped, even ones too long for an int, and a lone minus sign lands on the minimum.
    for (const auto& c : cases) {
        EXPECT_EQ(d.CommitText(0, c.text), c.position) << c.text;
        EXPECT_EQ(d.Slider(0).EditText, std::to_string(c.position)) << c.text;
    }
    // Moving the slider past the range clamps it too, and the edit text is rewritten to match.
    d.MoveSlider(0, 1000);
    EXPECT_EQ(d.Position(0), 127);
    EXPECT_EQ(d.Slider(0).EditText, "127");
}

TEST_F(FilterDialogTest, CancelLeavesValuesAndRecordsNothing) {
    state.V1 = 11;
    TFilterDialog d(Request(Sliders(101, 1, 500, 100)));
    d.MoveSlider(0, 300);
    d.Test();
    // Cancel drops the tested 300: the state keeps 11 and no line is recorded.
    EXPECT_EQ(d.Cancel(), FilterDialogCancelled);
    EXPECT_EQ(state.V1, 11);
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(FilterDialogTest, SingleSliderHandsBackTheValueThreeTimes) {
    TFilterDialog d(Request(Sliders(101, 1, 500, 100)));
    d.MoveSlider(0, 120);
    d.Test();
    EXPECT_EQ(d.Apply(), 120);
    // Kind 101 has one visible slider, so its value fills all three of V1..V3.
    EXPECT_EQ(Tri(state.V1, state.V2, state.V3), Tri(120, 120, 120));
    EXPECT_EQ(recorder.Lines().back(), "GAMMA=120,120,120");
}

TEST_F(FilterDialogTest, MapFamilyRecordsChangesFromTheStartingPositions) {
    TFilterDlgParam p = Sliders(411, 8, 240, 100);
    p.OwnLabels = true;
    p.Slider[1] = {3, 127, 40, 8, 1};
    TFilterDialog d(Request(p));
    d.Test();
    EXPECT_EQ(d.CommandText(), "MAP_RED=0,0");
    d.MoveSlider(0, 110);
    d.MoveSlider(1, 30);
    // Map kinds record the change from the opening positions 100 and 40: 110 − 100 = 10 and 30 −
    // 40 = −10.
    EXPECT_EQ(d.CommandText(), "MAP_RED=10,-10");
}

TEST(FilterPreviewRegion, OffsetAndSizeWithFallback) {
    struct {
        int w, h, sx, sy, bw, bh;
        TPreviewRegion r;
    } cases[] = {
        {1000, 800, 0, 0, 300, 200, {0, 0, 300, 200}},
        {1000, 800, 700, 600, 300, 200, {700, 600, 300, 200}},
        {1000, 800, 701, 0, 300, 200, {0, 0, 300, 200}}, // past the right edge
        {1000, 800, 0, 601, 300, 200, {0, 0, 300, 200}}, // past the bottom
        {1000, 800, -1, 5, 300, 200, {0, 0, 300, 200}},  // negative offset
        {100, 50, 10, 10, 300, 200, {0, 0, 100, 50}},    // picture smaller than the box
        {100, 50, 0, 0, 0, 0, {0, 0, 100, 50}},          // no box yet
    };
    // An offset is kept only while offset plus box stays inside the picture: 700 + 300 = 1000
    // fits, 701 does not, and a bad offset drops to 0, 0. The box shrinks to the picture, and a
    // zero box takes the whole picture.
    for (const auto& c : cases) {
        const TPreviewRegion r = TFilterDialog::PreviewRegion(c.w, c.h, c.sx, c.sy, c.bw, c.bh);
        EXPECT_EQ(Quad(r.X, r.Y, r.Width, r.Height), Quad(c.r.X, c.r.Y, c.r.Width, c.r.Height))
            << c.sx << "," << c.sy;
    }
}

// The preview is the visible region after the kind's routine: the same as
// cutting the region out and running the routine on it.
TEST_F(FilterDialogTest, TestRunsTheKindsRoutineOnTheVisibleRegion) {
    // Copies a w × h block out of the picture's bytes into a picture of its own, the reference the
    // preview must equal.
    const auto region = [&](int x, int y, int w, int h) {
        test::TBytes all = ToBytes(*image), r;
        r.width = w;
        r.height = h;
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx)
                for (int c = 0; c < 3; ++c)
                    r.b.push_back(uint8_t(all.At(x + xx, y + yy, c)));
        return FromBytes(r);
    };
    {
        TFilterDialog d(Request(Sliders(32, 1, 8, 4)));
        // With the viewport at (5, 3) and 20 × 15, the preview holds only that block, filtered
        // with the slider's 6 rather than the start of 4.
        d.SetViewport(5, 3, 20, 15);
        d.MoveSlider(0, 6);
        d.Test();
        auto expect = region(5, 3, 20, 15);
        MeanRemoval(*expect, 6);
        EXPECT_EQ(ToBytes(d.Preview()), ToBytes(*expect));
        EXPECT_TRUE(d.LastTestRan());
    }
    {
        TFilterDlgParam p = Sliders(100, 1, 500, 100, 100, 100);
        TFilterDialog d(Request(p));
        d.SetViewport(0, 0, 40, 30);
        d.MoveSlider(0, 200);
        d.MoveSlider(2, 50);
        // The three sliders become V1, V2 and V3 for GammaRGB, and slider 1 keeps its start of
        // 100.
        d.Test();
        auto expect = region(0, 0, 40, 30);
        TEditingState st;
        st.V1 = 200;
        st.V2 = 100;
        st.V3 = 50;
        GammaRGB(*expect, st);
        EXPECT_EQ(ToBytes(d.Preview()), ToBytes(*expect));
        EXPECT_EQ(ToBytes(*image), ToBytes(*FromBytes(PhotoLikeBytes(40, 30, 7))))
            << "the picture itself never changes";
    }
}

// Interlace blends rows counted in the whole picture, also when the
// preview starts on an odd row.
TEST_F(FilterDialogTest, InterlacePreviewMatchesTheWholePicturesRows) {
    Duplicate(*image, state);
    // Inverting the buffer gives the blended rows values unlike the picture's, so blending the
    // wrong rows changes the bytes.
    Negative(*state.Buffer);
    auto whole = FromBytes(ToBytes(*image));
    DoAverageField(*whole, state.Buffer.get(), 60, 1);
    TFilterDlgParam p = Sliders(510, 1, 99, 60);
    p.OwnLabels = true;
    p.Slider[1] = {0, 1, 1, 1, 1};
    TFilterDialog d(Request(p));
    // The preview starts on row 3, so its row y must match row y + 3 of the whole picture, odd
    // rows included; only the first channel is compared.
    d.SetViewport(0, 3, 40, 20);
    d.Test();
    const test::TBytes got = ToBytes(d.Preview()), all = ToBytes(*whole);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(got.At(x, y, 0), all.At(x, y + 3, 0)) << x << "," << y;
}

// White balance previews against the colour in the swatch: the one the
// command measured, then the one the user picks.
TEST_F(FilterDialogTest, WhiteBalanceUsesTheSwatchColour) {
    const auto expected = [&](int v, TWhiteColor white) {
        auto copy = FromBytes(ToBytes(*image));
        TEditingState st;
        WhiteBalance(*copy, st, v, white);
        return ToBytes(*copy);
    };
    // The swatch flag comes first, then the measured colour 200, 100, 50.
    request.Swatch = {true, 200, 100, 50};
    TFilterDialog d(Request(Sliders(160, -127, 127, 20)));
    d.Test();
    EXPECT_EQ(ToBytes(d.Preview()), expected(20, {200, 100, 50}));
    d.PickRgb(250, 240, 230);
    d.Test();
    EXPECT_EQ(ToBytes(d.Preview()), expected(20, {250, 240, 230}));
    // Apply still returns the slider value and writes the picked colour back into request.Swatch,
    // while kind 160 records no line.
    EXPECT_EQ(d.Apply(), 20);
    EXPECT_EQ(request.Swatch.R, 250) << "the picked colour goes back to the command";
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(FilterDialogTest, PickingAColourSetsValuesCentreSwatchAndSliders) {
    TFilterDialog d(Request(Sliders(156, 0, 255, 127, 127, 127)));
    EXPECT_EQ(d.SwatchText(), "Color Base");
    // Clicks outside the 40 × 30 picture, at x = 40 or y = −1, are refused.
    EXPECT_FALSE(d.PickColor(40, 0));
    EXPECT_FALSE(d.PickColor(0, -1));
    d.PickRgb(255, 0, 0);
    EXPECT_EQ(Tri(state.V1, state.V2, state.V3), Tri(255, 0, 0));
    // Pure red gives hue 0, lightness 1800 and saturation 3600, and the swatch text spells these
    // out.
    EXPECT_EQ(Tri(state.BoxH0, state.BoxL0, state.BoxS0), Tri(0, 1800, 3600));
    EXPECT_EQ(d.SwatchText(), "H=0 L=1800 S=3600");
    EXPECT_EQ(d.SwatchTextColor().R, 0);
    EXPECT_EQ(d.SwatchTextColor().G, 255);
    EXPECT_EQ(Tri(d.Position(0), d.Position(1), d.Position(2)), Tri(255, 0, 0));

    // The clicked pixel is the picture's, top row first.
    const uint8_t* px = image->ScanLine(2) + 3 * 3;
    ASSERT_TRUE(d.PickColor(3, 2));
    // The picture's rows are stored blue, green, red, so px[2] is the red for slider 0 and px[0]
    // the blue for slider 2.
    EXPECT_EQ(d.Position(0), px[2]);
    EXPECT_EQ(d.Position(2), px[0]);

    TFilterDialog eq(Request(Sliders(140, 0, 255, 127)));
    eq.PickRgb(10, 200, 90);
    // The all-channel equalizer takes (200 + 10) / 2 = 105, halfway between the largest and
    // smallest component; the green one takes green's 200.
    EXPECT_EQ(eq.Position(0), 105);
    TFilterDialog green(Request(Sliders(142, 0, 255, 127)));
    green.PickRgb(10, 200, 90);
    EXPECT_EQ(green.Position(0), 200);
}

TEST_F(FilterDialogTest, ColourBoxKindsPackBandsWithTheCentre) {
    TFilterDlgParam p = Sliders(155, 0, 1800, 120, 1200, 1500);
    TFilterDialog d(Request(p));
    d.PickRgb(0, 0, 255); // H 2400, L 1800, S 3600
    d.Test();
    EXPECT_EQ(d.Apply(), 120);
    // Each value packs band × 65536 plus the picked centre: 120 × 65536 + 2400 = 7866720, the same
    // number the recorded line carries.
    EXPECT_EQ(state.V1, 120 * 65536 + 2400);
    EXPECT_EQ(state.V2, 1200 * 65536 + 1800);
    EXPECT_EQ(state.V3, 1500 * 65536 + 3600);
    EXPECT_EQ(recorder.Lines().back(), "AIRBRUSH=7866720,78645000,98307600");
}

TEST_F(FilterDialogTest, ShowMaskDrawsTheAirbrushColourBoxWhite) {
    TFilterDialog d(Request(Sliders(155, 0, 1800, 120, 1200, 1500)));
    d.PickColor(5, 5);
    // Curve for kind 155 makes the preview equal the picture masked by MaskColors, using the box
    // unpacked from the dialog's values.
    d.Curve();
    auto expected = FromBytes(ToBytes(*image));
    const std::array<int, 3> v = d.Values();
    MaskColors(*expected, TColorBox::Unpack(v[0], v[1], v[2]), false);
    EXPECT_EQ(ToBytes(d.Preview()), ToBytes(*expected));
    bool white = false;
    for (uint8_t b : ToBytes(d.Preview()).b)
        white = white || b == 255;
    EXPECT_TRUE(white) << "the picked pixel's colour lies in its own box";
}

TEST_F(FilterDialogTest, ResetRestoresStartsOrTheMaskDefaultsAndTests) {
    TFilterDialog d(Request(Sliders(120, -127, 127, 5, 6, 7)));
    d.MoveSlider(0, 100);
    d.MoveSlider(2, -100);
    // Reset puts every slider back to its start and runs a test, so Apply becomes enabled.
    d.Reset();
    EXPECT_EQ(Tri(d.Position(0), d.Position(1), d.Position(2)), Tri(5, 6, 7));
    EXPECT_TRUE(d.ApplyEnabled());

    TFilterDlgParam m = Sliders(502, 1, 500, 250);
    m.OwnLabels = true;
    m.Slider[1] = {0, 99, 10, 8, 1};
    TFilterDialog mask(Request(m));
    // Kind 502 resets to 100 and 99, whatever its starts of 250 and 10.
    mask.Reset();
    EXPECT_EQ(mask.Position(0), 100);
    EXPECT_EQ(mask.Position(1), 99);
}

TEST_F(FilterDialogTest, CurveButtonShowsEqualizerCurveOrUnchangedHistogram) {
    std::vector<std::string> titles;
    // The callback only records the titles it is shown with.
    request.ShowHistogram = [&](const std::string& t, const THistogramSet&) {
        titles.push_back(t);
    };
    TFilterDialog eq(Request(Sliders(141, 0, 255, 127, 63, 100)));
    eq.Curve();
    // Red carries the bump, green stays the identity.
    EXPECT_GT(eq.CurveSeries().Bins[hsRed][127], 127u);
    EXPECT_EQ(eq.CurveSeries().Bins[hsGreen][127], 127u);
    TFilterDialog h(Request(Sliders(112, -127, 127, 0)));
    h.Curve();
    uint64_t total = 0;
    for (uint32_t c : h.CurveSeries().Bins[hsRed])
        total += c;
    // The histogram shown for kind 112 counts every pixel of the unchanged 40 × 30 picture once,
    // 1200 in all.
    EXPECT_EQ(total, 40u * 30u);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Parametric EQ Curve", "Histogram [Unmodified image]"}));
}

TEST(ScriptedFilterDialog, PlaysStepsInOrderAndCancelsWhenEmpty) {
    auto image = FromBytes(PhotoLikeBytes(20, 20, 3));
    TEditingState state;
    TLineRecorder recorder;
    ScriptedFilterDialog runner;
    // Each Execute plays the next queued step: an apply with 6, then a typed value that is
    // restored so the start of 4 is applied. After that comes an untested dialog, then nothing
    // queued, and both of those end cancelled.
    runner.QueueApply(6);
    TScriptedDialogStep typed;
    typed.Typed[0] = "zzz"; // restored: stays at the start
    runner.Queue(typed);
    TScriptedDialogStep untested;
    untested.Test = false; // Apply stays disabled: the dialog can only be cancelled
    runner.Queue(untested);
    TFilterDialogRequest r;
    r.Param = Sliders(32, 1, 8, 4);
    r.Title = "Set Sharpening (Mean Removal) effect to";
    r.Image = image.get();
    r.State = &state;
    r.Recorder = &recorder;
    EXPECT_EQ(runner.Execute(r), 6);
    EXPECT_EQ(runner.Execute(r), 4);
    EXPECT_EQ(runner.Execute(r), FilterDialogCancelled);
    EXPECT_EQ(runner.Execute(r), FilterDialogCancelled);
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"MEANREMOVAL=6", "MEANREMOVAL=4"}));
    // Shown keeps every dialog displayed, cancelled ones included, with the line each recorded.
    ASSERT_EQ(runner.Shown().size(), 4u);
    EXPECT_EQ(runner.Shown()[0].Title, r.Title);
    EXPECT_EQ(runner.Shown()[1].Recorded, "MEANREMOVAL=4");
    EXPECT_EQ(runner.Shown()[2].Recorded, "");

    // With recording off, Apply still hands back 2 and writes the state, but no third line is
    // added.
    recorder.SetRecording(false);
    runner.QueueApply(2);
    EXPECT_EQ(runner.Execute(r), 2);
    EXPECT_EQ(recorder.Lines().size(), 2u);
    EXPECT_EQ(state.V1, 2);
}

} // namespace
} // namespace lumora
