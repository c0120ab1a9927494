// lumora-cli fx render: draws a transition between two pictures and writes
// its frames as PNG files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumora::cli {

// Runs "fx render"; false for any other command or fx verb (the effect
// table's commands run those). misuse prints a usage error and gives the exit
// code.
bool RunEffectRenderCommand(const std::string& command, const std::vector<std::string>& args,
                            const std::function<int(const std::string&)>& misuse, int& exitCode);

} // namespace lumora::cli
