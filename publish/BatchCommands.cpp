/*
 * Runs recorded batch-script lines as picture edits, using a fixed table of named commands; each
 * entry gives inclusive ranges for the line's three numbers and a handler. A line is parsed into a
 * TBatchLine, and CheckEditingCommand finds its entry by exact name and checks the text and
 * argument rules. RunEditingCommand then converts the picture to 24-bit RGB, copies the line's
 * numbers into the session's V1..V3 and calls the handler, which edits the picture in place.
 * Handlers share the TBatchSession state: the State values and compositing buffer, the histogram,
 * the background, the drawing surface and the text-mark style and date. OpenCropped handles a CROP
 * line by loading only the cropped block from the file, leaving the session as running that line
 * would.
 */
#include "publish/BatchCommands.h"

#include "editing/AutoCorrections.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersFive.h"
#include "editing/FiltersMedian.h"
#include "editing/FiltersMisc.h"
#include "editing/Geometry.h"
#include "editing/Masks.h"
#include "editing/PointOps.h"
#include "image/CodecRegistry.h"

#include <climits>
#include <optional>

namespace lumora {

namespace {

// Inclusive range for one numeric argument; the default bounds accept every int, so an unchecked
// argument uses the default-constructed value.
struct TRange {
    int Lo = INT_MIN;
    int Hi = INT_MAX;
    // Both ends count: Byte holds 0 and 255 but not 256 or -1.
    bool Holds(int v) const { return v >= Lo && v <= Hi; }
};

constexpr TRange Any{};
constexpr TRange Byte{0, 255};

using THandler = TBatchOutcome (*)(TDibGraphic& image, TBatchSession& s, const TBatchLine& line);

// One table row: the exact upper-case name matched against the line's command, the ranges checked
// against A, B and C before the handler runs, and the handler itself.
struct TCommand {
    const char* Name;
    TRange A, B, C;
    THandler Run;
    // Text commands skip the range checks and need the line to carry text; every other command
    // must carry none.
    bool TakesText = false; // the line's text is its argument
};

// Short alias used as the result of handlers whose edit call reports no failure.
constexpr TBatchOutcome Done = TBatchOutcome::Done;

// Turns an edit that reports success as bool into an outcome: true gives Done, false gives Failed.
TBatchOutcome Ran(bool ok) {
    return ok ? TBatchOutcome::Done : TBatchOutcome::Failed;
}

// Target side lengths accepted by RESIZE, RESAMPLE and DOWNSAMPLE, from 1 to 16384 pixels.
constexpr TRange Side{1, 16384};
// Range for both band values of the BORDER lines.
constexpr TRange Band{1, 239};
// Range for a colour packed into the low 24 bits; BORDER casts it to uint32_t.
constexpr TRange Color{0, 0xFFFFFF};

// RESIZE and RESAMPLE lines both resample (width, height as recorded).
TBatchOutcome Scale(TDibGraphic& im, int width, int height) {
    // Plans a resample from the current bit depth and size to the requested size; the trailing 0
    // is passed as is.
    const auto plan = PlanScale(TSizeCommand::Resample, im.BitCount(), im.Width(), im.Height(),
                                width, height, 0);
    // An empty plan leaves the picture unchanged and still counts as done, so the script goes on.
    if (!plan) return Done;
    return Ran(ScalePicture(im, *plan));
}

// The largest size with the picture's proportions within the box, never
// larger than the picture.
std::pair<int, int> DownsampleSize(int width, int height, int boxWidth, int boxHeight) {
    // A picture already inside the box is returned unchanged, so downsampling never enlarges it.
    if (width <= boxWidth && height <= boxHeight) return {width, height};
    // Compare boxWidth / width with boxHeight / height without rounding.
    if (int64_t(boxWidth) * height <= int64_t(boxHeight) * width)
        return {boxWidth, int(std::max<int64_t>(1, (int64_t(height) * boxWidth + width / 2) / width))};
    // The height limits the size, so the width is scaled to match. Products are taken in 64 bits
    // so large sides cannot overflow int, and adding half the divisor rounds to nearest. Example:
    // 1000x3000 in a 1600x1600 box gives (1000*1600+1500)/3000 = 533, so 533x1600; 4000x3000 in
    // the same box takes the branch above: (3000*1600+2000)/4000 = 1200, so 1600x1200. The result
    // never drops below 1.
    return {int(std::max<int64_t>(1, (int64_t(width) * boxHeight + height / 2) / height)), boxHeight};
}

// Shared handler of the four TEXTMARK lines; the corner comes from the command name.
TBatchOutcome RunTextMark(TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
    const auto corner = TextMarkCornerOf(l.Command);
    // Fails rather than drawing when the name maps to no corner or the session has no drawing
    // surface.
    if (!corner || !s.Drawing) return TBatchOutcome::Failed;
    // A date fixed in the session wins; an empty one falls back to the current short date, so
    // repeated runs can stamp the same text.
    const std::string date = s.Date.empty() ? ShortDateText() : s.Date;
    // The line's text is expanded with the date and drawn in the session's text-mark style.
    TextMark(im, *s.Drawing, *corner, ExpandTextMark(l.Text, date), s.TextMarkStyle);
    return Done;
}

// The single-slider dialogs leave their value in all of V1..V3.
void SingleValue(TBatchSession& s, int v) {
    // Runs after TakeLineValues, so V2 and V3 lose the line's B and C and all three hold A.
    s.State.V1 = s.State.V2 = s.State.V3 = v;
}

// Searched linearly by FindCommand, so the first entry with a given name wins; EditingCommandNames
// lists the names in this order. Handlers without their own use of the line read the values
// TakeLineValues put into s.State.
const TCommand Commands[] = {
    // ---- Tables and point operations ----
    {"GAMMA", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         // Reads the line's three values from s.State, copied there just before.
         GammaRGB(im, s.State);
         return Done;
     }},
    {"GAMMA_SUPRESS", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         GammaSupress(im, s.State);
         return Done;
     }},
    {"GAMMA_SATURATION", {0, 500}, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         SingleValue(s, l.A);
         GammaSaturation(im, s.State);
         return Done;
     }},
    {"BRIGHTNESS", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         BrightnessRGB(im, s.State);
         return Done;
     }},
    {"SHIFT", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         ShiftRGB(im, s.State);
         return Done;
     }},
    {"CONTRAST", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         ContrastRGB(im, s.State);
         return Done;
     }},
    {"ZERO", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         // Measures the three start values on the picture itself and overwrites V1..V3, so the
         // line's own numbers have no effect on the shift.
         int starts[3];
         ZeroShiftStarts(im, starts);
         s.State.V1 = starts[0];
         s.State.V2 = starts[1];
         s.State.V3 = starts[2];
         ShiftRGB(im, s.State);
         return Done;
     }},
    {"WHITEBALANCE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         // Same call as BRIGHTNESS; the two lines differ only in name and the values they carry.
         BrightnessRGB(im, s.State);
         return Done;
     }},
    {"PARAMETRIC_EQ_ALL", Byte, {7, 127}, {-127, 127}, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         // -1 applies the equaliser to all channels; A, B and C reach it through s.State.
         ParametricEQ(im, s.State, -1);
         return Done;
     }},
    {"PARAMETRIC_EQ_RED", Byte, {7, 127}, {-127, 127}, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         ParametricEQ(im, s.State, chRed);
         return Done;
     }},
    {"PARAMETRIC_EQ_GRN", Byte, {7, 127}, {-127, 127}, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         ParametricEQ(im, s.State, chGreen);
         return Done;
     }},
    {"PARAMETRIC_EQ_BLU", Byte, {7, 127}, {-127, 127}, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         ParametricEQ(im, s.State, chBlue);
         return Done;
     }},
    {"HLS", {-999, 999}, {-999, 999}, {-999, 999}, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         TuneHLS(im, s.State);
         return Done;
     }},
    {"CONFORM_GAMMA_RGB", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         DoConformGammaRGB(im, s.State);
         return Done;
     }},
    {"CONFORM_GAMMA", {1, 254}, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         DoConformGamma(im, s.State);
         return Done;
     }},
    {"AUTO_BALANCE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         AutoBalance(im, s.State, WhiteMax(im));
         return Done;
     }},
    {"AUTO_WHITE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         AutoWhite(im, s.State, WhiteMax(im));
         return Done;
     }},
    {"ZEROMAP", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         ZeroMap(im, s.State);
         return Done;
     }},
    {"NEGATIVE", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         Negative(im);
         return Done;
     }},
    {"RGBMAX", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         RgbMax(im);
         return Done;
     }},
    {"GRAYSCALE", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         DoGray(im);
         return Done;
     }},
    {"UNWASH", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         MultiplyRGB(im);
         return Done;
     }},
    {"UNCOOK", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         UnWashMore(im);
         return Done;
     }},
    {"ATTENUATE", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         MultiplyLuminance(im);
         return Done;
     }},
    {"POSTERIZE", {2, 7}, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // Posterize gets A twice, once directly and once as V1 in s.State.
         Posterize(im, s.State, l.A);
         return Done;
     }},
    {"REPLACE_RGB", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         MaskRGB(im, l.A, l.B, l.C, false);
         return Done;
     }},
    {"REPLACE_RGBINV", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         MaskRGB(im, l.A, l.B, l.C, true);
         return Done;
     }},

    // ---- Compositing buffer ----
    {"DUPLICATE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         // Duplicate and Swap work with the session's compositing buffer, which later buffer lines
         // combine with the picture.
         Duplicate(im, s.State);
         return Done;
     }},
    {"SWAP", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         Swap(im, s.State);
         return Done;
     }},
    {"MULTIPLY", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         CombineWithBuffer(im, s.State, cmMultiply);
         return Done;
     }},
    {"MINIMUM", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         CombineWithBuffer(im, s.State, cmMinimum);
         return Done;
     }},
    {"MAXIMUM", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         CombineWithBuffer(im, s.State, cmMaximum);
         return Done;
     }},
    {"DIFFERENCE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         CombineWithBuffer(im, s.State, cmDifference);
         return Done;
     }},
    {"SUBTRACT", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         CombineWithBuffer(im, s.State, cmSubtract);
         return Done;
     }},
    {"AVERAGE", {1, 255}, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // Replaces V2 (set from B by TakeLineValues) with A before averaging with the buffer.
         s.State.V2 = l.A;
         // The buffer is passed as a raw pointer and may be empty; the handler does not check it.
         DoAverageBitmap(im, s.State.Buffer.get(), l.A);
         return Done;
     }},
    {"INTERLACE", Any, {0, 1}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // B is limited to 0 or 1, while A is passed on unchecked.
         DoAverageField(im, s.State.Buffer.get(), l.A, l.B);
         return Done;
     }},

    // ---- Filters (slider values within the slider's range) ----
    {"OUTLIER", {1, 255}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         // The recorded value is inverted: A = 1 passes 254 and A = 255 passes 0. The same
         // inversion applies to GAUSSIAN, DEFOCUS and the first value of UNSHARPMASK.
         GaussianBlur3x3(im, 255 - l.A, true, 8);
         return Done;
     }},
    {"GAUSSIAN", {1, 255}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         GaussianBlur3x3(im, 255 - l.A, false, 9);
         return Done;
     }},
    {"DEFOCUS", {1, 255}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         DeFocus(im, 255 - l.A);
         return Done;
     }},
    {"SOFTEN", {1, 10}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         Soften(im, l.A);
         return Done;
     }},
    {"DESPECKLE", {1, 9}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         Median(im, l.A, 0);
         return Done;
     }},
    {"UNSPOT", {-8, 8}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         Median(im, 1, l.A);
         return Done;
     }},
    {"MEANREMOVAL", {1, 8}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         MeanRemoval(im, l.A);
         return Done;
     }},
    {"HIGHPASSMEDIUM", {1, 4}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         HighPassMedium(im, l.A);
         return Done;
     }},
    {"HIGHPASSLIGHT", {1, 4}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         HighPassLight(im, l.A);
         return Done;
     }},
    {"UNSHARPMASK", Byte, Byte, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         UnSharpGaussianBlur5x5(im, 255 - l.A, l.B);
         return Done;
     }},
    {"CLEAN", Byte, Byte, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         SharpGaussianBlur5x5(im, l.A, l.B);
         return Done;
     }},
    {"DEFOG", Byte, Byte, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         DoDefog(im, l.A, l.B);
         return Done;
     }},
    {"MASK_EDGES", Byte, Byte, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         DoMaskEdges(im, l.A, l.B, s.State.Buffer.get());
         return Done;
     }},
    {"DESCREEN_LIGHT", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         // Fixed strength 7, the top of SOFTEN's own range is 10, so the line's values are
         // ignored.
         Soften(im, 7);
         return Done;
     }},
    {"DESCREEN_MEDIUM", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         // The three DESCREEN levels above light differ only in the mode 0, 1 or 2 passed here.
         DeScreen5x5(im, 0);
         return Done;
     }},
    {"DESCREEN_STRONG", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         DeScreen5x5(im, 1);
         return Done;
     }},
    {"DESCREEN_HIGH", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         DeScreen5x5(im, 2);
         return Done;
     }},
    {"ENRICH", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) { return Ran(Enrich(im)); }},
    {"DELACE", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) { return Ran(DeLace(im)); }},
    {"MOSAIC", {2, 16}, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         // A is the tile size from 2 to 16.
         Tile(im, l.A);
         return Done;
     }},
    // Random noise has no recorded line; scripts typed by hand reach it here.
    {"RANDOM_NOISE", Byte, Byte, Byte, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         RandomNoise(im, l.A, l.B, l.C, s.State);
         return Done;
     }},
    {"ARTIFACT", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         // Any value of A is passed on; the range is not checked here.
         AddArtifact(im, l.A);
         return Done;
     }},
    {"AIRBRUSH", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         AirBrush(im, l.A, l.B, l.C);
         return Done;
     }},

    // ---- Measured corrections ----
    {"ENHANCE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         // Each measured correction reads its settings from s.State and differs only in the kind
         // passed; the ranges on LIGHTING, SATURATION, SHADOWS and HIGHLIGHTS check what the
         // handler will read as V1..V3.
         EnhanceApply(im, s.State, ecGlobal);
         return Done;
     }},
    {"SUPRESS", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         EnhanceApply(im, s.State, ecSupress);
         return Done;
     }},
    {"LIGHTING", Byte, Byte, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         EnhanceApply(im, s.State, ecLighting);
         return Done;
     }},
    {"SATURATION", Byte, Byte, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         EnhanceApply(im, s.State, ecSaturation);
         return Done;
     }},
    {"SHADOWS", Byte, Byte, Byte, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         EnhanceApply(im, s.State, ecShadows);
         return Done;
     }},
    {"HIGHLIGHTS", Byte, Byte, Byte, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         EnhanceApply(im, s.State, ecHighlights);
         return Done;
     }},
    {"MAP_EQ", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // The MAP lines use the session histogram together with A and B directly; C only reaches
         // s.State.
         MapBatch(im, s.State, s.Histogram, mcEqualize, l.A, l.B);
         return Done;
     }},
    {"MAP_RED", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         MapBatch(im, s.State, s.Histogram, mcRed, l.A, l.B);
         return Done;
     }},
    {"MAP_GRN", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         MapBatch(im, s.State, s.Histogram, mcGreen, l.A, l.B);
         return Done;
     }},
    {"MAP_BLU", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         MapBatch(im, s.State, s.Histogram, mcBlue, l.A, l.B);
         return Done;
     }},
    {"MAP_LIT", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         MapBatch(im, s.State, s.Histogram, mcLighting, l.A, l.B);
         return Done;
     }},
    {"MAP_SAT", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         MapBatch(im, s.State, s.Histogram, mcSaturation, l.A, l.B);
         return Done;
     }},
    {"MAP_RGB", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         MapBatch(im, s.State, s.Histogram, mcRGB, l.A, l.B);
         return Done;
     }},
    {"CONFORM_RED", {1, 254}, {1, 254}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // Channel index 0, 1 or 2 for red, green or blue; -1 and -2 select lightness and
         // saturation in the lines below.
         ConformSeries(im, s.State, s.Histogram, 0, l.A, l.B);
         return Done;
     }},
    {"CONFORM_GRN", {1, 254}, {1, 254}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         ConformSeries(im, s.State, s.Histogram, 1, l.A, l.B);
         return Done;
     }},
    {"CONFORM_BLU", {1, 254}, {1, 254}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         ConformSeries(im, s.State, s.Histogram, 2, l.A, l.B);
         return Done;
     }},
    {"CONFORM_LIT", {1, 254}, {1, 254}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         ConformSeries(im, s.State, s.Histogram, -1, l.A, l.B);
         return Done;
     }},
    {"CONFORM_SAT", {1, 254}, {1, 254}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         ConformSeries(im, s.State, s.Histogram, -2, l.A, l.B);
         return Done;
     }},
    {"LIMIT_ALL", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         // -1 limits all channels at once, 0 to 2 a single one.
         LimitIntensities(im, s.State, s.Histogram, -1);
         return Done;
     }},
    {"LIMIT_RED", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         LimitIntensities(im, s.State, s.Histogram, 0);
         return Done;
     }},
    {"LIMIT_GRN", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         LimitIntensities(im, s.State, s.Histogram, 1);
         return Done;
     }},
    {"LIMIT_BLU", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         LimitIntensities(im, s.State, s.Histogram, 2);
         return Done;
     }},
    {"AUTO_CONTRAST", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         AutoContrast(im, s.State, s.Histogram);
         return Done;
     }},
    {"AUTO_LIGHTING", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         AutoLighting(im, s.State, s.Histogram);
         return Done;
     }},
    {"AUTO_SATURATE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         AutoSaturation(im, s.State, s.Histogram);
         return Done;
     }},
    {"AUTO_GAMMA", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         AutoGamma(im, s.State, s.Histogram);
         return Done;
     }},
    {"AUTO_FLASH", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // AutoFlash gets A both directly and as V1.
         AutoFlash(im, s.State, s.Histogram, l.A);
         return Done;
     }},
    {"OPTIMIZE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         Optimize(im, s.State, s.Histogram);
         return Done;
     }},
    {"NORMALIZE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         Normalize(im, s.State, s.Histogram);
         return Done;
     }},
    {"EQUALIZE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         Equalize(im, s.State, s.Histogram);
         return Done;
     }},
    {"CENTER", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         Center(im, s.State, s.Histogram);
         return Done;
     }},

    // ---- Geometry, colour reduction and composite masks ----
    {"ROTATE", {1, 359}, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // A from 1 to 359 is multiplied by 100 before rotating, so 90 passes 9000; uncovered
         // corners take the session background.
         return Ran(RotatePicture(im, l.A * 100, s.Background));
     }},
    {"RESIZE", Side, Side, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         return Scale(im, l.A, l.B);
     }},
    {"RESAMPLE", Side, Side, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         return Scale(im, l.A, l.B);
     }},
    {"DOWNSAMPLE", Side, Side, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         // DOWNSAMPLE reads A and B as a bounding box, not a size; for example, a 4000x3000
         // picture with A = B = 1600 is resampled to 1600x1200.
         const auto [w, h] = DownsampleSize(im.Width(), im.Height(), l.A, l.B);
         return Scale(im, w, h);
     }},
    {"CROP", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         // A and B carry the crop packed; an empty result means the line leaves the picture as it
         // is, which counts as done.
         const auto block = CropBlockFromPacked(l.A, l.B, im.Width(), im.Height());
         if (!block) return Done;
         auto cropped = CropPicture(im, *block);
         // A failed crop keeps the picture unchanged and reports Failed.
         if (!cropped) return TBatchOutcome::Failed;
         // The cropped picture replaces the current one in place, so later lines see the new size.
         im.TakeImage(*cropped);
         return Done;
     }},
    {"BORDER", Color, Band, Band, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         // The colour is cast from the checked 0..0xFFFFFF range; B and C must each lie in 1..239.
         MergeBorder(im, uint32_t(l.A), l.B, l.C);
         return Done;
     }},
    {"BORDER_TOPBOT", Color, Band, Band, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         MergeBorderTopBottom(im, uint32_t(l.A), l.B, l.C);
         return Done;
     }},
    {"TEXTMARK_TOPLEFT", Any, Any, Any, RunTextMark, true},
    {"TEXTMARK_TOPRIGHT", Any, Any, Any, RunTextMark, true},
    {"TEXTMARK_BOTTOMLEFT", Any, Any, Any, RunTextMark, true},
    {"TEXTMARK_BOTTOMRIGHT", Any, Any, Any, RunTextMark, true},
    {"QUANTIZE16", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         // Both quantize lines build a fixed reduction plan; only the palette kind differs between
         // them.
         return Ran(ReducePicture(im, PlanReduce(TReduceItem::Poster16, 0, false, 24)));
     }},
    {"QUANTIZE256", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine&) {
         return Ran(ReducePicture(im, PlanReduce(TReduceItem::Poster256, 0, false, 24)));
     }},
    {"MASK_SHADOWS", {1, 500}, {0, 99}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // The mask lines need A in 1..500 and B in 0..99 and report whether the composite
         // succeeded.
         return Ran(MaskComposite(im, s.State, TMaskKind::Shadows, l.A, l.B));
     }},
    {"MASK_HIGHLIGHTS", {1, 500}, {0, 99}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         return Ran(MaskComposite(im, s.State, TMaskKind::Highlights, l.A, l.B));
     }},
    {"MASK_MIDTONES", {1, 500}, {0, 99}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         return Ran(MaskComposite(im, s.State, TMaskKind::Midtones, l.A, l.B));
     }},
    {"MASK_CONTRAST", {1, 500}, {0, 99}, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         return Ran(MaskComposite(im, s.State, TMaskKind::Contrast, l.A, l.B));
     }},
    {"MASK_GRAYSCALE", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine&) {
         return Ran(MaskGrayscale(im, s.State));
     }},
    {"MASK_HLS", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         // The three numbers are unpacked into a colour box; false and true choose the plain or
         // the inverted mask.
         return Ran(DoColorMask(im, s.State, TColorBox::Unpack(l.A, l.B, l.C), false));
     }},
    {"MASK_HLSINV", Any, Any, Any, [](TDibGraphic& im, TBatchSession& s, const TBatchLine& l) {
         return Ran(DoColorMask(im, s.State, TColorBox::Unpack(l.A, l.B, l.C), true));
     }},
    {"REPLACE_HLS", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         MaskColors(im, TColorBox::Unpack(l.A, l.B, l.C), true);
         return Done;
     }},
    {"REPLACE_HLSINV", Any, Any, Any, [](TDibGraphic& im, TBatchSession&, const TBatchLine& l) {
         MaskColors(im, TColorBox::Unpack(l.A, l.B, l.C), false);
         return Done;
     }},
};

