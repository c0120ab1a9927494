// lumora-cli thumbs: the explorer's thumbnail cache from the command line.
#pragma once

#include <string>
#include <vector>

namespace lumora::cli {

// "thumbs DIR [--size CODE] [--color RRGGBB] [--jobs N]": fills the cache for
// the folder, one line per item, then the totals.
// "thumbs --key FILE [--size CODE] [--color RRGGBB]": the names of a file's
// picture, "config=NAME folder=KEY item=KEY path=PATH".
int ThumbsCommand(const std::vector<std::string>& args);

} // namespace lumora::cli
