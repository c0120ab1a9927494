// Rotation: exact quarter turns for every format, bilinear sampling for
// other angles with per-row fixed-point increments.
#include "image/ImageGuard.h"
#include "image/ImageOps.h"
#include "image/ImageOpsRows.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace lumora {

using namespace ops;

namespace {

int NormalAngle(int angle) {
    int a = angle % 36000;
    return a < 0 ? a + 36000 : a;
}

// Quarter turns counter-clockwise (1, 2, 3). Target (x, y) reads source
// (W−1−y, x), (W−1−x, H−1−y) or (y, H−1−x).
//
// One and three quarters read the source down its columns. Walking whole
// target rows would touch a new source row (and page) for every pixel, so
// those turns of 8- and 24-bit pictures go in square tiles whose source and
// target rows both stay in the first-level cache. A half turn reads rows
// backwards and needs no tiles.
constexpr int QuarterTile = 64;

template <int Bytes>
void RotateQuarterTiled(const TDibGraphic& source, TDibGraphic& target, int quarters) {
    const int sw = source.Width(), sh = source.Height();
    const int tw = target.Width(), th = target.Height();
    const uint8_t* top = source.ScanLine(0);
    const ptrdiff_t down = -ptrdiff_t(source.Stride());
    const size_t used = size_t(Bytes) * size_t(tw), padding = size_t(target.Stride()) - used;
    if (padding)
        for (int y = 0; y < th; ++y)
            std::memset(target.ScanLine(y) + used, 0, padding);
    const int tile = quarters == 2 ? tw : QuarterTile;
    for (int y0 = 0; y0 < th; y0 += tile) {
        const int y1 = std::min(th, y0 + tile);
        for (int x0 = 0; x0 < tw; x0 += tile) {
            const int x1 = std::min(tw, x0 + tile);
            for (int y = y0; y < y1; ++y) {
                uint8_t* out = target.ScanLine(y) + Bytes * x0;
                // Source of target (x0, y) and the step between target columns.
                const uint8_t* p;
                ptrdiff_t step;
                if (quarters == 1) {
                    p = top + Bytes * (sw - 1 - y) + down * x0;
                    step = down;
                } else if (quarters == 2) {
                    p = top + Bytes * (sw - 1 - x0) + down * (sh - 1 - y);
                    step = -Bytes;
                } else {
                    p = top + Bytes * y + down * (sh - 1 - x0);
                    step = -down;
                }
                for (int x = x0; x < x1; ++x, p += step, out += Bytes) {
                    if constexpr (Bytes == 3) {
                        const uint8_t b = p[0], g = p[1], r = p[2];
                        out[0] = b, out[1] = g, out[2] = r;
                    } else {
                        *out = *p;
                    }
                }
            }
        }
    }
}

void RotateQuarter(const TDibGraphic& source, TDibGraphic& target, int quarters) {
    const int bits = source.BitCount();
    if (bits == 24) return RotateQuarterTiled<3>(source, target, quarters);
    if (bits == 8) return RotateQuarterTiled<1>(source, target, quarters);
    const int sw = source.Width(), sh = source.Height();
    const int tw = target.Width(), th = target.Height();
    const uint8_t* top = source.ScanLine(0);
    const ptrdiff_t down = -ptrdiff_t(source.Stride());
    for (int y = 0; y < th; ++y) {
        uint8_t* out = target.ScanLine(y);
        std::memset(out, 0, size_t(target.Stride()));
        // Source position of target (0, y) and its step per target column.
        int sx, sy, dx, dy;
        switch (quarters) {
        case 1:
            sx = sw - 1 - y, sy = 0, dx = 0, dy = 1;
            break;
        case 2:
            sx = sw - 1, sy = sh - 1 - y, dx = -1, dy = 0;
            break;
        default:
            sx = y, sy = sh - 1, dx = 0, dy = -1;
            break;
        }
        for (int x = 0; x < tw; ++x, sx += dx, sy += dy)
            SetIndex(out, x, bits, GetIndex(top + down * sy, sx, bits));
    }
}

// Geometry of a free rotation: the source position sampled by target pixel
// (x, y), as a start per row and a step per column (cos, sin), in 32.32
// fixed point with pixel centres at integers.
struct TRotation {
    double cosA, sinA;
    double sourceCx, sourceCy, targetCx, targetCy;
    int64_t stepX, stepY;
    void RowStart(int y, int64_t& fx, int64_t& fy) const {
        // Inverse of a counter-clockwise turn on a y-down grid.
        double dx = 0.5 - targetCx, dy = y + 0.5 - targetCy;
        double sx = dx * cosA - dy * sinA + sourceCx - 0.5;
        double sy = dx * sinA + dy * cosA + sourceCy - 0.5;
        fx = int64_t(std::llround(sx * 4294967296.0));
        fy = int64_t(std::llround(sy * 4294967296.0));
    }
};

TRotation MakeRotation(int sw, int sh, int tw, int th, int angle) {
    const double a = angle / 100.0 * std::numbers::pi / 180.0;
    TRotation r{std::cos(a), std::sin(a), sw / 2.0, sh / 2.0, tw / 2.0, th / 2.0, 0, 0};
    r.stepX = int64_t(std::llround(r.cosA * 4294967296.0));
    r.stepY = int64_t(std::llround(r.sinA * 4294967296.0));
    return r;
}

// Hands the memory of source rows back to the system once no target row
// still to come reads them, so that a large source and its rotated copy do
// not both stay resident. The rows' contents are lost: only for a source
// that is thrown away afterwards.
class RowReleaser {
public:
    RowReleaser(TDibGraphic& source, const TRotation& r, int targetWidth)
        : source_(source), r_(r), lastColumn_(targetWidth - 1), low_(0),
          high_(source.Height() - 1) {}

