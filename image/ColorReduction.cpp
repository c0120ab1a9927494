// Colour reduction: palette choice (fixed, median cut with or without
// k-means, greys), exact nearest-colour lookup and dithering.
#include "image/ImageGuard.h"
#include "image/ImageOps.h"
#include "image/ImageOpsRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace lumora {

using namespace ops;

namespace {

// ---- Nearest palette entry ----

// Exact nearest entry (squared RGB distance, ties to the lower index). The
// colour cube is cut into cells of 8 × 8 × 8 levels; each cell, when first met, gets the
// list of the only entries that can be nearest to some colour inside it, so a
// lookup compares against a handful of entries instead of all of them.
class TNearestColor {
    // 5 bits give 32 cells per channel and 32768 cells in all, each 8 levels wide.
    static constexpr int CellBits = 5;                   // cells per channel: 32
    static constexpr int CellSide = 1 << (8 - CellBits); // 8 levels

public:
    // At least one entry is kept even for an empty palette; a cell_ value of -1 marks a cell whose
    // list is not built yet.
    explicit TNearestColor(const TPalette& palette)
        : count_(std::max(1, int(palette.palNumEntries))) {
        for (int i = 0; i < count_; ++i) {
            red_[i] = palette.palPalEntry[i].rgbRed;
            green_[i] = palette.palPalEntry[i].rgbGreen;
            blue_[i] = palette.palPalEntry[i].rgbBlue;
        }
        cell_.assign(size_t(1) << (3 * CellBits), -1);
    }

    int Nearest(int red, int green, int blue) {
        constexpr int Shift = 8 - CellBits;
        // The top 5 bits of each channel are packed with red highest: (200, 100, 50) gives 25·1024
        // + 12·32 + 6 = 25990.
        const int cell =
            ((red >> Shift) << (2 * CellBits)) | ((green >> Shift) << CellBits) | (blue >> Shift);
        int offset = cell_[size_t(cell)];
        // A cell's list is built on its first lookup and kept, so later colours in the same cell
        // reuse it.
        if (offset < 0) offset = BuildCell(cell);
        const uint8_t* list = pool_.data() + offset;
        // The first byte stores the count minus one so that 256 candidates fit in a byte; the
        // candidates follow at positions 1 .. n.
        const int n = int(list[0]) + 1;
        // The list is in index order, so a strict comparison keeps the lower index on ties.
        int best = list[1], bestDist = INT32_MAX;
        for (int k = 1; k <= n; ++k) {
            const int i = list[k];
            const int dr = red - red_[i], dg = green - green_[i], db = blue - blue_[i];
            const int d = dr * dr + dg * dg + db * db;
            const bool closer = d < bestDist;
            bestDist = closer ? d : bestDist;
            best = closer ? i : best;
        }
        return best;
    }
    int Red(int i) const { return red_[i]; }
    int Green(int i) const { return green_[i]; }
    int Blue(int i) const { return blue_[i]; }

private:
    // AxisMin is the distance from v to the range [lo, hi], 0 inside it; AxisMax is the distance
    // to the farther end.
    static int AxisMin(int v, int lo, int hi) { return v < lo ? lo - v : v > hi ? v - hi : 0; }
    static int AxisMax(int v, int lo, int hi) {
        return std::max(std::abs(v - lo), std::abs(v - hi));
    }

    // bound is the least, over all entries, of the squared distance from an entry to the farthest
    // point of the cell, so every colour of the cell has some entry within bound. An entry whose
    // nearest distance to the cell exceeds bound can never win there, not even on a tie, so it is
    // dropped; the entry that sets bound has minD ≤ bound and keeps the list non-empty.
    int BuildCell(int cell) {
        constexpr int Mask = (1 << CellBits) - 1, Shift = 8 - CellBits, Last = CellSide - 1;
        // The inverse of the packing in Nearest: cell 25990 starts at red 200, green 96, blue 48.
        const int r0 = (cell >> (2 * CellBits)) << Shift, g0 = ((cell >> CellBits) & Mask) << Shift,
                  b0 = (cell & Mask) << Shift;
        int minD[256], bound = INT32_MAX;
        for (int i = 0; i < count_; ++i) {
            int a = AxisMin(red_[i], r0, r0 + Last), b = AxisMin(green_[i], g0, g0 + Last),
                c = AxisMin(blue_[i], b0, b0 + Last);
            minD[i] = a * a + b * b + c * c;
            a = AxisMax(red_[i], r0, r0 + Last), b = AxisMax(green_[i], g0, g0 + Last),
            c = AxisMax(blue_[i], b0, b0 + Last);
            bound = std::min(bound, a * a + b * b + c * c);
        }
        // Lists are appended to pool_ in index order, and cell_ keeps the offset of each list's
        // count byte.
        const int offset = int(pool_.size());
        pool_.push_back(0);
        int n = 0;
        for (int i = 0; i < count_; ++i)
            if (minD[i] <= bound) pool_.push_back(uint8_t(i)), ++n;
        pool_[size_t(offset)] = uint8_t(n - 1);
        cell_[size_t(cell)] = offset;
        return offset;
    }

