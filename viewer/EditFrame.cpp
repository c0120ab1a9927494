/*
 * Connects the viewer's document to the editing session and runs edit commands on the shown
 * picture. Construction installs the screen-gamma hook every shown picture passes through, and
 * destruction removes it. Run sends Histogram, RGB info and Analyze to reporting methods that
 * leave the picture alone. Every other command goes through RunFramed's fixed sequence: display
 * check, undo copy, true colour, values, operation, palette prompt and batch line. Each change
 * ends in PictureChanged, which refreshes the document's info, marks it modified and bumps
 * ImageVersion. Analyze can step the bookmark list to compare two pictures, and WriteReport saves
 * the lines atomically and opens them.
 */
#include "viewer/EditFrame.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "image/ImageOps.h"
#include "platform/Cursor.h"
#include "viewer/PathParts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

// Ids under which answering Ignore is remembered by confirmations_, so the matching warning is not
// shown again.
constexpr const char* PaletteWarningId = "editing: 256 color display";
constexpr const char* ScreenGammaWarningId = "editing: screen gamma";

// A 24-bit copy of image for measuring, or image itself when it is one.
const TDibGraphic& TrueColour(const TDibGraphic& image, std::unique_ptr<TDibGraphic>& copy) {
    // The copy is owned by the caller's unique_ptr, so the returned reference is valid only while
    // that pointer lives.
    if (image.ImageFormat() == ifRGB24) return image;
    copy = std::make_unique<TDibGraphic>();
    copy->Assign(&image);
    ForceRGB24(*copy);
    return *copy;
}

// The part r of a 24-bit image (right and bottom exclusive), or nullptr when
// r does not lie inside it.
std::unique_ptr<TDibGraphic> Region(const TDibGraphic& image, const PictureRect& r) {
    // Right and bottom are exclusive. On a 100×80 image, SelRight 100 passes and 101 fails, and an
    // empty or inverted rectangle fails; 10,20 to 40,50 gives a 30×30 part.
    if (r.SelLeft < 0 || r.SelTop < 0 || r.SelRight > image.Width() ||
        r.SelBottom > image.Height() || r.SelRight - r.SelLeft < 1 || r.SelBottom - r.SelTop < 1)
        return nullptr;
    auto part = std::make_unique<TDibGraphic>();
    part->NewImage(r.SelRight - r.SelLeft, r.SelBottom - r.SelTop, ifRGB24);
    // Rows are copied as 3 bytes per pixel, so image must already be 24-bit; SelLeft 10 starts
    // each row at byte 30.
    for (int y = 0; y < part->Height(); ++y)
        std::memcpy(part->ScanLine(y), image.ScanLine(r.SelTop + y) + size_t(r.SelLeft) * 3,
                    size_t(part->Width()) * 3);
    return part;
}

} // namespace

TEditFrame::TEditFrame(TViewer& viewer)
    : viewer_(viewer), session_(viewer.Editing(), viewer.Histogram()) {
    // Every picture the viewer shows passes through the screen gamma.
    ViewerContext& c = viewer_.Context();
    // The hook captures this, so the destructor must clear it before the frame goes away.
    c.applyViewGamma = [this, &c](TDibGraphic& picture) {
        DoGamma(picture, session_.State(), c.state.viewGamma);
    };
}

TEditFrame::~TEditFrame() {
    viewer_.Context().applyViewGamma = nullptr;
}

