// Temporary files that must not outlive the process when it is ended by
// SIGINT, SIGTERM or SIGHUP (Ctrl+C in a terminal, a logout, a kill).
//
// A fixed table of live paths is read by a signal handler that unlinks each
// of them and then lets the signal take its default action, so the process
// still ends as it would have. The handler is installed when a path is
// registered, and only for signals whose action is the default: a signal that
// is ignored (nohup) or handled by the program itself is left alone.
#pragma once

#include <csignal>
#include <string>

namespace lumora {

// Holds one path in the table for its lifetime. A path that does not fit
// (too long, or the table is full) is simply not covered; the owner still
// removes its file on every ordinary path.
class ExitCleanupEntry {
public:
    ExitCleanupEntry() = default;
    explicit ExitCleanupEntry(const std::string& path) { Register(path); }
    ~ExitCleanupEntry() { Unregister(); }
    ExitCleanupEntry(const ExitCleanupEntry&) = delete;
    ExitCleanupEntry& operator=(const ExitCleanupEntry&) = delete;

    // Replaces the registered path (if any) with path. Returns whether it is covered.
    bool Register(const std::string& path) noexcept;
    // Drops the path from the table; the file is left as it is.
    void Unregister() noexcept;
    bool Registered() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

// For a program that has stored everything and would otherwise only take its
// objects apart: removes every registered file of this process, as the
// signals do, and ends the process at once with status (no destructors, no
// atexit handlers; open streams are flushed). Returns, doing nothing, when
// some file of this process could not be registered since it started (too
// long a path, a full table): its owner must remove it on the ordinary path.
void RemoveRegisteredFilesAndExit(int status);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread for its lifetime,
// so that creating (or renaming) a file and registering (or unregistering) it
// happen as one step as far as those signals are concerned.
class ExitSignalsBlocked {
public:
    ExitSignalsBlocked();
    ~ExitSignalsBlocked();
    ExitSignalsBlocked(const ExitSignalsBlocked&) = delete;
    ExitSignalsBlocked& operator=(const ExitSignalsBlocked&) = delete;

private:
    sigset_t previous_{};
};

} // namespace lumora
