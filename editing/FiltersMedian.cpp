/*
 * Replaces each byte of a 24-bit image with the median of the same-channel bytes in one of nine
 * window shapes, then the spot rule picks either that median or the original byte. Window cells
 * and a pruned selection network for each level are built at compile time. The SSE2 path runs the
 * network on 16 bytes at once; without SSE2, std::nth_element finds each byte's median.
 * ForEachMedianRow feeds every output row from a ring of padded row copies, so reads never see
 * bytes already written, even when image and source are the same object. Level 2 under SSE2 has
 * its own routine that sorts columns first.
 */
#include "editing/FiltersMedian.h"

#include "editing/FilterRows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora {

using filters::IsRgb24;
using filters::TRowRing;

namespace {

// Levels 1–2 reach one pixel out, levels 3, 4 and 6 two, and all others three. Level 5 needs 3
// because its window includes the cells at (±3, 0) and (0, ±3).
constexpr int WindowRadius(int level) {
    return level <= 2 ? 1 : level == 3 || level == 4 || level == 6 ? 2 : 3;
}

// Bounds the offset by the level's radius, then filters by the Manhattan distance dist = |dx| +
// |dy|. For level 5, (3, 0) passes because dist is 3 and the cell lies on the centre row, while
// (2, 1) also has dist 3 but fails. Level 8 keeps dist ≤ 4 inside 7×7, which drops (3,2), (2,3)
// and (3,3) in each corner: 49 − 12 = 37 cells.
constexpr bool WindowHas(int level, int dx, int dy) {
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const int r = WindowRadius(level);
    if (ax > r || ay > r) return false;
    const int dist = ax + ay;
    switch (level) {
    case 1:
        return dist <= 1;
    case 2:
        return true;
    case 3:
        return ax == 0 || ay == 0;
    case 4:
        return dist <= 2;
    case 5:
        return dist <= 2 || ((ax == 0 || ay == 0) && dist == 3);
    case 6:
        return true;
    case 7:
        return dist <= 3;
    case 8:
        return dist <= 4;
    case 9:
        return true;
    default:
        return false;
    }
}

// The cells of a level as (dx, dy) pairs, row by row.
struct TWindow {
    // Number of filled entries in cells. 49 is the full 7×7 window, the largest any level uses.
    int count = 0;
    std::array<std::pair<int8_t, int8_t>, 49> cells{};
};

// Scans dy and then dx from −3 to 3, so cells come out top row first and left to right. The
// static_assert further down pins each level's count.
constexpr TWindow MakeWindow(int level) {
    TWindow w;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (WindowHas(level, dx, dy)) w.cells[size_t(w.count++)] = {int8_t(dx), int8_t(dy)};
    return w;
}

// ---- selection networks ----
//
// Batcher's odd-even merge sort, restricted to n inputs (comparators that
// would touch the missing inputs are dropped, as if those were +∞), then
// pruned backwards to the comparators that the middle output depends on.
// Each kept comparator says whether its lower (min) and / or upper (max)
// output is still needed.
struct TComparator {
    // Indices into the value array, with lo < hi. keepMin and keepMax are set only by the backward
    // pruning pass.
    uint8_t lo = 0, hi = 0;
    bool keepMin = false, keepMax = false;
};

struct TNetwork {
    int count = 0;
    // Room for every comparator of the unpruned network. The generator writes without a bounds
    // check, so constant evaluation fails if a network ever needed more.
    std::array<TComparator, 640> steps{};
};

// The four nested loops emit Batcher's comparators for a power-of-two size. The j and i bounds
// keep i + j + k ≤ n − 1, which drops every pair that touches a missing input. The (i + j) / (2p)
// test keeps only pairs inside the same merge block of size 2p. The result is then pruned
// backwards and reversed into forward order.
constexpr TNetwork MakeMedianNetwork(int n) {
    TNetwork all;
    for (int p = 1; p < n; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k <= n - 1; j += 2 * k)
                for (int i = 0; i <= std::min(k - 1, n - j - k - 1); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p))
                        all.steps[size_t(all.count++)] = {uint8_t(i + j), uint8_t(i + j + k), true,
                                                          true};
    // Backwards: which values are still needed after each step.
    std::array<bool, 64> needed{};
    // The only output finally wanted is the median slot. For example n = 9 gives index 4 and n =
    // 25 gives 12.
    needed[size_t((n - 1) / 2)] = true;
    TNetwork kept;
    std::array<TComparator, 640> reversed{};
    for (int s = all.count - 1; s >= 0; --s) {
        TComparator c = all.steps[size_t(s)];
        c.keepMin = needed[c.lo];
        c.keepMax = needed[c.hi];
        // A comparator neither of whose outputs feeds a needed value is dropped. The needed flags
        // of its slots stay as they were.
        if (!c.keepMin && !c.keepMax) continue;
        // A kept comparator's min and max each depend on both inputs, so both slots are needed
        // before this step.
        needed[c.lo] = needed[c.hi] = true;
        reversed[size_t(kept.count++)] = c;
    }
    // The backward pass collected the steps last first, so they are copied back in execution
    // order.
    for (int s = 0; s < kept.count; ++s)
        kept.steps[size_t(s)] = reversed[size_t(kept.count - 1 - s)];
    return kept;
}

