#include "common/Crc32.h"

#include <zlib.h>

namespace lumora {

// zlib keeps the register inverted between calls and inverts it again at the
// end; undoing both gives the raw register the cache names are made from.
uint32_t CrcUpdate(uint32_t reg, const void* data, size_t size) {
    auto p = static_cast<const Bytef*>(data);
    uLong crc = ~reg & 0xFFFFFFFFu;
    while (size > 0) {
        const uInt chunk = size > 0x40000000u ? 0x40000000u : uInt(size);
        crc = crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return ~uint32_t(crc);
}

uint32_t CrcOfLines(const std::vector<std::string>& lines, size_t* bytes) {
    uint32_t reg = CrcPreset;
    size_t total = 0;
    for (const auto& line : lines) {
        reg = CrcUpdate(reg, line.data(), line.size());
        reg = CrcUpdate(reg, "\r\n", 2);
        total += line.size() + 2;
    }
    if (bytes) *bytes = total;
    return reg;
}

std::string Hex8(uint32_t value) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i) {
        s[size_t(i)] = Digits[value & 0xF];
        value >>= 4;
    }
    return s;
}

} // namespace lumora
