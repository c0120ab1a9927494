/*
 * Carries out Somnia's command line: ParseCommandLine turns the first argument into a Command, and
 * RunSomnia dispatches on its mode to printing, configuring or running. Configure and Run act only
 * through the ScriptSetting, which holds the stored script path, and the Desktop, which warns,
 * shows the dialog, checks for a show on screen and opens the script. Run falls back to Configure
 * when the stored path is not a regular file, so a first run with nothing stored leads to the
 * dialog. Problems are only shown through Desktop; the exit code stays 0.
 */
#include "screensaver/ScreenSaver.h"

#include <cctype>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace somnia {

namespace {

// True only for an existing regular file: an empty path fails before stat, and a folder or device
// fails S_ISREG.
bool IsScriptFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The stored path must not depend on the folder Somnia was started in. Leading "./" pairs are
// dropped first, e.g. "././a.ssq" in /home/u gives "/home/u/a.ssq". If getcwd fails, the path is
// returned unchanged.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder)) return path;
    std::string relative = path;
    while (relative.rfind("./", 0) == 0)
        relative.erase(0, 2);
    return std::string(folder) + "/" + relative;
}

// Write returns "" on success, so only a non-empty message is shown.
void Store(const ScriptSetting& setting, Desktop& desktop, const std::string& path) {
    const std::string error = setting.Write(path);
    if (!error.empty()) desktop.Warn("The script was not stored.\n" + error);
}

// An empty given file means no file was named on the command line, so the dialog opens on the
// stored path.
void Configure(const ScriptSetting& setting, Desktop& desktop, const std::string& given) {
    if (!given.empty()) {
        if (IsScriptFile(given))
            Store(setting, desktop, Absolute(given));
        else
            desktop.Warn("Missing SSQ script.\n" + given);
        // A missing given file ends here after the warning and never falls through to the dialog.
        return;
    }
    // A cancelled dialog leaves the stored choice as it was.
    if (const auto chosen = desktop.ChooseScript(setting.Read())) Store(setting, desktop, *chosen);
}

void Run(const ScriptSetting& setting, Desktop& desktop) {
    const std::string path = setting.Read();
    // An empty stored path (nothing stored, or the value unreadable) also fails here, so the user
    // is warned and sent to the dialog.
    if (!IsScriptFile(path)) {
        desktop.Warn("Missing SSQ script.\nConfigure with new script.\n" + path);
        Configure(setting, desktop, {});
        return;
    }
    // A show already on screen is left alone, so a repeated idle trigger opens nothing more.
    if (desktop.ShowRunning()) return;
    if (!desktop.OpenScript(path)) desktop.Warn("LUMORA not found.");
}

} // namespace

// No arguments keep the default Mode::Configure, which opens the dialog.
Command ParseCommandLine(const std::vector<std::string>& args) {
    Command command;
    if (args.empty()) return command;
    const std::string& first = args[0];
    if (first == "--help") {
        command.mode = Mode::Help;
    } else if (first == "--run") {
        command.mode = Mode::Run;
    } else if (first == "--preview") {
        command.mode = Mode::Preview;
    } else if (first == "--config") {
        command.mode = Mode::Configure;
        // "--config" without a second argument leaves file empty, which Configure takes as a
        // request for the dialog.
        if (args.size() > 1) command.file = args[1];
    } else if (first.rfind("--config=", 0) == 0) {
        command.mode = Mode::Configure;
        // substr(9) drops the nine characters of "--config="; "--config=" alone gives an empty
        // file and so the dialog.
        command.file = first.substr(9);
    } else if (first.rfind("--", 0) == 0) {
        command.mode = Mode::BadOption;
        command.option = first;
    } else {
        // The first character is dropped whatever it is: "/c" and "-config" give configure, "-p"
        // gives preview, "/s" and "-px" give run. An empty argument or one of a single character
        // leaves rest empty, which runs.
        std::string rest = first.empty() ? std::string() : first.substr(1);
        for (char& c : rest)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (!rest.empty() && rest[0] == 'C')
            command.mode = Mode::Configure;
        else if (rest == "P")
            command.mode = Mode::Preview;
        else
            command.mode = Mode::Run;
    }
    return command;
}

std::string UsageText(const std::string& settingsFile) {
    return "Usage: Somnia [--run | --config [SCRIPT] | --preview | --help]\n"
           "Has the desktop play the chosen slideshow script in Lumora, full screen.\n"
           "\n"
           "  --run, /s, -s       open the stored script, unless a slideshow is already\n"
           "                      on screen (what the desktop's idle timer starts)\n"
           "  --config, /c, -c    choose the script in a dialog; --config SCRIPT stores\n"
           "                      SCRIPT without the dialog\n"
           "  --preview, /p, -p   do nothing (there is no preview)\n"
           "  --help              show this text\n"
           "\n"
           "Without arguments Somnia shows the dialog. Any other switch works as --run.\n"
           "The script is stored in \"" +
           settingsFile + "\".\n";
}

int RunSomnia(const std::vector<std::string>& args, const ScriptSetting& setting,
              Desktop& desktop) {
    const Command command = ParseCommandLine(args);
    switch (command.mode) {
    case Mode::Help:
        // false marks normal output; the bad-option case passes true for error output.
        desktop.Print(UsageText(setting.FilePath()), false);
        break;
    case Mode::BadOption:
        desktop.Print("Somnia: unknown option " + command.option + "\n" +
                          UsageText(setting.FilePath()),
                      true);
        break;
    // Preview deliberately does nothing.
    case Mode::Preview:
        break;
    case Mode::Configure:
        Configure(setting, desktop, command.file);
        break;
    case Mode::Run:
        Run(setting, desktop);
        break;
    }
    return 0;
}

} // namespace somnia
