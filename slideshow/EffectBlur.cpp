/*
 * Supplies the blur effect's two image operations: Blurred makes a softened copy of the incoming
 * picture once, and Blend mixes two images into the scene's output by a weight from 0 to 256 for
 * each step. Both work on 24-bit scan lines of three bytes per pixel.
 */
#include "slideshow/EffectFamilies.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora::effects {

// A box blur of radius r along rows then columns, twice (close to a
// Gaussian), with running sums.
std::unique_ptr<TDibGraphic> Blurred(const TDibGraphic& image, int r) {
    const int w = image.Width(), h = image.Height();
    auto a = std::make_unique<TDibGraphic>();
    a->Assign(&image);
    // b is the scratch image the first pass writes and the second reads.
    auto b = NewCanvas(w, h);
    std::vector<int> sums(size_t(w) * 3);
    auto pass = [&](const TDibGraphic& src, TDibGraphic& dst) {
        const int span = 2 * r + 1;
        for (int y = 0; y < h; ++y) { // horizontal
            const uint8_t* in = src.ScanLine(y);
            uint8_t* out = dst.ScanLine(y);
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                // Indexes are clamped to the row, so border pixels repeat and the window always
                // holds span samples.
                for (int k = -r; k <= r; ++k)
                    sum += in[3 * std::clamp(k, 0, w - 1) + c];
                for (int x = 0; x < w; ++x) {
                    out[3 * x + c] = uint8_t(sum / span);
                    // Slides the window by one pixel: the sample entering at x+r+1 is added, the
                    // one at x-r removed, clamped the same way.
                    sum += in[3 * std::min(x + r + 1, w - 1) + c] - in[3 * std::max(x - r, 0) + c];
                }
            }
        }
        // Vertical, in place on dst, one running sum per column and channel.
        std::fill(sums.begin(), sums.end(), 0);
        const size_t n = size_t(w) * 3;
        // The column result goes to a separate buffer because the running sums still read rows of
        // dst above y, which must stay unblurred.
        std::vector<uint8_t> result(size_t(h) * n);
        for (int k = -r; k <= r; ++k) {
            const uint8_t* row = dst.ScanLine(std::clamp(k, 0, h - 1));
            for (size_t i = 0; i < n; ++i)
                sums[i] += row[i];
        }
        for (int y = 0; y < h; ++y) {
            uint8_t* out = result.data() + size_t(y) * n;
            for (size_t i = 0; i < n; ++i)
                out[i] = uint8_t(sums[i] / span);
            const uint8_t* add = dst.ScanLine(std::min(y + r + 1, h - 1));
            const uint8_t* sub = dst.ScanLine(std::max(y - r, 0));
            for (size_t i = 0; i < n; ++i)
                sums[i] += add[i] - sub[i];
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(dst.ScanLine(y), result.data() + size_t(y) * n, n);
    };
    // Two passes, a into b then b into a, so the result ends in a.
    pass(*a, *b);
    pass(*b, *a);
    return a;
}

// out = a + (b - a) × weight / 256; weight 256 gives b exactly.
void Blend(const Scene& s, const TDibGraphic& a, const TDibGraphic& b, int weight) {
    // Each byte moves from a toward b by weight/256 of the gap, e.g. 100 and 200 at weight 128
    // give 150.
    const size_t n = 3 * size_t(s.width);
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* pa = a.ScanLine(y);
        const uint8_t* pb = b.ScanLine(y);
        uint8_t* out = s.out.ScanLine(y);
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(pa[i] + (((int(pb[i]) - int(pa[i])) * weight) >> 8));
    }
}

} // namespace lumora::effects