bool TEditFrame::ScreenGamma() {
    ViewerContext& c = viewer_.Context();
    TViewerDocument& doc = viewer_.Document();
    // Only Ok or Ignore go on; Ignore also stops the warning from showing again. Cancel and Help
    // end the command with nothing done.
    if (!ScreenGammaOn() && !confirmations_.Dismissed(ScreenGammaWarningId)) {
        const Button answer = c.prompts.ShowMessage(
            {.kind = MessageKind::Confirmation,
             .text = ScreenGammaWarning,
             .buttons = {Button::Ok, Button::Cancel, Button::Ignore, Button::Help}});
        if (answer == Button::Ignore)
            confirmations_.Dismiss(ScreenGammaWarningId);
        else if (answer != Button::Ok)
            return false;
    }
    const bool picture = !doc.Image().Empty();
    bool backedUp = false;
    // The backup and the 24-bit conversion come before the value is asked, so a cancel undoes the
    // conversion. That undo happens only when undo is enabled.
    if (picture) {
        if (!viewer_.AutoBackUp()) return false;
        backedUp = c.state.undoEnabled;
        ForceRGB24(doc.Image());
        doc.TakeInfoFromImage();
        ++doc.ImageVersion;
    }
    // Without an askValue callback the command counts as cancelled.
    const int value = askValue ? askValue(ScreenGammaCommand(), ScreenGammaSetup(c.state.viewGamma))
                               : DialogCancel;
    if (value == DialogCancel) {
        if (backedUp) viewer_.mnuUndoClick();
        return false;
    }
    // A value outside 100..300 is pulled in, so 350 becomes 300. The setting is kept even when
    // nothing is applied below.
    c.state.viewGamma = std::clamp(value, 100, 300);
    session_.State().ScreenGamma = c.state.viewGamma;
    // With no picture, or at 100, no gamma is applied and false is returned.
    if (!picture || c.state.viewGamma == 100) return false;
    {
        // The busy cursor lives only for this block, so it is gone before PictureChanged runs.
        platform::BusyCursor busy(c.cursor);
        doc.MessagePanel = ScreenGammaCommand().BusyText;
        DoGamma(doc.Image(), session_.State(), c.state.viewGamma);
    }
    PictureChanged();
    doc.StatusReady();
    return true;
}

bool TEditFrame::EditingEnabled() const {
    return !viewer_.Document().Image().Empty();
}

bool TEditFrame::FilterMenusVisible() const {
    const TDibGraphic& image = viewer_.Document().Image();
    // A picture smaller than 16 in either direction or below 8 bits per pixel hides the filter
    // menus; for example, 15×200 hides them.
    return !image.Empty() && image.Width() >= 16 && image.Height() >= 16 && image.BitCount() >= 8;
}

bool TEditFrame::Run(const std::string& name, TEditModifiers keys) {
    const TEditCommand* command = FindEditCommand(name);
    // An unknown name returns false.
    return command ? Run(*command, keys) : false;
}

bool TEditFrame::Run(const TEditCommand& command, TEditModifiers keys) {
    if (!EditingEnabled()) return false;
    // The three reporting commands never change the picture and return false; RunFramed's result
    // tells whether the picture changed.
    switch (command.Op) {
    case TEditOp::Histogram:
        Histogram();
        return false;
    case TEditOp::RgbInfo:
        RgbInfo();
        return false;
    case TEditOp::Analyze:
        Analyze(keys);
        return false;
    default:
        return RunFramed(command);
    }
}

void TEditFrame::PictureChanged() {
    TViewerDocument& doc = viewer_.Document();
    doc.TakeInfoFromImage();
    doc.ImageModified = true;
    ++doc.ImageVersion;
}

TFilterDialogRequest TEditFrame::DialogRequest(const TEditCommand& command,
                                               const TEditSetup& setup) {
    TFilterDialogRequest request;
    request.Title = command.Title;
    TFilterDlgParam& p = request.Param;
    p.Kind = command.Kind;
    p.OwnLabels = setup.OwnLabels;
    // With SliderCount 1, all three sliders get slider 0's values and labels.
    for (int i = 0; i < 3; ++i) {
        // Sliders the command does not use repeat the first.
        const TEditSlider& s = setup.Sliders[i < setup.SliderCount ? i : 0];
        p.Slider[size_t(i)] = {s.Min, s.Max, s.Position, s.LargeStep, s.SmallStep};
        p.MinLabel[size_t(i)] = s.MinLabel;
        p.MaxLabel[size_t(i)] = s.MaxLabel;
    }
    // Without own labels, the dialog's shared end texts come from slider 0.
    if (!setup.OwnLabels) {
        request.MinText = setup.Sliders[0].MinLabel;
        request.MaxText = setup.Sliders[0].MaxLabel;
    }
    request.Image = &viewer_.Document().Image();
    request.State = &session_.State();
    request.Histogram = &session_.Histogram();
    request.Recorder = recorder;
    if (setup.HasColor && command.Op == TEditOp::WhiteBalance)
        request.Swatch = {true, setup.Color.R, setup.Color.G, setup.Color.B};
    // The dialog's callback takes the title first, and this lambda swaps the arguments for
    // showHistogram. It does nothing when showHistogram is unset.
    request.ShowHistogram = [this](const std::string& title, const THistogramSet& series) {
        if (showHistogram) showHistogram(series, title);
    };
    request.ShowHelp = showHelp;
    return request;
}

