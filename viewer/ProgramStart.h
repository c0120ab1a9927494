// The program's start and end as the viewer sees them: settings before any
// window, the running-slideshow check, the command-line file, the work of the
// first activation, and what closing the viewer decides and writes.
#pragma once

#include "platform/RunningMarker.h"
#include "platform/Scheduler.h"
#include "platform/SettingsStore.h"
#include "viewer/OpenRoute.h"
#include "viewer/Undo.h"
#include "viewer/ViewerContext.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora {

inline constexpr const char* ApplicationTitle = "Lumora Picture Explorer";
// Delay of the deferred open of a command-line file (none: it opens as soon as
// the shown window has handled its pending events), and the extra wait before a script plays.
inline constexpr int DeferredOpenMs = 0;
inline constexpr int ScriptStartWaitMs = 333;

// Program start before any window: the settings records are read, then the
// running-slideshow marker decides. False: a slideshow of this program is
// running, so no window may be created.
bool StartProgram(ProgramSettings& settings, platform::SettingsStore& store,
                  const platform::RunningMarker& marker);

// The file the command line names: every parameter joined with single blanks,
// made absolute; empty when that is no regular file.
std::string CommandLineFile(const std::vector<std::string>& parameters);

// Program start, before the toolkit and any window: starts decoding the
// command line's picture on a second thread when the viewer will decode it
// at full size, with the viewer settings the window will use. settings:
// the records read by StartProgram. Returns whether a decode is under way.
bool ReadAheadCommandLine(TReadAhead& readAhead, const std::vector<std::string>& parameters,
                          const ProgramSettings& settings, platform::SettingsStore& store);

// What closing the viewer window leads to.
enum class CloseDecision {
    Close,               // the program ends
    StopSlideshow,       // only the running slideshow is asked to stop
    ShowExplorer,        // the viewer hides, the explorer stays
    KeepShowBatch,       // stays open, the batch window shows its script
    KeepShowSlideEditor, // stays open, the slide list editor shows the pending album
    KeepShowViewer,      // stays open on the viewer
};

struct CloseQuery {
    bool explorerVisible = false;
    int batchScriptLines = 0;
};

class TProgramStart {
public:
    TProgramStart(ViewerContext& context, TOpenRoute& openRoute, TUndo& undo,
                  platform::Scheduler& scheduler, platform::RunningMarker& marker)
        : c_(context), open_(openRoute), undo_(undo), scheduler_(scheduler), marker_(marker) {}

    // The command line: every parameter joined with single blanks into one
    // path. An existing file becomes CurrentFile and PreviousFile; anything
    // else is ignored as if no parameter was given.
    void TakeCommandLine(const std::vector<std::string>& parameters);
    bool FileGiven() const { return fileGiven_; }
    bool OpenAtActivation() const { return openAtActivation_; }
    const std::string& ScriptToRun() const { return scriptToRun_; }
    // A command-line path that names no file to open (missing, a folder...);
    // the first activation says so instead of opening anything.
    const std::string& UnusableFile() const { return unusableFile_; }

    // The first activation of the viewer (later calls do nothing).
    void FormActivate();

    // Closing the viewer window.
    CloseDecision FormCloseQuery(const CloseQuery& query);
    // Writing the settings and removing the temporary files at close.
    void FormClose(platform::SettingsStore& store, const TRect& windowRect);

    // Hooks to the explorer window: show it at its own folder (no file
    // given), tile both windows side by side, and have it keep a folder
    // (a JPEG given: its folder is what the explorer shows when it is
    // opened; its window stays as it is).
    std::function<void(const std::string& folder)> showExplorer{};
    std::function<void()> tileWindows{};
    std::function<void(const std::string& folder)> explorerFolder{};
    // How files are opened (default: the open route itself); the viewer
    // object routes them through its own commands.
    std::function<void()> openCurrentFile{};
    std::function<void(const std::string& path)> dragOpen{};
    // Called once, when the start-up has opened what the command line asked
    // for (or found nothing to open): the window may add what can wait.
    std::function<void()> startupDone{};
    bool StartupIsDone() const { return startupEnded_; }

private:
    void EndStartup();

    ViewerContext& c_;
    TOpenRoute& open_;
    TUndo& undo_;
    platform::Scheduler& scheduler_;
    platform::RunningMarker& marker_;
    bool fileGiven_ = false;
    bool openAtActivation_ = false;
    bool activated_ = false;
    bool startupEnded_ = false;
    std::string scriptToRun_;
    std::string unusableFile_;
};

} // namespace lumora
