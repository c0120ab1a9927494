// Every editing command of the viewer, run with the values its dialog leaves,
// gives the same picture as the batch line it records played back on the
// same picture: the recorded script repeats what the user did.
#include "editing/CorrectionTestImages.h"
#include "editing/EditCommands.h"
#include "editing/FilterDialogModel.h"
#include "publish/BatchCommands.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumora {
namespace {

using test::PaintImage;
using test::Rgb;
using test::SamePixels;

std::unique_ptr<TDibGraphic> Photo() {
    // Gradients over the middle of the range with some texture and a
    // saturated patch, enough pixels per level for the measured corrections.
    return PaintImage(128, 96, [](int x, int y) {
        // The top-right patch covers 27 columns by 20 rows, so REPLACE_RGB=230,20,40 has pixels to
        // find.
        if (x > 100 && y < 20) return Rgb{230, 20, 40};
        // Channels stay within R 40..199, G 50..199 and B 30..199. At x=10, y=5: R=40+65%160=105,
        // G=50+30%150=80, B=30+50%170=80.
        return Rgb{40 + (x * 5 + y * 3) % 160, 50 + (y * 4 + x) % 150, 30 + (x * y) % 170};
    });
}

// The stored picture copied into both the viewer state and the batch state. Any command that reads
// it then sees the same input on both sides.
std::unique_ptr<TDibGraphic> Other() {
    return PaintImage(128, 96, [](int x, int y) { return Rgb{(y * 9) % 256, 128, (x * 5) % 256}; });
}

// One editing command with the three values its dialog leaves in the state, and the batch line it
// is expected to record.
struct Case {
    const char* Command;
    int V1, V2, V3;
    // The line the dialog records; "" for commands that record themselves.
    const char* DialogLine;
};

// Values as the dialog leaves them: single-slider dialogs repeat slider 1.
const Case Cases[] = {
    {"mnuGamma1", 140, 140, 140, "GAMMA=140,140,140"},
    {"mnuGammaRGB1", 80, 120, 200, "GAMMA=80,120,200"},
    {"mnuGammaSupress1", 70, 150, 90, "GAMMA_SUPRESS=70,150,90"},
    {"mnuGammaSaturation1", 180, 180, 180, "GAMMA_SATURATION=180"},
    {"mnuBrightness1", 20, 20, 20, "BRIGHTNESS=20,20,20"},
    {"mnuShiftRGB1", -10, 5, 30, "SHIFT=-10,5,30"},
    {"mnuContrastRGB1", 40, -20, 10, "CONTRAST=40,-20,10"},
    {"mnuContrastSupress1", 30, 220, 0, "SUPRESS=30,220"},
    {"mnuEnhanceGlobal1", 12, 230, 0, "ENHANCE=12,230"},
    {"mnuEnhanceLighting1", 12, 230, 0, "LIGHTING=12,230"},
    {"mnuEnhanceShadows1", 10, 20, 30, "SHADOWS=10,20,30"},
    {"mnuEnhanceHighlights1", 200, 220, 240, "HIGHLIGHTS=200,220,240"},
    {"mnuEnhanceSaturation1", 20, 200, 0, "SATURATION=20,200"},
    {"mnuParametricEQ1", 100, 40, 60, "PARAMETRIC_EQ_ALL=100,40,60"},
    {"mnuParametricEQgrn1", 60, 30, -50, "PARAMETRIC_EQ_GRN=60,30,-50"},
    {"mnuTuneHLS1", -300, 100, 200, "HLS=-300,100,200"},
    {"mnuWhiteBalance1", 30, 30, 30, ""},
    {"mnuPosterize", 4, 4, 4, ""},
    {"mnuReplaceRGB", 230, 20, 40, "REPLACE_RGB=230,20,40"},
    {"mnuMapGlobal1", 20, 128, 230, ""},
    {"mnuMapRed1", 20, 100, 200, ""},
    {"mnuNegative", 0, 0, 0, ""},
    {"mnuRGBmax", 0, 0, 0, ""},
    {"mnuUnWash1", 0, 0, 0, ""},
    {"mnuAttenuate1", 0, 0, 0, ""},
    {"mnuUnCook1", 0, 0, 0, ""},
    {"mnuInitialize1", 0, 0, 0, ""},
    {"mnuCenter1", 0, 0, 0, ""},
    {"mnuAutoWhite", 0, 0, 0, ""},
    {"mnuAutoBalance", 0, 0, 0, ""},
    {"mnuAutoContrast", 0, 0, 0, ""},
    {"mnuAutoLighting", 0, 0, 0, ""},
    {"mnuAutoSaturation", 0, 0, 0, ""},
    {"mnuAutoGamma", 0, 0, 0, ""},
    {"mnuNormalize1", 0, 0, 0, ""},
    {"mnuContrastEQ1", 0, 0, 0, ""},
    {"mnuOptimize1", 0, 0, 0, ""},
    {"mnuMeanRemoval1", 3, 3, 3, "MEANREMOVAL=3"},
    {"mnuHighpassMedium1", 2, 2, 2, "HIGHPASSMEDIUM=2"},
    {"mnuHighpassLight1", 2, 2, 2, "HIGHPASSLIGHT=2"},
    {"mnuSoften1", 9, 9, 9, "SOFTEN=9"},
    {"mnuDefocus1", 100, 100, 100, "DEFOCUS=100"},
    {"mnuGaussian1", 250, 250, 250, "GAUSSIAN=250"},
    {"mnuOutlier1", 200, 200, 200, "OUTLIER=200"},
    {"mnuDespeckle1", 5, 5, 5, "DESPECKLE=5"},
    {"mnuUnSpot1", -2, -2, -2, "UNSPOT=-2"},
    {"mnuClean", 240, 64, 0, "CLEAN=240,64"},
    {"mnuUnsharpMask1", 200, 120, 0, "UNSHARPMASK=200,120"},
    {"mnuDefog1", 200, 90, 0, "DEFOG=200,90"},
    {"mnuMosaic1", 3, 3, 3, ""},
    {"mnuArtifacts", 60, 60, 60, ""},
    {"mnuDescreenLight1", 0, 0, 0, ""},
    {"mnuDescreenMedium1", 0, 0, 0, ""},
    {"mnuDescreenHigh1", 0, 0, 0, ""},
    {"mnuMultiply1", 0, 0, 0, ""},
    {"mnuDifference1", 0, 0, 0, ""},
    {"mnuSubtract", 0, 0, 0, ""},
    {"mnuAverage1", 30, 30, 30, ""},
    {"mnuInterLace1", 40, 0, 0, ""},
    {"mnuMaskEdges1", 100, 200, 0, "MASK_EDGES=100,200"},
};

// Every command runs twice, once through the viewer session and once as a replayed batch line on
// an identical picture. The two results must match pixel for pixel.
TEST(EditCommandReplay, RecordedLineRepeatsTheCommand) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Command);
        // ASSERT_NE ends the whole test at the first menu name the table lacks.
        const TEditCommand* command = FindEditCommand(c.Command);
        ASSERT_NE(command, nullptr);

        // A fresh state, histogram set and session per case, so one command's values or stored
        // picture cannot leak into the next.
        TEditingState state;
        THistogramSet hist;
        TEditSession session(state, hist);
        Duplicate(*Other(), state);
        auto viewed = Photo();
        // Setup gives the slider start positions the dialog opens with, and FilterCommandText
        // needs them below.
        const TEditSetup setup = session.Setup(*command, *viewed);
        // The dialog records what the table says, or nothing for commands
        // that record themselves.
        if (command->Ask == TEditAsk::Filter) {
            // The starts matter for commands that record values relative to where the sliders
            // began. For the others the recorded text must still equal DialogLine.
            const std::array<int, 3> starts = {setup.Sliders[0].Position, setup.Sliders[1].Position,
                                               setup.Sliders[2].Position};
            EXPECT_EQ(FilterCommandText(command->Kind, {c.V1, c.V2, c.V3}, starts), c.DialogLine);
        }
        // These values stand in for the user's slider settings before Apply.
        state.V1 = c.V1;
        state.V2 = c.V2;
        state.V3 = c.V3;
        const TEditOutcome out = session.Apply(*command, *viewed);
        // For mnuPosterize, DialogLine is empty, so the line Apply records itself is replayed. For
        // mnuGamma1 the table's "GAMMA=140,140,140" is replayed.
        const std::string line = c.DialogLine[0] ? c.DialogLine : out.Recorded;
        ASSERT_FALSE(line.empty());
        // A command whose dialog records the line must not record one from Apply as well, or the
        // line would appear twice.
        if (c.DialogLine[0]) {
            EXPECT_EQ(out.Recorded, "");
        }
        EXPECT_TRUE(out.Changed);

        // The batch side starts from the same stored picture as the viewer side.
        TBatchSession batch;
        Duplicate(*Other(), batch.State);
        auto replayed = Photo();
        // Streaming the line names the failing script line in the message, next to the scoped
        // command name.
        ASSERT_EQ(RunEditingLine(line, *replayed, batch), TBatchOutcome::Done) << line;
        EXPECT_TRUE(SamePixels(*viewed, *replayed)) << line;
        // Guards against a command that leaves the picture as it was, which would make the match
        // above prove nothing.
        auto untouched = Photo();
        EXPECT_FALSE(SamePixels(*viewed, *untouched)) << line << " changed nothing";
    }
}

