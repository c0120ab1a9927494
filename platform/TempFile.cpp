/*
 * Builds per-run temporary file names and keeps each guarded path registered for exit cleanup,
 * handing that registration over when a guard is moved.
 */
#include "platform/TempFile.h"

#include "common/TextFormat.h"
#include "platform/AppFolders.h"

#include <random>
#include <unistd.h>

namespace lumora::platform {

TempPrefix TempPrefix::Random() {
    std::random_device device;
    std::uniform_int_distribution<uint32_t> range(0, 268435454);
    return TempPrefix(range(device));
}

// The "%08X" format pads to eight digits, e.g. 255 becomes "000000FF".
TempPrefix::TempPrefix(uint32_t number) : text_(Format("%08X", unsigned(number))) {}

std::string TempFileName(const TempPrefix& prefix, const std::string& name) {
    return AppFolders::TempFolder() + prefix.Text() + Format("%08X", unsigned(::getpid())) + name;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // This guard's own file is removed first; the other guard then drops its registration, so
        // only this guard cleans up the path it takes.
        Remove();
        path_ = std::move(other.path_);
        other.path_.clear();
        other.cleanup_.Unregister();
        cleanup_.Register(path_);
    }
    return *this;
}

void TempFile::Remove() noexcept {
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::string TempFile::Release() noexcept {
    cleanup_.Unregister();
    std::string path = std::move(path_);
    path_.clear();
    return path;
}

} // namespace lumora::platform
