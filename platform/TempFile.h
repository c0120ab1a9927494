// Temporary files of one program run: names from a per-run prefix and the
// process id, and a guard that removes the file on every path.
#pragma once

#include "common/ExitCleanup.h"

#include <cstdint>
#include <string>

namespace lumora::platform {

// Eight upper-case hexadecimal digits of a number drawn at random in the range
// 0 to 268435454 once per run, so that several running copies never share a
// temporary file.
class TempPrefix {
public:
    static TempPrefix Random();
    explicit TempPrefix(uint32_t number);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// TempFolder() + prefix + the process id as eight upper-case hexadecimal digits
// + name, e.g. "/tmp/0A1B2C3D00001F40brix_undo.pcx".
std::string TempFileName(const TempPrefix& prefix, const std::string& name);

// Owns the file at a path: the destructor removes it (a missing file is fine),
// and so does SIGINT, SIGTERM or SIGHUP ending the process meanwhile.
// The guard does not create the file; the caller writes it.
class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::string path) : path_(std::move(path)) { cleanup_.Register(path_); }
    ~TempFile() { Remove(); }
    TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
        other.cleanup_.Unregister();
        cleanup_.Register(path_);
    }
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }
    // Removes the file now; the guard keeps its path and may be used again.
    void Remove() noexcept;
    // Gives up ownership: the file stays. Returns its path.
    std::string Release() noexcept;

private:
    std::string path_;
    ExitCleanupEntry cleanup_;
};

} // namespace lumora::platform
