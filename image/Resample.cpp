// Scaling: nearest neighbour, separable area-averaging / bilinear, and the
// 1-bit modes that keep black or white lines.
#include "image/ImageGuard.h"
#include "image/ImageOps.h"
#include "image/ImageOpsRows.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace lumora {

using namespace ops;

namespace {

// Weights of one axis: target pixel i takes source pixels first[i] ..
// first[i] + count[i] − 1 with weights weight[offset[i] + k], summing to 65536.
struct TAxisWeights {
    std::vector<int> first, count, offset;
    std::vector<uint32_t> weight;
};

constexpr uint32_t WeightOne = 65536;

TAxisWeights MakeWeights(int sourceLength, int targetLength) {
    TAxisWeights w;
    w.first.resize(size_t(targetLength));
    w.count.resize(size_t(targetLength));
    w.offset.resize(size_t(targetLength));
    const int64_t s = sourceLength, d = targetLength;
    for (int64_t i = 0; i < d; ++i) {
        w.offset[size_t(i)] = int(w.weight.size());
        if (d < s) {
            // Target pixel i covers [i·s, (i+1)·s) in units of 1/d source pixel.
            int64_t start = i * s, end = (i + 1) * s;
            int64_t k0 = start / d, k1 = (end - 1) / d;
            w.first[size_t(i)] = int(k0);
            w.count[size_t(i)] = int(k1 - k0 + 1);
            uint32_t sum = 0;
            size_t largest = w.weight.size();
            for (int64_t k = k0; k <= k1; ++k) {
                int64_t overlap = std::min(end, (k + 1) * d) - std::max(start, k * d);
                auto v = uint32_t((overlap * WeightOne + s / 2) / s);
                if (w.weight.size() == largest || v > w.weight[largest]) largest = w.weight.size();
                w.weight.push_back(v);
                sum += v;
            }
            // Rounding leftovers go to the largest weight, so the sum is exact.
            w.weight[largest] += WeightOne - sum;
        } else if (d > s) {
            // Bilinear: the centre of target pixel i sits at ((2i+1)·s − d) / 2d.
            int64_t num = (2 * i + 1) * s - d, den = 2 * d;
            if (num <= 0) {
                w.first[size_t(i)] = 0, w.count[size_t(i)] = 1;
                w.weight.push_back(WeightOne);
                continue;
            }
            int64_t k0 = num / den, frac = num % den;
            if (k0 >= s - 1) {
                w.first[size_t(i)] = int(s - 1), w.count[size_t(i)] = 1;
                w.weight.push_back(WeightOne);
                continue;
            }
            auto w1 = uint32_t((frac * WeightOne + den / 2) / den);
            w.first[size_t(i)] = int(k0), w.count[size_t(i)] = 2;
            w.weight.push_back(WeightOne - w1);
            w.weight.push_back(w1);
        } else {
            w.first[size_t(i)] = int(i), w.count[size_t(i)] = 1;
            w.weight.push_back(WeightOne);
        }
    }
    return w;
}

// Source rows as bytes of 1 or 3 channels, expanded from palettes when needed.
class TRowSource {
public:
    TRowSource(const TDibGraphic& image, const TImageRect& rect, int channels)
        : image_(image), lut_(image.Palette()), rect_(rect), channels_(channels) {
        direct_ = (channels == 3 && image.ImageFormat() == ifRGB24) ||
                  (channels == 1 && IsPlainGray8(image));
        if (!direct_) scratch_.resize(size_t(rect.Width()) * size_t(channels));
    }
    // Whether the rows are the image's own, so that several stay valid at once.
    bool Direct() const { return direct_; }
    // Every row is at hand.
    void Need(int, int) {}
    // Row y of the rectangle (0 = its top).
    const uint8_t* Row(int y) {
        int sy = rect_.top + y;
        if (direct_) return image_.ScanLine(sy) + size_t(rect_.left) * size_t(channels_);
        if (channels_ == 3)
            ExpandRowBgr(image_, lut_, sy, rect_.left, rect_.Width(), scratch_.data());
        else
            ExpandRowGray(image_, lut_, sy, rect_.left, rect_.Width(), scratch_.data());
        return scratch_.data();
    }

private:
    const TDibGraphic& image_;
    TPaletteLut lut_;
    TImageRect rect_;
    int channels_;
    bool direct_ = false;
    std::vector<uint8_t> scratch_;
};

template <int C>
void HorizontalPass(const uint16_t* mid, const TAxisWeights& wx, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const uint16_t* p = mid + size_t(wx.first[size_t(x)]) * C;
        const uint32_t* w = wx.weight.data() + wx.offset[size_t(x)];
        int n = wx.count[size_t(x)];
        uint32_t sum[C] = {};
        for (int k = 0; k < n; ++k, p += C)
            for (int c = 0; c < C; ++c)
                sum[c] += uint32_t(p[c]) * w[k];
        for (int c = 0; c < C; ++c)
            out[c] = uint8_t((sum[c] + (1u << 23)) >> 24);
        out += C;
    }
}

