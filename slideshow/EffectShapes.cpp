#include "slideshow/EffectFamilies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora::effects {

// Implode and explode: the new picture inside a shape growing from the
// centre (explode) or outside one shrinking into it (implode).
void DrawShape(const Scene& s, bool explode, int shape, double f) {
    const double cx = s.width / 2.0, cy = s.height / 2.0;
    // Half-extents at which the shape covers the whole frame.
    const double cover = shape == 6 ? 1.42 : shape == 5 ? 1.25 : 1.0;
    const double scale = explode ? f : 1.0 - f;
    const double rx = cx * cover * scale, ry = cy * cover * scale;
    const double radius = shape == 5 ? 0.3 * std::min(rx, ry) : 0.0;
    const size_t rowBytes = 3 * size_t(s.width);
    for (int y = 0; y < s.height; ++y) {
        const double dy = std::abs(y + 0.5 - cy);
        double half = -1; // half-width of the shape on this row; below 0: none
        if (dy < ry) {
            if (shape == 6) {
                half = rx * std::sqrt(1.0 - (dy * dy) / (ry * ry));
            } else if (shape == 5 && dy > ry - radius) {
                const double e = dy - (ry - radius);
                half = rx - radius + std::sqrt(std::max(0.0, radius * radius - e * e));
            } else {
                half = rx;
            }
        }
        // Columns whose centres lie inside: [x0, x1).
        int x0 = 0, x1 = 0;
        if (half > 0) {
            x0 = std::clamp(int(std::ceil(cx - half - 0.5)), 0, s.width);
            x1 = std::clamp(int(std::floor(cx + half - 0.5)) + 1, x0, s.width);
        }
        const uint8_t* inside = (explode ? s.to : s.from).ScanLine(y);
        const uint8_t* outside = (explode ? s.from : s.to).ScanLine(y);
        uint8_t* out = s.out.ScanLine(y);
        if (x1 <= x0) {
            std::memcpy(out, outside, rowBytes);
            continue;
        }
        std::memcpy(out, outside, 3 * size_t(x0));
        std::memcpy(out + 3 * size_t(x0), inside + 3 * size_t(x0), 3 * size_t(x1 - x0));
        std::memcpy(out + 3 * size_t(x1), outside + 3 * size_t(x1), 3 * size_t(s.width - x1));
    }
}

} // namespace lumora::effects
