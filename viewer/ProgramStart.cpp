#include "viewer/ProgramStart.h"

#include "common/ExtensionList.h"
#include "viewer/ImageInfo.h"
#include "viewer/PathParts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

using platform::Button;
using platform::MessageKind;

bool StartProgram(ProgramSettings& settings, platform::SettingsStore& store,
                  const platform::RunningMarker& marker) {
    settings.LoadSettings(store);
    return !marker.Exists();
}

namespace {

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    // Regular files only: reading a pipe or a device could block for ever.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    std::string folder = cwd;
    if (folder.back() != '/') folder += '/';
    return folder + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

} // namespace

void TProgramStart::TakeCommandLine(const std::vector<std::string>& parameters) {
    TViewerDocument& doc = c_.doc;
    fileGiven_ = false;
    openAtActivation_ = false;
    doc.PreviousFile = std::string(TViewerDocument::NoFile);
    doc.SetCurrentFile("");
    if (parameters.empty()) return;
    std::string path;
    for (const std::string& p : parameters) {
        if (!path.empty()) path += ' ';
        path += p;
    }
    if (!IsExistingFile(path)) return;
    path = Absolute(path);
    doc.SetCurrentFile(path);
    doc.PreviousFile = path;
    fileGiven_ = true;
    if (IsJpegName(path)) {
        ImageInfoOptions options{.photoCdStep = c_.Live().PhotoCdStep, .startingUp = true};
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
        if (showExplorer) showExplorer(FolderOf(doc.CurrentFile));
    }
    c_.tempPrefix = platform::TempPrefix::Random();
    c_.state.startingUp = false;
    if (!fileGiven_) {
        if (showExplorer) showExplorer("");
        if ((!c_.settings.ViewerRecordExisted() || !c_.settings.ExplorerRecordExisted()) &&
            tileWindows)
            tileWindows();
        return;
    }
    if (openAtActivation_) return;
    const std::string path = doc.CurrentFile;
    const bool script = UpperCase(ExtractFileExt(path)) == ".SSQ";
    if (script) scriptToRun_ = path;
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
                              }
                          });
}

CloseDecision TProgramStart::FormCloseQuery(const CloseQuery& query) {
    marker_.Delete();
    if (c_.state.slideshowRunning) return CloseDecision::StopSlideshow;
    if (query.explorerVisible) return CloseDecision::ShowExplorer;
    if (query.batchScriptLines > 4 &&
        c_.prompts.Ask(MessageKind::Confirmation, "Discard image processing script?",
                       {Button::Yes, Button::No}) != Button::Yes)
        return CloseDecision::KeepShowBatch;
    if (c_.doc.CriticalProcess || c_.doc.ImageModified || c_.state.albumEditing) {
        if (open_.CloseNow() == Button::No)
            return c_.state.albumEditing ? CloseDecision::KeepShowSlideEditor
                                         : CloseDecision::KeepShowViewer;
    }
    c_.doc.LibraryHandle = 0;
    return CloseDecision::Close;
}

void TProgramStart::FormClose(platform::SettingsStore& store, const TRect& windowRect) {
    marker_.Delete();
    c_.Live().ViewerRect = windowRect;
    c_.settings.SaveViewerSettings(store, c_.doc.PreviousFile);
    undo_.DeleteUndoFile();
}

} // namespace lumora
