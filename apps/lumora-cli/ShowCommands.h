// lumora-cli show: plays a slideshow script headless and writes each slide
// as a PNG file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumora::cli {

// Runs "show"; false for any other command.
bool RunShowCommand(const std::string& command, const std::vector<std::string>& args,
                    const std::function<int(const std::string&)>& misuse, int& exitCode);

} // namespace lumora::cli