template <int Level> struct TLevel {
    static constexpr TWindow window = MakeWindow(Level);
    static constexpr int radius = WindowRadius(Level);
    // Depends on window being initialised first. Its member order provides that.
    static constexpr TNetwork network = MakeMedianNetwork(window.count);
};

// The spot rule on one byte.
[[maybe_unused]] inline uint8_t SpotPick(uint8_t value, uint8_t median, int spot, int threshold) {
    // Same rule as TSpotRule::Apply, with threshold = min(255, |4 × spot|). For example spot = 3
    // gives threshold 12: a value of 200 with median 90 becomes 90, while a value of 10 is kept
    // because it is not above 12.
    if (spot == 0) return median;
    if (value <= threshold) return value;
    if (spot < 0 ? value < median : value > median) return median;
    return value;
}

#if defined(__SSE2__)

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// a > b for unsigned bytes: all ones where it holds.
inline __m128i GreaterU8(__m128i a, __m128i b) {
    // The saturating difference a − b is zero exactly when a ≤ b. Comparing with zero therefore
    // marks a ≤ b, and the XOR with all ones turns that into a > b. For a = 5, b = 7 the
    // difference is 0, the mask becomes 0xFF, and the result is 0.
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(a, b), _mm_setzero_si128()),
                         _mm_set1_epi8(-1));
}

// The spot rule on 16 bytes.
struct TSpotRule {
    int spot = 0;
    __m128i threshold;
    explicit TSpotRule(int s) : spot(s) {
        // Computed once per call, in the same way as the scalar path, and broadcast to all 16
        // lanes.
        const int t = std::min(255, std::abs(4 * s));
        threshold = _mm_set1_epi8(char(uint8_t(t)));
    }
    __m128i Apply(__m128i value, __m128i median) const {
        if (spot == 0) return median;
        __m128i take = GreaterU8(value, threshold);
        // A lane takes the median only when it is above the threshold and on the side the sign of
        // spot selects: below the median for pepper, above it for salt.
        take = _mm_and_si128(take, spot < 0 ? GreaterU8(median, value) : GreaterU8(value, median));
        // Bitwise blend of the two inputs: median where take is all ones, value where it is zero.
        return _mm_or_si128(_mm_and_si128(take, median), _mm_andnot_si128(take, value));
    }
};

template <const TNetwork& Net, size_t I> inline void Step(__m128i* v) {
    // The comparator is a constant expression, so the if constexpr tests below drop whichever of
    // min or max the median never uses.
    constexpr TComparator c = Net.steps[I];
    const __m128i a = v[c.lo], b = v[c.hi];
    if constexpr (c.keepMin) v[c.lo] = _mm_min_epu8(a, b);
    if constexpr (c.keepMax) v[c.hi] = _mm_max_epu8(a, b);
}

// The fold expression unrolls every kept comparator in order, with no run-time loop or index
// arithmetic.
template <const TNetwork& Net, size_t... I>
inline void RunNetwork(__m128i* v, std::index_sequence<I...>) {
    (Step<Net, I>(v), ...);
}

// Medians of 16 consecutive bytes at p; rows[k] is the copied row at dy = k − radius.
template <int Level> inline __m128i MedianChunk(const uint8_t* const* rows, int p) {
    using L = TLevel<Level>;
    __m128i v[L::window.count];
    for (int i = 0; i < L::window.count; ++i) {
        const auto [dx, dy] = L::window.cells[size_t(i)];
        // One pixel is three bytes, so p + 3 × dx is the same channel dx pixels away. Reads reach
        // up to 3 × radius bytes outside the row, plus the 16-byte vector width, which the ring's
        // padded copies cover.
        v[i] = Load(rows[dy + L::radius] + p + 3 * dx);
    }
    RunNetwork<L::network>(v, std::make_index_sequence<size_t(L::network.count)>{});
    // After the pruned network, only this slot is guaranteed to hold its sorted value.
    return v[(L::window.count - 1) / 2];
}