    int count_;
    // Entries beyond count_ stay zero and are never read by a lookup.
    int red_[256]{}, green_[256]{}, blue_[256]{};
    std::vector<int32_t> cell_;
    std::vector<uint8_t> pool_; // per cell: count − 1, then the entries
};

// ---- Histogram and palettes ----

struct TCell {
    // The pixel count and channel sums of a cell give the exact mean of the colours in it, not the
    // cell's centre.
    uint64_t count = 0, red = 0, green = 0, blue = 0;
};

// Counts of colours at 5 bits per channel, with the sums for exact means.
std::vector<TCell> BuildHistogram(const TDibGraphic& image) {
    // 2^15 cells: 5 bits per channel packed as red << 10 | green << 5 | blue, the same order as
    // TNearestColor uses.
    std::vector<TCell> cells(32768);
    const TPaletteLut lut(image.Palette());
    std::vector<uint8_t> row(size_t(image.Width()) * 3);
    for (int y = 0; y < image.Height(); ++y) {
        // ExpandRowBgr gives blue, green, red bytes for any source format through the palette
        // table, so p[2] is red.
        ExpandRowBgr(image, lut, y, 0, image.Width(), row.data());
        const uint8_t* p = row.data();
        for (int x = 0; x < image.Width(); ++x, p += 3) {
            // (200, 100, 50) lands in cell 25 << 10 | 12 << 5 | 6 = 25990.
            TCell& c = cells[size_t(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3))];
            ++c.count, c.blue += p[0], c.green += p[1], c.red += p[2];
        }
    }
    return cells;
}

struct TPoint {
    double c[3]; // red, green, blue: the mean of the cell
    double weight;
};

// Empty cells are skipped; each point is its cell's mean colour weighted by its pixel count, so
// there are at most 32768 points.
std::vector<TPoint> Points(const std::vector<TCell>& cells) {
    std::vector<TPoint> points;
    for (const TCell& c : cells)
        if (c.count) {
            const double n = double(c.count);
            points.push_back(TPoint{{c.red / n, c.green / n, c.blue / n}, n});
        }
    return points;
}

// Components are rounded and clamped to 0..255, and the red, green, blue order of colors is
// reversed into the entry's blue, green, red order.
TPalette PaletteOf(const std::vector<std::array<double, 3>>& colors) {
    TPalette p;
    p.palNumEntries = uint16_t(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        auto v = [&](int k) {
            return uint8_t(std::clamp(std::lround(colors[i][size_t(k)]), 0L, 255L));
        };
        p.palPalEntry[i] = TRgbQuad{v(2), v(1), v(0), 0};
    }
    return p;
}