bool TEditFrame::RunFramed(const TEditCommand& command) {
    ViewerContext& c = viewer_.Context();
    TViewerDocument& doc = viewer_.Document();
    TEditingState& st = session_.State();
    // In playback there is no display check, no dialog, no palette prompt and no recording.
    // backedUp also stays false there, so restore never undoes.
    const bool playback = c.state.suppressRecording;
    const unsigned steps = command.Steps;

    // 1. The display check.
    if (!playback && (steps & esDisplayCheck) && c.display.PaletteDisplay()) {
        const Button answer =
            confirmations_.Ask(c.prompts, PaletteWarningId,
                               {.kind = MessageKind::Information,
                                .text = PaletteDisplayWarning,
                                .buttons = {Button::Yes, Button::No, Button::Ignore}});
        // A closed box (None or Cancel) counts as No.
        if (answer == Button::No || answer == Button::Cancel || answer == Button::None)
            return false;
        if (answer == Button::Ignore) confirmations_.Dismiss(PaletteWarningId);
    }
    // 2. The undo copy; without it nothing is changed. A command that writes
    // its result into a second raster keeps the picture's own as the copy.
    const bool handOver = !playback && (steps & esUndoCopy) && !(steps & esCancelKeeps) &&
                          TEditSession::WritesInto(command) && doc.Image().ImageFormat() == ifRGB24;
    bool backedUp = false;
    if (steps & esUndoCopy) {
        // A failed backup stops the command before anything is touched.
        if (!viewer_.AutoBackUp(handOver)) return false;
        backedUp = !playback;
    }
    // Back to the picture before the command.
    auto restore = [&] {
        // Undoes only a backup made outside playback, and only while undo is enabled.
        if (backedUp && c.state.undoEnabled) viewer_.mnuUndoClick();
    };
    // 3. True colour.
    if (steps & esForce24) {
        const int before = doc.Image().BitCount();
        ForceRGB24(doc.Image());
        // ImageVersion moves only when the bit count really changed, for example from 8 to 24.
        if (doc.Image().BitCount() != before) {
            doc.TakeInfoFromImage();
            ++doc.ImageVersion;
        }
    }
    // 4. The values.
    if (command.Ask != TEditAsk::None && !playback) {
        const TEditSetup setup = session_.Setup(command, doc.Image());
        int result = DialogCancel;
        if (command.Ask == TEditAsk::Filter && dialog) {
            TFilterDialogRequest request = DialogRequest(command, setup);
            result = dialog->Execute(request);
            // The white swatch reaches the session only on OK, and only when the dialog set it.
            if (result != DialogCancel && command.Op == TEditOp::WhiteBalance && request.Swatch.Set)
                session_.SetWhite({request.Swatch.R, request.Swatch.G, request.Swatch.B});
        } else if (command.Ask == TEditAsk::Value && askValue) {
            result = askValue(command, setup);
            // A single-value dialog fills all three values with its result.
            if (result != DialogCancel) st.V1 = st.V2 = st.V3 = result;
        }
        // On cancel, status returns to ready and false is returned. Commands with esCancelKeeps
        // skip the undo.
        if (result == DialogCancel) {
            // The map and limit families have changed nothing yet.
            if (!(steps & esCancelKeeps)) restore();
            doc.StatusReady();
            return false;
        }
    } else if (command.Ask != TEditAsk::None) {
        // In playback the dialog is skipped, but Setup is still called; its result is unused.
        session_.Setup(command, doc.Image());
    }
    // 5. The operation, under the busy text and the hourglass.
    TEditOutcome out;
    bool handedOver = false, viewCopyMade = false;
    {
        platform::BusyCursor busy(c.cursor);
        if (command.BusyText[0]) doc.MessagePanel = command.BusyText;
        try {
            TUndo& undo = viewer_.Undo();
            // With a hand-over pending, Apply reads the earlier raster that HandOver returns and
            // writes into doc.Image(). Alongside it, a reduced copy for the fitted view is built
            // into doc.ViewCopy.
            if (undo.HandOverPending()) {
                const TDibGraphic* before = undo.HandOver();
                if (!before) return false; // no raster to be had: said, and nothing changed
                handedOver = true;
                const ViewSize shown = viewer_.Geometry().Current().Display;
                TRowProgress progress;
                if (TEditSession::RowsIndependent(command)) {
                    // Rows that stand alone are written band by band on the
                    // view's threads, each band reduced for the fitted view
                    // while it is still in the cache.
                    TViewCopyWriter writer(doc.Image(), shown.Width, shown.Height,
                                           doc.ViewCopy, progress);
                    out = session_.Apply(command, *before, doc.Image(), &progress);
                    viewCopyMade = writer.Made();
                } else {
                    // The fitted view's copy is made beside the operation,
                    // from the rows it has finished, on another core.
                    TViewCopyFollower follower(doc.Image(), shown.Width, shown.Height,
                                               doc.ViewCopy, progress);
                    out = session_.Apply(command, *before, doc.Image(), &progress);
                    // All rows are reported done before Finish, so the follower can complete the
                    // view copy.
                    progress.Done(doc.Image().Height());
                    viewCopyMade = follower.Finish();
                }
            } else {
                out = session_.Apply(command, doc.Image());
            }
        } catch (const std::exception& e) {
            restore();
            doc.MessagePanel = "Error.";
            c.prompts.Error(e.what());
            return false;
        }
    }
    // Only a real change gets PictureChanged. A view copy made during it is tagged with the new
    // ImageVersion, so copy and picture match.
    if (out.Changed) {
        PictureChanged();
        if (viewCopyMade) doc.ViewCopy.Version = doc.ImageVersion;
    } else if (handedOver) {
        // Another raster holds the picture now, whatever the command said.
        ++doc.ImageVersion;
    } else if (command.Op == TEditOp::Enrich || command.Op == TEditOp::DeLace) {
        // The resampling refused the picture: back to where the command started.
        restore();
    }
    if (!out.Warning.empty()) c.prompts.Warning(out.Warning);
    // 6. The palette prompt.
    if (!playback && out.Changed && (steps & esPalettePrompt) && c.display.PaletteDisplay() &&
        doc.Image().BitCount() > 8) {
        if (c.prompts.Ask(MessageKind::Confirmation, PalettePromptText,
                          {Button::Yes, Button::No}) == Button::Yes) {
            if (auto reduced = ReduceColors(doc.Image(), 256, rfOptimalPalette | rfDiffusionDither))
                doc.Image().Assign(reduced.get());
            PictureChanged();
        }
    }
    // 7. The batch line.
    if (!playback) RecordLine(recorder, out.Recorded);
    if (out.Status.empty())
        doc.StatusReady();
    else
        doc.MessagePanel = out.Status;
    return out.Changed;
}