// r × w for a byte r and a weight below 65536, as two 8 × 8 bit products
// (the weight's high and low byte) that fit 16 bits, which vector units do
// eight at a time.
inline uint32_t NarrowProduct(uint16_t r, uint16_t high, uint16_t low) {
    return (uint32_t(uint16_t(r * high)) << 8) + uint16_t(r * low);
}

// One vertical step of K rows at once (values × 256, rounded), every weight
// below 65536.
template <int K>
void BlendRows(const uint8_t* const* r, const uint32_t* w, size_t n, uint16_t* mid) {
    uint16_t high[K], low[K];
    for (int k = 0; k < K; ++k)
        high[k] = uint16_t(w[k] >> 8), low[k] = uint16_t(w[k] & 255);
    for (size_t i = 0; i < n; ++i) {
        uint32_t sum = 128;
        for (int k = 0; k < K; ++k)
            sum += NarrowProduct(r[k][i], high[k], low[k]);
        mid[i] = uint16_t(sum >> 8);
    }
}

// The horizontal weights with every pixel's taps padded to the same count
// N (zero weights past its own), so that the pass runs a fixed, unrolled sum.
template <int N> struct TFixedTaps {
    std::vector<int> first;
    std::vector<std::array<uint32_t, N>> weight;
    explicit TFixedTaps(const TAxisWeights& w) : first(w.first), weight(w.first.size()) {
        for (size_t i = 0; i < first.size(); ++i) {
            weight[i].fill(0);
            for (int k = 0; k < w.count[i]; ++k)
                weight[i][size_t(k)] = w.weight[size_t(w.offset[i] + k)];
        }
    }
};

// mid must hold N − 1 pixels past the row (their weight is zero).
template <int C, int N>
void HorizontalPassFixed(const uint16_t* mid, const TFixedTaps<N>& taps, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x, out += C) {
        const uint16_t* p = mid + size_t(taps.first[size_t(x)]) * C;
        const uint32_t* w = taps.weight[size_t(x)].data();
        for (int c = 0; c < C; ++c) {
            uint32_t sum = 0;
            for (int k = 0; k < N; ++k)
                sum += uint32_t(p[k * C + c]) * w[k];
            out[c] = uint8_t((sum + (1u << 23)) >> 24);
        }
    }
}

int MaxTaps(const TAxisWeights& w) {
    return w.count.empty() ? 0 : *std::max_element(w.count.begin(), w.count.end());
}

// Separable resampling: for each target row the weighted source rows are
// summed column by column (values × 256 in 16 bits), then each target pixel
// is the weighted sum of its columns. Rows come from `rows`, which is told
// before each target row which source rows it takes (Need) and then hands
// them over (Row).
template <class Rows>
void SmoothScaleRows(Rows& rows, int sw, int sh, TDibGraphic& target, int channels) {
    const int tw = target.Width(), th = target.Height();
    TAxisWeights wx = MakeWeights(sw, tw), wy = MakeWeights(sh, th);
    const size_t n = size_t(sw) * size_t(channels);
    std::vector<uint32_t> acc(n);
    // Room for the padded taps of the fixed horizontal passes.
    std::vector<uint16_t> mid(n + 4 * size_t(channels), 0);
    const int taps = MaxTaps(wx);
    std::optional<TFixedTaps<2>> taps2;
    std::optional<TFixedTaps<3>> taps3;
    std::optional<TFixedTaps<4>> taps4;
    if (taps <= 2)
        taps2.emplace(wx);
    else if (taps == 3)
        taps3.emplace(wx);
    else if (taps == 4)
        taps4.emplace(wx);
    for (int y = 0; y < th; ++y) {
        int first = wy.first[size_t(y)], count = wy.count[size_t(y)];
        rows.Need(first, count);
        const uint32_t* w = wy.weight.data() + wy.offset[size_t(y)];
        const bool narrow = std::all_of(w, w + count, [](uint32_t v) { return v < WeightOne; });
        if (count == 1) {
            const uint8_t* r = rows.Row(first);
            for (size_t i = 0; i < n; ++i)
                mid[i] = uint16_t(r[i] << 8);
        } else if ((count == 2 || count == 3) && narrow && rows.Direct()) {
            const uint8_t* r[3] = {rows.Row(first), rows.Row(first + 1),
                                   count == 3 ? rows.Row(first + 2) : nullptr};
            if (count == 2)
                BlendRows<2>(r, w, n, mid.data());
            else
                BlendRows<3>(r, w, n, mid.data());
        } else {
            std::fill(acc.begin(), acc.end(), 0u);
            uint32_t* a = acc.data();
            for (int k = 0; k < count; ++k) {
                const uint8_t* r = rows.Row(first + k);
                const uint32_t wk = w[k];
                if (wk < WeightOne) {
                    const uint16_t high = uint16_t(wk >> 8), low = uint16_t(wk & 255);
                    for (size_t i = 0; i < n; ++i)
                        a[i] += NarrowProduct(r[i], high, low);
                } else {
                    for (size_t i = 0; i < n; ++i)
                        a[i] += uint32_t(r[i]) * wk;
                }
            }
            for (size_t i = 0; i < n; ++i)
                mid[i] = uint16_t((a[i] + 128) >> 8);
        }
        uint8_t* out = target.ScanLine(y);
        const uint16_t* m = mid.data();
        if (channels == 3) {
            if (taps2)
                HorizontalPassFixed<3>(m, *taps2, tw, out);
            else if (taps3)
                HorizontalPassFixed<3>(m, *taps3, tw, out);
            else if (taps4)
                HorizontalPassFixed<3>(m, *taps4, tw, out);
            else
                HorizontalPass<3>(m, wx, tw, out);
        } else {
            if (taps2)
                HorizontalPassFixed<1>(m, *taps2, tw, out);
            else if (taps3)
                HorizontalPassFixed<1>(m, *taps3, tw, out);
            else if (taps4)
                HorizontalPassFixed<1>(m, *taps4, tw, out);
            else
                HorizontalPass<1>(m, wx, tw, out);
        }
    }
}

