// Writing user files safely: the content goes to a temporary file beside the
// target, is flushed to the disk (when it replaces a file), and only then
// renamed over the target.
// A failure at any step removes the temporary file and leaves the target as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace lumora {

class TStream;

// Calls write with a stream on a temporary file in the target's folder, then
// renames it to path. Exceptions from write (or from the file system) pass on
// after the temporary file has been removed; when the disk refused data, the
// message ends with the system's reason ("Stream write error: No space left
// on device").
//
// The target is what a plain write to path would change:
// - a symbolic link is followed and the file it points to is replaced (the
//   link stays);
// - a folder, device, pipe or socket is refused;
// - a file that cannot be opened for writing, or that has no write permission
//   bit at all, is refused ("Permission denied") and left untouched;
// - a replaced file keeps its permission bits, owner and group (as far as the
//   process may set them; a group it cannot keep gets no rights through the
//   new file); a new file gets 0666 & ~umask.
//
// The temporary file is named ".NAME.lumora-PID-XXXXXX". It is removed when
// SIGINT, SIGTERM or SIGHUP ends the process during the write, and files of
// that pattern left by processes that no longer run are removed from the
// folder by the first write into it.
void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write);

// The first half of WriteFileAtomically, for saves of several files that
// belong together: the constructor checks the target and writes the whole
// content to the temporary file (throwing as WriteFileAtomically does, with
// nothing left behind); Commit renames it over the target. A prepared file
// that is destroyed without Commit is removed, so a save can prepare every
// file first and commit only when all of them were written.
class TPreparedFile {
public:
    TPreparedFile(const std::string& path, const std::function<void(TStream&)>& write);
    TPreparedFile(TPreparedFile&&) noexcept;
    TPreparedFile& operator=(TPreparedFile&&) noexcept;
    ~TPreparedFile();
    void Commit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The file a write to path changes: path with every symbolic link in its last
// component followed (a missing file is its own answer). Throws EFOpenError
// for a loop of links.
std::string ResolveWriteTarget(const std::string& path);

// The process that made a folder entry of the temporary-file pattern above,
// or nullopt for any other name.
std::optional<pid_t> TemporaryFileOwner(const std::string& entryName);

// Removes from folder the temporary files of processes that no longer run:
// regular files of this user, named by the pattern above, untouched for at
// least two minutes (a writer on another machine sharing the folder keeps
// its file fresh). Returns how many it removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// text followed by ": " and the system's message for an errno value, unless
// text already ends with it.
std::string WithSystemReason(const std::string& text, int error);

} // namespace lumora