// Runs chunk(p) → 16 output bytes over bytes [0, rowBytes) of out.
template <typename Chunk> inline void ForEachChunk(uint8_t* out, int rowBytes, Chunk chunk) {
    // Full chunks first. A ragged tail is redone as the last 16 bytes of the row, overlapping the
    // previous chunk with identical results. For example rowBytes = 40 uses p = 0, 16 and then 24.
    if (rowBytes >= 16) {
        int p = 0;
        for (; p + 16 <= rowBytes; p += 16)
            Store(out + p, chunk(p));
        if (p < rowBytes) Store(out + rowBytes - 16, chunk(rowBytes - 16));
    } else {
        // Rows shorter than 16 bytes go through a scratch buffer, so nothing past rowBytes is
        // written.
        alignas(16) uint8_t tmp[16];
        Store(tmp, chunk(0));
        std::memcpy(out, tmp, size_t(rowBytes));
    }
}

#endif

// Walks the rows with a ring of padded copies of source's rows; rowFn(out,
// rows, y) gets the 2R + 1 window rows (top first) for output row y of image.
template <int Radius, typename RowFn>
void ForEachMedianRow(TDibGraphic& image, const TDibGraphic& source, TRowProgress* progress,
                      RowFn rowFn) {
    const int width = image.Width(), height = image.Height();
    const int rowBytes = 3 * width;
    // Stride bytes beyond the pixels. They are copied from source below so the result matches it
    // byte for byte.
    const size_t padding = size_t(image.Stride()) - size_t(rowBytes);
    // 2R + 2 slots of rowBytes, each padded so window and vector reads past both row ends stay in
    // bounds.
    TRowRing ring(2 * Radius + 2, rowBytes, 3 * Radius + 16);
    // Index of the last source row copied into the ring, −1 before any.
    int loaded = -1;
    const uint8_t* rows[2 * Radius + 1];
    for (int y = 0; y < height; ++y) {
        // Rows are copied just before first use, at most R ahead of y. An in-place source row is
        // therefore copied before its output row is written.
        const int need = std::min(height - 1, y + Radius);
        while (loaded < need)
            ring.Load(source, ++loaded, true);
        for (int k = 0; k <= 2 * Radius; ++k)
            rows[k] = ring.Row(std::clamp(y + k - Radius, 0, height - 1));
        rowFn(image.ScanLine(y), rows, y);
        // The row's padding, which no pixel covers, as source has it.
        if (&source != &image && padding > 0)
            std::memcpy(image.ScanLine(y) + rowBytes, source.ScanLine(y) + rowBytes, padding);
        // Reports the count of finished rows, 1 after the first.
        if (progress) progress->Done(y + 1);
    }
}

template <int Level>
void MedianLevel(TDibGraphic& image, const TDibGraphic& source, TRowProgress* progress, int spot) {
    using L = TLevel<Level>;
    const int rowBytes = 3 * image.Width();
#if defined(__SSE2__)
    // Built once per call, not per chunk.
    const TSpotRule rule(spot);
    ForEachMedianRow<L::radius>(
        image, source, progress, [&](uint8_t* out, const uint8_t* const* rows, int) {
            const uint8_t* centre = rows[L::radius];
            ForEachChunk(out, rowBytes, [&](int p) {
                return rule.Apply(Load(centre + p), MedianChunk<Level>(rows, p));
            });
        });
#else
    // Same threshold as TSpotRule, so both paths give the same bytes.
    const int threshold = std::min(255, std::abs(4 * spot));
    ForEachMedianRow<L::radius>(
        image, source, progress, [&](uint8_t* out, const uint8_t* const* rows, int) {
            // Sized for the largest window; only the first window.count entries are used.
            uint8_t values[49];
            for (int p = 0; p < rowBytes; ++p) {
                for (int i = 0; i < L::window.count; ++i) {
                    const auto [dx, dy] = L::window.cells[size_t(i)];
                    values[i] = rows[dy + L::radius][p + 3 * dx];
                }
                // Only the median element is placed correctly; the rest of values stays partly
                // ordered.
                std::nth_element(values, values + (L::window.count - 1) / 2,
                                 values + L::window.count);
                out[p] = SpotPick(rows[L::radius][p], values[(L::window.count - 1) / 2], spot,
                                  threshold);
            }
        });
#endif
}

