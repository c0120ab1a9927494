/*
 * Holds the editing menus, the command table behind them and TEditSession, which prepares and runs
 * one command. A caller finds a row, asks Setup for the dialog's sliders, puts the chosen values
 * into the state's V1..V3 and calls Apply. Run then dispatches on the row's Op to the filter and
 * correction routines and reports the result in a TEditOutcome. Setup may measure the picture into
 * the session's state, histogram, map start and white reference, and WhiteBalance uses the white
 * reference found there, so Setup comes first for it. Slider values a command used are remembered
 * by command name and become the next Setup's starts.
 */
#include "editing/EditCommands.h"

#include "editing/AutoCorrections.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersFive.h"
#include "editing/FiltersMedian.h"
#include "editing/FiltersMisc.h"
#include "editing/LookupTables.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumora {

namespace {

using S = TEditSlider;
// Short names for the ask kinds and state flags, so each table row stays short; Dialog stands for
// TEditAsk::Filter.
constexpr TEditAsk None = TEditAsk::None;
constexpr TEditAsk Dialog = TEditAsk::Filter;
constexpr TEditAsk Value = TEditAsk::Value;
constexpr unsigned Frame = esFrame;
constexpr unsigned NoCheck = esNoDisplayCheck;

// Slider sets shared by several commands.
constexpr S Gamma{1, 500, 100, 10, 1, "1 (dark)", "500 (bright)"};
// Same numbers as Gamma with the end labels the other way round, for the suppressing gamma.
constexpr S GammaSupressSlider{1, 500, 100, 10, 1, "1 (bright)", "500 (dark)"};
// Same numbers again, labelled less and more, for the saturation gamma.
constexpr S GammaSat{1, 500, 100, 10, 1, "1 (less)", "500 (more)"};
// Signed, starting at 0, for brightness, contrast, shift and white balance; Zero's starts are
// replaced in Setup.
constexpr S Signed127{-127, 127, 0, 8, 1, "-127 (less)", "+127 (more)"};
// Shadows starts at 0 and Highlights at 255; for the Enhance rows Setup replaces both with the
// measured cut-offs.
constexpr S Shadows{0, 255, 0, 8, 1, "0 (less)", "255 (more)"};
constexpr S Highlights{0, 255, 255, 8, 1, "0 (more)", "255 (less)"};
// Parametric equaliser sliders: the centre level, a band width from 7 to 127 and a signed gain
// starting at 0.
constexpr S EqCentre{0, 255, 127, 8, 1, "0 (dark)", "255 (bright)"};
constexpr S EqBand{7, 127, 63, 8, 1, "7 (narrow)", "127 (wide)"};
constexpr S EqGain{-127, 127, 0, 8, 1, "-127 (cut)", "+127 (boost)"};
// The starts 128 and 64 are MapApply's neutral positions for RGB; for the other map rows Setup
// starts the sliders at the measured mean and spread, clamped to 8..240 and 3..127.
constexpr S MapMean{8, 240, 128, 8, 1, "8 (min)", "240 (max)"};
constexpr S MapSpread{3, 127, 64, 8, 1, "3 (min)", "127 (max)"};
// 0..255 starting at 127, used by the two replace-colour rows.
constexpr S Byte127{0, 255, 127, 1, 1, "0", "255"};
// A 1..255 strength slider with the given start, for the blur, sharpen, defog and mask rows.
constexpr S Strength(int start) {
    return {1, 255, start, 16, 1, "1 (weak)", "255 (strong)"};
}
// A 1..max slider; the strong-end label is picked for max 4, 8 and 9, and every other max gets the
// 10 label. The table uses 10, 9, 8 and 4.
constexpr S Weak(int max, int start) {
    return {1,
            max,
            start,
            1,
            1,
            "1 (weak)",
            max == 4   ? "4 (strong)"
            : max == 8 ? "8 (strong)"
            : max == 9 ? "9 (strong)"
                       : "10 (strong)"};
}

// ONE, TWO and THREE fill a row's slider count and its three-slider array together; unused places
// get default sliders.
#define ONE(s)                                                                                     \
    1, {                                                                                           \
        s, {}, {}                                                                                  \
    }
#define TWO(a, b)                                                                                  \
    2, {                                                                                           \
        a, b, {}                                                                                   \
    }
// THREE repeats one slider for red, green and blue.
#define THREE(s)                                                                                   \
    3, {                                                                                           \
        s, s, s                                                                                    \
    }

// Each entry is name, caption and parent name; an empty parent makes a top-level menu. Parents are
// listed before their children; Limit intensities sits under Map, and Descreen under Smooth.
const std::vector<TEditMenu> Menus = {
    {"mnuImage", "&Image", ""},
    {"mnuAutoMenu", "A&uto", "mnuImage"},
    {"mnuGammaMenu", "&Gamma", "mnuImage"},
    {"mnuBrightnessMenu", "Brightne&ss", "mnuImage"},
    {"mnuContrastMenu", "Contr&ast", "mnuImage"},
    {"mnuEnhanceMenu", "&Enhance", "mnuImage"},
    {"mnuParametricEQMenu", "Parametric E&Q", "mnuImage"},
    {"mnuTuneMenu", "&Tune", "mnuImage"},
    {"mnuMapMenu", "Ma&p", "mnuImage"},
    {"mnuLimitMenu", "L&imit intensities", "mnuMapMenu"},
    {"mnuColorMenu", "&Color", "mnuImage"},
    {"mnuEffectsMenu", "E&ffects", "mnuImage"},
    {"mnuSmoothMenu", "S&mooth", "mnuImage"},
    {"mnuDescreenMenu", "D&escreen", "mnuSmoothMenu"},
    {"mnuSharpenMenu", "Sharpe&n", "mnuImage"},
    {"mnuCompute", "&Compute", ""},
};

// Row order: name, caption, parent menu, shortcut, Op, a per-Op code, ask kind, a number, title,
// slider count and sliders, OwnLabels, a message such as "Enhancing ...", batch word, state flags,
// then the default first- and second-slider starts (NoTag for none). The per-Op code is the
// enhancement command for Enhance, the map command for Map, the combine mode for Combine, a
// channel (−1 for all) for ParametricEQ and Limit, 1 for the background form of ReplaceRGB, and
// −1..2 for the Descreen strength.
const std::vector<TEditCommand> Commands = {
    // ---- Image menu: measurements ----
    {"mnuHistogram1",
     "&Histogram",
     "mnuImage",
     "Ctrl+H",
     TEditOp::Histogram,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "",
     0,
     NoTag,
     NoTag},
    {"mnuAnalyze",
     "Anal&yze",
     "mnuImage",
     "",
     TEditOp::Analyze,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "",
     0,
     NoTag,
     NoTag},
    {"mnuRGBinfo",
     "RGB &info",
     "mnuImage",
     "",
     TEditOp::RgbInfo,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "",
     0,
     NoTag,
     NoTag},

    // ---- Auto ----
    {"mnuAutoContrast",
     "Auto&Contrast",
     "mnuAutoMenu",
     "",
     TEditOp::AutoContrast,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Enhancing ...",
     "AUTO_CONTRAST",
     Frame,
     NoTag,
     NoTag},
    {"mnuAutoLighting",
     "Auto&Lighting",
     "mnuAutoMenu",
     "",
     TEditOp::AutoLighting,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Enhancing ...",
     "AUTO_LIGHTING",
     Frame,
     NoTag,
     NoTag},
    {"mnuAutoSaturation",
     "Auto&Saturate",
     "mnuAutoMenu",
     "",
     TEditOp::AutoSaturate,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Enhancing ...",
     "AUTO_SATURATE",
     Frame,
     NoTag,
     NoTag},
    {"mnuAutoGamma",
     "Auto&Gamma",
     "mnuAutoMenu",
     "",
     TEditOp::AutoGamma,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Gamma ...",
     "AUTO_GAMMA",
     Frame,
     NoTag,
     NoTag},
    {"mnuAutoFlash",
     "Auto&Flash",
     "mnuAutoMenu",
     "",
     TEditOp::AutoFlash,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Gamma ...",
     "AUTO_FLASH",
     Frame,
     NoTag,
     NoTag},
    {"mnuAutoWhite",
     "Auto&White",
     "mnuAutoMenu",
     "",
     TEditOp::AutoWhite,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "White balance ...",
     "AUTO_WHITE",
     Frame,
     NoTag,
     NoTag},
    {"mnuAutoBalance",
     "Auto&Balance",
     "mnuAutoMenu",
     "",
     TEditOp::AutoBalance,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "White balance ...",
     "AUTO_BALANCE",
     Frame,
     NoTag,
     NoTag},
    // Without the display check; the undo copy is kept so that Undo can
    // take the picture back as after every other command.
    {"mnuAutoClean",
     "&Clean",
     "mnuAutoMenu",
     "",
     TEditOp::AutoClean,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Cleaning mask ...",
     "",
     esUndoCopy | esForce24,
     NoTag,
     NoTag},
    {"mnuAutoSharpen",
     "&Sharpen",
     "mnuAutoMenu",
     "",
     TEditOp::AutoSharpen,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Unsharp mask ...",
     "",
     esUndoCopy | esForce24,
     NoTag,
     NoTag},

    // ---- Gamma ----
    {"mnuGamma1", "&Global", "mnuGammaMenu", "", TEditOp::GammaRGB, 0, Dialog, 101,
     "Adjust Gamma (1/100)", ONE(Gamma), false, "Gamma ...", "", Frame, NoTag, NoTag},
    {"mnuGammaRGB1", "&RGB", "mnuGammaMenu", "", TEditOp::GammaRGB, 0, Dialog, 100,
     "Adjust Gamma (1/100)", THREE(Gamma), false, "Gamma ...", "", Frame, NoTag, NoTag},
    {"mnuGammaSupress1", "&Supress", "mnuGammaMenu", "", TEditOp::GammaSupress, 0, Dialog, 102,
     "Supress Gamma (1/100)", THREE(GammaSupressSlider), false, "Gamma ...", "", Frame, NoTag,
     NoTag},
    {"mnuGammaSaturation1", "Sa&turation", "mnuGammaMenu", "", TEditOp::GammaSaturation, 0, Dialog,
     103, "Saturation  Gamma (1/100)", ONE(GammaSat), false, "Gamma ...", "", Frame, NoTag, NoTag},

    // ---- Brightness ----
    {"mnuBrightness1", "&Global", "mnuBrightnessMenu", "", TEditOp::Brightness, 0, Dialog, 111,
     "Adjust Brightness", ONE(Signed127), false, "Adjusting  Brightness ...", "", Frame, NoTag,
     NoTag},
    {"mnuBrightnessRGB1", "&RGB", "mnuBrightnessMenu", "", TEditOp::Brightness, 0, Dialog, 110,
     "Adjust Brightness", THREE(Signed127), false, "Adjusting  Brightness ...", "", Frame, NoTag,
     NoTag},
    {"mnuShiftRGB1", "&Shift", "mnuBrightnessMenu", "", TEditOp::Shift, 0, Dialog, 112,
     "Adjust Brightness (by Shifting)", THREE(Signed127), false,
     "Adjusting  Brightness (by Shifting) ...", "", Frame, NoTag, NoTag},
    {"mnuZero1", "&Zero", "mnuBrightnessMenu", "", TEditOp::Zero, 0, Dialog, 113,
     "Adjust Brightness (by Shifting)", THREE(Signed127), false,
     "Adjusting  Brightness (by Shifting) ...", "", Frame, NoTag, NoTag},

    // ---- Contrast ----
    {"mnuContrast1", "&Global", "mnuContrastMenu", "", TEditOp::Contrast, 0, Dialog, 121,
     "Adjust Contrast", ONE(Signed127), false, "Adjusting  Contrast ...", "", Frame, NoTag, NoTag},
    {"mnuContrastRGB1", "&RGB", "mnuContrastMenu", "", TEditOp::Contrast, 0, Dialog, 120,
     "Adjust Contrast", THREE(Signed127), false, "Adjusting  Contrast ...", "", Frame, NoTag,
     NoTag},
    {"mnuContrastSupress1", "&Supress", "mnuContrastMenu", "", TEditOp::Enhance, ecSupress, Dialog,
     134, "Supress Shadows/Highlights", TWO(Shadows, Highlights), true, "Enhancing ...", "", Frame,
     NoTag, NoTag},
    {"mnuContrastEQ1",
     "E&Qualize",
     "mnuContrastMenu",
     "",
     TEditOp::Equalize,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Remapping ...",
     "EQUALIZE",
     Frame,
     NoTag,
     NoTag},

    // ---- Enhance ----
    {"mnuEnhanceGlobal1", "&Global", "mnuEnhanceMenu", "", TEditOp::Enhance, ecGlobal, Dialog, 130,
     "Enhance Shadows/Highlights (Global)", TWO(Shadows, Highlights), true, "Enhancing ...", "",
     Frame, NoTag, NoTag},
    {"mnuEnhanceLighting1", "&Lighting", "mnuEnhanceMenu", "", TEditOp::Enhance, ecLighting, Dialog,
     133, "Enhance Shadows/Highlights (Lighting)", TWO(Shadows, Highlights), true, "Enhancing ...",
     "", Frame, NoTag, NoTag},
    {"mnuEnhanceShadows1", "&Shadows", "mnuEnhanceMenu", "", TEditOp::Enhance, ecShadows, Dialog,
     131, "Enhance Shadows (RGB)", THREE(Shadows), false, "Enhancing ...", "", Frame, NoTag, NoTag},
    {"mnuEnhanceHighlights1", "&Highlights", "mnuEnhanceMenu", "", TEditOp::Enhance, ecHighlights,
     Dialog, 132, "Enhance Highlights (RGB)", THREE(Highlights), false, "Enhancing ...", "", Frame,
     NoTag, NoTag},
    {"mnuEnhanceSaturation1", "Sa&turation", "mnuEnhanceMenu", "", TEditOp::Enhance, ecSaturation,
     Dialog, 135, "Enhance Shadows/Highlights (Saturation)", TWO(Shadows, Highlights), true,
     "Enhancing ...", "", Frame, NoTag, NoTag},

    // ---- Parametric equalizer ----
    {"mnuParametricEQ1",
     "&All channels",
     "mnuParametricEQMenu",
     "",
     TEditOp::ParametricEQ,
     -1,
     Dialog,
     140,
     "Parametric Equalizer [All channels]",
     3,
     {EqCentre, EqBand, EqGain},
     true,
     "Parametric EQ ...",
     "",
     Frame,
     NoTag,
     NoTag},
    {"mnuParametricEQred1",
     "&Red",
     "mnuParametricEQMenu",
     "",
     TEditOp::ParametricEQ,
     chRed,
     Dialog,
     141,
     "Parametric Equalizer [Red channel]",
     3,
     {EqCentre, EqBand, EqGain},
     true,
     "Parametric EQ ...",
     "",
     Frame,
     NoTag,
     NoTag},
    {"mnuParametricEQgrn1",
     "&Green",
     "mnuParametricEQMenu",
     "",
     TEditOp::ParametricEQ,
     chGreen,
     Dialog,
     142,
     "Parametric Equalizer [Green channel]",
     3,
     {EqCentre, EqBand, EqGain},
     true,
     "Parametric EQ ...",
     "",
     Frame,
     NoTag,
     NoTag},
    {"mnuParametricEQblu1",
     "&Blue",
     "mnuParametricEQMenu",
     "",
     TEditOp::ParametricEQ,
     chBlue,
     Dialog,
     143,
     "Parametric Equalizer [Blue channel]",
     3,
     {EqCentre, EqBand, EqGain},
     true,
     "Parametric EQ ...",
     "",
     Frame,
     NoTag,
     NoTag},

    // ---- Tune ----
    {"mnuTuneHLS1",
     "&HLS",
     "mnuTuneMenu",
     "",
     TEditOp::TuneHLS,
     0,
     Dialog,
     150,
     "Adjust Hue-Luminance-Saturation",
     3,
     {{-999, 999, 0, 10, 1, "-999 (mag)", "+999 (yel)"},
      {-999, 999, 0, 10, 1, "-999 (less)", "+999 (more)"},
      {-999, 999, 0, 10, 1, "-999 (less)", "+999 (more)"}},
     true,
     "Adjusting HLS ...",
     "",
     Frame,
     NoTag,
     NoTag},
    {"mnuWhiteBalance1", "&Balance", "mnuTuneMenu", "", TEditOp::WhiteBalance, 0, Dialog, 160,
     "White Balance", ONE(Signed127), false, "White balance ...", "WHITEBALANCE", Frame, NoTag,
     NoTag},
    {"mnuStat_RGB", "&RGB", "mnuTuneMenu", "", TEditOp::Map, mcRGB, Dialog, 416,
     "Tune RGB color map", TWO(MapMean, MapSpread), true, "Remapping ...", "",
     Frame | esCancelKeeps, NoTag, NoTag},
    {"mnuNormalize1",
     "&Normalize",
     "mnuTuneMenu",
     "",
     TEditOp::Normalize,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Remapping ...",
     "NORMALIZE",
     Frame,
     NoTag,
     NoTag},
    {"mnuOptimize1",
     "&Optimize",
     "mnuTuneMenu",
     "",
     TEditOp::Optimize,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Remapping ...",
     "OPTIMIZE",
     Frame,
     NoTag,
     NoTag},

    // ---- Map ----
    {"mnuStat", "&Equalize", "mnuMapMenu", "", TEditOp::Map, mcEqualize, Dialog, 410,
     "Normalize Map (Equalize)", TWO(MapMean, MapSpread), true, "Remapping ...", "",
     Frame | esCancelKeeps, NoTag, NoTag},
    {"mnuStat_Red1", "&Red", "mnuMapMenu", "", TEditOp::Map, mcRed, Dialog, 411,
     "Normalize Map (Red)", TWO(MapMean, MapSpread), true, "Remapping ...", "",
     Frame | esCancelKeeps, NoTag, NoTag},
    {"mnuStat_Grn1", "&Green", "mnuMapMenu", "", TEditOp::Map, mcGreen, Dialog, 412,
     "Normalize Map (Green)", TWO(MapMean, MapSpread), true, "Remapping ...", "",
     Frame | esCancelKeeps, NoTag, NoTag},
    {"mnuStat_Blu1", "&Blue", "mnuMapMenu", "", TEditOp::Map, mcBlue, Dialog, 413,
     "Normalize Map (Blue)", TWO(MapMean, MapSpread), true, "Remapping ...", "",
     Frame | esCancelKeeps, NoTag, NoTag},
    {"mnuStat_Sat1", "&Saturation", "mnuMapMenu", "", TEditOp::Map, mcSaturation, Dialog, 414,
     "Normalize Map (Saturation)", TWO(MapMean, MapSpread), true, "Remapping ...", "",
     Frame | esCancelKeeps, NoTag, NoTag},
    {"mnuStat_Lit1", "&Lighting", "mnuMapMenu", "", TEditOp::Map, mcLighting, Dialog, 415,
     "Normalize Map (Lighting)", TWO(MapMean, MapSpread), true, "Remapping ...", "",
     Frame | esCancelKeeps, NoTag, NoTag},
    {"mnuInitialize1",
     "&Zero",
     "mnuMapMenu",
     "",
     TEditOp::ZeroMap,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Remapping ...",
     "ZEROMAP",
     Frame,
     NoTag,
     NoTag},
    {"mnuCenter1",
     "&Center",
     "mnuMapMenu",
     "",
     TEditOp::Center,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Remapping ...",
     "CENTER",
     Frame,
     NoTag,
     NoTag},
    {"mnuMapGlobal1",
     "&All channels",
     "mnuLimitMenu",
     "",
     TEditOp::Limit,
     -1,
     Dialog,
     400,
     "Limit Intensities (All)",
     3,
     {Shadows, {0, 255, 128, 8, 1, "0 (low)", "255 (high)"}, Highlights},
     true,
     "Limiting ...",
     "LIMIT_ALL",
     Frame | esCancelKeeps,
     NoTag,
     NoTag},
    {"mnuMapRed1",
     "&Red",
     "mnuLimitMenu",
     "",
     TEditOp::Limit,
     chRed,
     Dialog,
     401,
     "Limit Intensities (Red)",
     3,
     {Shadows, {0, 255, 128, 8, 1, "0 (low)", "255 (high)"}, Highlights},
     true,
     "Limiting ...",
     "LIMIT_RED",
     Frame | esCancelKeeps,
     NoTag,
     NoTag},
    {"mnuMapGrn1",
     "&Green",
     "mnuLimitMenu",
     "",
     TEditOp::Limit,
     chGreen,
     Dialog,
     402,
     "Limit Intensities (Green)",
     3,
     {Shadows, {0, 255, 128, 8, 1, "0 (low)", "255 (high)"}, Highlights},
     true,
     "Limiting ...",
     "LIMIT_GRN",
     Frame | esCancelKeeps,
     NoTag,
     NoTag},
    {"mnuMapBlu1",
     "&Blue",
     "mnuLimitMenu",
     "",
     TEditOp::Limit,
     chBlue,
     Dialog,
     403,
     "Limit Intensities (Blue)",
     3,
     {Shadows, {0, 255, 128, 8, 1, "0 (low)", "255 (high)"}, Highlights},
     true,
     "Limiting ...",
     "LIMIT_BLU",
     Frame | esCancelKeeps,
     NoTag,
     NoTag},

    // ---- Colour ----
    {"mnuNegative",
     "&Negative",
     "mnuColorMenu",
     "",
     TEditOp::Negative,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "NEGATIVE",
     Frame,
     NoTag,
     NoTag},
    {"mnuRGBmax",
     "RGB Ma&x",
     "mnuColorMenu",
     "",
     TEditOp::RgbMax,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "RGBMAX",
     NoCheck,
     NoTag,
     NoTag},
    {"mnuPosterize", "Posteri&ze", "mnuColorMenu", "", TEditOp::Posterize, 0, Dialog, 251,
     "Cut resolution (posterize) to", ONE((S{2, 7, 3, 1, 1, "2 bpp", "7 bpp"})), false, "",
     "POSTERIZE", Frame, NoTag, NoTag},
    {"mnuUnWash1",
     "Un&Wash",
     "mnuColorMenu",
     "",
     TEditOp::UnWash,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "UNWASH",
     Frame,
     NoTag,
     NoTag},
    {"mnuAttenuate1",
     "&Attenuate",
     "mnuColorMenu",
     "",
     TEditOp::Attenuate,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "ATTENUATE",
     Frame,
     NoTag,
     NoTag},
    {"mnuUnCook1",
     "&Un&Cook",
     "mnuColorMenu",
     "",
     TEditOp::UnCook,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "UNCOOK",
     Frame,
     NoTag,
     NoTag},
    {"mnuReplaceRGB", "&RGB foreground", "mnuColorMenu", "", TEditOp::ReplaceRGB, 0, Dialog, 156,
     "Replace RGB color selection as foreground", THREE(Byte127), false, "", "", NoCheck, NoTag,
     NoTag},
    {"mnuReplaceRGBINV", "RG&B background", "mnuColorMenu", "", TEditOp::ReplaceRGB, 1, Dialog, 157,
     "Replace RGB color selection as background", THREE(Byte127), false, "", "", NoCheck, NoTag,
     NoTag},

    // ---- Effects ----
    {"mnuDefog1", "De&Fog", "mnuEffectsMenu", "", TEditOp::Defog, 0, Dialog, 241,
     "Set DeFog effect to", TWO(Strength(255), Strength(64)), true, "Defogging ...", "", Frame, 255,
     64},
    {"mnuMosaic1", "&Mosaic (tile)", "mnuEffectsMenu", "", TEditOp::Mosaic, 0, Dialog, 250,
     "Set Mosaic Tile to", ONE((S{2, 16, 2, 1, 1, "2x2", "16x16"})), false, "Tiling ...", "MOSAIC",
     Frame, NoTag, NoTag},
    {"mnuRandomNoise", "&Random", "mnuEffectsMenu", "", TEditOp::RandomNoise, 0, Dialog, 114,
     "Add Random Noise", THREE((S{0, 255, 255, 16, 1, "0 (none)", "100 (max)"})), false, "", "",
     Frame, NoTag, NoTag},
    {"mnuAirbrush",
     "&Airbrush",
     "mnuEffectsMenu",
     "",
     TEditOp::AirBrush,
     0,
     Dialog,
     155,
     "Airbrush Color Selection",
     3,
     {{0, 1800, 120, 60, 1, "0", "1800"},
      {0, 1800, 1200, 60, 1, "0", "1800"},
      {0, 1800, 1500, 60, 1, "0", "1800"}},
     true,
     "",
     "",
     Frame,
     NoTag,
     NoTag},
    {"mnuArtifacts", "&Artifacts", "mnuEffectsMenu", "", TEditOp::Artifacts, 0, Value, 0,
     "Add JPEG artifacts", ONE((S{1, 255, 48, 8, 1, "1=(low)", "255=(high)"})), false,
     "Adding artifacts ...", "ARTIFACT", Frame, 48, NoTag},

    // ---- Smooth ----
    {"mnuSoften1", "&Soften", "mnuSmoothMenu", "", TEditOp::Soften, 0, Dialog, 3,
     "Set Soften (Low Pass) effect to", ONE(Weak(10, 7)), false, "Softening ...", "", Frame, 7,
     NoTag},
    {"mnuDefocus1", "De&Focus", "mnuSmoothMenu", "", TEditOp::DeFocus, 0, Dialog, 31,
     "Set Smoothing (Defocus) effect to", ONE(Strength(112)), false, "Defocusing ...", "", Frame,
     112, NoTag},
    {"mnuGaussian1", "&Gaussian", "mnuSmoothMenu", "", TEditOp::Gaussian, 0, Dialog, 30,
     "Set Smoothing (Gaussian) effect to", ONE(Strength(192)), false, "Blurring ...", "", Frame,
     192, NoTag},
    {"mnuOutlier1", "&Outlier", "mnuSmoothMenu", "", TEditOp::Outlier, 0, Dialog, 1,
     "Set Outlier effect to", ONE(Strength(255)), false, "Cleaning ...", "", Frame, 255, NoTag},
    {"mnuDespeckle1", "&Despeckle", "mnuSmoothMenu", "", TEditOp::Despeckle, 0, Dialog, 4,
     "Set Despeckle (Median) effect to", ONE(Weak(9, 4)), false, "Cleaning ...", "", Frame, 4,
     NoTag},
    {"mnuUnSpot1", "&UnSpot", "mnuSmoothMenu", "", TEditOp::UnSpot, 0, Dialog, 36,
     "Set Spot Remover to clean", ONE((S{-8, 8, -7, 1, 1, "-8 pepper", "+8 salt"})), false, "", "",
     Frame, -7, NoTag},
    {"mnuClean", "&Clean", "mnuSmoothMenu", "", TEditOp::Clean, 0, Dialog, 231,
     "Set Cleaning Mask effect to", TWO(Strength(240), Strength(64)), true, "Cleaning mask ...", "",
     Frame, 240, 64},
    {"mnuDescreenLight1",
     "&Light",
     "mnuDescreenMenu",
     "",
     TEditOp::Descreen,
     -1,
     None,
     0,
     "",
     0,
     {},
     false,
     "Descreening...",
     "DESCREEN_LIGHT",
     Frame,
     NoTag,
     NoTag},
    {"mnuDescreenMedium1",
     "&Medium",
     "mnuDescreenMenu",
     "",
     TEditOp::Descreen,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Descreening...",
     "DESCREEN_MEDIUM",
     Frame,
     NoTag,
     NoTag},
    {"mnuDescreenStrong1",
     "&Strong",
     "mnuDescreenMenu",
     "",
     TEditOp::Descreen,
     1,
     None,
     0,
     "",
     0,
     {},
     false,
     "Descreening...",
     "DESCREEN_STRONG",
     Frame,
     NoTag,
     NoTag},
    {"mnuDescreenHigh1",
     "&High res",
     "mnuDescreenMenu",
     "",
     TEditOp::Descreen,
     2,
     None,
     0,
     "",
     0,
     {},
     false,
     "Descreening...",
     "DESCREEN_HIGH",
     Frame,
     NoTag,
     NoTag},
    {"mnuDelace1",
     "De&Lace",
     "mnuSmoothMenu",
     "",
     TEditOp::DeLace,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Delacing...",
     "DELACE",
     Frame,
     NoTag,
     NoTag},

    // ---- Sharpen ----
    {"mnuMeanRemoval1", "Mean &removal", "mnuSharpenMenu", "", TEditOp::MeanRemoval, 0, Dialog, 32,
     "Set Sharpening (Mean Removal) effect to", ONE(Weak(8, 4)), false, "Sharpening ...", "", Frame,
     4, NoTag},
    {"mnuHighpassMedium1", "High pass - &medium", "mnuSharpenMenu", "", TEditOp::HighPassMedium, 0,
     Dialog, 33, "Set Sharpening (Medium High Pass) effect to", ONE(Weak(4, 3)), false,
     "Sharpening ...", "", Frame, 3, NoTag},
    {"mnuHighpassLight1", "High pass - &light", "mnuSharpenMenu", "", TEditOp::HighPassLight, 0,
     Dialog, 34, "Set Sharpening (Light High Pass) effect to", ONE(Weak(4, 3)), false,
     "Sharpening ...", "", Frame, 3, NoTag},
    {"mnuUnsharpMask1", "&Unsharp mask", "mnuSharpenMenu", "", TEditOp::UnsharpMask, 0, Dialog, 230,
     "Set UnSharp Mask effect to", TWO(Strength(160), Strength(48)), true, "Unsharp mask ...", "",
     Frame, 160, 48},
    {"mnuEnrich1",
     "&Enrich",
     "mnuSharpenMenu",
     "",
     TEditOp::Enrich,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "Enriching...",
     "ENRICH",
     Frame,
     NoTag,
     NoTag},

    // ---- Compute: the compositing buffer ----
    {"mnuDuplicate1",
     "&Duplicate",
     "mnuCompute",
     "Ctrl+D",
     TEditOp::Duplicate,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "DUPLICATE",
     0,
     NoTag,
     NoTag},
    {"mnuSwap1",
     "S&wap",
     "mnuCompute",
     "",
     TEditOp::Swap,
     0,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "SWAP",
     esUndoCopy,
     NoTag,
     NoTag},
    {"mnuMultiply1",
     "Multipl&y",
     "mnuCompute",
     "",
     TEditOp::Combine,
     cmMultiply,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "MULTIPLY",
     NoCheck,
     NoTag,
     NoTag},
    {"mnuMinimum1",
     "Mi&nimum",
     "mnuCompute",
     "",
     TEditOp::Combine,
     cmMinimum,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "MINIMUM",
     NoCheck,
     NoTag,
     NoTag},
    {"mnuMaximum1",
     "Ma&ximum",
     "mnuCompute",
     "",
     TEditOp::Combine,
     cmMaximum,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "MAXIMUM",
     NoCheck,
     NoTag,
     NoTag},
    {"mnuDifference1",
     "Diffe&rence",
     "mnuCompute",
     "",
     TEditOp::Combine,
     cmDifference,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "DIFFERENCE",
     NoCheck,
     NoTag,
     NoTag},
    {"mnuSubtract",
     "S&ubtract",
     "mnuCompute",
     "",
     TEditOp::Combine,
     cmSubtract,
     None,
     0,
     "",
     0,
     {},
     false,
     "",
     "SUBTRACT",
     NoCheck,
     NoTag,
     NoTag},
    {"mnuAverage1", "&Average", "mnuCompute", "", TEditOp::Average, 0, Dialog, 500,
     "Compute Average Bitmap (%)", ONE((S{1, 99, 50, 10, 1, "1 (less)", "99 (more)"})), false, "",
     "AVERAGE", Frame, 50, NoTag},
    {"mnuInterLace1", "&Interlace", "mnuCompute", "", TEditOp::Interlace, 0, Dialog, 510,
     "Compute Interlaced Bitmap (%)",
     TWO((S{1, 99, 99, 10, 1, "1 (less)", "99 (more)"}), (S{0, 1, 1, 1, 1, "Even", "Odd"})), true,
     "", "INTERLACE", Frame, 99, 1},
    {"mnuMaskEdges1", "Mask &Edges", "mnuCompute", "", TEditOp::MaskEdges, 0, Dialog, 520,
     "Set Mask Edges effect to", TWO(Strength(64), Strength(255)), true, "Masking edges ...", "",
     Frame, 64, 255},
};

#undef ONE
#undef TWO
#undef THREE

// Builds word=a,b,c; e.g. Triple("LIMIT_ALL", 10, 128, 245) gives LIMIT_ALL=10,128,245.
std::string Triple(const char* word, int a, int b, int c) {
    return std::string(word) + "=" + std::to_string(a) + "," + std::to_string(b) + "," +
           std::to_string(c);
}

} // namespace

