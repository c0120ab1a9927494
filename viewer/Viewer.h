// TViewer: the viewer window's core. It owns the document, the settings, the
// bookmark list, undo and the view geometry, wires them to each other, and
// offers the window's commands as methods. The window only forwards clicks
// here and draws what the document and the geometry hold.
#pragma once

#include "editing/EditingState.h"
#include "editing/Histogram.h"
#include "platform/RunningMarker.h"
#include "platform/Scheduler.h"
#include "platform/SettingsStore.h"
#include "viewer/BookmarkList.h"
#include "viewer/ListChooser.h"
#include "viewer/OpenRoute.h"
#include "viewer/ProgramStart.h"
#include "viewer/SaveRoute.h"
#include "viewer/Undo.h"
#include "viewer/ViewGeometry.h"
#include "viewer/ViewerContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct ViewerServicesIn {
    platform::Prompts& prompts;
    platform::SettingsStore& store;
    platform::Scheduler& scheduler;
    platform::Cursor& cursor;
    ListChooserUi& chooser;
    platform::RunningMarker& marker;
    ImagingLibrary& library;
    DisplayInfo display{};
    // A read-ahead started before the window (ReadAheadCommandLine); none:
    // the viewer starts its own.
    std::shared_ptr<TReadAhead> readAhead{};
};

class TViewer : private BookmarkHost, private ViewerServices {
public:
    // settings: the records read at program start (StartProgram).
    TViewer(const ViewerServicesIn& services, ProgramSettings& settings);
    TViewer(const TViewer&) = delete;
    TViewer& operator=(const TViewer&) = delete;

    // ---- start and end ----
    // Viewer creation with the command line's parameters.
    void FormCreate(const std::vector<std::string>& parameters);
    void FormActivate() { start_.FormActivate(); }
    CloseDecision FormCloseQuery(const CloseQuery& query) { return start_.FormCloseQuery(query); }
    // available: the screen's free area; the stored bounds are placed on it.
    void FormClose(const TRect& windowRect, const TRect& available) {
        start_.FormClose(in_.store, PlaceOnScreen(windowRect, available));
    }
    // Whether FormCreate found window bounds to restore.
    bool RestoreWindowRect() const { return restoreRect_; }
    // The stored bounds, placed on the screen's free area; minimum: what the
    // window needs at least for its bars.
    TRect RestoredWindowRect(const TRect& available,
                             ViewSize minimum = {MinWindowWidth, MinWindowHeight}) const {
        return PlaceOnScreen(settings_.Viewer.ViewerRect, available, minimum);
    }

    // ---- commands ----
    bool BtnOpenClick(bool withDialog) { return AfterOpen(open_.BtnOpenClick(withDialog)); }
    bool BtnOpenEx() { return AfterOpen(open_.BtnOpenEx()); }
    bool mnuReloadClick() { return BtnOpenEx(); }
    void DragOpen(const std::string& path);
    bool mnuPageChange(int tag) { return open_.mnuPageChange(tag); }
    bool mnuSaveClick() { return save_.mnuSaveClick(); }
    platform::Button CloseNow(CloseControl control = CloseControl::Other) {
        return open_.CloseNow(control);
    }
    // Before every editing command; false: the command must not run.
    bool AutoBackUp(bool handOver = false) { return undo_.AutoBackUp(handOver); }
    bool mnuUndoClick();
    void mnuMemoryClick(bool fromExplorer = false) {
        undo_.mnuMemoryClick(fromExplorer, int(bookmarks_.Count()));
    }