void TEditFrame::Histogram() {
    const TViewerDocument& doc = viewer_.Document();
    std::unique_ptr<TDibGraphic> copy;
    // Measures a 24-bit view of the picture; the picture itself is not converted.
    const TDibGraphic& image = TrueColour(doc.Image(), copy);
    DoCalcHistogram(image, session_.Histogram(), true, false, false);
    if (showHistogram)
        showHistogram(session_.Histogram(), "Histogram [" + FileNameOf(doc.CurrentFile) + "]");
}

void TEditFrame::RgbInfo() {
    std::unique_ptr<TDibGraphic> copy;
    const TDibGraphic& image = TrueColour(viewer_.Document().Image(), copy);
    reportLines_ = RgbInfoLines(image, session_.Histogram());
    // The lines go into the script being written, whether or not a command
    // is recording: they are inert there until the user takes out the ">".
    if (showRecorded && recorder) {
        for (const std::string& line : reportLines_)
            recorder->Append(line);
        showRecorded();
        return;
    }
    for (const std::string& line : reportLines_)
        RecordLine(recorder, line);
    std::string text;
    for (const std::string& line : reportLines_)
        text += line + "\n";
    viewer_.Context().prompts.Information(text, "RGB info");
}

bool TEditFrame::ReportCurrent(bool complexity, TAnalysisReport& report) {
    ViewerContext& c = viewer_.Context();
    const TViewerDocument& doc = viewer_.Document();
    std::error_code error;
    const std::string& path = doc.CurrentFile;
    // Requires an existing regular file; an empty path also gets the "not found" error.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        c.prompts.Error(FileNameOf(path) + " not found.");
        return false;
    }
    std::unique_ptr<TDibGraphic> copy;
    const TDibGraphic* image = &TrueColour(doc.Image(), copy);
    TAnalysisInput input;
    input.FileName = FileNameOf(path);
    input.Folder = FolderOf(path);
    input.FileSize = std::filesystem::file_size(path, error);
    // A size that cannot be read is reported as 0.
    if (error) input.FileSize = 0;
    input.Modified = doc.ImageModified;
    input.Complexity = complexity;
    std::unique_ptr<TDibGraphic> region;
    const ViewGeometry& g = viewer_.Geometry();
    // When selection items are enabled and the selection fits inside the picture, only that part
    // is analysed. A selection outside the picture falls back to the whole picture.
    if (g.SelectionItemsEnabled() && (region = Region(*image, g.PictureSelection()))) {
        image = region.get();
        input.RegionOfInterest = true;
    }
    platform::BusyCursor busy(c.cursor);
    report = AnalyzeImage(*image, input, session_.Histogram());
    return true;
}

