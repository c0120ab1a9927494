// The editing side of lumora-cli: "apply" runs batch script lines on a
// picture, "analyze" prints the image-analysis report.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumora::cli {

// Runs apply or analyze; false when command is neither. misuse prints a
// usage error and gives the exit code.
bool RunEditingCommand(const std::string& command, const std::vector<std::string>& args,
                       const std::function<int(const std::string&)>& misuse, int& exitCode);

} // namespace lumora::cli
