// lumora-cli fx: the transition effect table from the command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumora::cli {

// Runs "fx list" and "fx call"; false for other commands and for "fx render",
// which the transition engine's commands run. misuse prints a usage error and
// gives the exit code.
bool RunEffectCommand(const std::string& command, const std::vector<std::string>& args,
                      const std::function<int(const std::string&)>& misuse, int& exitCode);

} // namespace lumora::cli
