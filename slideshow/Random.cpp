#include "slideshow/Random.h"

namespace lumora {

// 53 random bits make every double in [0, 1) on the 2^-53 grid equally likely.
double TShowRandom::Next() {
    return double(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

int TShowRandom::Below(int n) {
    return n <= 0 ? 0 : int(Next() * n);
}

} // namespace lumora
