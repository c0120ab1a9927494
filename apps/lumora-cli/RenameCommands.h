// lumora-cli rename: the batch renamer from the command line.
#pragma once

#include <string>
#include <vector>

namespace lumora::cli {

// "rename FILE... --prefix P [--ext EXT] | --numeric | --add-ext EXT": gives
// the files sequence names in the order given, one "OLD -> NEW" line per file
// renamed, then "renamed=N failed=F" (exit 1 when one failed).
int RenameCommand(const std::vector<std::string>& args);

} // namespace lumora::cli