// Both tables are const namespace-level vectors, so the references returned here and the pointers
// FindEditCommand hands out stay valid while the program runs.
const std::vector<TEditMenu>& EditMenus() {
    return Menus;
}

const std::vector<TEditCommand>& EditCommands() {
    return Commands;
}

// A linear search by name, where the first match wins and nullptr means no row. The screen gamma
// command is not in the table, so its name is not found here.
const TEditCommand* FindEditCommand(const std::string& name) {
    for (const TEditCommand& c : Commands)
        if (name == c.Name) return &c;
    return nullptr;
}

const TEditCommand& ScreenGammaCommand() {
    // Built on the first call and kept; a GammaRGB command with a Value ask, one 100..300 slider
    // and the same flags as the automatic clean and sharpen rows.
    static const TEditCommand command = {"mnuViewGamma",
                                         "&Gamma",
                                         "",
                                         "",
                                         TEditOp::GammaRGB,
                                         0,
                                         Value,
                                         0,
                                         "Set Screen Gamma (n/100)",
                                         1,
                                         {S{100, 300, 100, 10, 5, "100", "300"}, {}, {}},
                                         false,
                                         "Gamma ...",
                                         "",
                                         esUndoCopy | esForce24,
                                         NoTag,
                                         NoTag};
    return command;
}