// Median cut: the box with the largest squared error is split where the
// error of the two halves is least, along its widest-spread channel; then
// up to refineRounds k-means rounds move each colour to the mean of the
// points nearest to it.
TPalette MedianCutPalette(std::vector<TPoint> points, int colors, int refineRounds) {
    // A box is the half-open range [from, to) of points; error is its summed weighted squared
    // deviation over the three channels, and axis the channel with the largest share.
    struct TBox {
        size_t from, to;
        double error;
        int axis;
    };
    // Each channel's deviation is q − s²/w: two points 0 and 10 of weight 1 give 100 − 100/2 = 50,
    // i.e. 25 + 25. A box of one point gets error 0 so that it is never split.
    auto measure = [&](TBox& box) {
        double w = 0, s[3] = {}, q[3] = {};
        for (size_t i = box.from; i < box.to; ++i)
            for (int k = 0; k < 3; ++k) {
                if (k == 0) w += points[i].weight;
                s[k] += points[i].c[k] * points[i].weight;
                q[k] += points[i].c[k] * points[i].c[k] * points[i].weight;
            }
        box.error = 0;
        double widest = -1;
        for (int k = 0; k < 3; ++k) {
            double var = q[k] - s[k] * s[k] / w;
            box.error += var;
            if (var > widest) widest = var, box.axis = k;
        }
        if (box.to - box.from < 2) box.error = 0;
    };
    std::vector<TBox> boxes{{0, points.size(), 0, 0}};
    measure(boxes[0]);
    // Splitting stops at colors boxes or when no box has positive error, so fewer entries than
    // colors can come out; ReduceColors raises a count of 1 to 2.
    while (int(boxes.size()) < colors) {
        auto it = std::max_element(boxes.begin(), boxes.end(),
                                   [](const TBox& a, const TBox& b) { return a.error < b.error; });
        if (it->error <= 0) break;
        TBox box = *it;
        const int axis = box.axis;
        // Sorting the box along its axis turns every split into a cut between a prefix and a
        // suffix.
        std::sort(points.begin() + ptrdiff_t(box.from), points.begin() + ptrdiff_t(box.to),
                  [axis](const TPoint& a, const TPoint& b) { return a.c[axis] < b.c[axis]; });
        // Split where the squared error of both halves (all channels) is least.
        const size_t n = box.to - box.from;
        // leftError[i] is the error of the prefix holding points 0 .. i of the box.
        std::vector<double> leftError(n);
        double w = 0, s[3] = {}, q[3] = {};
        for (size_t i = 0; i < n; ++i) {
            const TPoint& p = points[box.from + i];
            w += p.weight;
            double e = 0;
            for (int k = 0; k < 3; ++k) {
                s[k] += p.c[k] * p.weight, q[k] += p.c[k] * p.c[k] * p.weight;
                e += q[k] - s[k] * s[k] / w;
            }
            leftError[i] = e;
        }
        double bestError = 1e300;
        size_t split = 1;
        w = 0, s[0] = s[1] = s[2] = q[0] = q[1] = q[2] = 0;
        // Scanning from the end, e is the error of points i .. n − 1 and is paired with the prefix
        // ending at i − 1; i stops at 1, so both halves keep at least one point (a box with
        // positive error has two or more).
        for (size_t i = n - 1; i >= 1; --i) {
            const TPoint& p = points[box.from + i];
            w += p.weight;
            double e = 0;
            for (int k = 0; k < 3; ++k) {
                s[k] += p.c[k] * p.weight, q[k] += p.c[k] * p.c[k] * p.weight;
                e += q[k] - s[k] * s[k] / w;
            }
            if (e + leftError[i - 1] < bestError) bestError = e + leftError[i - 1], split = i;
        }
        // The left half replaces the split box in place and the right half is appended.
        TBox left{box.from, box.from + split, 0, 0}, right{box.from + split, box.to, 0, 0};
        measure(left);
        measure(right);
        *it = left;
        boxes.push_back(right);
    }

    std::vector<std::array<double, 3>> centres;
    for (const TBox& box : boxes) {
        double w = 0, s[3] = {};
        for (size_t i = box.from; i < box.to; ++i) {
            w += points[i].weight;
            for (int k = 0; k < 3; ++k)
                s[k] += points[i].c[k] * points[i].weight;
        }
        // Each box's colour is the weighted mean of its points.
        centres.push_back({s[0] / w, s[1] / w, s[2] / w});
    }

    // k-means refinement over the histogram points.
    std::vector<std::array<double, 4>> sums(centres.size());
    // Each round assigns every point to its nearest centre, ties to the lower index, and moves
    // each centre to the weighted mean of its points; a centre with no points stays where it is.
    // The rounds end early once no coordinate moved by 0.5 or more, and refineRounds 0 keeps the
    // median-cut colours.
    for (int round = 0; round < refineRounds; ++round) {
        for (auto& s : sums)
            s = {0, 0, 0, 0};
        double moved = 0;
        for (const TPoint& p : points) {
            size_t best = 0;
            double bestDist = 1e300;
            for (size_t j = 0; j < centres.size(); ++j) {
                const double dr = p.c[0] - centres[j][0], dg = p.c[1] - centres[j][1],
                             db = p.c[2] - centres[j][2];
                const double d = dr * dr + dg * dg + db * db;
                if (d < bestDist) bestDist = d, best = j;
            }
            for (int k = 0; k < 3; ++k)
                sums[best][size_t(k)] += p.c[k] * p.weight;
            sums[best][3] += p.weight;
        }
        for (size_t j = 0; j < centres.size(); ++j) {
            if (sums[j][3] <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                const double v = sums[j][size_t(k)] / sums[j][3];
                moved = std::max(moved, std::fabs(v - centres[j][size_t(k)]));
                centres[j][size_t(k)] = v;
            }
        }
        if (moved < 0.5) break;
    }
    return PaletteOf(centres);
}

