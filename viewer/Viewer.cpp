#include "viewer/Viewer.h"

#include "viewer/PathParts.h"

namespace lumora {

TViewer::TViewer(const ViewerServicesIn& services, ProgramSettings& settings)
    : in_(services), settings_(settings), pending_(services.prompts),
      context_{doc_,  settings,        services.prompts, services.library,
               *this, services.cursor, services.display},
      bookmarks_(*this, services.prompts, services.chooser), geometry_(settings.Viewer.FitToWindow),
      undo_(context_), open_(context_), save_(context_, confirmations_),
      start_(context_, open_, undo_, services.scheduler, services.marker) {
    bookmarks_.SetCursor(&services.cursor);
    context_.clearUndo = [this] { undo_.Clear(); };
    context_.state.startingUp = true;
    start_.openCurrentFile = [this] { BtnOpenEx(); };
    start_.dragOpen = [this](const std::string& path) { DragOpen(path); };
}

void TViewer::FormCreate(const std::vector<std::string>& parameters) {
    start_.TakeCommandLine(parameters);
    restoreRect_ = settings_.ApplyViewerSettings(in_.store, start_.FileGiven());
    geometry_.SetFitToWindow(settings_.Viewer.FitToWindow);
    doc_.UpdateCaption();
}

void TViewer::DragOpen(const std::string& path) {
    open_.DragOpen(path);
    AfterOpen(doc_.CurrentFile == path && doc_.PreviousFile == path);
}

bool TViewer::AfterOpen(bool opened) {
    if (!opened) return false;
    geometry_.ResetAfterOpen();
    doc_.ZoomPanel = geometry_.ZoomPanelText();
    return true;
}

bool TViewer::mnuUndoClick() {
    geometry_.SelectHandTool();
    return undo_.mnuUndoClick();
}

bool TViewer::ZoomChanged(bool changed) {
    doc_.ZoomPanel = geometry_.ZoomPanelText();
    return changed;
}

void TViewer::ToggleFit() {
    geometry_.ToggleFit();
    settings_.Viewer.FitToWindow = geometry_.FitToWindow();
    doc_.ZoomPanel = geometry_.ZoomPanelText();
}

std::optional<ViewSize> TViewer::FitWindow(int32_t n, const WindowMetrics& metrics,
                                           bool maximisedOrMinimised) {
    auto size = geometry_.FitWindow(n, PictureSize(), metrics, maximisedOrMinimised);
    settings_.Viewer.FitToWindow = geometry_.FitToWindow();
    doc_.ZoomPanel = geometry_.ZoomPanelText();
    return size;
}

void TViewer::ToggleFullScreen(const TRect& window, const BarsShown& bars) {
    geometry_.ToggleFullScreen(window, settings_.Viewer, bars);
    context_.state.fullScreen = geometry_.FullScreen().Active;
}

TRect TViewer::AdjustWindowRect(const TRect& window, const WindowMetrics& metrics) const {
    return AdjustWindow(geometry_.AdjustDisplaySize(PictureSize(), metrics), window,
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