// The map family records its values relative to the picture's own mean and
// spread, so that a script adapts to each picture.
TEST(EditCommandReplay, MapCommandsReplayRelativeToThePicture) {
    // Menu names paired with the batch words their dialogs record.
    const struct {
        const char* Command;
        const char* Word;
    } maps[] = {
        {"mnuStat_Red1", "MAP_RED"}, {"mnuStat_Lit1", "MAP_LIT"}, {"mnuStat_Sat1", "MAP_SAT"}};
    for (const auto& m : maps) {
        SCOPED_TRACE(m.Command);
        const TEditCommand& command = *FindEditCommand(m.Command);
        TEditingState state;
        THistogramSet hist;
        TEditSession session(state, hist);
        auto viewed = Photo();
        const TEditSetup setup = session.Setup(command, *viewed);
        // Moving slider 1 by +12 and slider 2 by -5 from their starts must record "12,-5" whatever
        // the picture's mean and spread.
        state.V1 = setup.Sliders[0].Position + 12;
        state.V2 = setup.Sliders[1].Position - 5;
        session.Apply(command, *viewed);
        EXPECT_EQ(FilterCommandText(command.Kind, {state.V1, state.V2, 0},
                                    {setup.Sliders[0].Position, setup.Sliders[1].Position, 0}),
                  std::string(m.Word) + "=12,-5");

        // No stored picture here, since the map commands are run without one on both sides.
        TBatchSession batch;
        auto replayed = Photo();
        // Replaying the relative values on the same picture resolves them to the same absolute
        // slider positions, so the pixels must match.
        ASSERT_EQ(RunEditingLine(std::string(m.Word) + "=12,-5", *replayed, batch),
                  TBatchOutcome::Done);
        EXPECT_TRUE(SamePixels(*viewed, *replayed));
    }
}

} // namespace
} // namespace lumora