// 16 colours take the default 4-bit palette. Otherwise levels is the largest count whose cube
// fits: 256 colours give 6 levels (216 entries) and 40 greys, 8 give a 2-level cube and no greys,
// 4 give 1 level and no cube.
TPalette FixedPalette(int colors) {
    if (colors == 16) return DefaultPalette(ifColor4);
    TPalette p;
    int levels = 1;
    while ((levels + 1) * (levels + 1) * (levels + 1) <= colors)
        ++levels;
    int n = 0;
    // Red varies slowest and blue fastest; levels are spread over 0..255, so 6 levels give 0, 51,
    // 102, 153, 204, 255.
    if (levels >= 2)
        for (int r = 0; r < levels; ++r)
            for (int g = 0; g < levels; ++g)
                for (int b = 0; b < levels; ++b)
                    p.palPalEntry[n++] =
                        TRgbQuad{uint8_t(b * 255 / (levels - 1)), uint8_t(g * 255 / (levels - 1)),
                                 uint8_t(r * 255 / (levels - 1)), 0};
    // The rest are greys strictly between black and white (the cube has both).
    const int greys = colors - n;
    for (int i = 1; i <= greys; ++i) {
        // With a cube, 40 greys give i·255/41, from 6 to 248; without one the greys run from black
        // to white, so 4 colours give 0, 85, 170, 255.
        const auto v =
            uint8_t(levels >= 2 ? i * 255 / (greys + 1) : (i - 1) * 255 / std::max(1, greys - 1));
        p.palPalEntry[n++] = TRgbQuad{v, v, v, 0};
    }
    p.palNumEntries = uint16_t(n);
    return p;
}

// colors must be at least 2 since it divides by colors − 1; the levels are rounded, so 4 colours
// give 0, 85, 170, 255.
TPalette EvenGrays(int colors) {
    TPalette p;
    p.palNumEntries = uint16_t(colors);
    for (int i = 0; i < colors; ++i) {
        const auto v = uint8_t((i * 255 + (colors - 1) / 2) / (colors - 1));
        p.palPalEntry[i] = TRgbQuad{v, v, v, 0};
    }
    return p;
}

// ---- Exact colours ----