void TEditFrame::Analyze(TEditModifiers keys) {
    ViewerContext& c = viewer_.Context();
    TBookmarkList& list = viewer_.Bookmarks();
    // Ctrl compares whenever the list has at least 2 entries; without Ctrl only a list of exactly
    // 2 compares. With 3 entries, Ctrl compares and a plain click reports one picture.
    const bool compare = (keys.Ctrl && list.Count() >= 2) || (!keys.Ctrl && list.Count() == 2);
    TAnalysisReport first;
    // Shift adds the complexity measure.
    if (!ReportCurrent(keys.Shift, first)) return;
    reportLines_ = first.Lines;
    if (!compare) {
        std::string text;
        for (const std::string& line : reportLines_)
            text += line + "\n";
        if (c.prompts.Ask(MessageKind::Information, text + "\n" + SaveReportQuestion,
                          {Button::Yes, Button::No}) == Button::Yes)
            WriteReport(reportLines_);
        viewer_.Document().StatusReady();
        return;
    }
    // Comparison: the next picture of the list is reported too and judged.
    const std::string firstName = FileNameOf(viewer_.Document().CurrentFile);
    // Next moves the list, so the second report is taken from the picture it shows. If that report
    // fails, nothing is written.
    list.Next();
    TAnalysisReport second;
    if (!ReportCurrent(keys.Shift, second)) return;
    reportLines_.push_back("");
    reportLines_.insert(reportLines_.end(), second.Lines.begin(), second.Lines.end());
    const int verdict = CompareReports(first, second);
    // A verdict of 1 names the first file, and any other non-zero value names the file now shown.
    // A verdict of 0 adds no line.
    if (verdict != 0) {
        reportLines_.push_back("");
        reportLines_.push_back(
            VerdictLine(verdict == 1 ? firstName : FileNameOf(viewer_.Document().CurrentFile)));
    }
    WriteReport(reportLines_);
    viewer_.Document().StatusReady();
}

void TEditFrame::WriteReport(const std::vector<std::string>& lines) {
    ViewerContext& c = viewer_.Context();
    std::string folder = reportFolder;
    // The folder gets a trailing slash. An empty reportFolder leaves only the bare file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string path = folder + ReportFileName;
    try {
        std::error_code error;
        // A folder that cannot be created is not reported here; the write below then fails and
        // shows its error.
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        WriteFileAtomically(path, [&lines](TStream& out) {
            for (const std::string& line : lines) {
                out.WriteBuffer(line.data(), line.size());
                out.WriteBuffer("\n", 1);
            }
        });
    } catch (const std::exception& e) {
        c.prompts.Error(std::string("The report could not be written to ") + path + ":\n" +
                        e.what());
        return;
    }
    if (opener && !opener->OpenUrl("file://" + path)) c.prompts.Error("Text viewer not found.");
}

} // namespace lumora
