/*
 * Writes a value below 2^30 as six base-32 digits of five bits each; larger values fall back to
 * Hex8.
 */
#include "common/Base32.h"

#include "common/Crc32.h"

namespace lumora {

std::string Base32Text(uint32_t value) {
    if (value >= (1u << 30)) return Hex8(value);
    static const char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::string s(6, '0');
    for (int k = 0; k < 6; ++k) s[size_t(5 - k)] = Digits[(value >> (5 * k)) % 32];
    return s;
}

} // namespace lumora
