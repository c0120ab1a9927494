#include "image/BoxShrink.h"

#include "common/ParallelRows.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora {

namespace {

// The picture positions one shown pixel along an axis takes: block i covers
// [i·s div d, (i+1)·s div d); its samples are all of them, or MaxBlockSamples
// spread evenly over a longer block.
struct TAxisBlocks {
    std::vector<int> first;   // first sample of block i, in Samples
    std::vector<int> count;   // samples of block i (1 .. MaxBlockSamples)
    std::vector<int> samples; // picture positions
    bool contiguous = true;   // every block takes all its positions
};

TAxisBlocks MakeBlocks(int sourceLength, int targetLength) {
    TAxisBlocks b;
    b.first.resize(size_t(targetLength));
    b.count.resize(size_t(targetLength));
    b.samples.reserve(size_t(targetLength) * 2);
    const int64_t s = sourceLength, d = targetLength;
    for (int64_t i = 0; i < d; ++i) {
        const int64_t start = i * s / d, length = (i + 1) * s / d - start;
        const int64_t n = std::min<int64_t>(length, MaxBlockSamples);
        b.first[size_t(i)] = int(b.samples.size());
        b.count[size_t(i)] = int(n);
        if (n < length) b.contiguous = false;
        for (int64_t k = 0; k < n; ++k)
            b.samples.push_back(int(start + (n < length ? (2 * k + 1) * length / (2 * n) : k)));
    }
    return b;
}

// x div d for x < 2^17 and d <= 512 as a multiply and a shift:
// M = ceil(2^32 / d) is exact there because x × (M·d − 2^32) < 2^32.
inline uint64_t Reciprocal(uint32_t d) {
    return ((uint64_t(1) << 32) + d - 1) / d;
}

// acc[i] = Σ rows[k][i] over the ny rows, each row read once.
void ColumnSums(const uint8_t* const* rows, int ny, size_t n, uint16_t* acc) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i lo = zero, hi = zero;
        for (int k = 0; k < ny; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i + 8), hi);
    }
#endif
    for (; i < n; ++i) {
        unsigned sum = 0;
        for (int k = 0; k < ny; ++k)
            sum += rows[k][i];
        acc[i] = uint16_t(sum);
    }
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Lanes reads the first sum lowest");
inline uint64_t Lanes(const uint16_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct TShrinkJob {
    const TDibGraphic& source;
    const TPixelTarget& target;
    const TAxisBlocks& cols;
    const TAxisBlocks& rows;
};

// Rows [y0, y1) of the target; acc holds 3 × source width column sums.
template <int Bpp> void ShrinkRows(const TShrinkJob& job, int y0, int y1, uint16_t* acc) {
    const int sw = job.source.Width();
    const size_t n = size_t(sw) * 3;
    const TAxisBlocks& cols = job.cols;
    uint64_t recip[MaxBlockSamples + 1];
    for (int y = y0; y < y1; ++y) {
        // Column sums of the block's rows (at most 16 × 255: 16 bits hold them).
        const int* r = job.rows.samples.data() + job.rows.first[size_t(y)];
        const int ny = job.rows.count[size_t(y)];
        const uint8_t* rowPtr[MaxBlockSamples];
        for (int k = 0; k < ny; ++k)
            rowPtr[k] = job.source.ScanLine(r[k]);
        ColumnSums(rowPtr, ny, n, acc);
        for (int nx = 1; nx <= MaxBlockSamples; ++nx)
            recip[nx] = Reciprocal(uint32_t(2 * nx * ny));
        uint8_t* out = job.target.Bits + job.target.Stride * y;
        const int tw = job.target.Width;
        for (int x = 0; x < tw; ++x, out += Bpp) {
            const int nx = cols.count[size_t(x)];
            // The three sums of a pixel travel as 16-bit lanes of one 64-bit
            // word (the fourth lane picks up the next column and is dropped):
            // a lane never passes 16 × 16 × 255, so no carry crosses lanes.
            uint64_t sum = 0;
            if (cols.contiguous) {
                const uint16_t* p = acc + 3 * size_t(cols.samples[size_t(cols.first[size_t(x)])]);
                for (int k = 0; k < nx; ++k, p += 3)
                    sum += Lanes(p);
            } else {
                const int* c = cols.samples.data() + cols.first[size_t(x)];
                for (int k = 0; k < nx; ++k)
                    sum += Lanes(acc + 3 * size_t(c[k]));
            }
            const uint32_t b = uint32_t(sum & 0xFFFF), g = uint32_t((sum >> 16) & 0xFFFF),
                           rd = uint32_t((sum >> 32) & 0xFFFF);
            // Rounded mean: (2·sum + count) div (2·count).
            const uint32_t count = uint32_t(nx * ny);
            const uint64_t m = recip[nx];
            out[0] = uint8_t(((2 * b + count) * m) >> 32);
            out[1] = uint8_t(((2 * g + count) * m) >> 32);
            out[2] = uint8_t(((2 * rd + count) * m) >> 32);
            if constexpr (Bpp == 4) out[3] = 255;
        }
    }
}

bool Acceptable(const TDibGraphic& source, const TPixelTarget& target) {
    if (source.Empty() || source.ImageFormat() != ifRGB24) return false;
    const int tw = target.Width, th = target.Height;
    if (!target.Bits || tw < 1 || th < 1 || tw > source.Width() || th > source.Height())
        return false;
    return (target.BytesPerPixel == 3 || target.BytesPerPixel == 4) &&
           target.Stride >= ptrdiff_t(tw) * target.BytesPerPixel;
}

void Shrink(const TShrinkJob& job, int y0, int y1, uint16_t* acc) {
    if (job.target.BytesPerPixel == 4)
        ShrinkRows<4>(job, y0, y1, acc);
    else
        ShrinkRows<3>(job, y0, y1, acc);
}

} // namespace