#if defined(__SSE2__)
// The full 3×3 window: each column of three is sorted once per position and
// shared by the three outputs that use it; the median of nine is then the
// median of (largest low, median of middles, smallest high).
void Median3x3(TDibGraphic& image, const TDibGraphic& source, TRowProgress* progress, int spot) {
    // Sorting each column of three once serves the three output positions that share it.
    const int rowBytes = 3 * image.Width();
    const TSpotRule rule(spot);
    // Sorted columns for byte positions −3 .. rowBytes + 2 (and vector slack).
    const size_t span = size_t(rowBytes) + 6 + 32;
    std::vector<uint8_t> sorted(3 * span, 0);
    // Offset by 3 so that index −3, the left-neighbour column of byte 0, is valid.
    uint8_t* lo = sorted.data() + 3;
    uint8_t* mid = lo + span;
    uint8_t* hi = mid + span;
    ForEachMedianRow<1>(
        image, source, progress, [&](uint8_t* out, const uint8_t* const* rows, int) {
            const int first = -3, last = rowBytes + 3; // columns [first, last)
            for (int q = first; q < last; q += 16) {
                // Sorts the three rows of each byte column into a ≤ b ≤ c. For (7, 2, 5): after
                // the first pair a = 2, b = 7; then c = max(7, 5) = 7, b = max(2, 5) = 5, a = 2.
                __m128i a = Load(rows[0] + q), b = Load(rows[1] + q), c = Load(rows[2] + q);
                __m128i t = _mm_min_epu8(a, b);
                b = _mm_max_epu8(a, b);
                a = t;
                t = _mm_min_epu8(b, c);
                c = _mm_max_epu8(b, c);
                b = _mm_max_epu8(a, t);
                a = _mm_min_epu8(a, t);
                Store(lo + q, a);
                Store(mid + q, b);
                Store(hi + q, c);
            }
            ForEachChunk(out, rowBytes, [&](int p) {
                // ±3 bytes is the same channel of the neighbouring pixels. These three columns
                // form the window at p.
                __m128i maxLo =
                    _mm_max_epu8(_mm_max_epu8(Load(lo + p - 3), Load(lo + p)), Load(lo + p + 3));
                __m128i minHi =
                    _mm_min_epu8(_mm_min_epu8(Load(hi + p - 3), Load(hi + p)), Load(hi + p + 3));
                __m128i m0 = Load(mid + p - 3), m1 = Load(mid + p), m2 = Load(mid + p + 3);
                __m128i medMid =
                    _mm_max_epu8(_mm_min_epu8(m0, m1), _mm_min_epu8(_mm_max_epu8(m0, m1), m2));
                __m128i median = _mm_max_epu8(_mm_min_epu8(maxLo, medMid),
                                              _mm_min_epu8(_mm_max_epu8(maxLo, medMid), minHi));
                // Row 1 is the centre row, which the spot rule compares against the median.
                return rule.Apply(Load(rows[1] + p), median);
            });
        });
}
#endif

} // namespace

int MedianCellCount(int level) {
    // Must agree with the window counts that the static_assert below checks against MakeWindow.
    static constexpr int counts[9] = {5, 9, 9, 13, 17, 25, 25, 37, 49};
    return level >= 1 && level <= 9 ? counts[level - 1] : 0;
}

bool MedianWindowHas(int level, int dx, int dy) {
    return WindowHas(level, dx, dy);
}

static_assert(TLevel<1>::window.count == 5 && TLevel<2>::window.count == 9 &&
              TLevel<3>::window.count == 9 && TLevel<4>::window.count == 13 &&
              TLevel<5>::window.count == 17 && TLevel<6>::window.count == 25 &&
              TLevel<7>::window.count == 25 && TLevel<8>::window.count == 37 &&
              TLevel<9>::window.count == 49);

void Median(TDibGraphic& image, int level, int spot, const TDibGraphic* source,
            TRowProgress* progress) {
    if (!IsRgb24(image)) return;
    // Without a source, the image filters itself. The ring copies keep the reads independent of
    // the writes.
    const TDibGraphic& from = source ? *source : image;
    // Out-of-range levels snap to the nearest one, so 0 runs level 1 and 12 runs level 9.
    switch (std::clamp(level, 1, 9)) {
    case 1:
        MedianLevel<1>(image, from, progress, spot);
        break;
#if defined(__SSE2__)
    case 2:
        Median3x3(image, from, progress, spot);
        break;
#else
    case 2:
        MedianLevel<2>(image, from, progress, spot);
        break;
#endif
    case 3:
        MedianLevel<3>(image, from, progress, spot);
        break;
    case 4:
        MedianLevel<4>(image, from, progress, spot);
        break;
    case 5:
        MedianLevel<5>(image, from, progress, spot);
        break;
    case 6:
        MedianLevel<6>(image, from, progress, spot);
        break;
    case 7:
        MedianLevel<7>(image, from, progress, spot);
        break;
    case 8:
        MedianLevel<8>(image, from, progress, spot);
        break;
    default:
        MedianLevel<9>(image, from, progress, spot);
        break;
    }
}

} // namespace lumora