// The slider starts at the current value clamped to 100..300, e.g. 90 starts at 100 and 350 at
// 300; the presets are fixed.
TEditSetup ScreenGammaSetup(int current) {
    TEditSetup setup;
    setup.Sliders[0] = ScreenGammaCommand().Sliders[0];
    setup.Sliders[0].Position = std::clamp(current, 100, 300);
    setup.Presets = {100, 125, 135, 150, 165, 185};
    return setup;
}

// Keyed by command name, so each row remembers on its own. Without a remembered value the row's
// Tag applies, which may be NoTag.
int TEditSession::Tag(const TEditCommand& command) const {
    auto it = tags_.find(command.Name);
    return it != tags_.end() ? it->second : command.Tag;
}

// As Tag, for the second slider.
int TEditSession::Effect(const TEditCommand& command) const {
    auto it = effects_.find(command.Name);
    return it != effects_.end() ? it->second : command.Effect;
}

// Builds the dialog in layers, each overriding the one before: the row's sliders, then the
// remembered or default Tag and Effect, then per-Op measurements or saved state. Measuring Ops
// write into the session's state, histogram, map start and white reference, which later steps
// read.
TEditSetup TEditSession::Setup(const TEditCommand& command, const TDibGraphic& image) {
    TEditSetup setup;
    setup.SliderCount = command.SliderCount;
    setup.OwnLabels = command.OwnLabels;
    for (int i = 0; i < 3; ++i)
        setup.Sliders[i] = command.Sliders[i];
    // Every start is clamped into its slider's range; e.g. a remembered 300 on a 1..255 slider
    // starts at 255.
    auto start = [&setup](int i, int value) {
        TEditSlider& s = setup.Sliders[i];
        s.Position = std::clamp(value, s.Min, s.Max);
    };
    const int tag = Tag(command);
    if (tag != NoTag) start(0, tag);
    const int effect = Effect(command);
    // The second value is used only by rows with at least two sliders.
    if (effect != NoTag && setup.SliderCount > 1) start(1, effect);

    switch (command.Op) {
    case TEditOp::Zero: {
        int starts[3];
        // Each channel slider starts where ZeroShiftStarts puts it for this picture.
        ZeroShiftStarts(image, starts);
        for (int i = 0; i < 3; ++i)
            start(i, starts[i]);
        break;
    }
    case TEditOp::Enhance: {
        // Only the saturation form resets the tables in this measurement; the row's code is read
        // as the enhancement command.
        const TCutoffs cut =
            EnhanceMeasure(image, state_, histogram_, TEnhanceCommand(command.Channel));
        // Shadows and Highlights put one cut-off on all three channel sliders (Lo for shadows, Hi
        // for highlights); the two-slider rows get Lo and Hi.
        if (command.Channel == ecShadows || command.Channel == ecHighlights) {
            const int value = command.Channel == ecShadows ? cut.Lo : cut.Hi;
            for (int i = 0; i < 3; ++i)
                start(i, value);
        } else {
            start(0, cut.Lo);
            start(1, cut.Hi);
        }
        break;
    }
    case TEditOp::Map:
        // The measured start is kept in the session and starts both sliders, clamped to the map
        // ranges.
        mapStart_ = MapMeasure(image, state_, histogram_, TMapCommand(command.Channel));
        start(0, mapStart_.Mean);
        start(1, mapStart_.Spread);
        break;
    case TEditOp::Limit:
        // Limit only measures; its sliders keep the table's starts.
        ResetMaps(state_);
        DoCalcHistogram(image, histogram_, true, false, false);
        break;
    case TEditOp::WhiteBalance:
        // Run's WhiteBalance uses this white reference, so Setup must run before Apply for this
        // command; the slider starts at the state's last white balance value.
        white_ = WhiteMax(image);
        setup.HasColor = true;
        setup.Color = white_;
        start(0, state_.WhiteBalanceValue);
        break;
    case TEditOp::Posterize:
        // The state's current level wins over any remembered value.
        start(0, state_.PosterizeLevel);
        break;
    case TEditOp::ParametricEQ:
    case TEditOp::TuneHLS:
    case TEditOp::AirBrush:
    case TEditOp::ReplaceRGB:
        // These dialogs show a colour; no colour value is set for them here.
        setup.HasColor = true;
        break;
    default:
        break;
    }
    return setup;
}

