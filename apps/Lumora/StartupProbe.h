// Timing probes for the benchmarks, switched on by environment variables
// (never by the command line):
//   LUMORA_STARTUP_PROBE=file  writes the time from process start to the
//                              first painted picture into file, then quits;
//   LUMORA_STEP_PROBE=list     (with the above) then loads the list file as
//                              the bookmark list and steps through it with
//                              the Next command, writing the time from each
//                              step to its painted picture.
#pragma once

#include <string>
#include <vector>

namespace lumora {

class TWebForm;

class StartupProbe {
public:
    // Installs the probe on form when the environment asks for it.
    static void InstallIfRequested(TWebForm& form);

private:
    StartupProbe(TWebForm& form, std::string output, std::string list);
    void Painted();
    void NextStep();
    void Finish();

    TWebForm& form_;
    std::string output_;
    std::string list_;
    std::string report_;
    bool started_ = false;
    bool waiting_ = false;
    double stepStart_ = 0;
    size_t steps_ = 0;
    size_t done_ = 0;
};

} // namespace lumora
