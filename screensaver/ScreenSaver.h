// What Somnia does with its command line: run (open the stored script on the
// desktop unless a show is on screen), configure (choose and store the
// script), preview (nothing) or print its usage. The desktop side (message
// boxes, the file dialog, the marker, starting programs) is behind Desktop so
// that every decision runs in a test.
#pragma once

#include "screensaver/ScriptSetting.h"

#include <optional>
#include <string>
#include <vector>

namespace somnia {

constexpr const char* Title = "Somnia 1.1";
constexpr const char* DialogTitle = "Select an SSQ slideshow for screen saver.";

enum class Mode { Configure, Preview, Run, Help, BadOption };

struct Command {
    Mode mode = Mode::Configure;
    // --config FILE: the script to store without the dialog.
    std::string file;
    // The option that was not understood (Mode::BadOption).
    std::string option;
};

// Only the first argument decides, except that "--config" may name a file in
// the second ("--config FILE" or "--config=FILE"). Long options first; then
// the first character of the switch ("/" or "-") is dropped and the rest,
// upper-cased, is: none -> configure, "C..." -> configure, exactly "P" ->
// preview, anything else -> run. An unknown "--" option is not run.
Command ParseCommandLine(const std::vector<std::string>& args);

class Desktop {
public:
    virtual ~Desktop() = default;
    // A message box with the exclamation icon and an OK button.
    virtual void Warn(const std::string& text) = 0;
    // The file dialog; current is the stored path. nullopt when cancelled.
    virtual std::optional<std::string> ChooseScript(const std::string& current) = 0;
    // Whether a script show is on screen.
    virtual bool ShowRunning() = 0;
    // Has the desktop open the script; false when nothing could be started.
    virtual bool OpenScript(const std::string& path) = 0;
    // Console text (usage, misuse).
    virtual void Print(const std::string& text, bool error) = 0;
};

// The usage text; settingsFile is where the script is stored.
std::string UsageText(const std::string& settingsFile);

// Carries out the command line (without the program name). Returns the exit
// code, which is 0 on every path.
int RunSomnia(const std::vector<std::string>& args, const ScriptSetting& setting, Desktop& desktop);

} // namespace somnia