// In-place form, with no separate source raster and no progress reporting.
TEditOutcome TEditSession::Apply(const TEditCommand& command, TDibGraphic& image) {
    return Run(command, image, nullptr, nullptr);
}

// Ops whose routines take a separate source raster and write into image; the two-picture Apply
// passes them before and progress rather than copying first.
bool TEditSession::WritesInto(const TEditCommand& command) {
    switch (command.Op) {
    case TEditOp::GammaRGB:
    case TEditOp::GammaSupress:
    case TEditOp::MeanRemoval:
    case TEditOp::HighPassMedium:
    case TEditOp::HighPassLight:
    case TEditOp::Soften:
    case TEditOp::DeFocus:
    case TEditOp::Despeckle:
    case TEditOp::UnSpot:
        return true;
    default:
        return false;
    }
}

bool TEditSession::RowsIndependent(const TEditCommand& command) {
    // The channel tables, from the picture into the other raster.
    return command.Op == TEditOp::GammaRGB || command.Op == TEditOp::GammaSupress;
}

// Both pictures must be 24-bit and the same size, and before must not be empty; otherwise
// std::invalid_argument is thrown before anything changes.
TEditOutcome TEditSession::Apply(const TEditCommand& command, const TDibGraphic& before,
                                 TDibGraphic& image, TRowProgress* progress) {
    if (before.Empty() || before.ImageFormat() != ifRGB24 || image.ImageFormat() != ifRGB24 ||
        before.Width() != image.Width() || before.Height() != image.Height())
        throw std::invalid_argument("The pictures differ in size or are not true colour");
    // The same picture passed twice runs in place.
    if (&before == &image) return Run(command, image, nullptr, nullptr);
    if (WritesInto(command)) return Run(command, image, &before, progress);
    // Every other Op works in place on image, so before's pixels are copied in first; the format
    // and size checks above make both rasters the same shape. Progress is not reported on this
    // path.
    std::memcpy(image.Bits(), before.Bits(), image.ImageSize());
    return Run(command, image, nullptr, nullptr);
}