    // Called before target row y is computed.
    void Before(int y) {
        if (y == 0 || y % 16 != 0) return;
        // A target row is a straight line through the source; the rows it
        // reads are those of its part inside the source (widened by the
        // bilinear taps and a margin for rounding). As the target rows go
        // down, that part sweeps the source down when cos ≥ 0 and up
        // otherwise, so what lies behind it is never read again.
        int64_t fx, fy;
        r_.RowStart(y, fx, fy);
        constexpr double One = 4294967296.0, Margin = 3;
        const double sx = double(fx) / One, sy = double(fy) / One;
        const double dx = double(r_.stepX) / One, dy = double(r_.stepY) / One;
        double from = 0, to = lastColumn_;
        auto clip = [&](double start, double step, double size) {
            const double low = -1 - Margin, high = size + Margin;
            if (std::fabs(step) < 1e-12) {
                if (start < low || start > high) to = -1;
                return;
            }
            double a = (low - start) / step, b = (high - start) / step;
            if (a > b) std::swap(a, b);
            from = std::max(from, a);
            to = std::min(to, b);
        };
        clip(sx, dx, source_.Width());
        clip(sy, dy, source_.Height());
        if (from > to) return; // this row reads nothing of the source
        const double ya = sy + from * dy, yb = sy + to * dy;
        const double first = std::floor(std::min(ya, yb)) - Margin,
                     last = std::floor(std::max(ya, yb)) + 1 + Margin;
        if (r_.cosA >= 0)
            ReleaseTop(int(std::clamp<double>(first, 0, source_.Height())));
        else
            ReleaseBottom(int(std::clamp<double>(last, -1, source_.Height() - 1)));
    }

private:
    // Rows [low_, to) (counted from the top) are not needed any more.
    void ReleaseTop(int to) {
        if (to <= low_) return;
        // Bottom-up storage: the top rows are at the end of the block.
        Release(source_.ScanLine(to - 1), source_.ScanLine(low_) + source_.Stride());
        low_ = to;
    }
    // Rows (from, high_] are not needed any more.
    void ReleaseBottom(int from) {
        if (from >= high_) return;
        Release(source_.ScanLine(high_), source_.ScanLine(from + 1) + source_.Stride());
        high_ = from;
    }
    static void Release(uint8_t* begin, uint8_t* end) {
        static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
        const uintptr_t from = (uintptr_t(begin) + page - 1) & ~(page - 1);
        const uintptr_t to = uintptr_t(end) & ~(page - 1);
        // Only whole pages inside the rows; failing is harmless (the memory stays).
        if (to > from) ::madvise(reinterpret_cast<void*>(from), size_t(to - from), MADV_DONTNEED);
    }

