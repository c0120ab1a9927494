// libtiff client procedures over a block of memory (read only). libtiff maps
// the block directly, so reading a file held in memory copies nothing.
// Internal to the TIFF readers of the image library.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lumora::tiffio {

struct MemoryFile {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
};

inline tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->position >= file->size) return 0;
    uint64_t n = std::min<uint64_t>(uint64_t(count), file->size - file->position);
    std::memcpy(buffer, file->data + file->position, size_t(n));
    file->position += n;
    return tmsize_t(n);
}

inline tmsize_t MemoryWriteRefused(thandle_t, void*, tmsize_t) { return -1; }

inline toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    if (offset > std::numeric_limits<uint64_t>::max() - base) return toff_t(-1);
    file->position = base + offset;
    return file->position;
}

inline int MemoryClose(thandle_t) { return 0; }

inline toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }

inline int MemoryMap(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<uint8_t*>(file->data);
    *size = file->size;
    return 1;
}

inline void MemoryUnmap(thandle_t, void*, toff_t) {}

} // namespace lumora::tiffio
