/*
 * Carries out the viewer's geometry and compositing commands on the document's picture, reached
 * through the TViewer held by reference. Most commands follow one order: check for a picture (and,
 * where needed, a selection or a window hook), ask for parameters through a hook, take the undo
 * copy with Backup, change the pixels through the imaging helpers, then call Changed to refresh
 * the document and Record to add a script line unless playback is running. A refused operation
 * goes through Failed, which keeps the message for LastError and shows it. The masks share
 * BackupAndAsk, and their sliders start from per-kind tags this object remembers.
 */
#include "viewer/GeometryCommands.h"

#include "common/ExtensionList.h"
#include "editing/CommandRecorder.h"
#include "editing/EditCommands.h"
#include "image/ImageOps.h"

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

// Keys by which confirmations_ tells the red-eye palette warning and the half-JPEG question apart,
// so each one can be dismissed on its own.
constexpr const char* PaletteWarningId = "geometry: 256 color display";
constexpr const char* HalfJpegId = "geometry: half JPEG";

// Filter-dialog setup for the tonal masks: the first slider is the gamma, 1..500, starting at the
// kind's remembered tag; the second is the mix, 0..99, starting at 99. Mask clamps the returned V1
// and V2 to these same ranges.
TFilterDlgParam MaskSliders(int kind, int gamma) {
    TFilterDlgParam p;
    p.Kind = kind;
    p.OwnLabels = true;
    p.Slider[0] = {1, 500, gamma, 10, 1};
    p.Slider[1] = {0, 99, 99, 10, 1};
    p.MinLabel = {"1 (narrow)", "0 (min)", ""};
    p.MaxLabel = {"500 (wide)", "99 (max)", ""};
    return p;
}

// Three sliders of 0..1800 for the colour box; their values come back as V1..V3 and are unpacked
// by TColorBox::Unpack. Only the start positions differ from slider to slider.
TFilterDlgParam ColorBoxSliders(int kind) {
    TFilterDlgParam p;
    p.Kind = kind;
    p.OwnLabels = true;
    const int starts[3] = {120, 1200, 1500};
    for (int k = 0; k < 3; ++k) {
        p.Slider[size_t(k)] = {0, 1800, starts[k], 60, 1};
        p.MinLabel[size_t(k)] = "0";
        p.MaxLabel[size_t(k)] = "1800";
    }
    return p;
}

} // namespace

TGeometryCommands::TGeometryCommands(TViewer& viewer) : viewer_(viewer) {}

// Each command below calls this before it touches pixels and stops when it returns false, so no
// change is made without an undo copy.
bool TGeometryCommands::Backup() {
    return viewer_.AutoBackUp();
}

// Lines go out only when the user started the command, so commands run during playback are not
// recorded a second time.
void TGeometryCommands::Record(const std::string& line) {
    if (!Playback()) RecordLine(recorder, line);
}

// Shared tail of each successful edit: refreshes the document's info from the new picture, marks
// it modified, increments ImageVersion and restores the ready status.
void TGeometryCommands::Changed() {
    TViewerDocument& doc = viewer_.Document();
    doc.TakeInfoFromImage();
    doc.ImageModified = true;
    ++doc.ImageVersion;
    doc.StatusReady();
}

// Keeps the message for LastError, resets the status and shows an error box; an empty message from
// the library is replaced by a generic one.
void TGeometryCommands::Failed(const std::string& error) {
    lastError_ = error;
    viewer_.Document().StatusReady();
    viewer_.Context().prompts.Error(error.empty() ? "The imaging library failed." : error,
                                    "Imaging library");
}

// Called when a mask dialog is cancelled; undo runs only if ForceRGB24 actually changed the depth
// and undo is enabled, so a picture that was already RGB24 is left as the dialog left it.
void TGeometryCommands::CancelAfterBackup(int bitsBefore) {
    // The dialog saw the picture in true colour; Cancel brings back its own depth.
    if (viewer_.Document().Image().BitCount() != bitsBefore && viewer_.Context().state.undoEnabled)
        viewer_.mnuUndoClick();
    viewer_.Document().StatusReady();
}

