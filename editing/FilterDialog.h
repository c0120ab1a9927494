// The filter dialog's contract with the commands that open it.
//
// A command fills a TFilterDlgParam (up to three sliders and a kind code),
// wraps it in a TFilterDialogRequest together with the picture and the
// editing state, and hands it to a FilterDialogRunner. The runner shows the
// dialog (the Qt window, or a scripted one in tests) and returns slider 1's
// final position when the dialog closed with Apply, FilterDialogCancelled
// otherwise; the JPEG wizard kinds return slider 1's position however the
// dialog closed. On Apply the runner has left the chosen values in the
// state's V1..V3 and recorded the kind's batch line.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace lumora {

class TDibGraphic;
class TEditingState;
struct THistogramSet;
class CommandRecorder;
struct TJpegWizardSettings;
namespace platform {
class Prompts;
}

constexpr int FilterDialogCancelled = -999;

// Kind codes that need naming in code; the others are plain numbers.
constexpr int KindJpegWizard = 999;         // the viewer's Compress command
constexpr int KindJpegWizardPlayback = 998; // the same during batch playback

struct TSliderParam {
    int Min = 0;
    int Max = 255;
    int Position = 0;
    int LargeStep = 8;
    int SmallStep = 1;
};

struct TFilterDlgParam {
    std::array<TSliderParam, 3> Slider{};
    // The JPEG wizard's last compression factor (wizard only); the wizard
    // leaves the factor of its last Test here.
    int CompressionTag = 48;
    int Kind = 0;
    // true: each slider has its own range and end labels. false: sliders 2
    // and 3 take slider 1's range and every end label comes from the
    // request's MinText / MaxText (or the range's numbers when empty).
    bool OwnLabels = false;
    std::array<std::string, 3> MinLabel{};
    std::array<std::string, 3> MaxLabel{};
};

// What the extra button under the sliders does.
enum class TCurveButton { None, Histogram, EqCurve, ShowMask };

// How the kind dresses the dialog.
struct TFilterKindInfo {
    std::array<std::string, 3> Captions{}; // "" for a hidden slider
    std::array<bool, 3> SliderVisible{true, false, false};
    bool ResetVisible = true;
    TCurveButton Curve = TCurveButton::None;
    std::string CurveCaption{}; // "Histogram", "E&Q Curve", "Show mask"
    bool Swatch = false;        // the "Color Base" swatch is shown
    bool SwatchSilver = false;  // it starts silver
    bool SwatchBesideSlider3 = false;
    bool SingleValue = false; // one slider; V2 and V3 become copies of V1
    bool UsesBuffer = false;  // Test also copies the compositing buffer's region
    bool ColorBox = false;    // V1..V3 are bands packed with the picked colour's HLS centre
    bool Wizard = false;      // the JPEG compression wizard
};

TFilterKindInfo FilterKindInfo(int kind);

struct TSwatchColor {
    bool Set = false; // false: no colour picked or given
    int R = 192;
    int G = 192;
    int B = 192;
};

// Everything the dialog needs from the command that opens it.
struct TFilterDialogRequest {
    std::string Title{};
    std::string MinText{}; // end labels when !Param.OwnLabels; "" shows the numbers
    std::string MaxText{};
    TFilterDlgParam Param{};

    // The unchanged picture, 24 bits per pixel (the command promotes it).
    const TDibGraphic* Image = nullptr;
    // V1..V3 are left here on Apply; also the compositing buffer, the
    // channel tables and the colour-box centre.
    TEditingState* State = nullptr;
    // The measurement the command made before opening the dialog (map and
    // limit families); also what the histogram button shows. May be null.
    THistogramSet* Histogram = nullptr;
    // Null or not recording: Apply records nothing.
    CommandRecorder* Recorder = nullptr;

    // In: the colour the swatch starts with (white balance: the white
    // reference). Out: the colour picked last, if any.
    TSwatchColor Swatch{};

    // The histogram window, opened by the histogram and curve buttons with a
    // title and the series to draw. Null: those buttons do nothing.
    std::function<void(const std::string& title, const THistogramSet& series)> ShowHistogram{};

    // The help page of a context (the Help button). Null: Help does nothing.
    std::function<void(int context)> ShowHelp{};

    // ---- JPEG wizard only ----
    TJpegWizardSettings* Wizard = nullptr; // kept by the viewer between uses
    platform::Prompts* Prompts = nullptr;  // the "Save As" dialog
    std::string CurrentFile{};             // the picture's file, "" when none
    std::string ProgramFolder{};           // the application folder
    std::string* LastSaveFolder = nullptr; // in/out: folder of the last wizard save
};

class FilterDialogRunner {
public:
    virtual ~FilterDialogRunner() = default;
    // Shows the dialog modally; see the top of this file for the result.
    virtual int Execute(TFilterDialogRequest& request) = 0;
};

} // namespace lumora
