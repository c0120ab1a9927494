/*
 * Maps each filter dialog kind code to how the dialog is dressed: slider captions, which sliders
 * show, the extra curve button, the colour swatch, buffer use, and single-value or colour-box
 * packing. It also turns a kind and its final values into the batch line it records. Kinds are
 * grouped into families by number lists and ranges. Any kind not matched falls back to a
 * one-slider "Filter" dialog. The map kinds 411..415 record their values relative to the slider
 * starts.
 */
#include "editing/FilterDialog.h"

#include "editing/FilterDialogModel.h"

namespace lumora {

namespace {

// A linear scan, which is enough for the short kind lists used below.
bool In(int kind, std::initializer_list<int> kinds) {
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

// Values are separated by commas with no trailing comma: Join("GAMMA=", {100, 90, 80}) gives
// "GAMMA=100,90,80", and an empty list gives the name alone.
std::string Join(const std::string& name, std::initializer_list<int> values) {
    std::string s = name;
    bool first = true;
    for (int v : values) {
        if (!first) s += ',';
        s += std::to_string(v);
        first = false;
    }
    return s;
}

} // namespace

// The info starts from the struct's defaults (slider 1 only, Reset shown, no curve, no swatch),
// and each branch overrides only what its family needs; the first matching branch decides.
TFilterKindInfo FilterKindInfo(int kind) {
    TFilterKindInfo k;
    auto two = [&](const char* a, const char* b) {
        k.Captions = {a, b, ""};
        k.SliderVisible = {true, true, false};
    };
    auto three = [&](const char* a, const char* b, const char* c) {
        k.Captions = {a, b, c};
        k.SliderVisible = {true, true, true};
    };
    auto histogram = [&] {
        k.Curve = TCurveButton::Histogram;
        k.CurveCaption = "Histogram";
    };

    // RGB-triple kinds get three channel sliders; 156 and 157 also start a silver swatch placed
    // beside slider 3.
    if (In(kind, {100, 102, 110, 112, 113, 114, 120, 131, 132, 156, 157})) {
        three("&Red  ", "&Green", "&Blue ");
        if (In(kind, {110, 112, 113, 131, 132})) histogram();
        if (kind == 156 || kind == 157) {
            k.Swatch = true;
            k.SwatchSilver = true;
            k.SwatchBesideSlider3 = true;
        }
    } else if (In(kind, {130, 133, 134, 135})) {
        two("&Shadows", "High&Light");
        histogram();
    } else if (kind >= 410 && kind <= 416) {
        if (kind == 416)
            two("&Brightness", "&Contrast");
        else
            two("&Center", "&Band");
        histogram();
    } else if (kind == 510) {
        two("&Blend", "&Field");
        k.UsesBuffer = true;
    } else if (kind >= 140 && kind <= 143) {
        three("&Center", "&Band", "&Gain");
        k.Curve = TCurveButton::EqCurve;
        k.CurveCaption = "E&Q Curve";
        k.Swatch = true;
    } else if (kind >= 150 && kind <= 155) {
        if (kind == 150)
            three("H&ue", "&Lum", "&Sat");
        else
            three("H&ue band", "&Lum band", "&Sat band");
        k.Swatch = true;
        k.SwatchSilver = true;
        if (In(kind, {151, 152, 155})) {
            k.Curve = TCurveButton::ShowMask;
            k.CurveCaption = "Show mask";
        }
        k.ColorBox = kind != 150;
        k.UsesBuffer = kind != 150;
    } else if (kind == 160) {
        k.Captions = {"&Match", "", ""};
        k.SliderVisible = {true, false, false};
        k.Swatch = true;
        k.SingleValue = true;
    } else if (In(kind, {230, 231, 241, 520})) {
        two("&Filter", "&Effect");
        k.UsesBuffer = kind == 520;
    } else if (In(kind, {501, 502, 503, 531})) {
        two("&Band", "&Mask");
        k.UsesBuffer = true;
    } else if (kind >= 400 && kind <= 403) {
        three("&Shadows", "&Median", "High&Light");
        histogram();
    } else {
        k.Captions = {"&Filter", "", ""};
        k.SliderVisible = {true, false, false};
        k.ResetVisible = false;
        k.SingleValue = true;
        k.UsesBuffer = kind == 500;
        k.Wizard = kind == KindJpegWizard || kind == KindJpegWizardPlayback;
    }
    return k;
}

// Each case builds its line from the values it needs; kinds without a case, the wizard kinds among
// them, return an empty string.
std::string FilterCommandText(int kind, const std::array<int, 3>& v,
                              const std::array<int, 3>& starts) {
    const int a = v[0], b = v[1], c = v[2];
    switch (kind) {
    case 1:
        return Join("OUTLIER=", {a});
    case 3:
        return Join("SOFTEN=", {a});
    case 4:
        return Join("DESPECKLE=", {a});
    case 30:
        return Join("GAUSSIAN=", {a});
    case 31:
        return Join("DEFOCUS=", {a});
    case 32:
        return Join("MEANREMOVAL=", {a});
    case 33:
        return Join("HIGHPASSMEDIUM=", {a});
    case 34:
        return Join("HIGHPASSLIGHT=", {a});
    case 36:
        return Join("UNSPOT=", {a});
    case 100:
    case 101:
        return Join("GAMMA=", {a, b, c});
    case 102:
        return Join("GAMMA_SUPRESS=", {a, b, c});
    case 103:
        return Join("GAMMA_SATURATION=", {a});
    case 110:
    case 111:
        return Join("BRIGHTNESS=", {a, b, c});
    case 112:
        return Join("SHIFT=", {a, b, c});
    // Zero records a bare word with no values.
    case 113:
        return "ZERO";
    case 120:
    case 121:
        return Join("CONTRAST=", {a, b, c});
    case 130:
        return Join("ENHANCE=", {a, b});
    case 133:
        return Join("LIGHTING=", {a, b});
    case 134:
        return Join("SUPRESS=", {a, b});
    case 135:
        return Join("SATURATION=", {a, b});
    case 131:
        return Join("SHADOWS=", {a, b, c});
    case 132:
        return Join("HIGHLIGHTS=", {a, b, c});
    case 140:
        return Join("PARAMETRIC_EQ_ALL=", {a, b, c});
    case 141:
        return Join("PARAMETRIC_EQ_RED=", {a, b, c});
    case 142:
        return Join("PARAMETRIC_EQ_GRN=", {a, b, c});
    case 143:
        return Join("PARAMETRIC_EQ_BLU=", {a, b, c});
    case 150:
        return Join("HLS=", {a, b, c});
    case 151:
        return Join("MASK_HLS=", {a, b, c});
    case 152:
        return Join("MASK_HLSINV=", {a, b, c});
    case 153:
        return Join("REPLACE_HLS=", {a, b, c});
    case 154:
        return Join("REPLACE_HLSINV=", {a, b, c});
    case 155:
        return Join("AIRBRUSH=", {a, b, c});
    case 156:
        return Join("REPLACE_RGB=", {a, b, c});
    case 157:
        return Join("REPLACE_RGBINV=", {a, b, c});
    case 230:
        return Join("UNSHARPMASK=", {a, b});
    case 231:
        return Join("CLEAN=", {a, b});
    case 241:
        return Join("DEFOG=", {a, b});
    case 520:
        return Join("MASK_EDGES=", {a, b});
    case 410:
        return Join("MAP_EQ=", {a, b});
    // The per-channel map kinds record how far the sliders moved from their starts: with starts
    // {120, 40} and sliders {130, 35} the line is MAP_RED=10,-5.
    case 411:
        return Join("MAP_RED=", {a - starts[0], b - starts[1]});
    case 412:
        return Join("MAP_GRN=", {a - starts[0], b - starts[1]});
    case 413:
        return Join("MAP_BLU=", {a - starts[0], b - starts[1]});
    case 414:
        return Join("MAP_SAT=", {a - starts[0], b - starts[1]});
    case 415:
        return Join("MAP_LIT=", {a - starts[0], b - starts[1]});
    // MAP_RGB subtracts the fixed centres 128 and 64 instead of the starts.
    case 416:
        return Join("MAP_RGB=", {a - 128, b - 64});
    default:
        return "";
    }
}

} // namespace lumora