    TDibGraphic& source_;
    const TRotation& r_;
    int lastColumn_, low_, high_;
};

// Bilinear rotation of a 1- or 3-channel raster; taps outside the source
// count as the background, so the edges blend into it. With a releaser the
// source rows are given back as the rows that read them are done.
template <int C>
void RotateBilinear(const TDibGraphic& source, TDibGraphic& target, const TRotation& r,
                    const uint8_t* background, RowReleaser* releaser = nullptr) {
    const int sw = source.Width(), sh = source.Height(), tw = target.Width(), th = target.Height();
    const uint8_t* top = source.ScanLine(0);
    const ptrdiff_t down = -ptrdiff_t(source.Stride());
    for (int y = 0; y < th; ++y) {
        if (releaser) releaser->Before(y);
        uint8_t* out = target.ScanLine(y);
        int64_t fx, fy;
        r.RowStart(y, fx, fy);
        for (int x = 0; x < tw; ++x, fx += r.stepX, fy += r.stepY, out += C) {
            const int64_t ix = fx >> 32, iy = fy >> 32;
            const uint32_t wx = uint32_t(fx >> 24) & 255, wy = uint32_t(fy >> 24) & 255;
            if (ix >= 0 && iy >= 0 && ix < sw - 1 && iy < sh - 1) {
                const uint8_t* p0 = top + down * iy + C * ix;
                const uint8_t* p1 = p0 + down;
                for (int c = 0; c < C; ++c) {
                    uint32_t t = p0[c] * (256 - wx) + p0[c + C] * wx;
                    uint32_t b = p1[c] * (256 - wx) + p1[c + C] * wx;
                    out[c] = uint8_t((t * (256 - wy) + b * wy + 32768) >> 16);
                }
            } else if (ix >= -1 && iy >= -1 && ix < sw && iy < sh) {
                const uint8_t* taps[4];
                for (int k = 0; k < 4; ++k) {
                    int64_t tx = ix + (k & 1), ty = iy + (k >> 1);
                    taps[k] = (tx >= 0 && ty >= 0 && tx < sw && ty < sh) ? top + down * ty + C * tx
                                                                         : background;
                }
                for (int c = 0; c < C; ++c) {
                    uint32_t t = taps[0][c] * (256 - wx) + taps[1][c] * wx;
                    uint32_t b = taps[2][c] * (256 - wx) + taps[3][c] * wx;
                    out[c] = uint8_t((t * (256 - wy) + b * wy + 32768) >> 16);
                }
            } else {
                for (int c = 0; c < C; ++c)
                    out[c] = background[c];
            }
        }
    }
}

// Nearest-neighbour rotation of a 1-bit raster.
void RotateNearest1(const TDibGraphic& source, TDibGraphic& target, const TRotation& r,
                    int background) {
    const int sw = source.Width(), sh = source.Height(), tw = target.Width(), th = target.Height();
    const uint8_t* top = source.ScanLine(0);
    const ptrdiff_t down = -ptrdiff_t(source.Stride());
    constexpr int64_t Half = int64_t(1) << 31;
    for (int y = 0; y < th; ++y) {
        uint8_t* out = target.ScanLine(y);
        std::memset(out, 0, size_t(target.Stride()));
        int64_t fx, fy;
        r.RowStart(y, fx, fy);
        for (int x = 0; x < tw; ++x, fx += r.stepX, fy += r.stepY) {
            const int64_t ix = (fx + Half) >> 32, iy = (fy + Half) >> 32;
            int v = background;
            if (ix >= 0 && iy >= 0 && ix < sw && iy < sh) v = GetIndex(top + down * iy, int(ix), 1);
            if (v) SetIndex(out, x, 1, 1);
        }
    }
}

int NearestOfTwo(const TPalette& palette, uint32_t color) {
    auto dist = [&](int i) {
        const TRgbQuad& q = palette.palPalEntry[i];
        int db = q.rgbBlue - int(color & 255), dg = q.rgbGreen - int((color >> 8) & 255),
            dr = q.rgbRed - int((color >> 16) & 255);
        return db * db + dg * dg + dr * dr;
    };
    return dist(1) < dist(0) ? 1 : 0;
}

} // namespace

