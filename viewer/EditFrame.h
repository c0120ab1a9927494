// The common frame of the viewer's editing commands: the 256-colour display
// check, the undo copy, the picture brought to 24 bits, the values asked
// through the filter dialog, the busy text and hourglass around the
// operation, the palette prompt and the recorded batch line. A command that
// is cancelled or fails leaves the picture as it was before the command, and
// Undo afterwards brings back the picture before the last command.
//
// While a slideshow or batch run suppresses recording, the display check,
// the backup, the dialog and the recording are skipped and the values come
// from V1..V3 as the script left them.
#pragma once

#include "editing/CommandRecorder.h"
#include "editing/EditCommands.h"
#include "editing/FilterDialog.h"
#include "editing/ImageAnalysis.h"
#include "platform/DocumentOpener.h"
#include "platform/Prompts.h"
#include "viewer/Viewer.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora {

// Keys held when a command was given.
struct TEditModifiers {
    bool Shift = false;
    bool Ctrl = false;
};

inline constexpr const char* ReportFileName = "ImageReport.txt";
inline constexpr const char* SaveReportQuestion = "Save to text file?";

class TEditFrame {
public:
    explicit TEditFrame(TViewer& viewer);
    ~TEditFrame();
    TEditFrame(const TEditFrame&) = delete;
    TEditFrame& operator=(const TEditFrame&) = delete;

    // Runs the command called name; false for an unknown name. Returns
    // whether the picture changed.
    bool Run(const std::string& name, TEditModifiers keys = {});
    bool Run(const TEditCommand& command, TEditModifiers keys = {});

    TEditSession& Session() { return session_; }

    // View → "&Gamma": asks for the screen gamma, corrects the picture shown
    // and every picture shown later (100: no correction). Returns whether
    // the picture changed.
    bool ScreenGamma();
    // The command is checked while a correction is on.
    bool ScreenGammaOn() const { return viewer_.Context().state.viewGamma != 100; }

    // Whether the Image menu's "S&mooth" and "Sharpe&n" submenus show: a
    // picture of at least 16 × 16 pixels and 8 or more bits per pixel.
    bool FilterMenusVisible() const;
    // Whether the editing menus can be used: a picture is shown.
    bool EditingEnabled() const;

    // ---- what the window supplies ----
    // The filter dialog.
    FilterDialogRunner* dialog = nullptr;
    // The value dialog: returns the value, or DialogCancel.
    std::function<int(const TEditCommand& command, const TEditSetup& setup)> askValue;
    // The batch editor's recorder; null or not recording: nothing is recorded.
    CommandRecorder* recorder = nullptr;
    // Shows where the recorded lines go. RGB info appends its lines to the
    // recorder and calls this; without it the lines are shown in a box.
    std::function<void()> showRecorded;
    // Opens the help page of a context (the dialog's Help button).
    std::function<void(int context)> showHelp;
    // Shows the histogram window for the histogram set, titled title.
    std::function<void(const THistogramSet& histogram, const std::string& title)> showHistogram;
    // Opens the written report.
    platform::DocumentOpener* opener = nullptr;
    // Where the report file is written (the application folder).
    std::string reportFolder;
    // The last report's lines (the analysis report and RGB info).
    const std::vector<std::string>& ReportLines() const { return reportLines_; }

private:
    bool RunFramed(const TEditCommand& command);
    TFilterDialogRequest DialogRequest(const TEditCommand& command, const TEditSetup& setup);
    void Histogram();
    void RgbInfo();
    void Analyze(TEditModifiers keys);
    // One report of the current picture; false when its file is missing.
    bool ReportCurrent(bool complexity, TAnalysisReport& report);
    void WriteReport(const std::vector<std::string>& lines);
    void PictureChanged();

    TViewer& viewer_;
    TEditSession session_;
    platform::IgnorableConfirmation confirmations_;
    std::vector<std::string> reportLines_;
};

} // namespace lumora
