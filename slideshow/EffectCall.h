// What the effect draw needs to bring a picture in: the effect's kind, its
// style and parameter, and the two pacing bytes (B2: step count or size,
// B3: delay between steps in milliseconds, 255 = no pacing callback).
#pragma once

#include <cstdint>

namespace lumora {

struct EffectCall {
    uint8_t K = 0; // kind; 0 draws the picture plainly
    uint8_t S = 0; // style
    int32_t P = 0; // parameter
    uint8_t B2 = 0;
    uint8_t B3 = 0;

    friend bool operator==(const EffectCall&, const EffectCall&) = default;
};

} // namespace lumora
