// lumora-cli ssq: slideshow scripts from the command line.
#pragma once

#include <string>
#include <vector>

namespace lumora::cli {

// "ssq dump FILE": the decoded header, directory and slides of a script;
// "ssq write LIST OUTPUT": a script of the files named in LIST.
int SsqCommand(const std::vector<std::string>& args);

} // namespace lumora::cli
