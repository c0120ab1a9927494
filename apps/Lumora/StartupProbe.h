// Timing probes for the benchmarks, switched on by environment variables
// (never by the command line):
//   LUMORA_STARTUP_PROBE=file  writes the time from process start to the
//                              first painted picture, and to the first paint
//                              of the explorer window when the start-up
//                              shows it (else -1), into file, then ends
//                              the program as its Exit command does;
//   LUMORA_STEP_PROBE=list     (with the above) then loads the list file as
//                              the bookmark list and steps through it with
//                              the Next command, writing the time from each
//                              step to its painted picture.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace lumora {

class TWebForm;

class StartupProbe {
public:
    // Installs the probe on form when the environment asks for it; null
    // otherwise.
    static StartupProbe* InstallIfRequested(TWebForm& form);
    // Times the first paint of the explorer window.
    void WatchExplorer(QWidget& explorer);
    // The start-up shows no explorer: nothing to wait for after the picture.
    void NoExplorer();

private:
    StartupProbe(TWebForm& form, std::string output, std::string list);
    void Painted();
    void ExplorerPainted();
    // Goes on once both windows have painted.
    void BothShown();
    void NextStep();
    void Finish();

    TWebForm& form_;
    std::string output_;
    std::string list_;
    std::string report_;
    bool started_ = false;
    bool explorerShown_ = false;
    bool waiting_ = false;
    double stepStart_ = 0;
    size_t steps_ = 0;
    size_t done_ = 0;
};

} // namespace lumora
