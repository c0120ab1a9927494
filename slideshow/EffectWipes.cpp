/*
 * Draws wipes in which the new picture covers a growing stretch from one edge while the old
 * picture fills the rest. One of four styles decides which picture slides and which stays in
 * place. DrawWipe turns progress into pixel counts and hands them to WipeSegment. WipeSegment
 * writes every pixel of the segment but marks as changed only what differs from the previous step.
 */
#include "slideshow/EffectFamilies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora::effects {

int StyleMotion(int style) {
    // Only the low two bits of style choose the motion.
    switch (style & 3) {
    case 0:
        return NewMoves | OldMoves; // push
    case 1:
        return OldMoves; // pull
    case 2:
        return NewMoves; // scroll over
    default:
        return 0; // reveal over
    }
}

void WipeSegment(const Scene& s, bool vertical, int a, int b, int d, int before, bool fromHigh,
                 int motion) {
    const int length = b - a;
    d = std::clamp(d, 0, length);
    before = std::clamp(before, 0, length);
    if (d != before) {
        // The band between the two edges changed, and so did each part that
        // moves with the edge.
        const int lo = std::min(d, before), hi = std::max(d, before);
        // With a = 0, b = 100, entry from the high end, d = 30 and before = 20, the changed band
        // is 70..80.
        int first = fromHigh ? b - hi : a + lo, last = fromHigh ? b - lo : a + hi;
        // A moving picture shifts over its whole span, so the changed area reaches that span's
        // end.
        if (motion & (fromHigh ? OldMoves : NewMoves)) first = a;
        if (motion & (fromHigh ? NewMoves : OldMoves)) last = b;
        if (vertical)
            s.Changed(0, first, s.width, last);
        else
            s.Changed(first, 0, last, s.height);
    }
    // For each position of the segment, where the pixels come from.
    const int newStart = fromHigh ? b - d : a;
    // A moving new picture shows its leading d pixels at the edge; a still one is revealed in
    // place.
    const int newSource = (motion & NewMoves) ? (fromHigh ? a : b - d) : newStart;
    const int oldStart = fromHigh ? a : a + d;
    // A moving old picture is pushed away from the edge and loses d pixels at the far end: a push
    // at width 100 from the high end with d = 30 shows new 0..30 at 70..100 and old 30..100 at
    // 0..70.
    const int oldSource = (motion & OldMoves) ? (fromHigh ? a + d : a) : oldStart;
    const int oldLength = length - d;
    if (!vertical) {
        for (int y = 0; y < s.height; ++y) {
            uint8_t* out = s.out.ScanLine(y);
            if (d > 0)
                std::memcpy(out + 3 * size_t(newStart), s.to.ScanLine(y) + 3 * size_t(newSource),
                            3 * size_t(d));
            if (oldLength > 0)
                std::memcpy(out + 3 * size_t(oldStart), s.from.ScanLine(y) + 3 * size_t(oldSource),
                            3 * size_t(oldLength));
        }
        return;
    }
    const size_t rowBytes = 3 * size_t(s.width);
    for (int i = 0; i < d; ++i)
        std::memcpy(s.out.ScanLine(newStart + i), s.to.ScanLine(newSource + i), rowBytes);
    for (int i = 0; i < oldLength; ++i)
        std::memcpy(s.out.ScanLine(oldStart + i), s.from.ScanLine(oldSource + i), rowBytes);
}

// Rounded count of covered pixels: f = 0.25 over 640 gives 160.
int Covered(double f, int length) {
    return int(std::lround(f * length));
}

void DrawWipe(const Scene& s, int direction, int style, double f, double before) {
    // Directions 0 and 1 wipe across the width, 2 and 3 down the height; even directions enter
    // from the high end.
    const bool vertical = direction >= 2;
    const int length = vertical ? s.height : s.width;
    WipeSegment(s, vertical, 0, length, Covered(f, length), Covered(before, length),
                direction % 2 == 0, StyleMotion(style));
}

} // namespace lumora::effects
