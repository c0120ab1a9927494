// Timing probe of the explorer for the benchmarks, switched on by the
// environment (never by the command line):
//   LUMORA_EXPLORER_PROBE=file         where the times go;
//   LUMORA_EXPLORER_PROBE_FOLDER=dir   the folder to visit.
// Once the explorer is up, the probe switches it to the thumbnail view, asks
// for the folder and waits for the first paint in which every item on the
// screen has its picture; it writes the time from the request to that paint
// (revisit_seconds), the items on the screen and the items listed, then quits.
// After PROBE_TIMEOUT_SECONDS (30) without such a paint it writes
// timed_out=1 instead.
#pragma once

#include <string>

namespace lumora {

class TFileForm;

class ExplorerProbe {
public:
    // Installs the probe on form when the environment asks for it; true then.
    static bool InstallIfRequested(TFileForm& form);

private:
    ExplorerProbe(TFileForm& form, std::string output, std::string folder);
    void Visit();
    void Painted();
    void Finish(const std::string& report);

    TFileForm& form_;
    std::string output_;
    std::string folder_;
    double start_ = 0;
    bool waiting_ = false;
};

} // namespace lumora