    // ---- view commands: the geometry, with the FitToWindow setting, the
    // full-screen state and the zoom panel kept in step ----
    // Each keeps the shown raster fine enough for the magnification: a
    // reduced JPEG decode is decoded again when the view needs more pixels.
    bool ZoomIn() { return ZoomChanged(geometry_.ZoomIn()); }
    bool ZoomOut() { return ZoomChanged(geometry_.ZoomOut()); }
    bool ZoomTo(int32_t dialogResult) { return ZoomChanged(geometry_.ZoomTo(dialogResult)); }
    // Ctrl+wheel at pointer (scroll-box coordinates).
    bool ZoomAt(bool in, ViewPoint pointer) { return ZoomChanged(geometry_.ZoomAt(in, pointer)); }
    void ToggleFit();
    // "1:n": the new window size (Fit is then on), or nothing.
    std::optional<ViewSize> FitWindow(int32_t n, const WindowMetrics& metrics,
                                      bool maximisedOrMinimised);
    void ToggleFullScreen(const TRect& window, const BarsShown& bars);
    // After an open the window is sized to its picture ("Adjust") unless it
    // is full screen or AutoSize is off.
    bool AdjustAfterOpen() const { return !context_.state.fullScreen && settings_.Viewer.AutoSize; }
    // The window bounds "Adjust" asks for.
    TRect AdjustWindowRect(const TRect& window, const WindowMetrics& metrics) const;
    // The picture area the JPEG decode scale is chosen for. Returns whether
    // the shown picture was decoded again because the area needs more pixels.
    bool SetPictureArea(int32_t width, int32_t height);
    // The picture area of a window filling the screen's free area.
    void SetScreenArea(int32_t width, int32_t height) {
        context_.state.screenAreaWidth = width;
        context_.state.screenAreaHeight = height;
    }
    // What an empty picture area shows: why the last file could not be opened.
    std::string EmptyViewText() const;
    // The size of the viewer image (the bitmap the picture control stretches).
    ViewSize PictureSize() const { return {doc_.Image().Width(), doc_.Image().Height()}; }
    // The size the view lays out: the picture's own size even while the
    // raster is a reduced decode, so 100 % means the file's pixels.
    ViewSize ShownSize() const { return {doc_.ShownWidth(), doc_.ShownHeight()}; }
    // The JPEG decode scale the view needs now: for the picture area while
    // fitting, else the largest reduction that still gives one raster pixel
    // per screen pixel at the magnification.
    int NeededJpegScale() const;
    // Keys that First, Last and Delete hand to the path box while it has the focus.
    std::function<void(PathBoxKey)> sendKeyToPathBox{};
    // The slideshow player: plays a script, plays the bookmark list. Unset
    // (a viewer without windows), scripts are only recorded.
    std::function<void(const std::string& path)> playScript{};
    std::function<void()> runSlideshow{};
    // The explorer window, shown at a folder (a folder typed into the path
    // box). Unset (a viewer without windows), nothing shows.
    std::function<void(const std::string& folder)> showExplorer{};
    // The views of audio, video, text and vector files. Unset, those files
    // are only recorded (Unhooked()).
    void SetFileViews(FileViews* views) { views_ = views; }
    const RecordingViewerServices& Unhooked() const { return unhooked_; }

    // ---- parts ----
    TViewerDocument& Document() { return doc_; }
    ProgramSettings& Settings() { return settings_; }
    ViewerContext& Context() { return context_; }
    TBookmarkList& Bookmarks() { return bookmarks_; }
    ViewGeometry& Geometry() { return geometry_; }
    TUndo& Undo() { return undo_; }
    TOpenRoute& OpenRoute() { return open_; }
    TSaveRoute& SaveRoute() { return save_; }
    TProgramStart& Start() { return start_; }
    // The editing state (tables, V1..V3, the compositing buffer) and the
    // histogram set that the editing commands share for the whole run.
    TEditingState& Editing() { return editing_; }
    THistogramSet& Histogram() { return histogram_; }

private:
    bool AfterOpen(bool opened);
    bool ZoomChanged(bool changed);
    // Decodes the shown JPEG again when the view needs a finer scale.
    bool KeepTrueDetail();

    // BookmarkHost
    std::string CurrentFile() const override { return doc_.CurrentFile; }
    void SetCurrentFile(const std::string& path) override { doc_.SetCurrentFile(path); }
    void OpenCurrentFile() override { BtnOpenEx(); }
    void ClearView() override {
        doc_.ClearImage();
        open_.ForgetFailure();
    }
    void SendKeyToPathBox(PathBoxKey key) override {
        if (sendKeyToPathBox) sendKeyToPathBox(key);
    }
    bool WalkFolder() const override { return settings_.WalkFolder; }
    bool IsPicture(const std::string& path) const override {
        return ViewerOpensPicture(path, in_.library);
    }
    void RunSlideshow() override {
        if (runSlideshow) runSlideshow();
    }
    void ShowExplorerFolder(const std::string& folder) override {
        if (showExplorer) showExplorer(folder);
    }

    // ViewerServices
    FileViews& Views() { return views_ ? *views_ : unhooked_; }
    bool PlayMedia(const std::string& path) override { return Views().PlayMedia(path); }
    void ShowText(const std::string& path) override { Views().ShowText(path); }
    void DrawVector(const std::string& path) override { Views().DrawVector(path); }
    void Close() override { Views().Close(); }
    void PlayScript(const std::string& path, const std::vector<std::string>& lines) override {
        if (playScript)
            playScript(path);
        else
            unhooked_.PlayScript(path, lines);
    }
    void RecordFile(const std::string& path) override;
    void AddFiles(const std::vector<std::string>& paths) override {
        bookmarks_.InsertAfterCurrent(paths);
    }
    std::string PathBoxPath() const override { return bookmarks_.PathBoxText(); }

    ViewerServicesIn in_;
    ProgramSettings& settings_;
    TViewerDocument doc_;
    RecordingViewerServices unhooked_;
    FileViews* views_ = nullptr;
    // The picture last shown, so that a new one closes the other views.
    uint64_t shownImage_ = 0;
    ViewerContext context_;
    platform::IgnorableConfirmation confirmations_;
    TBookmarkList bookmarks_;
    ViewGeometry geometry_;
    TUndo undo_;
    TOpenRoute open_;
    TSaveRoute save_;
    TProgramStart start_;
    TEditingState editing_;
    THistogramSet histogram_;
    bool restoreRect_ = false;
    // A finer decode of the shown picture that failed (0: none).
    int failedScale_ = 0;
};

} // namespace lumora