// A null result from crop, trim or reduction changes nothing and returns false; otherwise the
// document's image takes the new content and Changed runs.
bool TGeometryCommands::ReplaceBy(std::unique_ptr<TDibGraphic> picture) {
    if (!picture) return false;
    viewer_.Document().Image().TakeImage(*picture);
    Changed();
    return true;
}

bool TGeometryCommands::HasSelection() const {
    return viewer_.Geometry().SelectionItemsEnabled();
}

// Copies the four edges of the geometry's picture selection field by field.
TSelection TGeometryCommands::Selection() const {
    const PictureRect& r = viewer_.Geometry().PictureSelection();
    return {r.SelLeft, r.SelTop, r.SelRight, r.SelBottom};
}

// The picture size is passed along with the edges when the selection is written back.
void TGeometryCommands::StoreSelection(const TSelection& sel) {
    viewer_.Geometry().SetPictureSelection({sel.X1, sel.Y1, sel.X2, sel.Y2}, viewer_.PictureSize());
}

// ---- Rotate and mirror ----

bool TGeometryCommands::Rotate(int tag) {
    // Positive tags rotate by that many hundredths at once; 0 asks in whole degrees and multiplies
    // by 100 (45 becomes 4500), -1 asks directly in hundredths. A cancel or a value outside the
    // dialog's Min..Max ends the command before any backup.
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty()) return false;
    int hundredths = tag;
    if (tag <= 0) {
        const bool fine = tag < 0;
        if (!askValue) return false;
        const int v = askValue(RotateDialogSetup(fine));
        if (v == ViewGeometry::DialogCancel) return false;
        const TValueDialogSetup setup = RotateDialogSetup(fine);
        if (v < setup.Min || v > setup.Max) return false;
        hundredths = fine ? v : v * 100;
    }
    viewer_.Document().MessagePanel = "Rotating...";
    if (!Backup()) return false;
    platform::BusyCursor busy(viewer_.Context().cursor);
    std::string error;
    // background fills the corners the rotation uncovers; on failure Failed reports the error and
    // nothing is recorded.
    if (!RotatePicture(image, hundredths, background, &error)) {
        Failed(error);
        return false;
    }
    Changed();
    // The script line carries the angle as LibraryAngle converts it, not the raw hundredths.
    Record(RotateRecord(LibraryAngle(hundredths)));
    return true;
}

bool TGeometryCommands::Mirror(bool vertical) {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty()) return false;
    viewer_.Document().MessagePanel = "Flipping...";
    if (!Backup()) return false;
    // "Mirror Vertical" reverses the columns, "Mirror Horizontal" the rows.
    MirrorImage(image, vertical, !vertical);
    Changed();
    return true;
}

// ---- Resize and resample ----

bool TGeometryCommands::Resize(TSizeCommand command) {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !askSize) return false;
    const int bits = image.BitCount();
    // Below 8 bits Resample is turned into Resize before the dialog, so the title and the plan
    // both say Resize; a 4-bit picture asked to resample is resized.
    if (command == TSizeCommand::Resample && bits < 8) command = TSizeCommand::Resize;
    TSizeDialogRequest request;
    request.Title = command == TSizeCommand::Resize ? "Image Resize" : "Image Resample";
    request.Model = TResizeDialogModel::SizeMode(image.Width(), image.Height());
    request.CopyMode = InitialCopyMode(bits);
    // From 2 bits up the dialog fixes the copy mode; only 1-bit pictures let the user choose it.
    request.CopyModeFixed = bits >= 2;
    const TSizeDialogResult size = askSize(request);
    if (size.Cancelled()) return false;
    // PlanScale yields nothing when there is no scaling to do, and the command then ends before
    // the backup. The status text follows plan->Command, not the request.
    const auto plan = PlanScale(command, bits, image.Width(), image.Height(), size.Width,
                                size.Height, size.CopyMode);
    if (!plan) return false;
    viewer_.Document().MessagePanel =
        plan->Command == TSizeCommand::Resize ? "Resizing..." : "Resampling...";
    if (!Backup()) return false;
    platform::BusyCursor busy(viewer_.Context().cursor);
    std::string error;
    if (!ScalePicture(image, *plan, &error)) {
        Failed(error);
        return false;
    }
    Changed();
    Record(plan->Record);
    return true;
}

