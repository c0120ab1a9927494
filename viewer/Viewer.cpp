#include "viewer/Viewer.h"

#include "image/JpegImage.h"
#include "viewer/PathParts.h"

namespace lumora {

TViewer::TViewer(const ViewerServicesIn& services, ProgramSettings& settings)
    : in_(services),
      settings_(settings), context_{doc_,  settings,        services.prompts, services.library,
                                    *this, services.cursor, services.display},
      bookmarks_(*this, services.prompts, services.chooser), geometry_(settings.Viewer.FitToWindow),
      undo_(context_), open_(context_), save_(context_, confirmations_),
      start_(context_, open_, undo_, services.scheduler, services.marker) {
    if (services.readAhead) context_.readAhead = services.readAhead;
    bookmarks_.SetCursor(&services.cursor);
    context_.clearUndo = [this] { undo_.Clear(); };
    context_.state.startingUp = true;
    start_.openCurrentFile = [this] { BtnOpenEx(); };
    start_.dragOpen = [this](const std::string& path) { DragOpen(path); };
}

void TViewer::FormCreate(const std::vector<std::string>& parameters) {
    // The live settings first: the command line's picture is examined and
    // read ahead with them.
    restoreRect_ = settings_.ApplyViewerSettings(in_.store, !CommandLineFile(parameters).empty());
    start_.TakeCommandLine(parameters);
    geometry_.SetFitToWindow(settings_.Viewer.FitToWindow);
    doc_.UpdateCaption();
}

void TViewer::DragOpen(const std::string& path) {
    open_.DragOpen(path);
    AfterOpen(doc_.CurrentFile == path && doc_.PreviousFile == path);
}

bool TViewer::AfterOpen(bool opened) {
    if (!opened) return false;
    // A picture took the place of a video or a text: those stop.
    if (doc_.ImageVersion != shownImage_) {
        shownImage_ = doc_.ImageVersion;
        Close();
    }
    failedScale_ = 0;
    geometry_.ResetAfterOpen();
    doc_.ZoomPanel = geometry_.ZoomPanelText();
    return true;
}

bool TViewer::mnuUndoClick() {
    geometry_.SelectHandTool();
    const bool restored = undo_.mnuUndoClick();
    // The backup may have been read over the shown raster: it is another picture now.
    if (restored) ++doc_.ImageVersion;
    return restored;
}

bool TViewer::ZoomChanged(bool changed) {
    // Zoom + and Zoom - leave Fit when they are used while fitting.
    settings_.Viewer.FitToWindow = geometry_.FitToWindow();
    doc_.ZoomPanel = geometry_.ZoomPanelText();
    if (changed) KeepTrueDetail();
    return changed;
}

void TViewer::ToggleFit() {
    geometry_.ToggleFit();
    settings_.Viewer.FitToWindow = geometry_.FitToWindow();
    doc_.ZoomPanel = geometry_.ZoomPanelText();
    KeepTrueDetail();
}

bool TViewer::SetPictureArea(int32_t width, int32_t height) {
    ViewerState& s = context_.state;
    const bool changed = s.areaWidth != width || s.areaHeight != height;
    s.areaWidth = width;
    s.areaHeight = height;
    return changed && KeepTrueDetail();
}

int TViewer::NeededJpegScale() const {
    const ViewerState& s = context_.state;
    if (geometry_.FitToWindow())
        return TJpegImage::FitToWindowScale(doc_.ImageWidth, doc_.ImageHeight, s.areaWidth,
                                            s.areaHeight);
    int scale = 1;
    while (scale < 8 && geometry_.ZoomPercent() * scale * 2 <= 100)
        scale *= 2;
    return scale;
}

bool TViewer::KeepTrueDetail() {
    const ViewerState& s = context_.state;
    // The half-resolution option and slideshows ask for the reduced decode.
    if (!doc_.JpegReduced || s.halfResolutionJpeg || s.slideshowRunning) return false;
    const int needed = NeededJpegScale();
    if (needed >= doc_.JpegScale || needed == failedScale_) return false;
    if (open_.RedecodeJpeg(needed)) return true;
    // Not again at every resize: the file or the memory will not allow it.
    failedScale_ = needed;
    return false;
}

std::optional<ViewSize> TViewer::FitWindow(int32_t n, const WindowMetrics& metrics,
                                           bool maximisedOrMinimised) {
    // 1:1 is the file's pixels, also while a reduced decode is shown.
    auto size = geometry_.FitWindow(n, ShownSize(), metrics, maximisedOrMinimised);
    settings_.Viewer.FitToWindow = geometry_.FitToWindow();
    doc_.ZoomPanel = geometry_.ZoomPanelText();
    return size;
}

void TViewer::ToggleFullScreen(const TRect& window, const BarsShown& bars) {
    geometry_.ToggleFullScreen(window, settings_.Viewer, bars);
    context_.state.fullScreen = geometry_.FullScreen().Active;
}

TRect TViewer::AdjustWindowRect(const TRect& window, const WindowMetrics& metrics) const {
    return AdjustWindow(geometry_.AdjustDisplaySize(ShownSize(), metrics), window,
                        settings_.Viewer.AutoSize, settings_.Viewer.AutoCenter, metrics);
}

std::string TViewer::EmptyViewText() const {
    if (!doc_.Image().Empty() || open_.LastFailure().empty()) return {};
    return "Cannot open " + FileNameOf(open_.LastFailedFile()) + "\n\n" + open_.LastFailure();
}

void TViewer::RecordFile(const std::string& path) {
    if (doc_.CurrentFile == path)
        bookmarks_.UpdateHistory(true);
    else
        bookmarks_.AddEntries({path});
}

} // namespace lumora
