/*
 * Draws blinds: the image is cut across the motion into count bands, and each band is wiped by
 * WipeSegment with the same covered amount for f and before.
 */
#include "slideshow/EffectFamilies.h"

#include <algorithm>

namespace lumora::effects {

void DrawBlinds(const Scene& s, int direction, int style, int count, double f, double before) {
    const bool vertical = direction >= 2;
    const int length = vertical ? s.height : s.width;
    count = std::clamp(count, 1, std::max(1, length));
    const int motion = StyleMotion(style);
    for (int i = 0; i < count; ++i) {
        // 64-bit products avoid overflow; bands differ by at most a pixel, e.g. length 10, count 3
        // gives bounds 0, 3, 6, 10.
        const int a = int(int64_t(length) * i / count);
        const int b = int(int64_t(length) * (i + 1) / count);
        WipeSegment(s, vertical, a, b, Covered(f, b - a), Covered(before, b - a),
                    direction % 2 == 0, motion);
    }
}

} // namespace lumora::effects
