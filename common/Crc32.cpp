#include "common/Crc32.h"

#include <array>

namespace lumora {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto CrcTable = MakeTable();

} // namespace

uint32_t CrcUpdate(uint32_t reg, const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) reg = CrcTable[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
    return reg;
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