// Every command sees its line's arguments as V1..V3.
void TakeLineValues(const TBatchLine& line, TBatchSession& session) {
    // Runs before every handler, so a handler that changes V1..V3 does so after the line's values
    // are in place.
    session.State.V1 = line.A;
    session.State.V2 = line.B;
    session.State.V3 = line.C;
}

// Exact, case-sensitive match of the whole name; nullptr when no entry matches.
const TCommand* FindCommand(const std::string& name) {
    for (const TCommand& c : Commands)
        if (name == c.Name) return &c;
    return nullptr;
}

} // namespace

// Checks a line without touching any picture, so callers can validate a script before running it.
TBatchOutcome CheckEditingCommand(const TBatchLine& line) {
    const TCommand* command = FindCommand(line.Command);
    if (!command) return TBatchOutcome::Unknown;
    // Text commands are checked only for having text; their numbers and the Valid flag are not
    // looked at.
    if (command->TakesText) return line.HasText ? TBatchOutcome::Done : TBatchOutcome::Skipped;
    // A numeric command whose numbers did not parse, or that carries text, is skipped rather than
    // failed.
    if (!line.Valid || line.HasText) return TBatchOutcome::Skipped;
    // All three arguments are checked, including those the handler ignores; ROTATE 400 gives
    // OutOfRange.
    if (!command->A.Holds(line.A) || !command->B.Holds(line.B) || !command->C.Holds(line.C))
        return TBatchOutcome::OutOfRange;
    return TBatchOutcome::Done;
}

