// Writing user files safely: the content goes to a temporary file beside the
// target, is flushed to the disk (when it replaces a file), and only then
// renamed over the target.
// A failure at any step removes the temporary file and leaves the target as it was.
#pragma once

#include <functional>
#include <string>

namespace lumora {

class TStream;

// Calls write with a stream on a temporary file in the target's folder, then
// renames it to path. Exceptions from write (or from the file system) pass on
// after the temporary file has been removed. New files get mode 0666 & ~umask;
// an existing target keeps its permission bits.
void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write);

} // namespace lumora