void SmoothScale(const TDibGraphic& source, const TImageRect& rect, TDibGraphic& target,
                 int channels) {
    TRowSource rows(source, rect, channels);
    SmoothScaleRows(rows, rect.Width(), rect.Height(), target, channels);
}

// Source rows read in bands of whole rows, top to bottom: only the current
// band is held. A band starts at the first row a target row needs and holds
// at least all the rows that target row takes, so they are valid together.
class TBandRows {
public:
    TBandRows(const TRowBandReader& read, int width, int height, int bandRows)
        : read_(read), width_(width), height_(height), bandRows_(std::max(1, bandRows)) {}
    bool Direct() const { return true; }
    void Need(int first, int count) {
        if (band_ && first >= y0_ && first + count <= y1_) return;
        y0_ = first;
        y1_ = std::min(height_, first + std::max(count, bandRows_));
        band_ = read_(y0_, y1_);
        if (!band_ || band_->ImageFormat() != ifRGB24 || band_->Width() != width_ ||
            band_->Height() != y1_ - y0_)
            throw EZudeveraError("The picture's rows could not be read");
    }
    const uint8_t* Row(int y) const { return band_->ScanLine(y - y0_); }
    const TDibGraphic& Band() const { return *band_; }

private:
    const TRowBandReader& read_;
    int width_, height_, bandRows_;
    int y0_ = 0, y1_ = 0;
    std::unique_ptr<TDibGraphic> band_;
};

// Centre sampling: target i takes source floor((2i+1)·s / 2d).
std::vector<int> NearestMap(int offset, int sourceLength, int targetLength) {
    std::vector<int> map(static_cast<size_t>(targetLength));
    for (int64_t i = 0; i < targetLength; ++i)
        map[size_t(i)] = offset + int(((2 * i + 1) * sourceLength) / (2 * int64_t(targetLength)));
    return map;
}

void NearestScale(const TDibGraphic& source, const TImageRect& rect, TDibGraphic& target) {
    const int tw = target.Width(), th = target.Height(), bits = source.BitCount();
    std::vector<int> xs = NearestMap(rect.left, rect.Width(), tw);
    std::vector<int> ys = NearestMap(rect.top, rect.Height(), th);
    for (int y = 0; y < th; ++y) {
        const uint8_t* in = source.ScanLine(ys[size_t(y)]);
        uint8_t* out = target.ScanLine(y);
        switch (bits) {
        case 24:
            for (int x = 0; x < tw; ++x, out += 3) {
                const uint8_t* p = in + 3 * size_t(xs[size_t(x)]);
                out[0] = p[0], out[1] = p[1], out[2] = p[2];
            }
            break;
        case 8:
            for (int x = 0; x < tw; ++x)
                out[x] = in[xs[size_t(x)]];
            break;
        default:
            std::memset(out, 0, size_t(target.Stride()));
            for (int x = 0; x < tw; ++x)
                SetIndex(out, x, bits, GetIndex(in, xs[size_t(x)], bits));
        }
    }
}