TBatchOutcome RunEditingCommand(const TBatchLine& line, TDibGraphic& image,
                                TBatchSession& session) {
    // Any outcome but Done is returned unchanged and the picture is not touched.
    const TBatchOutcome check = CheckEditingCommand(line);
    if (check != TBatchOutcome::Done) return check;
    const TCommand* command = FindCommand(line.Command);
    // Conversion happens only after the check passes; a Failed result below can still follow a
    // conversion that has already changed the picture.
    ForceRGB24(image);
    // Every handler relies on a non-empty 24-bit RGB picture, so anything else is refused here.
    if (image.Empty() || image.ImageFormat() != ifRGB24) return TBatchOutcome::Failed;
    TakeLineValues(line, session);
    return command->Run(image, session, line);
}

std::unique_ptr<TDibGraphic> OpenCropped(const std::string& path, const std::string& text,
                                         TBatchSession& session) {
    // Only a valid CROP line qualifies; any other line, or a CROP with bad numbers, returns
    // nullptr.
    const TBatchLine line = ParseBatchLine(text);
    if (line.Command != "CROP" || CheckEditingCommand(line) != TBatchOutcome::Done) return nullptr;
    const TImageCodec* codec = FindCodec(path);
    // The codec must read both the file's size and a block of it; without either, nullptr is
    // returned.
    if (!codec || !codec->loadBlock || !codec->readInfo) return nullptr;
    std::optional<TImageRect> block;
    try {
        // The size comes from the file header, so the crop is worked out without decoding the
        // whole picture; a codec exception gives nullptr.
        const TImageFileInfo info = codec->readInfo(path);
        block = CropBlockFromPacked(line.A, line.B, info.width, info.height);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!block) return nullptr; // the line leaves the picture as it is
    // Decodes only the cropped block.
    std::unique_ptr<TDibGraphic> image = LoadImageBlock(path, *block);
    if (!image) return nullptr;
    // What running the line on the whole picture leaves besides the picture.
    ForceRGB24(*image);
    TakeLineValues(line, session);
    return image;
}

TBatchOutcome RunEditingLine(const std::string& line, TDibGraphic& image, TBatchSession& session) {
    // Parses one text line and runs it; the outcome is whatever RunEditingCommand returns.
    return RunEditingCommand(ParseBatchLine(line), image, session);
}

bool IsEditingCommand(const std::string& command) {
    // True for any name in the table, whatever arguments a line might carry.
    return FindCommand(command) != nullptr;
}

// Lists every table name in table order, one entry per row.
std::vector<std::string> EditingCommandNames() {
    std::vector<std::string> names;
    for (const TCommand& c : Commands)
        names.emplace_back(c.Name);
    return names;
}

} // namespace lumora
