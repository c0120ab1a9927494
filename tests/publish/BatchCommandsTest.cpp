/*
 * Tests RunEditingLine, which parses one batch line of the form NAME or NAME=arguments, checks the
 * name and argument ranges, applies the matching editing operation to the picture, and returns a
 * TBatchOutcome: Done, OutOfRange, Skipped, Unknown or Failed. A TBatchSession carries the editing
 * state, including the compositing buffer and an optional Drawing, from one line to the next. Most
 * tests run a line on one picture and the operation directly on an identical picture, then compare
 * pixels. CheckEditingCommand with ParseBatchLine judges a line without any picture.
 */
#include "publish/BatchCommands.h"

#include "editing/AutoCorrections.h"
#include "editing/CorrectionTestImages.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersFive.h"
#include "editing/FiltersMedian.h"
#include "editing/FiltersMisc.h"
#include "editing/Geometry.h"
#include "editing/PointOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>

namespace lumora {
namespace {

// A fixed seed makes every call of the same size return identical pixels, so one copy can be
// edited while the other serves as the original or the expected result.
std::unique_ptr<TDibGraphic> Photo(int w = 24, int h = 18) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifRGB24);
    std::mt19937 gen(11);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < 3 * w; ++x)
            row[x] = uint8_t((x * 5 + y * 9 + gen() % 50) % 256);
    }
    return image;
}

using test::SamePixels;

