/*
 * Holds the filter dialog's state apart from any window: slider positions and their text, the
 * picked colour, the preview region and the JPEG wizard's last result. The constructor fixes a
 * 24-bit source, the slider ranges and the starting positions. MoveSlider, CommitText and
 * PickColor change positions; Test copies the visible region (and the buffer's matching region)
 * and runs the kind's routine on that copy with Values(). Apply is refused until Test has been
 * pressed once. Routines work on a private scratch state, so the request's state only receives
 * V1..V3 on Apply.
 */
#include "editing/FilterDialogModel.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "editing/AutoCorrections.h"
#include "editing/CommandRecorder.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersFive.h"
#include "editing/FiltersMedian.h"
#include "editing/FiltersMisc.h"
#include "editing/Hls.h"
#include "editing/LookupTables.h"
#include "editing/Masks.h"
#include "editing/PointOps.h"
#include "platform/Prompts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

namespace lumora {

namespace {

// A whole number with optional blanks around it and an optional sign;
// numbers too large for an int come back as INT_MIN / INT_MAX.
std::optional<int> ParseTypedNumber(const std::string& text) {
    // Blanks are trimmed from both ends by index, so " -42 " parses as -42, while blank text or a
    // lone "+" yields nothing.
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    if (b < e && text[b] == '+') ++b;
    if (b == e) return std::nullopt;
    long long value = 0;
    // from_chars does not accept a leading '+', hence the skip above; trailing text such as "12a"
    // leaves end short of e and is refused.
    const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, value);
    if (end != text.data() + e) return std::nullopt;
    // An overflow of long long takes its direction from the sign; values that fit long long but
    // not int are clamped below, so "3000000000" gives INT_MAX.
    if (ec == std::errc::result_out_of_range) return text[b] == '-' ? INT_MIN : INT_MAX;
    if (ec != std::errc()) return std::nullopt;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Keeps the trailing slash, so "/a/b.jpg" gives "/a/"; a path with no slash gives "".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The part after the last slash, or the whole path when there is no slash.
std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool InRange(int kind, int lo, int hi) {
    return kind >= lo && kind <= hi;
}

} // namespace

// The source is the request's picture when it is already 24-bit, otherwise a promoted copy kept in
// rgbCopy_; a missing or empty picture leaves source_ null, and then Test, PickColor and Region do
// nothing.
TFilterDialog::TFilterDialog(TFilterDialogRequest& request)
    : request_(request), kind_(request.Param.Kind), info_(FilterKindInfo(request.Param.Kind)) {
    if (request_.Image && !request_.Image->Empty()) {
        if (request_.Image->ImageFormat() == ifRGB24) {
            source_ = request_.Image;
        } else {
            rgbCopy_.Assign(request_.Image);
            ForceRGB24(rgbCopy_);
            source_ = &rgbCopy_;
        }
    }
    // The wizard edits its own copy of the settings; they go back to the request only in Apply or
    // Cancel.
    if (info_.Wizard && request_.Wizard) wizard_ = *request_.Wizard;

    const TFilterDlgParam& p = request_.Param;
    for (size_t i = 0; i < 3; ++i) {
        TDialogSlider& s = sliders_[i];
        // Without OwnLabels, sliders 2 and 3 borrow slider 1's range, but their steps and
        // positions still come from their own entries.
        const TSliderParam& range = p.OwnLabels ? p.Slider[i] : p.Slider[0];
        // A reversed range is swapped rather than refused.
        s.Min = std::min(range.Min, range.Max);
        s.Max = std::max(range.Min, range.Max);
        if (p.OwnLabels) {
            s.MinLabel = p.MinLabel[i];
            s.MaxLabel = p.MaxLabel[i];
        } else {
            s.MinLabel = request_.MinText.empty() ? std::to_string(s.Min) : request_.MinText;
            s.MaxLabel = request_.MaxText.empty() ? std::to_string(s.Max) : request_.MaxText;
        }
        s.LargeStep = std::max(1, p.Slider[i].LargeStep);
        s.SmallStep = std::max(1, p.Slider[i].SmallStep);
        // The position is clamped into the range, so 300 on a 0..255 slider starts at 255.
        s.Position = std::clamp(p.Slider[i].Position, s.Min, s.Max);
        s.Caption = info_.Captions[i];
        s.Visible = info_.SliderVisible[i];
    }
    // The wizard ignores the requested first slider and uses a fixed 0..255 strength slider that
    // starts from the remembered strength.
    if (info_.Wizard) {
        TDialogSlider& s = sliders_[0];
        s.Min = 0;
        s.Max = 255;
        s.LargeStep = 16;
        s.SmallStep = 1;
        s.MinLabel = "0 (none)";
        s.MaxLabel = "255 (fuzzy)";
        s.Position = std::clamp(wizard_.Strength, 0, 255);
    }
    // The starts are taken after clamping and the wizard override, so Reset and the map lines
    // measure from the positions first shown.
    for (size_t i = 0; i < 3; ++i) {
        sliders_[i].EditText = std::to_string(sliders_[i].Position);
        starts_[i] = sliders_[i].Position;
    }
}

// ---- sliders ----

void TFilterDialog::MoveSlider(int i, int position) {
    // Indices outside 0..2 are ignored.
    if (i < 0 || i > 2) return;
    TDialogSlider& s = sliders_[size_t(i)];
    s.Position = std::clamp(position, s.Min, s.Max);
    s.EditText = std::to_string(s.Position);
}

int TFilterDialog::CommitText(int i, const std::string& text) {
    if (i < 0 || i > 2) return 0;
    TDialogSlider& s = sliders_[size_t(i)];
    // Text that does not parse leaves the position unchanged; either way the text is rewritten
    // from the position, so "abc" reverts and "999" shows the clamped maximum.
    if (const auto value = ParseTypedNumber(text)) s.Position = std::clamp(*value, s.Min, s.Max);
    s.EditText = std::to_string(s.Position);
    return s.Position;
}

// Becomes true after the first Test, whatever that Test managed to run.
bool TFilterDialog::ApplyEnabled() const {
    return tested_;
}

std::string TFilterDialog::ApplyCaption() const {
    return kind_ == KindJpegWizard ? "Save &As" : "&Apply";
}

std::string TFilterDialog::CancelCaption() const {
    return info_.Wizard ? "Close" : "Cancel";
}

std::string TFilterDialog::PreviewCaption() const {
    return info_.Wizard ? "Compressed image" : "";
}

// ---- colour picking ----

bool TFilterDialog::PickColor(int x, int y) {
    // Coordinates are on the source picture; pixels are three bytes stored blue, green, red, hence
    // the reversed order.
    if (!source_ || x < 0 || y < 0 || x >= source_->Width() || y >= source_->Height()) return false;
    const uint8_t* p = source_->ScanLine(y) + size_t(x) * 3;
    PickRgb(p[2], p[1], p[0]);
    return true;
}

// A pick sets the swatch, writes the raw RGB into V1..V3, and stores the colour's HLS centre both
// locally and in the state for Values to pack with the bands.
void TFilterDialog::PickRgb(int r, int g, int b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    request_.Swatch = {true, r, g, b};
    picked_ = true;
    if (request_.State) {
        request_.State->V1 = r;
        request_.State->V2 = g;
        request_.State->V3 = b;
    }
    const THls hls = RgbToHls(r, g, b);
    centre_ = {hls.H, hls.L, hls.S};
    if (request_.State) {
        request_.State->BoxH0 = hls.H;
        request_.State->BoxL0 = hls.L;
        request_.State->BoxS0 = hls.S;
    }
    // Only some kinds move sliders to follow the pick: the RGB kinds take all three channels, 140
    // takes the lightness midpoint ((200,100,50) gives (200+50)/2 = 125), and 141..143 take their
    // own channel.
    if (kind_ == 114 || kind_ == 156 || kind_ == 157) {
        MoveSlider(0, r);
        MoveSlider(1, g);
        MoveSlider(2, b);
    } else if (kind_ == 140) {
        MoveSlider(0, (std::max({r, g, b}) + std::min({r, g, b})) / 2);
    } else if (kind_ >= 141 && kind_ <= 143) {
        MoveSlider(0, kind_ == 141 ? r : kind_ == 142 ? g : b);
    }
}

std::string TFilterDialog::SwatchText() const {
    if (!picked_) return "Color Base";
    return "H=" + std::to_string(centre_[0]) + " L=" + std::to_string(centre_[1]) +
           " S=" + std::to_string(centre_[2]);
}

TSwatchColor TFilterDialog::SwatchTextColor() const {
    const TSwatchColor& c = request_.Swatch;
    // The swatch text uses the inverse colour so it stays readable: silver 192 gives 63.
    return {true, 255 - c.R, 255 - c.G, 255 - c.B};
}

// ---- Test ----

TPreviewRegion TFilterDialog::PreviewRegion(int imageWidth, int imageHeight, int scrollX,
                                            int scrollY, int boxWidth, int boxHeight) {
    TPreviewRegion r;
    imageWidth = std::max(0, imageWidth);
    imageHeight = std::max(0, imageHeight);
    // A box size of 0 or less means the whole picture in that direction; otherwise the region is
    // the smaller of the box and the picture.
    r.Width = boxWidth > 0 ? std::min(imageWidth, boxWidth) : imageWidth;
    r.Height = boxHeight > 0 ? std::min(imageHeight, boxHeight) : imageHeight;
    // A scroll offset that is negative or would run past an edge sends the region to the top-left
    // corner instead of clipping it: 1000 wide, box 300 and scrollX 800 give X 0.
    const bool fits = scrollX >= 0 && scrollY >= 0 && scrollX <= imageWidth - r.Width &&
                      scrollY <= imageHeight - r.Height;
    r.X = fits ? scrollX : 0;
    r.Y = fits ? scrollY : 0;
    return r;
}

void TFilterDialog::SetViewport(int scrollX, int scrollY, int boxWidth, int boxHeight) {
    scrollX_ = scrollX;
    scrollY_ = scrollY;
    boxWidth_ = boxWidth;
    boxHeight_ = boxHeight;
}

TPreviewRegion TFilterDialog::Region() const {
    if (!source_) return {};
    // The wizard always compresses the whole picture.
    if (info_.Wizard) return {0, 0, source_->Width(), source_->Height()};
    return PreviewRegion(source_->Width(), source_->Height(), scrollX_, scrollY_, boxWidth_,
                         boxHeight_);
}

std::array<int, 3> TFilterDialog::Values() const {
    const int a = sliders_[0].Position, b = sliders_[1].Position, c = sliders_[2].Position;
    // Bands go in the high 16 bits and the centre in the low ones: band 10 with hue 1800 gives
    // 10*65536+1800 = 657160. The state's centre is used whenever there is a state.
    if (info_.SingleValue) return {a, a, a};
    if (info_.ColorBox) {
        const int h0 = request_.State ? request_.State->BoxH0 : centre_[0];
        const int l0 = request_.State ? request_.State->BoxL0 : centre_[1];
        const int s0 = request_.State ? request_.State->BoxS0 : centre_[2];
        return {a * 65536 + h0, b * 65536 + l0, c * 65536 + s0};
    }
    return {a, b, c};
}

namespace {

// A region with no area frees the target, which Test takes to mean there is nothing to run.
void CopyRegion(const TDibGraphic& from, const TPreviewRegion& r, TDibGraphic& to) {
    if (r.Width <= 0 || r.Height <= 0) {
        to.FreeImage();
        return;
    }
    to.NewImage(r.Width, r.Height, ifRGB24);
    for (int y = 0; y < r.Height; ++y)
        std::memcpy(to.ScanLine(y), from.ScanLine(r.Y + y) + size_t(r.X) * 3, size_t(r.Width) * 3);
}

} // namespace

void TFilterDialog::Test(bool showMask) {
    // Set even when nothing can run, so any press of Test enables Apply.
    tested_ = true;
    if (!source_) {
        lastTestRan_ = false;
        return;
    }
    if (info_.Wizard) {
        TestWizard();
        return;
    }
    const TPreviewRegion r = Region();
    CopyRegion(*source_, r, preview_);
    second_.FreeImage();
    // The buffer region is copied only when the buffer matches the source in size and format;
    // otherwise second_ stays empty and the buffer kinds receive null.
    if (info_.UsesBuffer && request_.State && request_.State->BufferMatches(*source_))
        CopyRegion(*request_.State->Buffer, r, second_);
    if (preview_.Empty()) {
        lastTestRan_ = false;
        return;
    }
    RunKindRoutine(preview_, Values(), showMask);
}

const THistogramSet& TFilterDialog::Measurement() {
    // The request's measurement is preferred; otherwise the source is measured once into
    // ownMeasurement_ and reused by later Tests.
    if (request_.Histogram) return *request_.Histogram;
    if (!measured_) {
        // 416 uses mcRGB; 410..415 map to TMapCommand by their offset from 410, so kind 412 gives
        // command 2.
        const TMapCommand command = kind_ == 416 ? mcRGB : TMapCommand(kind_ - 410);
        MapMeasure(*source_, scratch_, ownMeasurement_, command);
        measured_ = true;
    }
    return ownMeasurement_;
}

void TFilterDialog::RunKindRoutine(TDibGraphic& t, const std::array<int, 3>& v, bool showMask) {
    // Routines read and write the scratch state, so trial tables and buffers never touch the
    // request's state.
    TEditingState& st = scratch_;
    st.V1 = v[0];
    st.V2 = v[1];
    st.V3 = v[2];
    const TDibGraphic* second = second_.Empty() ? nullptr : &second_;
    lastTestRan_ = true;
    switch (kind_) {
    case 1:
        // Some kinds hand the routine 255 minus slider 1 rather than the position itself.
        GaussianBlur3x3(t, 255 - v[0], true, 8);
        break;
    case 3:
        Soften(t, v[0]);
        break;
    case 4:
        Median(t, v[0], 0);
        break;
    case 30:
        GaussianBlur3x3(t, 255 - v[0], false, 9);
        break;
    case 31:
        DeFocus(t, 255 - v[0]);
        break;
    case 32:
        MeanRemoval(t, v[0]);
        break;
    case 33:
        HighPassMedium(t, v[0]);
        break;
    case 34:
        HighPassLight(t, v[0]);
        break;
    case 36:
        Median(t, 1, v[0]);
        break;
    case 230:
        UnSharpGaussianBlur5x5(t, 255 - v[0], v[1]);
        break;
    case 231:
        SharpGaussianBlur5x5(t, v[0], v[1]);
        break;
    case 241:
        DoDefog(t, v[0], v[1]);
        break;
    case 250:
        Tile(t, v[0]);
        break;
    case 251:
        LowRes(t, v[0]);
        break;
    case 520:
        DoMaskEdges(t, v[0], v[1], second);
        break;
    case 100:
    case 101:
        GammaRGB(t, st);
        break;
    case 102:
        GammaSupress(t, st);
        break;
    case 103:
        GammaSaturation(t, st);
        break;
    case 110:
    case 111:
        BrightnessRGB(t, st);
        break;
    case 112:
    case 113:
        ShiftRGB(t, st);
        break;
    case 114:
        RandomNoise(t, v[0], v[1], v[2], st);
        break;
    case 120:
    case 121:
        ContrastRGB(t, st);
        break;
    case 130:
        EnhanceApply(t, st, ecGlobal);
        break;
    case 131:
        EnhanceApply(t, st, ecShadows);
        break;
    case 132:
        EnhanceApply(t, st, ecHighlights);
        break;
    case 133:
        EnhanceApply(t, st, ecLighting);
        break;
    case 134:
        EnhanceApply(t, st, ecSupress);
        break;
    case 135:
        EnhanceApply(t, st, ecSaturation);
        break;
    case 140:
        ParametricEQ(t, st, -1);
        break;
    case 141:
    case 142:
    case 143:
        ParametricEQ(t, st, kind_ - 141);
        break;
    case 150:
        TuneHLS(t, st);
        break;
    case 155:
        // "Show mask": the colour box in white instead of the airbrush.
        if (showMask)
            MaskColors(t, TColorBox::Unpack(v[0], v[1], v[2]), false);
        else
            AirBrush(t, v[0], v[1], v[2]);
        break;
    case 156:
    case 157:
        MaskRGB(t, v[0], v[1], v[2], kind_ == 157);
        break;
    case 160: {
        // The white reference is the swatch colour when one is set, else WhiteMax of the whole
        // source, found once and kept for later Tests.
        if (request_.Swatch.Set) {
            white_ = {request_.Swatch.R, request_.Swatch.G, request_.Swatch.B};
        } else if (!whiteFound_) {
            white_ = WhiteMax(*source_);
            whiteFound_ = true;
        }
        WhiteBalance(t, st, v[0], white_);
        break;
    }
    case 400:
    case 401:
    case 402:
    case 403:
        LimitIntensities(t, st, ownMeasurement_, kind_ == 400 ? -1 : kind_ - 401);
        break;
    case 410:
    case 411:
    case 412:
    case 413:
    case 414:
    case 415:
    case 416: {
        const TMapCommand command = kind_ == 416 ? mcRGB : TMapCommand(kind_ - 410);
        MapApply(t, st, Measurement(), command);
        break;
    }
    case 151:
    case 152:
    case 153:
    // 153 and 154, and Show mask, draw the colour mask; 151 and 152 otherwise composite with the
    // buffer region, and do nothing when there is none.
    case 154: {
        const TColorBox box = TColorBox::Unpack(v[0], v[1], v[2]);
        if (kind_ >= 153 || showMask) {
            MaskColors(t, box, kind_ == 153);
        } else if (second) {
            // The scratch buffer is replaced with the buffer's region, so the composite lines up
            // with the preview copy.
            st.Buffer = std::make_unique<TDibGraphic>();
            st.Buffer->Assign(second);
            DoColorMask(t, st, box, kind_ == 152);
        }
        break;
    }
    case 501:
    case 502:
    case 503:
    case 531:
        // The mask kinds (501 midtones, 502 shadows, 503 highlights, 531 contrast) all need the
        // buffer region and do nothing without it.
        if (second) {
            const TMaskKind mask = kind_ == 501   ? TMaskKind::Midtones
                                   : kind_ == 502 ? TMaskKind::Shadows
                                   : kind_ == 503 ? TMaskKind::Highlights
                                                  : TMaskKind::Contrast;
            st.Buffer = std::make_unique<TDibGraphic>();
            st.Buffer->Assign(second);
            MaskComposite(t, st, mask, v[0], v[1]);
        }
        break;
    case 500:
        DoAverageBitmap(t, second, v[1]);
        break;
    case 510: {
        // The field counts rows of the whole picture: when the preview
        // starts on an odd row, its own row parity is the other one.
        const int field = (Region().Y % 2 == 0) ? v[1] : 1 - v[1];
        DoAverageField(t, second, v[0], field);
        break;
    }
    default:
        // Kinds without a routine clear lastTestRan_, marking the preview as an unchanged copy.
        lastTestRan_ = false;
        break;
    }
}

void TFilterDialog::Reset() {
    // The mask composite kinds reset to the fixed values 100 and 99 instead of their starts;
    // slider 3 keeps its position.
    if (kind_ == 531 || InRange(kind_, 501, 503)) {
        MoveSlider(0, 100);
        MoveSlider(1, 99);
    } else {
        for (int i = 0; i < 3; ++i)
            MoveSlider(i, starts_[size_t(i)]);
    }
    // Reset always runs Test again, which also enables Apply.
    Test();
}

// ---- closing ----

std::string TFilterDialog::CommandText() const {
    // The wizard records no batch line.
    if (info_.Wizard) return "";
    return FilterCommandText(kind_, Values(), starts_);
}

std::optional<int> TFilterDialog::Apply() {
    // Returns nothing while Test has not run, and for the wizard when no save took place.
    if (!ApplyEnabled()) return std::nullopt;
    if (info_.Wizard) {
        wizard_.Strength = sliders_[0].Position;
        // Only the Compress kind saves; the playback kind keeps the strength and returns it.
        if (kind_ == KindJpegWizard) {
            // Saving needs a prompts object and a compression finished by the last Test.
            if (!request_.Prompts || !wizardResult_.Done) return std::nullopt;
            platform::SaveFileRequest ask;
            ask.title = "Save As";
            ask.filter = "JPG (JPEG/JFIF)  24-bit color|*.jpg";
            ask.defaultExtension = "jpg";
            ask.initialFolder = SaveAsFolder();
            ask.fileName = SaveAsName();
            const auto chosen = request_.Prompts->AskSaveFile(ask);
            // Declining Save As returns nothing and stores no wizard settings.
            if (!chosen) return std::nullopt;
            try {
                SaveCompressed(chosen->path);
            } catch (const std::exception& e) {
                platform::Message m;
                m.kind = platform::MessageKind::Error;
                m.text = e.what();
                request_.Prompts->ShowMessage(m);
                return std::nullopt;
            }
            if (request_.LastSaveFolder) *request_.LastSaveFolder = FolderOf(chosen->path);
        }
        if (request_.Wizard) *request_.Wizard = wizard_;
        return sliders_[0].Position;
    }
    // The same values that go to the state build the recorded line; the return value is slider 1's
    // position, not the packed V1.
    const std::array<int, 3> v = Values();
    if (request_.State) {
        request_.State->V1 = v[0];
        request_.State->V2 = v[1];
        request_.State->V3 = v[2];
    }
    RecordLine(request_.Recorder, CommandText());
    return sliders_[0].Position;
}

int TFilterDialog::Cancel() {
    // Outside the wizard, Cancel writes nothing and returns the sentinel; the wizard still keeps
    // its strength and returns it.
    if (!info_.Wizard) return FilterDialogCancelled;
    wizard_.Strength = sliders_[0].Position;
    if (request_.Wizard) *request_.Wizard = wizard_;
    return sliders_[0].Position;
}

void TFilterDialog::Curve() {
    switch (info_.Curve) {
    case TCurveButton::ShowMask:
        Test(true);
        return;
    case TCurveButton::EqCurve: {
        const std::array<int, 3> v = Values();
        // The curve comes from reset tables in the scratch state: kind 140 sets all three
        // channels, 141..143 only their own, and the tables are then turned into series for the
        // histogram window.
        ResetMaps(scratch_);
        for (int c = 0; c < 3; ++c)
            if (kind_ == 140 || kind_ - 141 == c) SetEqLUT(scratch_, v[0], v[1], c, v[2]);
        curveSeries_ = THistogramSet{};
        LUT2Histogram(scratch_, curveSeries_);
        curveTitle_ = "Parametric EQ Curve";
        break;
    }
    case TCurveButton::Histogram:
        curveSeries_ = THistogramSet{};
        // The histogram button measures the unmodified source, not the preview.
        if (source_) DoCalcHistogram(*source_, curveSeries_, true, false, false);
        curveTitle_ = "Histogram [Unmodified image]";
        break;
    case TCurveButton::None:
        return;
    }
    // With no ShowHistogram nothing is shown, but the series and title are still kept.
    if (request_.ShowHistogram) request_.ShowHistogram(curveTitle_, curveSeries_);
}

// ---- JPEG wizard ----

int TFilterDialog::CommitFactorText(const std::string& text) {
    // A typed factor is clamped to 1..255; text that does not parse keeps the old factor.
    if (const auto value = ParseTypedNumber(text)) wizard_.Factor = std::clamp(*value, 1, 255);
    return wizard_.Factor;
}

std::string TFilterDialog::FactorText() const {
    return std::to_string(wizard_.Factor);
}

void TFilterDialog::TestWizard() {
    preview_.Assign(source_);
    wizard_.Strength = sliders_[0].Position;
    // The factor is clamped before compressing, and CompressionTag mirrors it so the caller sees
    // the factor of the last Test.
    wizard_.Factor = std::clamp(wizard_.Factor, 1, 255);
    wizardResult_ = JpegWizardCompress(preview_, wizard_);
    lastTestRan_ = wizardResult_.Done;
    request_.Param.CompressionTag = std::min(255, wizard_.Factor);
}

std::string TFilterDialog::FileSizeText() const {
    if (!wizardResult_.Done) return "File size:";
    return JpegFileSizeText(int64_t(wizardResult_.Stream.size()));
}

std::string TFilterDialog::CompressionRatioText() const {
    if (!wizardResult_.Done) return "Compression ratio:";
    return JpegCompressionRatioText(wizardResult_.RawSize, int64_t(wizardResult_.Stream.size()));
}

void TFilterDialog::SaveCompressed(const std::string& path) const {
    const std::vector<uint8_t>& data = wizardResult_.Stream;
    WriteFileAtomically(path, [&](TStream& out) {
        // An empty stream still writes a file, just with no bytes.
        if (!data.empty()) out.WriteBuffer(data.data(), data.size());
    });
}

std::string TFilterDialog::SaveAsFolder() const {
    // The folder comes from the last wizard save, then the picture's folder, then the program
    // folder.
    if (request_.LastSaveFolder && !request_.LastSaveFolder->empty())
        return *request_.LastSaveFolder;
    if (!request_.CurrentFile.empty()) return FolderOf(request_.CurrentFile);
    return request_.ProgramFolder;
}

std::string TFilterDialog::SaveAsName() const {
    if (request_.CurrentFile.empty()) return "";
    std::string name = NameOf(request_.CurrentFile);
    const size_t dot = name.rfind('.');
    // Only the last extension is dropped, and a dot at the start stays part of the name:
    // "photo.tif" gives "photo.jpg", ".hidden" gives ".hidden.jpg".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + ".jpg";
}

} // namespace lumora
