#include "slideshow/EffectFamilies.h"

namespace lumora::effects {

// Curtains: 0 open outwards with a vertical seam, 1 close inwards, 2 and 3
// the same with a horizontal seam. Each half is a wipe of its own.
void DrawCurtain(const Scene& s, int which, int style, double f, double before) {
    const bool vertical = which >= 2;
    const bool outwards = which % 2 == 0;
    const int length = vertical ? s.height : s.width;
    const int mid = length / 2;
    const int motion = StyleMotion(style);
    WipeSegment(s, vertical, 0, mid, Covered(f, mid), Covered(before, mid), outwards, motion);
    WipeSegment(s, vertical, mid, length, Covered(f, length - mid), Covered(before, length - mid),
                !outwards, motion);
}

} // namespace lumora::effects