bool BoxShrink(const TDibGraphic& source, const TPixelTarget& target, int threads) {
    if (!Acceptable(source, target)) return false;
    const int tw = target.Width, th = target.Height;
    const TAxisBlocks cols = MakeBlocks(source.Width(), tw);
    const TAxisBlocks rows = MakeBlocks(source.Height(), th);
    const TShrinkJob job{source, target, cols, rows};
    // A second thread pays off only for large pictures.
    const int64_t work = int64_t(source.Width()) * source.Height();
    const int parts = std::clamp(work < (int64_t(1) << 21) ? 1 : threads, 1, std::min(th, 8));
    const size_t accLength = size_t(source.Width()) * 3;
    ParallelRows(th, parts, [&](int y0, int y1) {
        std::vector<uint16_t> acc(accLength + 4); // Lanes reads one column past the last
        Shrink(job, y0, y1, acc.data());
    });
    return true;
}

bool BoxShrinkFollowing(const TDibGraphic& source, const TPixelTarget& target,
                        TRowProgress& progress) {
    if (!Acceptable(source, target)) return false;
    const int th = target.Height;
    const TAxisBlocks cols = MakeBlocks(source.Width(), target.Width);
    const TAxisBlocks rows = MakeBlocks(source.Height(), th);
    const TShrinkJob job{source, target, cols, rows};
    std::vector<uint16_t> acc(size_t(source.Width()) * 3 + 4);
    // The picture rows target row t needs: up to its block's last sample.
    auto needed = [&rows](int t) {
        return rows.samples[size_t(rows.first[size_t(t)] + rows.count[size_t(t)] - 1)] + 1;
    };
    // A few target rows per wait: fewer wake-ups for the writer to pay for.
    constexpr int Batch = 8;
    for (int t = 0; t < th;) {
        const int last = std::min(t + Batch, th) - 1;
        int ready = progress.WaitFor(needed(last));
        if (ready < 0) return false;
        int end = t;
        while (end <= last && needed(end) <= ready)
            ++end;
        Shrink(job, t, end, acc.data());
        t = end;
    }
    return true;
}

bool BoxShrinkWriting(const TDibGraphic& source, const TPixelTarget& target, int threads,
                      const std::function<void(int y0, int y1)>& write) {
    const int sh = source.Height();
    if (!Acceptable(source, target)) {
        if (sh > 0) write(0, sh);
        return false;
    }
    const int th = target.Height;
    const TAxisBlocks cols = MakeBlocks(source.Width(), target.Width);
    const TAxisBlocks rows = MakeBlocks(sh, th);
    const TShrinkJob job{source, target, cols, rows};
    // The picture rows of target row t: its block, as MakeBlocks cuts them
    // (the blocks tile the picture, so every row is written once).
    auto blockStart = [sh, th](int t) { return int(int64_t(t) * sh / th); };
    const int64_t work = int64_t(source.Width()) * sh;
    const int parts = std::clamp(work < (int64_t(1) << 21) ? 1 : threads, 1, std::min(th, 8));
    const size_t accLength = size_t(source.Width()) * 3;
    ParallelRows(th, parts, [&](int t0, int t1) {
        std::vector<uint16_t> acc(accLength + 4); // Lanes reads one column past the last
        for (int t = t0; t < t1; ++t) {
            write(blockStart(t), blockStart(t + 1));
            Shrink(job, t, t + 1, acc.data());
        }
    });
    return true;
}

int ViewShrinkThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

} // namespace lumora
