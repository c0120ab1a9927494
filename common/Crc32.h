// The checksum that names cache entries: CRC-32 of IEEE 802.3 (reflected
// polynomial 0xEDB88320, register preset to all ones) without the final
// inversion, so the value is the raw register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

constexpr uint32_t CrcPreset = 0xFFFFFFFFu;

// Feeds bytes into a running register; start with CrcPreset.
uint32_t CrcUpdate(uint32_t reg, const void* data, size_t size);

// The register after the whole text.
inline uint32_t CrcOfText(std::string_view text) { return CrcUpdate(CrcPreset, text.data(), text.size()); }

// Checksum over lines, each followed by CR LF. bytes receives how many bytes
// were checksummed when given.
uint32_t CrcOfLines(const std::vector<std::string>& lines, size_t* bytes = nullptr);

// Eight upper-case hexadecimal digits.
std::string Hex8(uint32_t value);

} // namespace lumora
