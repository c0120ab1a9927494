// The filter dialog's behaviour, without a window: the sliders and their
// edit boxes, colour picking, Test on the preview region, Reset, Apply with
// the batch line it records, the curve button, and the JPEG wizard's group.
// The Qt dialog shows what this holds and forwards what the user does; the
// scripted runner drives it directly.
#pragma once

#include "editing/EditingState.h"
#include "editing/FilterDialog.h"
#include "editing/Histogram.h"
#include "editing/JpegWizard.h"
#include "editing/PointOps.h"
#include "image/DibGraphic.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct TPreviewRegion {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

struct TDialogSlider {
    int Min = 0;
    int Max = 0;
    int Position = 0;
    int LargeStep = 1;
    int SmallStep = 1;
    std::string MinLabel;
    std::string MaxLabel;
    std::string Caption;
    bool Visible = false;
    std::string EditText; // what the edit box shows
};

// The batch line Apply records for a kind with the given values (V1..V3 as
// Apply leaves them) and slider starting positions; "" when the kind records
// nothing.
std::string FilterCommandText(int kind, const std::array<int, 3>& values,
                              const std::array<int, 3>& starts);

class TFilterDialog {
public:
    // The request must outlive the dialog; its picture and state are read
    // and, on Apply, written.
    explicit TFilterDialog(TFilterDialogRequest& request);

    int Kind() const { return kind_; }
    const TFilterKindInfo& Info() const { return info_; }
    const std::string& Title() const { return request_.Title; }
    bool Wizard() const { return info_.Wizard; }

    // ---- sliders and edit boxes (index 0..2) ----

    const TDialogSlider& Slider(int i) const { return sliders_[size_t(i)]; }
    int Position(int i) const { return sliders_[size_t(i)].Position; }
    int StartPosition(int i) const { return starts_[size_t(i)]; }
    // Scrolling: the position (kept inside the range) goes into the edit box.
    void MoveSlider(int i, int position);
    // A typed text committed (Enter, or leaving the box): a number moves the
    // slider, clamped to its range, and the box shows the slider's value;
    // anything else only restores the box. Returns the slider's position.
    int CommitText(int i, const std::string& text);

    // ---- buttons ----

    bool ApplyEnabled() const;
    std::string ApplyCaption() const;   // "&Apply", "Save &As" in the wizard
    std::string CancelCaption() const;  // "Cancel", "Close" in the wizard
    std::string PreviewCaption() const; // "" or "Compressed image"
    int HelpContext() const { return info_.Wizard ? 115 : 400; }

    // ---- colour picking ----

    // Takes the colour of the unchanged picture's pixel (x, y) (top row 0);
    // false, with nothing changed, outside the picture.
    bool PickColor(int x, int y);
    void PickRgb(int r, int g, int b);
    const TSwatchColor& Swatch() const { return request_.Swatch; }
    // "H=" h " L=" l " S=" s of the picked colour; "Color Base" before a pick.
    std::string SwatchText() const;
    // The inverse of the swatch colour, for its text.
    TSwatchColor SwatchTextColor() const;

    // ---- Test ----

    // The part of the picture visible in the unchanged view: top-left at the
    // scroll offset, as large as the picture or the preview box, whichever
    // is smaller. An offset that does not fit falls back to (0, 0).
    static TPreviewRegion PreviewRegion(int imageWidth, int imageHeight, int scrollX, int scrollY,
                                        int boxWidth, int boxHeight);
    // The unchanged view's scroll offset and the preview box's size, used
    // by every Test from now on.
    void SetViewport(int scrollX, int scrollY, int boxWidth, int boxHeight);
    TPreviewRegion Region() const;
    // The values the kind's routine gets from the sliders (single-slider
    // kinds: slider 1 three times; colour-box kinds: band × 65536 + centre).
    std::array<int, 3> Values() const;
    // Copies the region into the preview and runs the kind's routine on it
    // (showMask: the colour box drawn white instead). Enables Apply. The
    // wizard compresses the whole picture instead.
    void Test(bool showMask = false);
    // The preview after the last Test (empty before).
    const TDibGraphic& Preview() const { return preview_; }
    // The compositing buffer's region copied by the last Test (two-image kinds).
    const TDibGraphic& Second() const { return second_; }
    // False when the kind's routine is not available here (the preview then
    // shows the region unchanged).
    bool LastTestRan() const { return lastTestRan_; }

    // Kinds 501..503 and 531: slider 1 to 100 and slider 2 to 99; others:
    // the starting positions. Then Test runs.
    void Reset();

    // ---- closing ----

    // The batch line Apply records now ("" for none).
    std::string CommandText() const;
    // Apply: V1..V3 into the state, the batch line to the recorder, and the
    // runner's result (slider 1). The wizard (999) offers "Save As" for the
    // last Test's stream instead and closes only when it was written; nullopt
    // means the dialog stays open.
    std::optional<int> Apply();
    // Cancel or closing: FilterDialogCancelled; the wizard's slider 1. The
    // wizard's settings are kept for the next time.
    int Cancel();

    // The curve button: the equalizer curve (140..143), the mask (151, 152,
    // 155) or the unchanged picture's histogram (others with the button).
    void Curve();
    // The title and series the histogram window gets from Curve().
    const std::string& CurveTitle() const { return curveTitle_; }
    const THistogramSet& CurveSeries() const { return curveSeries_; }

    // ---- JPEG wizard group ----

    TJpegWizardSettings& WizardSettings() { return wizard_; }
    const TJpegWizardSettings& WizardSettings() const { return wizard_; }
    // EditJPG: clamped to 1..255, 0 or less becomes 1; text that is not a
    // number restores the factor. Returns the factor.
    int CommitFactorText(const std::string& text);
    std::string FactorText() const;
    const TJpegWizardResult& WizardResult() const { return wizardResult_; }
    std::string FileSizeText() const;         // "File size: " ... " bytes", "" before a Test
    std::string CompressionRatioText() const; // "Compression ratio: " ... " to 1"
    // Writes the last Test's stream to path through a temporary file.
    void SaveCompressed(const std::string& path) const;

private:
    void RunKindRoutine(TDibGraphic& target, const std::array<int, 3>& v, bool showMask);
    void TestWizard();
    const THistogramSet& Measurement();
    std::string SaveAsFolder() const;
    std::string SaveAsName() const;

    TFilterDialogRequest& request_;
    int kind_;
    TFilterKindInfo info_;
    std::array<TDialogSlider, 3> sliders_{};
    std::array<int, 3> starts_{};
    bool tested_ = false;
    bool picked_ = false;
    std::array<int, 3> centre_{}; // H, L, S of the picked colour
    bool lastTestRan_ = false;
    int scrollX_ = 0, scrollY_ = 0;
    int boxWidth_ = 1 << 30, boxHeight_ = 1 << 30;
    TDibGraphic rgbCopy_; // the picture at 24 bits when it came in another form
    const TDibGraphic* source_ = nullptr;
    TDibGraphic preview_;
    TDibGraphic second_;
    TEditingState scratch_; // tables and values of the preview runs
    THistogramSet ownMeasurement_;
    bool measured_ = false;
    TWhiteColor white_; // white balance without a given colour: the picture's white
    bool whiteFound_ = false;
    std::string curveTitle_;
    THistogramSet curveSeries_;
    TJpegWizardSettings wizard_;
    TJpegWizardResult wizardResult_;
};

} // namespace lumora