bool TGeometryCommands::AutoResize(ViewSize area, bool mediaPlaying) {
    TDibGraphic& image = viewer_.Document().Image();
    if (mediaPlaying || image.Empty()) return false;
    // FitRule gives the size that fits area; the plan always resamples with copy mode 0, and this
    // path records nothing.
    const ViewSize fit = FitRule(area, {image.Width(), image.Height()});
    const auto plan = PlanScale(TSizeCommand::Resample, image.BitCount(), image.Width(),
                                image.Height(), fit.Width, fit.Height, 0);
    if (!plan) return false;
    viewer_.Document().MessagePanel = "Resampling...";
    if (!Backup()) return false;
    platform::BusyCursor busy(viewer_.Context().cursor);
    std::string error;
    if (!ScalePicture(image, *plan, &error)) {
        Failed(error);
        return false;
    }
    Changed();
    // Cleared after Changed set it, so the fitted picture does not count as edited.
    viewer_.Document().ImageModified = false;
    return true;
}

// ---- Crop, copy, paste, trim ----

bool TGeometryCommands::Crop() {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !HasSelection()) return false;
    // SelectedBlock clips the selection to the picture; a block with no width or height, such as a
    // zero-width selection, stops before the backup.
    const TImageRect block = SelectedBlock(Selection(), image.Width(), image.Height());
    if (block.Width() <= 0 || block.Height() <= 0) return false;
    if (!Backup()) return false;
    auto cropped = CropPicture(image, block);
    if (!cropped) return false;
    ReplaceBy(std::move(cropped));
    Record(CropRecord(block));
    // After the crop the hand tool replaces the selection tool.
    viewer_.Geometry().SelectHandTool();
    return true;
}

bool TGeometryCommands::CopySelection() {
    const TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !HasSelection() || !toClipboard) return false;
    const TImageRect block = SelectedBlock(Selection(), image.Width(), image.Height());
    auto copy = CropPicture(image, block);
    // The message gets the "Assign: OK" line only when the crop worked and the clipboard refused;
    // a failed crop shows the size text alone.
    bool ok = copy && toClipboard(*copy);
    if (!ok)
        viewer_.Context().prompts.Error(std::string(copy ? "Assign: OK\n" : "") +
                                        ClipboardTooLargeText);
    viewer_.Geometry().SelectHandTool();
    return false; // the picture itself is unchanged
}

bool TGeometryCommands::PasteSelection() {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !HasSelection() || !fromClipboard) return false;
    // clipboardHasPicture is optional; without it fromClipboard alone decides.
    if (clipboardHasPicture && !clipboardHasPicture()) return false;
    TDibGraphic pasted;
    if (!fromClipboard(pasted) || pasted.Empty()) return false;
    const TImageRect block = SelectedBlock(Selection(), image.Width(), image.Height());
    // The paste is cut to the overlap of the block and the clip, anchored at the block's top-left:
    // a 300x200 clip into a 100x400 block draws its top-left 100x200.
    const int w = std::min(block.Width(), pasted.Width());
    const int h = std::min(block.Height(), pasted.Height());
    if (w <= 0 || h <= 0) return false;
    if (!Backup()) return false;
    const TImageRect source{0, 0, w, h};
    const TImageRect target{block.left, block.top, block.left + w, block.top + h};
    try {
        DrawImage(pasted, &source, image, target);
    } catch (const std::exception& e) {
        Failed(e.what());
        return false;
    }
    Changed();
    return true;
}

