/*
 * Reveals the new picture one row or column at a time in a shuffled order. MakeLines builds the
 * order once, and each Advance copies only the lines added since the last step and notes them as
 * changed.
 */
#include "slideshow/EffectFamilies.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

namespace lumora::effects {

void LineOrder::Advance(const Scene& s, double f) {
    // Lines due by progress f, rounded. With 100 rows, f = 0.25 gives 25, and a later f = 0.5
    // copies order[25..49]. A target not past done draws nothing.
    const size_t target = size_t(std::llround(f * double(order.size())));
    if (target <= done) return;
    if (!columns) {
        for (; done < target; ++done) {
            const int y = order[done];
            std::memcpy(s.out.ScanLine(y), s.to.ScanLine(y), 3 * size_t(s.width));
            s.Changed(0, y, s.width, y + 1);
        }
        return;
    }
    // Columns lie across every row, so each row is visited once and only the three bytes of each
    // new column are copied in it.
    for (int y = 0; y < s.height; ++y) {
        uint8_t* out = s.out.ScanLine(y);
        const uint8_t* to = s.to.ScanLine(y);
        for (size_t i = done; i < target; ++i) {
            const size_t x = 3 * size_t(order[i]);
            out[x] = to[x];
            out[x + 1] = to[x + 1];
            out[x + 2] = to[x + 2];
        }
    }
    for (size_t i = done; i < target; ++i)
        s.Changed(order[i], 0, order[i] + 1, s.height);
    done = target;
}

LineOrder MakeLines(const Scene& s, bool columns, TShowRandom& random) {
    LineOrder lines;
    lines.columns = columns;
    lines.order.resize(size_t(columns ? s.width : s.height));
    std::iota(lines.order.begin(), lines.order.end(), 0);
    // Shuffle from the end, swapping each position with the one drawn by random.Below(i + 1). The
    // same generator state gives the same order.
    for (int i = int(lines.order.size()) - 1; i > 0; --i)
        std::swap(lines.order[size_t(i)], lines.order[size_t(random.Below(i + 1))]);
    return lines;
}

} // namespace lumora::effects
