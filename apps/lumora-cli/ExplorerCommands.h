// lumora-cli ls: a folder listed as the explorer lists it.
#pragma once

#include <string>
#include <vector>

namespace lumora::cli {

// "ls DIR [--sort name|size|date|type|family] [--desc] [--dimensions]"
int LsCommand(const std::vector<std::string>& args);

} // namespace lumora::cli