bool TGeometryCommands::Trim() {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !HasSelection()) return false;
    const TImageRect block = SelectedBlock(Selection(), image.Width(), image.Height());
    platform::BusyCursor busy(viewer_.Context().cursor);
    // Unlike Crop, the backup follows TrimBox, so a uniform block costs no undo copy.
    const auto box = TrimBox(image, block);
    if (!box) {
        // Every pixel of the block has the reference colour: nothing is left to keep.
        viewer_.Document().MessagePanel = TrimUniformText;
        return false;
    }
    if (!Backup()) return false;
    auto trimmed = CropPicture(image, *box);
    if (!trimmed) return false;
    ReplaceBy(std::move(trimmed));
    viewer_.Geometry().SelectHandTool();
    return true;
}

// ---- Selection ----

bool TGeometryCommands::NumericSelection(bool shift, bool selectAll) {
    const TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty()) return false;
    // The previous selection is read before the tool switch and is put back if the dialog is
    // cancelled.
    const bool had = HasSelection();
    const TSelection previous = Selection();
    viewer_.Geometry().SelectHandTool();
    const int w = image.Width(), h = image.Height();
    // With no selection, a selection reaching outside the picture, shift, Select all or no dialog
    // hook, the whole picture is selected: a 640x480 picture gets {0, 0, 640, 480}.
    if (!had || !SelectionInside(previous, w, h) || shift || selectAll || !askSize) {
        StoreSelection({0, 0, w, h});
        return true;
    }
    TSizeDialogRequest request;
    request.Title = "Adjust Selection";
    // The dialog shows the selection as origin plus width and height, with the picture size as
    // limits.
    request.Model = TResizeDialogModel::ClipMode(
        previous.X1, previous.Y1, previous.X2 - previous.X1, previous.Y2 - previous.Y1, w, h);
    const TSizeDialogResult r = askSize(request);
    if (r.Cancelled()) {
        StoreSelection(previous);
        return false;
    }
    TSelection sel = SelectionFromDialog(r.X, r.Y, r.Width, r.Height);
    // Only the far edges are clipped to the picture; the near edges come from SelectionFromDialog
    // as they are.
    sel.X2 = std::min(sel.X2, w);
    sel.Y2 = std::min(sel.Y2, h);
    StoreSelection(sel);
    return true;
}

std::optional<TZoomRegion> TGeometryCommands::ZoomOnSelection(int clientWidth, int clientHeight) {
    const TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !HasSelection()) return std::nullopt;
    const TImageRect block = SelectedBlock(Selection(), image.Width(), image.Height());
    // A selection that clips to nothing gives no region, as do an empty picture and a missing
    // selection.
    if (block.Width() <= 0 || block.Height() <= 0) return std::nullopt;
    return ZoomRegion(block, clientWidth, clientHeight, image.BitCount());
}

// ---- Border and text marks ----

bool TGeometryCommands::Border() {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !askSize) return false;
    TSizeDialogRequest request;
    request.Title = "Set Border";
    // Clip mode is reused: its width and height are the border's x and y, bounded by 127, starting
    // from the tag of the last border.
    request.Model = TResizeDialogModel::ClipMode(0, 0, BorderTagWidth(borderTag_),
                                                 BorderTagHeight(borderTag_), 127, 127);
    request.ColorSwatch = true;
    request.Color = borderColor_;
    const TSizeDialogResult r = askSize(request);
    if (r.Cancelled()) return false;
    // Tag and colour are stored before Backup, so they are kept for next time even when the backup
    // is refused.
    const int x = std::clamp(r.Width, 0, 127), y = std::clamp(r.Height, 0, 127);
    // Only the low 24 bits of the colour are kept, stored, used and recorded.
    borderColor_ = r.Color & 0xFFFFFF;
    borderTag_ = BorderTag(x, y);
    if (!Backup()) return false;
    // The border is merged into an RGB24 picture, so palette pictures are converted first.
    ForceRGB24(image);
    MergeBorder(image, borderColor_, x, y);
    Changed();
    Record(BorderRecord(borderColor_, x, y));
    return true;
}