// The distinct colours of the image when there are at most limit of them.
class TExactColors {
public:
    // Returns false as soon as the (limit + 1)th distinct colour appears, so it never holds more
    // than limit colours; with limit up to 256 the 1024-slot table stays at most a quarter full.
    bool Collect(const TDibGraphic& image, int limit) {
        const TPaletteLut lut(image.Palette());
        std::vector<uint8_t> row(size_t(image.Width()) * 3);
        for (int y = 0; y < image.Height(); ++y) {
            ExpandRowBgr(image, lut, y, 0, image.Width(), row.data());
            const uint8_t* p = row.data();
            for (int x = 0; x < image.Width(); ++x, p += 3)
                if (Find(Key(p)) < 0) {
                    if (int(colors_.size()) == limit) return false;
                    Insert(Key(p));
                }
        }
        return true;
    }
    static uint32_t Key(const uint8_t* bgr) { return MakeColor(bgr[2], bgr[1], bgr[0]); }
    int Find(uint32_t key) const {
        // Linear probing: an empty slot (index -1) ends the search, and since the table is never
        // full the loop always ends.
        for (uint32_t slot = Hash(key);; slot = (slot + 1) & (Slots - 1)) {
            if (index_[slot] < 0) return -1;
            if (keys_[slot] == key) return index_[slot];
        }
    }
    TPalette Palette() const {
        TPalette p;
        // The palette gets at least two entries even when the image has a single colour.
        p.palNumEntries = uint16_t(std::max<size_t>(2, colors_.size()));
        for (size_t i = 0; i < colors_.size(); ++i) {
            const uint32_t c = colors_[i];
            p.palPalEntry[i] = TRgbQuad{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        }
        return p;
    }

private:
    static constexpr uint32_t Slots = 1024;
    // Multiplicative hashing; the top 10 bits of the 32-bit product pick a slot in 0..1023.
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 22; }
    void Insert(uint32_t key) {
        uint32_t slot = Hash(key);
        while (index_[slot] >= 0)
            slot = (slot + 1) & (Slots - 1);
        keys_[slot] = key;
        index_[slot] = int(colors_.size());
        colors_.push_back(key);
    }
    uint32_t keys_[Slots]{};
    // Every slot starts empty, marked by index -1.
    std::array<int, Slots> index_ = [] {
        std::array<int, Slots> a;
        a.fill(-1);
        return a;
    }();
    std::vector<uint32_t> colors_;
};

// ---- Mapping ----

const uint8_t Bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

enum class TDither { None, Ordered, Diffusion };

TDither DitherOf(int flags) {
    if (flags & rfDiffusionDither) return TDither::Diffusion;
    if (flags & rfOrderedDither) return TDither::Ordered;
    return TDither::None;
}

inline int Clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Ordered-dither offset at (x, y) for a palette whose neighbouring colours
// are about spread apart.
inline int OrderedOffset(int x, int y, int spread) {
    // 2·B − 63 runs from -63 to 63 and is scaled by spread/128, giving about ±spread/2: with
    // spread 51, B = 0 gives -25 and B = 63 gives 25.
    return ((2 * Bayer8[y & 7][x & 7] - 63) * spread) / 128;
}

// Maps the colours of source onto palette through nearest.
template <class Nearest>
void MapColors(const TDibGraphic& source, TDibGraphic& target, TDither dither, int spread,
               Nearest&& nearest, const TPalette& palette) {
    const int w = source.Width(), h = source.Height(), bits = target.BitCount();
    const TPaletteLut lut(source.Palette());
    std::vector<uint8_t> row(size_t(w) * 3);
    // Indices are collected for a whole row and packed into the target once the row is done.
    std::vector<uint8_t> indices(static_cast<size_t>(w));
    // Diffusion errors in 1/16 units, one pixel of margin on each side.
    std::vector<int> errors[2];
    if (dither == TDither::Diffusion)
        errors[0].assign(size_t(w + 2) * 3, 0), errors[1].assign(size_t(w + 2) * 3, 0);
    const TRgbQuad* entries = palette.palPalEntry;
    for (int y = 0; y < h; ++y) {
        ExpandRowBgr(source, lut, y, 0, w, row.data());
        if (dither == TDither::Diffusion) {
            int* cur = errors[y & 1].data();
            int* next = errors[(y + 1) & 1].data();
            // The next row's errors are cleared before this row adds to them.
            std::fill(next, next + size_t(w + 2) * 3, 0);
            // Odd rows run right to left, so the error pushed ahead follows the scan direction.
            const int step = (y & 1) ? -1 : 1;
            for (int i = 0, x = step > 0 ? 0 : w - 1; i < w; ++i, x += step) {
                const uint8_t* p = row.data() + 3 * size_t(x);
                int* e = cur + 3 * size_t(x + 1);
                // (e + 8) >> 4 rounds sixteenths to whole levels, e.g. e = 40 adds 3; the clamped
                // value is the one whose error is passed on.
                const int b = Clamp255(p[0] + ((e[0] + 8) >> 4));
                const int g = Clamp255(p[1] + ((e[1] + 8) >> 4));
                const int r = Clamp255(p[2] + ((e[2] + 8) >> 4));
                const int k = nearest(r, g, b);
                indices[size_t(x)] = uint8_t(k);
                const int err[3] = {b - entries[k].rgbBlue, g - entries[k].rgbGreen,
                                    r - entries[k].rgbRed};
                int* ahead = e + 3 * step;
                int* below = next + 3 * size_t(x + 1);
                // The error is spread with weights 7, 3, 5 and 1 sixteenths: ahead, below behind,
                // below and below ahead.
                for (int c = 0; c < 3; ++c) {
                    ahead[c] += err[c] * 7;
                    below[c - 3 * step] += err[c] * 3;
                    below[c] += err[c] * 5;
                    below[c + 3 * step] += err[c];
                }
            }
        } else {
            const uint8_t* p = row.data();
            for (int x = 0; x < w; ++x, p += 3) {
                if (dither == TDither::Ordered) {
                    const int o = OrderedOffset(x, y, spread);
                    indices[size_t(x)] = uint8_t(
                        nearest(Clamp255(p[2] + o), Clamp255(p[1] + o), Clamp255(p[0] + o)));
                } else {
                    indices[size_t(x)] = uint8_t(nearest(p[2], p[1], p[0]));
                }
            }
        }
        uint8_t* out = target.ScanLine(y);
        // 8-bit rows take the indices directly; narrower rows are cleared first, padding included,
        // and then packed with SetIndex.
        if (bits == 8) {
            std::memcpy(out, indices.data(), size_t(w));
        } else {
            std::memset(out, 0, size_t(target.Stride()));
            for (int x = 0; x < w; ++x)
                SetIndex(out, x, bits, indices[size_t(x)]);
        }
    }
}

