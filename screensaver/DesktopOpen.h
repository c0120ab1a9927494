// Opening a script the way the desktop would: through xdg-open when the
// desktop knows the script type and has an application for it, else by
// starting Lumora itself with the script. Programs are started detached
// (their own session, never waited for), so Somnia ends at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace somnia {

// The type the desktop integration installs for ".ssq" files.
constexpr const char* ScriptMimeType = "application/x-lumora-ssq";

struct OpenTools {
    std::string xdgOpen;             // "" when not installed
    std::string xdgMime;             // "" when not installed
    std::vector<std::string> lumora; // candidate Lumora programs, tried in order
    int queryTimeoutMs = 5000;       // bound for each xdg-mime question
};

// xdg-open and xdg-mime from PATH; Lumora beside this program, in the build
// tree's layout (../Lumora/Lumora) and from PATH.
OpenTools FindOpenTools();

// The executable regular file name in the folders of $PATH, or "".
std::string FindInPath(const std::string& name);

// Starts argv[0] (a path) with the arguments, detached. False when it could
// not be started (missing, not executable).
bool StartDetached(const std::vector<std::string>& argv);

// Runs argv[0] and returns what it printed on stdout (at most 64 KiB), or
// nullopt when it could not start, failed, or ran longer than timeoutMs (it
// is then killed).
std::optional<std::string> CaptureOutput(const std::vector<std::string>& argv, int timeoutMs);

// Whether xdg-mime names the script type for path and a default application
// for it.
bool DesktopOpensScripts(const OpenTools& tools, const std::string& path);

// Opens path with the first of: xdg-open (when DesktopOpensScripts), each
// Lumora candidate. False when none could be started.
bool OpenScript(const OpenTools& tools, const std::string& path);

} // namespace somnia