bool TGeometryCommands::TextMarkCommand(TTextMarkCorner corner) {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !drawing) return false;
    // The last text is offered again; a cancelled box leaves markText_ as it was, while an empty
    // answer is stored but ends the command.
    const auto text =
        viewer_.Context().prompts.InputBox(TextMarkCaption, TextMarkPrompt, markText_);
    if (!text) return false;
    markText_ = *text;
    if (markText_.empty()) return false;
    if (!Backup()) return false;
    try {
        // The date placeholder expands to date when set, otherwise to today's short date.
        TextMark(image, *drawing, corner,
                 ExpandTextMark(markText_, date.empty() ? ShortDateText() : date), style_);
    } catch (const std::exception& e) {
        Failed(e.what());
        return false;
    }
    Changed();
    // The recorded line holds the corner's command word, "=" and the text before expansion.
    Record(std::string(lumora::TextMarkCommand(corner)) + "=" + markText_);
    return true;
}

bool TGeometryCommands::ChangeFont() {
    // Only the style used by later marks changes, never the picture; a missing hook gives false.
    return askFont && askFont(style_.Font, style_.Color);
}

bool TGeometryCommands::OutlineColor() {
    return askColor && askColor(style_.Outline);
}

// ---- Colour reduction and red eye ----

bool TGeometryCommands::Reduce(TReduceItem item) {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty()) return false;
    const bool paletteDisplay = viewer_.Context().display.PaletteDisplay();
    // The plan is built first with method 2; the method dialog appears only when the plan asks for
    // it, and the plan is rebuilt with the answer.
    TReducePlan plan = PlanReduce(item, 2, paletteDisplay, image.BitCount());
    if (plan.AskMethod) {
        if (!askValue) return false;
        TValueDialogSetup setup{ColorReductionMethodCaption, 0, 2, 2, 1, {}};
        setup.MinLabel = "Standard";
        setup.MaxLabel = "Optimal";
        const int q = askValue(setup);
        // A cancel or an answer outside 0..2 ends the command before the backup.
        if (q == ViewGeometry::DialogCancel || q < 0 || q > 2) return false;
        plan = PlanReduce(item, q, paletteDisplay, image.BitCount());
    }
    if (!Backup()) return false;
    viewer_.Document().MessagePanel = "Converting...";
    platform::BusyCursor busy(viewer_.Context().cursor);
    std::string error;
    if (!ReducePicture(image, plan, &error)) {
        Failed(error);
        return false;
    }
    Changed();
    Record(plan.Record);
    return true;
}

bool TGeometryCommands::RedEyeCommand() {
    TDibGraphic& image = viewer_.Document().Image();
    if (image.Empty() || !HasSelection()) return false;
    ViewerContext& c = viewer_.Context();
    // The palette-display warning is skipped during playback; Yes or Ignore go on, while No,
    // Cancel or a closed box (None) stop the command.
    if (!Playback() && c.display.PaletteDisplay()) {
        const Button answer =
            confirmations_.Ask(c.prompts, PaletteWarningId,
                               {.kind = MessageKind::Information,
                                .text = PaletteDisplayWarning,
                                .buttons = {Button::Yes, Button::No, Button::Ignore}});
        if (answer == Button::No || answer == Button::Cancel || answer == Button::None)
            return false;
    }
    if (!Backup()) return false;
    // RedEye works on an RGB24 picture, so lower depths are converted after the backup.
    ForceRGB24(image);
    TSelection sel = Selection();
    RedEye(image, sel);
    // The shorter block stays in the stored selection.
    StoreSelection(sel);
    Changed();
    // On a palette display the user may reduce back to 256 colours with an optimal palette and
    // diffusion dithering; ReplaceBy keeps the RGB24 picture if ReduceColors returns nothing.
    if (!Playback() && c.display.PaletteDisplay() && image.BitCount() > 8 &&
        c.prompts.Ask(MessageKind::Confirmation, PalettePromptText, {Button::Yes, Button::No}) ==
            Button::Yes) {
        ReplaceBy(ReduceColors(image, 256, rfOptimalPalette | rfDiffusionDither));
    }
    return true;
}

// ---- Masks ----