// Parameters come from the state's V1..V3 as they stand on entry, so the caller must set them from
// the dialog first.
TEditOutcome TEditSession::Run(const TEditCommand& command, TDibGraphic& image,
                               const TDibGraphic* before, TRowProgress* progress) {
    TEditingState& st = state_;
    THistogramSet& hist = histogram_;
    TEditOutcome out;
    // Changed starts true; only cases that can decline or only measure set it false.
    out.Changed = true;
    // Rows without a dialog record their bare batch word. Dialog rows that record build their line
    // in their own case, and some cases clear it when nothing changed.
    if (command.Record[0] && command.Ask == TEditAsk::None) out.Recorded = command.Record;
    // Copied because several cases overwrite V1..V3 before recording or passing them on, e.g. the
    // automatic corrections, MapApply for RGB and the Average case.
    const int v1 = st.V1, v2 = st.V2, v3 = st.V3;
    // Stores the first slider value under the command's name as the next Setup's start;
    // rememberEffect does the same for the second.
    auto remember = [this, &command](int first) { tags_[command.Name] = first; };
    auto rememberEffect = [this, &command](int second) { effects_[command.Name] = second; };
    // One-value batch line, e.g. MOSAIC=4.
    auto single = [&command](int v) {
        return std::string(command.Record) + "=" + std::to_string(v);
    };

    switch (command.Op) {
    case TEditOp::GammaRGB:
        // before and progress are null when Apply runs in place.
        GammaRGB(image, st, before, progress);
        break;
    case TEditOp::GammaSupress:
        GammaSupress(image, st, before, progress);
        break;
    case TEditOp::GammaSaturation:
        GammaSaturation(image, st);
        break;
    case TEditOp::Brightness:
        BrightnessRGB(image, st);
        break;
    case TEditOp::Shift:
    case TEditOp::Zero:
        ShiftRGB(image, st);
        break;
    case TEditOp::Contrast:
        ContrastRGB(image, st);
        break;
    case TEditOp::ParametricEQ:
        ParametricEQ(image, st, command.Channel);
        break;
    case TEditOp::TuneHLS:
        TuneHLS(image, st);
        break;
    case TEditOp::WhiteBalance:
        // Uses the white reference from Setup; the line records V1..V3 as WhiteBalance leaves
        // them, not the entry values.
        WhiteBalance(image, st, v1, white_);
        out.Recorded = Triple(command.Record, st.V1, st.V2, st.V3);
        break;
    case TEditOp::Posterize:
        Posterize(image, st, v1);
        out.Recorded = single(v1);
        break;
    case TEditOp::ReplaceRGB:
        // The background row's code 1 selects the background form.
        MaskRGB(image, v1, v2, v3, command.Channel != 0);
        break;
    case TEditOp::Negative:
        Negative(image);
        break;
    case TEditOp::RgbMax:
        RgbMax(image);
        break;
    case TEditOp::UnWash:
        MultiplyRGB(image);
        break;
    case TEditOp::Attenuate:
        MultiplyLuminance(image);
        break;
    case TEditOp::UnCook:
        UnWashMore(image);
        break;
    case TEditOp::ZeroMap:
        ZeroMap(image, st);
        break;
    case TEditOp::AutoWhite:
        // Auto White and Auto Balance find the white reference again rather than using Setup's.
        AutoWhite(image, st, WhiteMax(image));
        break;
    case TEditOp::AutoBalance:
        AutoBalance(image, st, WhiteMax(image));
        break;
    case TEditOp::Duplicate:
        Duplicate(image, st);
        // The picture is unchanged and the status text reports it; the batch word is still
        // recorded.
        out.Changed = false;
        out.Status = DuplicatedText;
        break;
    case TEditOp::Swap:
        // A swap that did not happen records nothing.
        out.Changed = Swap(image, st);
        if (!out.Changed) out.Recorded.clear();
        break;
    case TEditOp::Combine:
        // A buffer of another size leaves the picture as it is; Subtract says so.
        out.Changed = CombineWithBuffer(image, st, TCombineMode(command.Channel));
        if (!out.Changed) out.Recorded.clear();
        if (!out.Changed && command.Channel == cmSubtract) out.Warning = BufferMismatchWarning;
        break;
    case TEditOp::MeanRemoval:
        // These filters remember their strength and take before and progress, so they can read one
        // raster and write another.
        remember(v1);
        MeanRemoval(image, v1, before, progress);
        break;
    case TEditOp::HighPassMedium:
        remember(v1);
        HighPassMedium(image, v1, before, progress);
        break;
    case TEditOp::HighPassLight:
        remember(v1);
        HighPassLight(image, v1, before, progress);
        break;
    case TEditOp::Soften:
        remember(v1);
        Soften(image, v1, before, progress);
        break;
    case TEditOp::DeFocus:
        remember(v1);
        // The slider runs from weak to strong and the routine gets the reverse; e.g. 112 passes
        // 143.
        DeFocus(image, 255 - v1, before, progress);
        break;
    case TEditOp::Gaussian:
        remember(v1);
        // Gaussian and Outlier share one routine with the strength reversed; they differ in the
        // flag and the last number.
        GaussianBlur3x3(image, 255 - v1, false, 9);
        break;
    case TEditOp::Outlier:
        remember(v1);
        GaussianBlur3x3(image, 255 - v1, true, 8);
        break;
    case TEditOp::Despeckle:
        remember(v1);
        // Despeckle passes its value first with 0; UnSpot passes 1 and its signed value.
        Median(image, v1, 0, before, progress);
        break;
    case TEditOp::UnSpot:
        remember(v1);
        Median(image, 1, v1, before, progress);
        break;
    case TEditOp::Clean:
        remember(v1);
        rememberEffect(v2);
        // Clean passes its first value as it is; Unsharp mask below reverses its own.
        SharpGaussianBlur5x5(image, v1, v2);
        break;
    case TEditOp::UnsharpMask:
        remember(v1);
        rememberEffect(v2);
        UnSharpGaussianBlur5x5(image, 255 - v1, v2);
        break;
    case TEditOp::Defog:
        remember(v1);
        rememberEffect(v2);
        DoDefog(image, v1, v2);
        break;
    case TEditOp::MaskEdges:
        remember(v1);
        rememberEffect(v2);
        // Needs a buffer that matches the picture; without one nothing changes and, unlike
        // Average, no warning is set.
        out.Changed = st.BufferMatches(image);
        if (!out.Changed) break;
        DoMaskEdges(image, v1, v2, st.Buffer.get());
        break;
    case TEditOp::Mosaic:
        remember(v1);
        Tile(image, v1);
        out.Recorded = single(v1);
        break;
    case TEditOp::RandomNoise:
        RandomNoise(image, v1, v2, v3, st);
        break;
    case TEditOp::AirBrush:
        AirBrush(image, v1, v2, v3);
        break;
    case TEditOp::Artifacts:
        remember(v1);
        AddArtifact(image, v1);
        // The line records the value clamped to 1..255, while the routine gets the value as it
        // came.
        out.Recorded = single(std::clamp(v1, 1, 255));
        break;
    case TEditOp::Average:
        remember(v1);
        // The percentage is also left in V2.
        st.V2 = v1;
        // A buffer that does not match leaves the picture as it is and sets the mismatch warning
        // instead of a batch line.
        out.Changed = DoAverageBitmap(image, st.Buffer.get(), v1);
        if (out.Changed)
            out.Recorded = single(v1);
        else
            out.Warning = BufferMismatchWarning;
        break;
    case TEditOp::Interlace:
        remember(v1);
        rememberEffect(v2);
        out.Changed = DoAverageField(image, st.Buffer.get(), v1, v2);
        // Records both values, e.g. INTERLACE=99,1.
        if (out.Changed)
            out.Recorded =
                std::string(command.Record) + "=" + std::to_string(v1) + "," + std::to_string(v2);
        else
            out.Warning = BufferMismatchWarning;
        break;
    case TEditOp::Descreen:
        // Code −1 (Light) softens at 7; the codes 0, 1 and 2 go to the 5x5 descreen.
        if (command.Channel < 0)
            Soften(image, 7);
        else
            DeScreen5x5(image, command.Channel);
        break;
    case TEditOp::Enrich:
        // Enrich and DeLace report whether they changed anything; their batch word stays either
        // way.
        out.Changed = Enrich(image);
        break;
    case TEditOp::DeLace:
        out.Changed = DeLace(image);
        break;
    case TEditOp::AutoClean:
        // Fixed parameters, no dialog and no batch word.
        SharpGaussianBlur5x5(image, 95, 240);
        break;
    case TEditOp::AutoSharpen:
        UnSharpGaussianBlur5x5(image, 160, 48);
        break;
    case TEditOp::Enhance:
        // Uses V1..V3 from the dialog; EnhanceApply does not reset the tables itself.
        EnhanceApply(image, st, TEnhanceCommand(command.Channel));
        break;
    case TEditOp::AutoContrast:
        AutoContrast(image, st, hist);
        break;
    case TEditOp::AutoLighting:
        AutoLighting(image, st, hist);
        break;
    case TEditOp::AutoSaturate:
        AutoSaturation(image, st, hist);
        break;
    case TEditOp::Map:
        // Measured again: the dialog's previews measure their own regions.
        MapMeasure(image, st, hist, TMapCommand(command.Channel));
        // The entry values are written back so that the remap uses the dialog's mean and spread.
        st.V1 = v1;
        st.V2 = v2;
        MapApply(image, st, hist, TMapCommand(command.Channel));
        break;
    case TEditOp::Normalize:
        Normalize(image, st, hist);
        break;
    case TEditOp::Equalize:
        Equalize(image, st, hist);
        break;
    case TEditOp::Optimize:
        Optimize(image, st, hist);
        break;
    case TEditOp::Limit:
        LimitIntensities(image, st, hist, command.Channel);
        // Records the entry values of shadows, median and highlights, e.g. LIMIT_RED=10,128,245.
        out.Recorded = Triple(command.Record, v1, v2, v3);
        break;
    case TEditOp::Center:
        Center(image, st, hist);
        break;
    case TEditOp::AutoGamma:
        AutoGamma(image, st, hist);
        break;
    case TEditOp::AutoFlash:
        // The menu command tries Optimize (mode 0); a picture left as it was records nothing.
        out.Changed = AutoFlash(image, st, hist, 0);
        if (!out.Changed) out.Recorded.clear();
        break;
    case TEditOp::RgbInfo:
        out.Changed = false;
        // Only lines for the batch script are returned; the picture is not changed.
        out.InfoLines = RgbInfoLines(image, hist);
        break;
    case TEditOp::Histogram:
        out.Changed = false;
        // The measurement is left in the session's histogram set.
        DoCalcHistogram(image, hist, true, false, false);
        break;
    case TEditOp::Analyze:
        out.Changed = false;
        // Nothing is computed here; the outcome only says the picture did not change.
        break;
    }
    return out;
}

} // namespace lumora
