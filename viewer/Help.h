// The program's help: HTML pages shipped in a "help" folder beside the
// program, one page per help context, opened in the web browser; and the
// text of the About box.
#pragma once

#include "platform/DocumentOpener.h"
#include "platform/Prompts.h"

#include <string>
#include <vector>

namespace lumora {

inline constexpr const char* BrowserNotFoundText = "Web Browser not found.";

struct HelpTopic {
    int context;       // 0: the contents page
    const char* page;  // file name in the help folder
    const char* title; // as the Help menu shows it
};

// Every help context the program opens, the contents first.
const std::vector<HelpTopic>& HelpTopics();

// The page of a context; the contents page for a context without one.
const HelpTopic& HelpTopicOf(int context);

// Where the help folder may be, most likely first: beside the program
// ("help"), in the installed data folder ("../share/lumora/help"), and in the
// source tree the program was built from ("docs/help").
std::vector<std::string> HelpFolderCandidates(const std::string& programFolder,
                                              const std::string& sourceFolder);

// The candidates for the program's folder and the source tree it was built from.
std::vector<std::string> DefaultHelpFolders(const std::string& programFolder);

// The first candidate holding the contents page; "" when none does.
std::string FindHelpFolder(const std::vector<std::string>& candidates);

// Opens the page of context in the browser. Without the pages: a message
// saying where they belong; when no browser starts: "Web Browser not found.".
// Returns whether a page was handed to the browser.
bool ShowHelp(int context, const std::vector<std::string>& candidates,
              platform::DocumentOpener& opener, platform::Prompts& prompts);

// The About box: program name and version, and the libraries it is built
// with, each with its version and licence. qtVersion: the running Qt's.
std::string AboutText(const std::string& qtVersion);

} // namespace lumora
