// Base-32 text of the cache names: six digits "0".."9", "A".."V", most
// significant first; values of 2^30 and above are written as eight hex digits.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

std::string Base32Text(uint32_t value);

} // namespace lumora