int TGeometryCommands::MaskTag(TMaskKind kind) const {
    // Highlights fall through to the default together with Shadows, so the two kinds share
    // shadowTag_.
    switch (kind) {
    case TMaskKind::Midtones:
        return midtoneTag_;
    case TMaskKind::Contrast:
        return contrastTag_;
    default:
        return shadowTag_;
    }
}

bool TGeometryCommands::MaskDialog(int kind, const std::string& title, TFilterDlgParam param) {
    // During playback the dialog is skipped and counts as accepted, so Mask reads V1 and V2 as
    // they already stand in the editing state.
    if (Playback()) return true;
    if (!filterDialog) return false;
    TFilterDialogRequest request;
    request.Title = title;
    request.Param = std::move(param);
    request.Image = &viewer_.Document().Image();
    request.State = &viewer_.Editing();
    request.Recorder = recorder;
    (void)kind;
    return filterDialog->Execute(request) != FilterDialogCancelled;
}

bool TGeometryCommands::BackupAndAsk(int kind, const std::string& title, TFilterDlgParam param) {
    if (!Backup()) return false;
    TDibGraphic& image = viewer_.Document().Image();
    // The depth is read before ForceRGB24 so that CancelAfterBackup can tell whether the
    // conversion changed anything.
    const int bits = image.BitCount();
    ForceRGB24(image);
    if (MaskDialog(kind, title, std::move(param))) return true;
    CancelAfterBackup(bits);
    return false;
}

bool TGeometryCommands::MaskBufferFits() {
    const TDibGraphic& image = viewer_.Document().Image();
    const TEditingState& st = viewer_.Editing();
    // The buffer must exist, match the picture's width and height and be RGB24; otherwise the
    // warning is shown and false returned.
    if (st.Buffer && st.Buffer->Width() == image.Width() && st.Buffer->Height() == image.Height() &&
        st.Buffer->ImageFormat() == ifRGB24)
        return true;
    viewer_.Context().prompts.Warning(BufferMismatchText);
    return false;
}

bool TGeometryCommands::Mask(TMaskKind kind) {
    TDibGraphic& image = viewer_.Document().Image();
    TEditingState& st = viewer_.Editing();
    if (image.Empty()) return false;
    if (!MaskBufferFits()) return false;
    // Each kind has its own filter code and title; Shadows is the default for any kind not named
    // below.
    int code = 502;
    std::string name = "Shadows";
    if (kind == TMaskKind::Highlights) code = 503, name = "Highlights";
    if (kind == TMaskKind::Midtones) code = 501, name = "Midtones";
    if (kind == TMaskKind::Contrast) code = 531, name = "Contrast";
    if (!BackupAndAsk(code, "Mask Bitmap " + name, MaskSliders(code, MaskTag(kind)))) return false;
    // The dialog's values are clamped to the slider ranges: V1 of 700 becomes 500, and V2 of -3
    // becomes 0.
    const int gamma = std::clamp(st.V1, 1, 500), mix = std::clamp(st.V2, 0, 99);
    if (!MaskComposite(image, st, kind, gamma, mix)) {
        viewer_.Context().prompts.Warning(BufferMismatchText);
        return false;
    }
    // The gamma becomes this kind's starting value next time; Highlights writes shadowTag_,
    // matching what MaskTag reads.
    if (kind == TMaskKind::Midtones)
        midtoneTag_ = gamma;
    else if (kind == TMaskKind::Contrast)
        contrastTag_ = gamma;
    else
        shadowTag_ = gamma;
    Changed();
    // Indexed by int(kind), so the order must match TMaskKind's values; Shadows with gamma 100 and
    // mix 99 records "MASK_SHADOWS=100,99".
    static constexpr const char* Words[] = {
        "MASK_SHADOWS=", "MASK_HIGHLIGHTS=", "MASK_MIDTONES=", "MASK_CONTRAST="};
    Record(Words[int(kind)] + std::to_string(gamma) + "," + std::to_string(mix));
    return true;
}