TEST(BatchCommands, RangeChecksAndInvalidLinesLeaveThePictureAlone) {
    // Besides the range failures, a non-numeric argument or too many arguments gives Skipped, and
    // a leading '>' or space, a name with extra letters, or SAVE=_x gives Unknown; names are
    // matched whole.
    const struct {
        const char* line;
        TBatchOutcome outcome;
    } cases[] = {
        {"POSTERIZE=1", TBatchOutcome::OutOfRange},
        {"POSTERIZE=8", TBatchOutcome::OutOfRange},
        {"GAMMA_SATURATION=501", TBatchOutcome::OutOfRange},
        {"HLS=0,-1000,0", TBatchOutcome::OutOfRange},
        {"PARAMETRIC_EQ_ALL=128,6,10", TBatchOutcome::OutOfRange},
        {"PARAMETRIC_EQ_RED=256,60,10", TBatchOutcome::OutOfRange},
        {"PARAMETRIC_EQ_BLU=128,60,-128", TBatchOutcome::OutOfRange},
        {"LIGHTING=-1,200", TBatchOutcome::OutOfRange},
        {"SHADOWS=10,20,256", TBatchOutcome::OutOfRange},
        {"CONFORM_RED=0,40", TBatchOutcome::OutOfRange},
        {"CONFORM_LIT=120,255", TBatchOutcome::OutOfRange},
        {"CONFORM_GAMMA=255", TBatchOutcome::OutOfRange},
        {"UNSHARPMASK=100,256", TBatchOutcome::OutOfRange},
        {"DESPECKLE=10", TBatchOutcome::OutOfRange},
        {"UNSPOT=9", TBatchOutcome::OutOfRange},
        {"MEANREMOVAL=0", TBatchOutcome::OutOfRange},
        {"SOFTEN=11", TBatchOutcome::OutOfRange},
        {"AVERAGE=0", TBatchOutcome::OutOfRange},
        {"INTERLACE=50,2", TBatchOutcome::OutOfRange},
        {"MOSAIC=1", TBatchOutcome::OutOfRange},
        {"GAMMA=120,x,120", TBatchOutcome::Skipped},
        {"NEGATIVE=1,2,3,4", TBatchOutcome::Skipped},
        {">CONFORM_RED=120,40", TBatchOutcome::Unknown},
        {"NEGATIVES", TBatchOutcome::Unknown},
        {" NEGATIVE", TBatchOutcome::Unknown},
        {"SAVE=_x", TBatchOutcome::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto image = Photo();
        auto original = Photo();
        TBatchSession session;
        EXPECT_EQ(RunEditingLine(c.line, *image, session), c.outcome);
        // Every outcome other than Done must return before any pixel changes.
        EXPECT_TRUE(SamePixels(*image, *original));
    }
}

TEST(BatchCommands, LinesCallTheirOperationWithTheLineArguments) {
    using Op = std::function<void(TDibGraphic&, TEditingState&)>;
    const struct {
        const char* line;
        Op reference;
    } cases[] = {
        {"negative", [](TDibGraphic& im, TEditingState&) { Negative(im); }},
        {"GAMMA=200,100,50",
         [](TDibGraphic& im, TEditingState& st) {
             st.V1 = 200, st.V2 = 100, st.V3 = 50;
             GammaRGB(im, st);
         }},
        {"GAMMA_SATURATION=150",
         [](TDibGraphic& im, TEditingState& st) {
             st.V1 = st.V2 = st.V3 = 150;
             GammaSaturation(im, st);
         }},
        {"GAUSSIAN=200",
         [](TDibGraphic& im, TEditingState&) { GaussianBlur3x3(im, 55, false, 9); }},
        {"OUTLIER=200", [](TDibGraphic& im, TEditingState&) { GaussianBlur3x3(im, 55, true, 8); }},
        {"DEFOCUS=112", [](TDibGraphic& im, TEditingState&) { DeFocus(im, 143); }},
        {"UNSHARPMASK=160,48",
         [](TDibGraphic& im, TEditingState&) { UnSharpGaussianBlur5x5(im, 95, 48); }},
        {"CLEAN=240,64",
         [](TDibGraphic& im, TEditingState&) { SharpGaussianBlur5x5(im, 240, 64); }},
        {"UNSPOT=-7", [](TDibGraphic& im, TEditingState&) { Median(im, 1, -7); }},
        {"DESPECKLE=4", [](TDibGraphic& im, TEditingState&) { Median(im, 4, 0); }},
        {"DESCREEN_LIGHT", [](TDibGraphic& im, TEditingState&) { Soften(im, 7); }},
        {"HIGHLIGHTS=200,220,240",
         [](TDibGraphic& im, TEditingState& st) {
             st.V1 = 200, st.V2 = 220, st.V3 = 240;
             EnhanceApply(im, st, ecHighlights);
         }},
        {"LIMIT_GRN=30,100,200",
         [](TDibGraphic& im, TEditingState& st) {
             THistogramSet h;
             st.V1 = 30, st.V2 = 100, st.V3 = 200;
             LimitIntensities(im, st, h, 1);
         }},
        {"CONFORM_SAT=90,30",
         [](TDibGraphic& im, TEditingState& st) {
             THistogramSet h;
             ConformSeries(im, st, h, -2, 90, 30);
         }},
        {"AUTO_FLASH=2",
         [](TDibGraphic& im, TEditingState& st) {
             THistogramSet h;
             AutoFlash(im, st, h, 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto image = Photo();
        auto expected = Photo();
        TBatchSession session;
        // A fresh state for each case matches the fresh session the line runs in.
        TEditingState reference;
        c.reference(*expected, reference);
        ASSERT_EQ(RunEditingLine(c.line, *image, session), TBatchOutcome::Done);
        EXPECT_TRUE(SamePixels(*image, *expected));
    }
}

// DUPLICATE copies the picture into the session buffer, and DIFFERENCE on the next line compares
// against it; identical pictures give 127 in every byte.
TEST(BatchCommands, CompositingBufferLivesAcrossLines) {
    auto image = Photo();
    TBatchSession session;
    ASSERT_EQ(RunEditingLine("DUPLICATE", *image, session), TBatchOutcome::Done);
    ASSERT_EQ(RunEditingLine("DIFFERENCE", *image, session), TBatchOutcome::Done);
    for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < 3 * image->Width(); ++x)
            ASSERT_EQ(image->ScanLine(y)[x], 127);
}

// An 8-bit grey picture is turned into RGB24 before NEGATIVE runs: grey 100 becomes 255 - 100 =
// 155, and byte 5 of row 2 is a channel of the second pixel.
TEST(BatchCommands, PalettePicturesAreBroughtToTrueColourFirst) {
    TDibGraphic grey;
    grey.NewImage(4, 4, ifGray8);
    for (int y = 0; y < 4; ++y)
        std::memset(grey.ScanLine(y), 100, 4);
    TBatchSession session;
    ASSERT_EQ(RunEditingLine("NEGATIVE", grey, session), TBatchOutcome::Done);
    ASSERT_EQ(grey.ImageFormat(), ifRGB24);
    EXPECT_EQ(grey.ScanLine(2)[5], 155);
}

// Draws nothing; text marks only need a canvas to run.
class NullCanvas : public platform::Canvas {
public:
    void FillRect(const platform::DrawRect&, platform::DrawColor) override {}
    void FrameRect(const platform::DrawRect&, platform::DrawColor) override {}
    void DrawEdge(const platform::DrawRect&, platform::EdgeStyle) override {}
    void DrawText(const platform::DrawRect&, const std::string&,
                  const platform::TextOptions&) override {}
    int TextWidth(const std::string&, const platform::DrawFont&) override { return 0; }
    void StretchDraw(const platform::RasterSurface&, const platform::DrawRect&) override {}
};
// Hands out a NullCanvas for any surface, so TEXTMARK lines have a canvas to draw on.
class NullDrawing : public platform::Drawing {
public:
    std::unique_ptr<platform::Canvas> OpenCanvas(const platform::RasterSurface&) override {
        return std::make_unique<NullCanvas>();
    }
};

// Every name from EditingCommandNames is tried with three argument sets and must reach Done with
// at least one of them.
TEST(BatchCommands, EveryCommandRunsOnASmallPicture) {
    const std::set<std::string> resizing = {"ROTATE", "RESIZE", "RESAMPLE", "DOWNSAMPLE", "CROP"};
    NullDrawing drawing;
    for (const std::string& name : EditingCommandNames()) {
        SCOPED_TRACE(name);
        bool ran = false;
        for (const char* args : {"=2,64,1", "=2,1,1", "=120,40"}) {
            auto image = Photo(20, 12);
            TBatchSession session;
            session.Drawing = &drawing;
            // A buffer the same size as the picture is put in place first, so mask and compositing
            // commands can run.
            Duplicate(*image, session.State);
            const TBatchOutcome outcome = RunEditingLine(name + args, *image, session);
            // The imaging library may refuse the resampling commands here.
            ran = ran || outcome == TBatchOutcome::Done ||
                  (outcome == TBatchOutcome::Failed && (name == "ENRICH" || name == "DELACE"));
            // Only the resizing commands may change the size; every other command must keep 20 x
            // 12.
            if (resizing.count(name)) continue;
            EXPECT_EQ(image->Width(), 20);
            EXPECT_EQ(image->Height(), 12);
        }
        EXPECT_TRUE(ran);
    }
}

TEST(BatchCommands, GeometryLinesCheckTheirArguments) {
    const struct {
        const char* line;
        TBatchOutcome outcome;
    } cases[] = {
        {"ROTATE=90", TBatchOutcome::Done},
        {"ROTATE=0", TBatchOutcome::OutOfRange},
        {"ROTATE=360", TBatchOutcome::OutOfRange},
        {"RESAMPLE=800,600", TBatchOutcome::Done},
        {"RESIZE=16385,600", TBatchOutcome::OutOfRange},
        {"RESAMPLE=0,600", TBatchOutcome::OutOfRange},
        {"BORDER=255,0,3", TBatchOutcome::OutOfRange},
        {"BORDER=16777216,1,3", TBatchOutcome::OutOfRange},
        {"BORDER_TOPBOT=255,239,1", TBatchOutcome::Done},
        {"TEXTMARK_BOTTOMRIGHT=\xC2\xA9 2026, all rights", TBatchOutcome::Done},
        {"textmark_topleft=@@D", TBatchOutcome::Done},
        {"MASK_SHADOWS=0,99", TBatchOutcome::OutOfRange},
        {"MASK_MIDTONES=150,100", TBatchOutcome::OutOfRange},
        {"MASK_HLS=19660920,78645048,98305500", TBatchOutcome::Done},
        {"QUANTIZE256", TBatchOutcome::Done},
    };
    // CheckEditingCommand takes ROTATE=90 but not 0 or 360, and refuses sizes of 0 or 16385. It
    // refuses BORDER=255,0,3 and BORDER=16777216,1,3 but passes BORDER_TOPBOT=255,239,1. Text mark
    // text may hold commas, and a lower-case name is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(CheckEditingCommand(ParseBatchLine(c.line)), c.outcome) << c.line;
}

TEST(BatchCommands, GeometryLinesChangeThePicture) {
    TBatchSession session;
    // The packed crop corners: the 190 x 19 block from column 10, row 1.
    auto image = Photo(300, 40);
    // The expected result comes from CropPicture with the corners (10,1) and (200,20).
    auto expected = CropPicture(*image, {10, 1, 200, 20});
    // Each CROP value packs a corner as row * 65536 + column: 65546 = 1 * 65536 + 10 gives (10,1),
    // and 1310920 = 20 * 65536 + 200 gives (200,20).
    ASSERT_EQ(RunEditingLine("CROP=65546,1310920", *image, session), TBatchOutcome::Done);
    EXPECT_TRUE(SamePixels(*image, *expected));
    // A crop reaching past the picture does nothing.
    ASSERT_EQ(RunEditingLine("CROP=0,2621740", *image, session), TBatchOutcome::Done);
    // 0,2621740 unpacks to (0,0) and (300,40), wider than the 190 columns left, so the crop does
    // nothing yet still reports Done.
    EXPECT_EQ(image->Width(), 190);

    // Width first, as the window records it.
    image = Photo(100, 80);
    ASSERT_EQ(RunEditingLine("RESAMPLE=40,20", *image, session), TBatchOutcome::Done);
    EXPECT_EQ(image->Width(), 40);
    EXPECT_EQ(image->Height(), 20);
    ASSERT_EQ(RunEditingLine("RESAMPLE=15,40", *image, session), TBatchOutcome::Done);
    EXPECT_EQ(image->Width(), 40);
    ASSERT_EQ(RunEditingLine("DOWNSAMPLE=10,100", *image, session), TBatchOutcome::Done);
    EXPECT_EQ(image->Width(), 40); // 10 x 5 would be below 16: nothing
    // DOWNSAMPLE keeps the 2:1 shape inside 1000 x 16: the height limit allows 16 rows, and so 32
    // columns.
    ASSERT_EQ(RunEditingLine("DOWNSAMPLE=1000,16", *image, session), TBatchOutcome::Done);
    EXPECT_EQ(image->Width(), 32);
    EXPECT_EQ(image->Height(), 16);

    auto a = Photo(30, 20), b = Photo(30, 20);
    // Two quarter turns must equal one half turn, pixel for pixel.
    ASSERT_EQ(RunEditingLine("ROTATE=90", *a, session), TBatchOutcome::Done);
    ASSERT_EQ(RunEditingLine("ROTATE=90", *a, session), TBatchOutcome::Done);
    ASSERT_EQ(RunEditingLine("ROTATE=180", *b, session), TBatchOutcome::Done);
    EXPECT_TRUE(SamePixels(*a, *b));

    image = Photo(30, 20);
    // QUANTIZE256 leaves a picture with 8 bits per pixel.
    ASSERT_EQ(RunEditingLine("QUANTIZE256", *image, session), TBatchOutcome::Done);
    EXPECT_EQ(image->BitCount(), 8);
}

// Mask lines fail when there is no buffer or the buffer has another size, and the picture stays as
// it was. TEXTMARK fails without a Drawing, and a buffer of matching size lets a mask run.
TEST(BatchCommands, MasksNeedAMatchingBufferAndTextMarksADrawing) {
    TBatchSession session;
    auto image = Photo(30, 20);
    auto before = Photo(30, 20);
    EXPECT_EQ(RunEditingLine("MASK_SHADOWS=100,99", *image, session), TBatchOutcome::Failed);
    EXPECT_EQ(RunEditingLine("MASK_GRAYSCALE", *image, session), TBatchOutcome::Failed);
    session.State.Buffer = Photo(31, 20);
    EXPECT_EQ(RunEditingLine("MASK_HLSINV=1,1,1", *image, session), TBatchOutcome::Failed);
    EXPECT_TRUE(SamePixels(*image, *before));
    EXPECT_EQ(RunEditingLine("TEXTMARK_TOPLEFT=x", *image, session), TBatchOutcome::Failed);
    session.State.Buffer = Photo(30, 20);
    EXPECT_EQ(RunEditingLine("MASK_CONTRAST=150,50", *image, session), TBatchOutcome::Done);
}

} // namespace
} // namespace lumora
