/*
 * Starts and ends the viewer: loads settings and checks the running marker, turns command-line
 * parameters into the file to open, and decides whether to open it at first activation or after a
 * timer, with a read-ahead decode in between for non-JPEG files. TakeCommandLine sets the flags
 * that FormActivate reads, so it must run first. FormActivate does its work only once, and
 * EndStartup calls startupDone at most once. When the optional callbacks (openCurrentFile,
 * dragOpen, explorerFolder, showExplorer, tileWindows) are set, they replace the default route
 * through open_. On close, unsaved work is asked about, then the settings are saved and the undo
 * file deleted.
 */
#include "viewer/ProgramStart.h"

#include "common/ExtensionList.h"
#include "viewer/ImageInfo.h"
#include "viewer/PathParts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

using platform::Button;
using platform::MessageKind;

// Settings are loaded in every case. The result is true only when the running marker does not
// exist.
bool StartProgram(ProgramSettings& settings, platform::SettingsStore& store,
                  const platform::RunningMarker& marker) {
    settings.LoadSettings(store);
    return !marker.Exists();
}

namespace {

// stat follows symbolic links, so a link to a regular file is accepted.
bool IsExistingFile(const std::string& path) {
    struct stat st {};
    // Regular files only: reading a pipe or a device could block for ever.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A relative path is joined to the working folder, and one leading "./" is dropped: "pics/a.png"
// run in "/data" gives "/data/pics/a.png". If getcwd fails, for example when the folder does not
// fit the 4096-byte buffer, the path is returned unchanged.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    std::string folder = cwd;
    if (folder.back() != '/') folder += '/';
    return folder + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

// Joins with single spaces, so a path with spaces that arrives split over several parameters is
// rebuilt: {"my", "photo.png"} gives "my photo.png".
std::string JoinedParameters(const std::vector<std::string>& parameters) {
    std::string path;
    for (const std::string& p : parameters) {
        if (!path.empty()) path += ' ';
        path += p;
    }
    return path;
}

} // namespace

// Empty when there are no parameters or the joined path is not an existing regular file.
std::string CommandLineFile(const std::vector<std::string>& parameters) {
    const std::string path = JoinedParameters(parameters);
    return !path.empty() && IsExistingFile(path) ? Absolute(path) : std::string();
}

// JPEG names are skipped here because TakeCommandLine sends them through ReadImageInfo instead. A
// copy of the settings takes the stored viewer values, so the caller's settings stay unchanged.
bool ReadAheadCommandLine(TReadAhead& readAhead, const std::vector<std::string>& parameters,
                          const ProgramSettings& settings, platform::SettingsStore& store) {
    const std::string path = CommandLineFile(parameters);
    if (path.empty() || IsJpegName(path)) return false;
    // The live settings say what goes behind transparent pixels and how
    // large a picture may be decoded.
    ProgramSettings live = settings;
    live.ApplyViewerSettings(store, true);
    return readAhead.Start(path, PictureBackground(live.Viewer.BackColor));
}

// Each call first resets every start-up flag and the document's file names. A path that cannot be
// used is kept in absolute form so FormActivate can report it.
void TProgramStart::TakeCommandLine(const std::vector<std::string>& parameters) {
    TViewerDocument& doc = c_.doc;
    fileGiven_ = false;
    openAtActivation_ = false;
    unusableFile_.clear();
    doc.PreviousFile = std::string(TViewerDocument::NoFile);
    doc.SetCurrentFile("");
    if (parameters.empty()) return;
    const std::string path = CommandLineFile(parameters);
    if (path.empty()) {
        unusableFile_ = Absolute(JoinedParameters(parameters));
        return;
    }
    doc.SetCurrentFile(path);
    doc.PreviousFile = path;
    fileGiven_ = true;
    if (IsJpegName(path)) {
        ImageInfoOptions options{.photoCdStep = c_.Live().PhotoCdStep, .startingUp = true};
        // The JPEG is opened at activation only when ReadImageInfo returns a positive result.
        openAtActivation_ = ReadImageInfo(path, doc, c_.library, options) > 0;
    } else {
        // Opened shortly after activation: decode it meanwhile.
        c_.readAhead->Start(path, PictureBackground(c_.Live().BackColor));
    }
}

void TProgramStart::FormActivate() {
    if (activated_) return;
    activated_ = true;
    TViewerDocument& doc = c_.doc;
    if (openAtActivation_) {
        if (openCurrentFile)
            openCurrentFile();
        else
            open_.BtnOpenClick(false);
        if (explorerFolder) explorerFolder(FolderOf(doc.CurrentFile));
    }
    // The temporary prefix is chosen at the first activation.
    c_.tempPrefix = platform::TempPrefix::Random();
    c_.state.startingUp = false;
    if (!unusableFile_.empty()) {
        std::string reason = UnopenableReason(unusableFile_, c_.library);
        // Used when UnopenableReason has nothing to say.
        if (reason.empty()) reason = "The file could not be read.";
        doc.MessagePanel = "Cannot open " + FileNameOf(unusableFile_) + ": " + reason;
        c_.prompts.ShowMessage({.kind = MessageKind::Error,
                                .text = "Cannot open \"" + unusableFile_ + "\".\n\n" + reason,
                                .caption = ProgramCaption});
    }
    // With no file given, the explorer is shown, and the windows are tiled when either settings
    // record was missing.
    if (!fileGiven_) {
        if (showExplorer) showExplorer("");
        if ((!c_.settings.ViewerRecordExisted() || !c_.settings.ExplorerRecordExisted()) &&
            tileWindows)
            tileWindows();
        EndStartup();
        return;
    }
    if (openAtActivation_) {
        EndStartup();
        return;
    }
    const std::string path = doc.CurrentFile;
    // The extension test ignores case. A script ends start-up at once and is passed to drag-open
    // after the longer delay; any other file ends start-up inside the timer, after its open.
    const bool script = UpperCase(ExtractFileExt(path)) == ".SSQ";
    if (script) {
        scriptToRun_ = path;
        // The show plays in a window of its own, later.
        EndStartup();
    }
    // The lambda captures the path by value and sets CurrentFile to it again, since the document
    // may have changed during the delay.
    scheduler_.StartTimer(script ? ScriptStartWaitMs + DeferredOpenMs : DeferredOpenMs, false,
                          [this, path, script] {
                              if (script) {
                                  if (dragOpen)
                                      dragOpen(path);
                                  else
                                      open_.DragOpen(path);
                              } else {
                                  c_.doc.SetCurrentFile(path);
                                  if (openCurrentFile)
                                      openCurrentFile();
                                  else
                                      open_.BtnOpenEx();
                                  EndStartup();
                              }
                          });
}

// A flag makes repeated calls harmless.
void TProgramStart::EndStartup() {
    if (startupEnded_) return;
    startupEnded_ = true;
    if (startupDone) startupDone();
}

CloseDecision TProgramStart::FormCloseQuery(const CloseQuery& query) {
    // The marker is deleted before any check, so it is gone even when the close is refused.
    marker_.Delete();
    if (c_.state.slideshowRunning) return CloseDecision::StopSlideshow;
    if (query.explorerVisible) return CloseDecision::ShowExplorer;
    // The question is asked only for a script of more than four lines; any answer but Yes keeps
    // the batch window.
    if (query.batchScriptLines > 4 &&
        c_.prompts.Ask(MessageKind::Confirmation, "Discard image processing script?",
                       {Button::Yes, Button::No}) != Button::Yes)
        return CloseDecision::KeepShowBatch;
    if (c_.doc.CriticalProcess || c_.doc.ImageModified || c_.state.albumEditing) {
        // Answering No keeps the slide editor during album editing, otherwise the viewer.
        if (open_.CloseNow() == Button::No)
            return c_.state.albumEditing ? CloseDecision::KeepShowSlideEditor
                                         : CloseDecision::KeepShowViewer;
    }
    c_.doc.LibraryHandle = 0;
    return CloseDecision::Close;
}

void TProgramStart::FormClose(platform::SettingsStore& store, const TRect& windowRect) {
    marker_.Delete();
    // The window rectangle goes into the live settings before they are saved, so it is stored with
    // them.
    c_.Live().ViewerRect = windowRect;
    c_.settings.SaveViewerSettings(store, c_.doc.PreviousFile);
    undo_.DeleteUndoFile();
}

} // namespace lumora
