// Whether a script slideshow is on screen: Lumora keeps the file "SSQ running"
// in the per-user runtime folder while it plays one, holding its process id.
// The marker counts only while that process lives.
#pragma once

#include <string>

namespace somnia {

// $XDG_RUNTIME_DIR/lumora/ (when absolute), else /tmp/lumora-<uid>/.
std::string MarkerFolder();

// True when folder + "SSQ running" is a regular file of a folder owned by this
// user and holds the decimal id of a live process.
bool ShowRunning(const std::string& folder = MarkerFolder());

} // namespace somnia
