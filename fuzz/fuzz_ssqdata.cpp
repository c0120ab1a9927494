// Feeds arbitrary bytes to the loader of an album's five linked data files.
// The input is the slide count (two bytes, little-endian) and the five files
// (names, volumes, folders, records, comments) separated by "|||\n". A load
// that succeeds must hold exactly that many records, each addressing lines
// that exist, each reading back as the bytes it came from; every slide must
// encode as a script section that decodes again.
#include "slideshow/SlideAlbum.h"

#include "common/Stream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct DataFile {
    int fd = -1;
    std::string path;
};

DataFile& File(size_t i) {
    static DataFile files[5];
    if (files[i].fd < 0) {
        files[i].fd = memfd_create("ssqdata", MFD_CLOEXEC);
        if (files[i].fd < 0) std::abort();
        files[i].path = "/proc/self/fd/" + std::to_string(files[i].fd);
    }
    return files[i];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int64_t count = data[0] | data[1] << 8;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string_view parts[5];
    for (size_t i = 0; i < 5; ++i) {
        const size_t end = i < 4 ? rest.find("|||\n") : std::string_view::npos;
        parts[i] = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 4);
    }
    lumora::TSsqDataPaths paths;
    for (size_t i = 0; i < 5; ++i) {
        const DataFile& file = File(i);
        if (ftruncate(file.fd, 0) != 0 ||
            pwrite(file.fd, parts[i].data(), parts[i].size(), 0) != ssize_t(parts[i].size()))
            std::abort();
        paths[i] = file.path;
    }
    lumora::TSlideAlbum album;
    try {
        album = lumora::LoadSsqDataFiles(paths, count);
    } catch (const lumora::ELumoraError&) {
        return 0;
    }
    if (int64_t(album.records.size()) != count) std::abort();
    if (album.names.TextBytes() > parts[0].size() || album.comments.TextBytes() > parts[4].size())
        std::abort();
    std::string text;
    for (size_t k = 0; k < album.records.size(); ++k) {
        const lumora::SlideRecord& r = album.records[k];
        if (size_t(r.nameIndex) >= album.names.Size()) std::abort();
        uint8_t bytes[lumora::SlideRecordSize];
        lumora::StoreSlideRecord(r, bytes);
        if (std::memcmp(bytes, parts[3].data() + k * lumora::SlideRecordSize, sizeof bytes) != 0)
            std::abort();
        text.clear();
        lumora::AppendSsqSlide(text, int64_t(k + 1), lumora::EntryFromRecord(album, r));
        int64_t cursor = 0;
        if (!lumora::DecodeSsqSlide(text, cursor, int(k + 1)).found) std::abort();
    }
    return 0;
}