bool TGeometryCommands::MaskGrayscaleCommand() {
    TDibGraphic& image = viewer_.Document().Image();
    TEditingState& st = viewer_.Editing();
    if (image.Empty()) return false;
    if (!MaskBufferFits()) return false;
    if (!Backup()) return false;
    // A failure here returns false after the backup without a message or Failed.
    if (!MaskGrayscale(image, st)) return false;
    Changed();
    Record("MASK_GRAYSCALE");
    return true;
}

bool TGeometryCommands::ColorMask(bool foreground) {
    TDibGraphic& image = viewer_.Document().Image();
    TEditingState& st = viewer_.Editing();
    if (image.Empty()) return false;
    if (!MaskBufferFits()) return false;
    // foreground picks both the filter code and the title; the three slider values become the
    // colour box.
    const int kind = foreground ? 152 : 151;
    const std::string title =
        std::string("Mask ") + (foreground ? "Foreground" : "Background") + " Color Selection";
    if (!BackupAndAsk(kind, title, ColorBoxSliders(kind))) return false;
    if (!DoColorMask(image, st, TColorBox::Unpack(st.V1, st.V2, st.V3), foreground)) return false;
    Changed();
    return true;
}

bool TGeometryCommands::ReplaceHls(bool background) {
    TDibGraphic& image = viewer_.Document().Image();
    TEditingState& st = viewer_.Editing();
    if (image.Empty()) return false;
    // Needs no mask buffer, unlike ColorMask, and hands the colour box straight to MaskColors.
    const int kind = background ? 153 : 154;
    const std::string title =
        std::string("Replace ") + (background ? "Background" : "Foreground") + " Color Selection";
    if (!BackupAndAsk(kind, title, ColorBoxSliders(kind))) return false;
    MaskColors(image, TColorBox::Unpack(st.V1, st.V2, st.V3), background);
    Changed();
    return true;
}

// ---- Aspect modes and half-resolution JPEG ----

bool TGeometryCommands::Aspect(TAspectMode mode) {
    platform::Prompts& prompts = viewer_.Context().prompts;
    TAspectMode& current = viewer_.Context().state.aspectMode;
    const TAspectMode before = current;
    // The mode is stored at once and may be forced back to Monitor: multi-page documents accept
    // only Monitor, and every mode but BestFit needs confirmation.
    current = mode;
    if (viewer_.Document().PageCount > 1 && mode != TAspectMode::Monitor) {
        prompts.Warning(MultipageAspectText);
        current = TAspectMode::Monitor;
    } else if (mode != TAspectMode::BestFit) {
        const Button answer = prompts.Ask(MessageKind::Confirmation, AspectQuestion(mode),
                                          {Button::Ok, Button::Cancel});
        if (answer != Button::Ok) current = TAspectMode::Monitor;
    }
    // The picture shown follows the mode it ends in.
    if (current != before && !viewer_.Document().CurrentFile.empty()) viewer_.mnuReloadClick();
    // True only when the chosen mode stuck and was new: BestFit from Monitor returns true, while
    // Monitor chosen again returns false.
    return current == mode && current != before;
}

bool TGeometryCommands::HalfJpeg() {
    ViewerState& s = viewer_.Context().state;
    // The question comes only when turning the option on and it has not been dismissed; Ok or
    // Ignore go on, Cancel or a closed box stop, and turning it off never asks.
    if (!s.halfResolutionJpeg && !confirmations_.Dismissed(HalfJpegId)) {
        const Button answer =
            confirmations_.Ask(viewer_.Context().prompts, HalfJpegId,
                               {.kind = MessageKind::Confirmation,
                                .text = HalfJpegQuestion,
                                .buttons = {Button::Ok, Button::Cancel, Button::Ignore}});
        if (answer == Button::Cancel || answer == Button::None) return false;
    }
    s.halfResolutionJpeg = !s.halfResolutionJpeg;
    // A JPEG on show takes the new resolution at once, unless it has changes.
    const TViewerDocument& doc = viewer_.Document();
    if (IsJpegName(doc.CurrentFile) && !doc.ImageModified) viewer_.mnuReloadClick();
    return true;
}

} // namespace lumora