// Ranges of source pixels under each target pixel: the covered cells when
// shrinking, the nearest pixel otherwise.
void CoverRanges(int offset, int sourceLength, int targetLength, std::vector<int>& from,
                 std::vector<int>& to) {
    from.resize(size_t(targetLength));
    to.resize(size_t(targetLength));
    const int64_t s = sourceLength, d = targetLength;
    for (int64_t i = 0; i < d; ++i) {
        int64_t a, b;
        if (d < s) {
            a = i * s / d;
            b = ((i + 1) * s + d - 1) / d;
        } else {
            a = (2 * i + 1) * s / (2 * d);
            b = a + 1;
        }
        from[size_t(i)] = offset + int(a);
        to[size_t(i)] = offset + int(b);
    }
}

// 1-bit scaling where a target pixel is `keep` when any source pixel under it is.
void PreserveScale(const TDibGraphic& source, const TImageRect& rect, TDibGraphic& target,
                   int keep) {
    const int tw = target.Width(), th = target.Height();
    std::vector<int> x0, x1, y0, y1;
    CoverRanges(rect.left, rect.Width(), tw, x0, x1);
    CoverRanges(rect.top, rect.Height(), th, y0, y1);
    // present[x]: some row of the band has `keep` at column x (relative to rect).
    std::vector<uint8_t> present(size_t(rect.Width()));
    for (int y = 0; y < th; ++y) {
        std::fill(present.begin(), present.end(), uint8_t(0));
        for (int sy = y0[size_t(y)]; sy < y1[size_t(y)]; ++sy) {
            const uint8_t* in = source.ScanLine(sy);
            for (int x = rect.left; x < rect.right; ++x)
                present[size_t(x - rect.left)] |= uint8_t(GetIndex(in, x, 1) == keep);
        }
        uint8_t* out = target.ScanLine(y);
        std::memset(out, 0, size_t(target.Stride()));
        for (int x = 0; x < tw; ++x) {
            bool any = false;
            for (int sx = x0[size_t(x)]; sx < x1[size_t(x)] && !any; ++sx)
                any = present[size_t(sx - rect.left)] != 0;
            SetIndex(out, x, 1, any ? keep : 1 - keep);
        }
    }
}

} // namespace

std::unique_ptr<TDibGraphic> ScaleImage(const TDibGraphic& source, int width, int height, int flags,
                                        const TImageRect* sourceRect) {
    CheckNotEmpty(source);
    if (width < 1 || height < 1) throw EZudeveraError("Invalid image size");
    TImageRect rect{0, 0, source.Width(), source.Height()};
    if (sourceRect) {
        rect = *sourceRect;
        if (rect.left < 0 || rect.top < 0 || rect.right > source.Width() ||
            rect.bottom > source.Height() || rect.Width() < 1 || rect.Height() < 1)
            throw EZudeveraError("Source rectangle outside the image");
    }

    const TImageFormat format = source.ImageFormat();
    enum {
        Nearest,
        Smooth,
        Preserve
    } mode = (flags & (sfSmooth | sfScaleToGray)) ? Smooth : Nearest;
    int keep = 0;
    if (format == ifBW) {
        const TPaletteLut lut(source.Palette());
        const int darker = lut.gray[1] < lut.gray[0] ? 1 : 0;
        if (flags & sfScaleToGray)
            mode = Smooth;
        else if (flags & (sfPreserveBlack | sfPreserveWhite)) {
            mode = Preserve;
            keep = (flags & sfPreserveBlack) ? darker : 1 - darker;
        }
    }

    if (mode == Smooth) {
        const bool gray = format != ifRGB24 &&
                          (HandledAsGray(source) || ((flags & sfScaleToGray) && format == ifBW));
        CheckImageSize(width, height, gray ? 8 : 24);
        auto target = NewLike(source, width, height, gray ? ifGray8 : ifRGB24, nullptr);
        SmoothScale(source, rect, *target, gray ? 1 : 3);
        return target;
    }
    CheckImageSize(width, height, source.BitCount());
    auto target =
        NewLike(source, width, height, format, format == ifRGB24 ? nullptr : &source.Palette());
    if (mode == Preserve)
        PreserveScale(source, rect, *target, keep);
    else
        NearestScale(source, rect, *target);
    return target;
}

std::unique_ptr<TDibGraphic> ScaleRowBands(int sourceWidth, int sourceHeight, int width, int height,
                                           const TRowBandReader& readBand) {
    if (sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1)
        throw EZudeveraError("Invalid image size");
    CheckImageSize(width, height, 24);
    // Bands of about half a megabyte stay in the cache between the read
    // and the sums.
    const int64_t rowBytes = int64_t(sourceWidth) * 3;
    const int bandRows = int(std::clamp<int64_t>((int64_t(1) << 19) / rowBytes, 8, 1024));
    TBandRows rows(readBand, sourceWidth, sourceHeight, bandRows);
    rows.Need(0, 1); // the first band gives the resolution
    auto target = NewLike(rows.Band(), width, height, ifRGB24, nullptr);
    SmoothScaleRows(rows, sourceWidth, sourceHeight, *target, 3);
    return target;
}

} // namespace lumora
