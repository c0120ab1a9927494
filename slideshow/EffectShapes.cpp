#include "slideshow/EffectFamilies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora::effects {

namespace {

// The columns [x0, x1) whose centres lie inside the shape on one row.
struct Span {
    int x0 = 0;
    int x1 = 0;
    bool Empty() const { return x1 <= x0; }
};

struct ShapeGeometry {
    int width;
    double cx, cy, rx, ry, radius;
    int shape;

    ShapeGeometry(const Scene& s, bool explode, int shape, double f)
        : width(s.width), cx(s.width / 2.0), cy(s.height / 2.0), shape(shape) {
        // Half-extents at which the shape covers the whole frame.
        const double cover = shape == 6 ? 1.42 : shape == 5 ? 1.25 : 1.0;
        const double scale = explode ? f : 1.0 - f;
        rx = cx * cover * scale;
        ry = cy * cover * scale;
        radius = shape == 5 ? 0.3 * std::min(rx, ry) : 0.0;
    }

    Span Row(int y) const {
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
        Span span;
        if (half > 0) {
            span.x0 = std::clamp(int(std::ceil(cx - half - 0.5)), 0, width);
            span.x1 = std::clamp(int(std::floor(cx + half - 0.5)) + 1, span.x0, width);
        }
        return span;
    }
};

// Rows are noted as changed in bands, at most this many: per band the
// columns that changed on its rows, less the middle that stayed on all of
// them.
constexpr int MaxBands = 64;

} // namespace

// Implode and explode: the new picture inside a shape growing from the
// centre (explode) or outside one shrinking into it (implode).
void DrawShape(const Scene& s, bool explode, int shape, double f, double before) {
    const ShapeGeometry now(s, explode, shape, f), then(s, explode, shape, before);
    const size_t rowBytes = 3 * size_t(s.width);
    const int bandRows = std::max(1, s.height / MaxBands);
    // The band being gathered: the columns that changed, and the middle
    // columns that kept their pixels on every row of it.
    int bandTop = 0, changedLeft = s.width, changedRight = 0, keptLeft = 0, keptRight = s.width;
    auto flush = [&](int bottom) {
        if (changedRight > changedLeft) {
            if (keptRight > keptLeft) {
                s.Changed(changedLeft, bandTop, keptLeft, bottom);
                s.Changed(keptRight, bandTop, changedRight, bottom);
            } else {
                s.Changed(changedLeft, bandTop, changedRight, bottom);
            }
        }
        bandTop = bottom;
        changedLeft = s.width, changedRight = 0, keptLeft = 0, keptRight = s.width;
    };
    for (int y = 0; y < s.height; ++y) {
        if (y - bandTop == bandRows) flush(y);
        const Span span = now.Row(y), old = then.Row(y);
        // Pixels change where they are inside one shape and not the other.
        if (span.Empty() != old.Empty()) {
            const Span& only = span.Empty() ? old : span;
            changedLeft = std::min(changedLeft, only.x0);
            changedRight = std::max(changedRight, only.x1);
            keptRight = keptLeft; // nothing of the middle stayed on this row
        } else if (!span.Empty() && (span.x0 != old.x0 || span.x1 != old.x1)) {
            changedLeft = std::min(changedLeft, std::min(span.x0, old.x0));
            changedRight = std::max(changedRight, std::max(span.x1, old.x1));
            keptLeft = std::max(keptLeft, std::max(span.x0, old.x0));
            keptRight = std::min(keptRight, std::min(span.x1, old.x1));
        }
        const int x0 = span.x0, x1 = span.x1;
        const uint8_t* inside = (explode ? s.to : s.from).ScanLine(y);
        const uint8_t* outside = (explode ? s.from : s.to).ScanLine(y);
        uint8_t* out = s.out.ScanLine(y);
        if (span.Empty()) {
            std::memcpy(out, outside, rowBytes);
            continue;
        }
        std::memcpy(out, outside, 3 * size_t(x0));
        std::memcpy(out + 3 * size_t(x0), inside + 3 * size_t(x0), 3 * size_t(x1 - x0));
        std::memcpy(out + 3 * size_t(x1), outside + 3 * size_t(x1), 3 * size_t(s.width - x1));
    }
    flush(s.height);
}

} // namespace lumora::effects
