// Feeds arbitrary bytes to the ".bxp" list reader through an in-memory file.
// Every entry it keeps must be one usable line: not empty, not too long, no
// line breaks.
#include "common/Stream.h"
#include "viewer/BookmarkList.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("list.bxp", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::vector<std::string> entries;
    try {
        lumora::ReadListFile(path, entries);
    } catch (const lumora::ELumoraError&) {
        return 0;
    }
    for (const auto& entry : entries)
        if (entry.empty() || entry.size() > lumora::MaxListLine ||
            entry.find_first_of("\r\n") != std::string::npos)
            std::abort();
    lumora::SortPathList(entries, false);
    return 0;
}
