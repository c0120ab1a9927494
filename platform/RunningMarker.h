// The "SSQ running" marker: present while a script slideshow plays, so that a
// second start (from the screen saver) does not start another show. It is a
// file holding the owner's process id; it counts only while that process
// lives, so a crashed show never blocks later starts.
#pragma once

#include <string>
#include <sys/types.h>

namespace lumora::platform {

class RunningMarker {
public:
    static constexpr const char* FileName = "SSQ running";

    // The marker in AppFolders::RuntimeFolder().
    RunningMarker();
    // The marker in folder (for tests).
    explicit RunningMarker(std::string folder);

    // True when the file exists, is well-formed and names a live process.
    bool Exists() const;
    // Writes the marker with this process's id (replacing a stale or foreign
    // one). Throws ELumoraError when the folder cannot be made or written.
    void Create();
    // Removes the marker when this process owns it or it is stale; a marker of
    // another live process stays. Returns whether a file was removed.
    bool Delete();

    // The process id in the marker, or 0 when missing or malformed.
    pid_t Owner() const;
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

} // namespace lumora::platform
