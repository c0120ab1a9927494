#include "publish/BatchCommands.h"

#include "editing/AutoCorrections.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersFive.h"
#include "editing/FiltersMedian.h"
#include "editing/FiltersMisc.h"
#include "editing/PointOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace lumora {
namespace {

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

bool SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.ImageFormat() != b.ImageFormat())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    return true;
}

TEST(BatchCommands, RangeChecksAndInvalidLinesLeaveThePictureAlone) {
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
        TEditingState reference;
        c.reference(*expected, reference);
        ASSERT_EQ(RunEditingLine(c.line, *image, session), TBatchOutcome::Done);
        EXPECT_TRUE(SamePixels(*image, *expected));
    }
}

TEST(BatchCommands, CompositingBufferLivesAcrossLines) {
    auto image = Photo();
    TBatchSession session;
    ASSERT_EQ(RunEditingLine("DUPLICATE", *image, session), TBatchOutcome::Done);
    ASSERT_EQ(RunEditingLine("DIFFERENCE", *image, session), TBatchOutcome::Done);
    for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < 3 * image->Width(); ++x)
            ASSERT_EQ(image->ScanLine(y)[x], 127);
}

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

TEST(BatchCommands, EveryCommandRunsOnASmallPicture) {
    for (const std::string& name : EditingCommandNames()) {
        SCOPED_TRACE(name);
        bool ran = false;
        for (const char* args : {"=2,64,1", "=2,1,1", "=120,40"}) {
            auto image = Photo(20, 12);
            TBatchSession session;
            Duplicate(*image, session.State);
            const TBatchOutcome outcome = RunEditingLine(name + args, *image, session);
            // The imaging library may refuse the resampling commands here.
            ran = ran || outcome == TBatchOutcome::Done ||
                  (outcome == TBatchOutcome::Failed && (name == "ENRICH" || name == "DELACE"));
            EXPECT_EQ(image->Width(), 20);
            EXPECT_EQ(image->Height(), 12);
        }
        EXPECT_TRUE(ran);
    }
}

} // namespace
} // namespace lumora