void RotatedSize(int width, int height, int angle, int& rotatedWidth, int& rotatedHeight) {
    const int a = NormalAngle(angle);
    if (a % 9000 == 0) {
        const bool swap = a == 9000 || a == 27000;
        rotatedWidth = swap ? height : width;
        rotatedHeight = swap ? width : height;
        return;
    }
    const double rad = a / 100.0 * std::numbers::pi / 180.0;
    const double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    rotatedWidth = int(std::lround(width * c + height * s));
    rotatedHeight = int(std::lround(width * s + height * c));
    if (rotatedWidth < 1) rotatedWidth = 1;
    if (rotatedHeight < 1) rotatedHeight = 1;
}

namespace {

// The rotation of both entry points; `consumed` is the source when its rows
// may be given back while the target is filled.
std::unique_ptr<TDibGraphic> Rotate(const TDibGraphic& source, int angle, uint32_t background,
                                    std::unique_ptr<TDibGraphic> consumed) {
    CheckNotEmpty(source);
    const int a = NormalAngle(angle);
    int tw, th;
    RotatedSize(source.Width(), source.Height(), a, tw, th);
    const TImageFormat format = source.ImageFormat();

    if (a % 9000 == 0) {
        CheckImageSize(tw, th, source.BitCount());
        auto target =
            NewLike(source, tw, th, format, format == ifRGB24 ? nullptr : &source.Palette());
        if (a == 0)
            std::memcpy(target->Bits(), source.Bits(), source.ImageSize());
        else
            RotateQuarter(source, *target, a / 9000);
        if (a == 9000 || a == 27000)
            target->SetPelsPerMeter(source.InfoHeader().biYPelsPerMeter,
                                    source.InfoHeader().biXPelsPerMeter);
        return target;
    }

    const TRotation r = MakeRotation(source.Width(), source.Height(), tw, th, a);
    if (format == ifBW) {
        CheckImageSize(tw, th, 1);
        auto target = NewLike(source, tw, th, ifBW, &source.Palette());
        RotateNearest1(source, *target, r, NearestOfTwo(source.Palette(), background));
        return target;
    }
    const bool gray = format != ifRGB24 && HandledAsGray(source);
    CheckImageSize(tw, th, gray ? 8 : 24);
    std::unique_ptr<TDibGraphic> holder;
    const TDibGraphic& direct = AsDirect(source, holder);
    auto target = NewLike(source, tw, th, gray ? ifGray8 : ifRGB24, nullptr);
    // A converted copy is all that is read from here on.
    if (holder) consumed.reset();
    TDibGraphic* releasable = holder ? holder.get() : consumed.get();
    std::optional<RowReleaser> releaser;
    if (releasable) releaser.emplace(*releasable, r, tw);
    RowReleaser* release = releaser ? &*releaser : nullptr;
    const uint8_t blue = uint8_t(background), green = uint8_t(background >> 8),
                  red = uint8_t(background >> 16);
    if (gray) {
        const uint8_t bg[1] = {Luma(red, green, blue)};
        RotateBilinear<1>(direct, *target, r, bg, release);
    } else {
        const uint8_t bg[3] = {blue, green, red};
        RotateBilinear<3>(direct, *target, r, bg, release);
    }
    return target;
}

} // namespace

std::unique_ptr<TDibGraphic> RotateImage(const TDibGraphic& source, int angle,
                                         uint32_t background) {
    return Rotate(source, angle, background, nullptr);
}

std::unique_ptr<TDibGraphic> RotateImage(std::unique_ptr<TDibGraphic> source, int angle,
                                         uint32_t background) {
    if (!source) throw EZudeveraError("The image is empty");
    const TDibGraphic& view = *source;
    return Rotate(view, angle, background, std::move(source));
}

} // namespace lumora