// Maps by brightness onto colors evenly spaced greys.
void MapGrays(const TDibGraphic& source, TDibGraphic& target, int colors, TDither dither) {
    const int w = source.Width(), h = source.Height(), bits = target.BitCount();
    const TPaletteLut lut(source.Palette());
    const int top = colors - 1;
    // level rounds to the nearest of colors evenly spaced greys and value gives that grey back, by
    // the same formula as EvenGrays: with 4 colours 200 gives level 2, which is 170.
    auto level = [top](int v) { return (v * top + 127) / 255; };
    auto value = [top](int i) { return (i * 255 + top / 2) / top; };
    // The gap between neighbouring greys, 85 for 4 colours, sizes the ordered-dither offset.
    const int spread = 255 / top;
    std::vector<uint8_t> gray(static_cast<size_t>(w)), indices(static_cast<size_t>(w));
    std::vector<int> errors[2];
    if (dither == TDither::Diffusion)
        errors[0].assign(size_t(w + 2), 0), errors[1].assign(size_t(w + 2), 0);
    for (int y = 0; y < h; ++y) {
        ExpandRowGray(source, lut, y, 0, w, gray.data());
        if (dither == TDither::Diffusion) {
            int* cur = errors[y & 1].data();
            int* next = errors[(y + 1) & 1].data();
            std::fill(next, next + w + 2, 0);
            const int step = (y & 1) ? -1 : 1;
            for (int i = 0, x = step > 0 ? 0 : w - 1; i < w; ++i, x += step) {
                // The same error diffusion and serpentine order as MapColors, on one channel.
                const int v = Clamp255(gray[size_t(x)] + ((cur[x + 1] + 8) >> 4));
                const int k = level(v);
                indices[size_t(x)] = uint8_t(k);
                const int err = v - value(k);
                cur[x + 1 + step] += err * 7;
                next[x + 1 - step] += err * 3;
                next[x + 1] += err * 5;
                next[x + 1 + step] += err;
            }
        } else {
            for (int x = 0; x < w; ++x) {
                int v = gray[size_t(x)];
                if (dither == TDither::Ordered) v = Clamp255(v + OrderedOffset(x, y, spread));
                indices[size_t(x)] = uint8_t(level(v));
            }
        }
        uint8_t* out = target.ScanLine(y);
        if (bits == 8) {
            std::memcpy(out, indices.data(), size_t(w));
        } else {
            std::memset(out, 0, size_t(target.Stride()));
            for (int x = 0; x < w; ++x)
                SetIndex(out, x, bits, indices[size_t(x)]);
        }
    }
}

TImageFormat FormatFor(int entries) {
    // 2 entries take 1 bit, 3 to 16 take 4 bits, more take 8.
    return entries <= 2 ? ifBW : entries <= 16 ? ifColor4 : ifColor8;
}

std::unique_ptr<TDibGraphic> MapOntoPalette(const TDibGraphic& source, const TPalette& palette,
                                            TDither dither, TImageFormat format) {
    CheckImageSize(source.Width(), source.Height(), FormatBitCount(format));
    auto target = NewLike(source, source.Width(), source.Height(), format, &palette);
    TNearestColor nearest(palette);
    // spread is 255 over one less than the cube root of the entry count: 216 entries give 51, 16
    // give 167, and 8 or fewer give 255.
    const int spread = int(255 / std::max(1.0, std::cbrt(double(palette.palNumEntries)) - 1));
    MapColors(
        source, *target, dither, spread,
        [&](int r, int g, int b) { return nearest.Nearest(r, g, b); }, palette);
    return target;
}

} // namespace

std::unique_ptr<TDibGraphic> ReduceColors(const TDibGraphic& source, int colors, int flags) {
    CheckNotEmpty(source);
    if (colors < 2 || colors > 256)
        throw EZudeveraError("The number of colors must be between 2 and 256");
    const TDither dither = DitherOf(flags);

    // 2 colours default to grey and more to an optimised palette; the flags are tested in the
    // order grey, fixed, median cut, optimal, and the first one set wins; fixed with 2 colours is
    // also grey.
    enum { Gray, Fixed, MedianCut, Optimal } kind = colors == 2 ? Gray : Optimal;
    if (flags & rfGrayPalette)
        kind = Gray;
    else if (flags & rfFixedPalette)
        kind = colors == 2 ? Gray : Fixed;
    else if (flags & rfMedianCutPalette)
        kind = MedianCut;
    else if (flags & rfOptimalPalette)
        kind = Optimal;

    if (kind == Gray) {
        // 2, 16 and 256 greys get the 1-bit and the grey formats; other counts use the palette
        // format of FormatFor, filled with greys.
        const TImageFormat format = colors == 2     ? ifBW
                                    : colors == 16  ? ifGray4
                                    : colors == 256 ? ifGray8
                                                    : FormatFor(colors);
        CheckImageSize(source.Width(), source.Height(), FormatBitCount(format));
        const TPalette palette = EvenGrays(colors);
        auto target = NewLike(source, source.Width(), source.Height(), format, &palette);
        MapGrays(source, *target, colors, dither);
        return target;
    }
    if (kind == Fixed)
        return MapOntoPalette(source, FixedPalette(colors), dither, FormatFor(colors));

    // The size check comes before any scan of the pixels.
    CheckImageSize(source.Width(), source.Height(), FormatBitCount(FormatFor(colors)));
    // Few enough colours: keep them exactly.
    auto exact = std::make_unique<TExactColors>();
    // Collect gives up once colors + 1 distinct colours appear; then the exact table is released
    // and the palette is built from the histogram.
    if (exact->Collect(source, colors)) {
        const TPalette palette = exact->Palette();
        auto target = NewLike(source, source.Width(), source.Height(), FormatFor(colors), &palette);
        MapColors(
            source, *target, TDither::None, 0,
            [&](int r, int g, int b) {
                return exact->Find(MakeColor(uint8_t(r), uint8_t(g), uint8_t(b)));
            },
            palette);
        return target;
    }
    exact.reset();

    std::vector<TPoint> points = Points(BuildHistogram(source));
    // Optimal runs up to 6 k-means rounds after the median cut; MedianCut runs none.
    TPalette palette = MedianCutPalette(std::move(points), colors, kind == Optimal ? 6 : 0);
    // Distinct colours that all fall in one 5-bit cell give a single point and so one box; the
    // entry count is then raised to 2.
    if (palette.palNumEntries < 2) palette.palNumEntries = 2;
    return MapOntoPalette(source, palette, dither, FormatFor(colors));
}

std::unique_ptr<TDibGraphic> ReduceColorsToPalette(const TDibGraphic& source,
                                                   const TPalette& palette, int flags) {
    CheckNotEmpty(source);
    // The entry count, 1 to 256, also picks the bits of the result through FormatFor.
    if (palette.palNumEntries < 1 || palette.palNumEntries > 256)
        throw EZudeveraError("The palette must have between 1 and 256 entries");
    return MapOntoPalette(source, palette, DitherOf(flags), FormatFor(palette.palNumEntries));
}

} // namespace lumora
