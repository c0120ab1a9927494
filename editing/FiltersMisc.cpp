/*
 * Whole-image filters that work directly on the blue-green-red bytes of a 24-bit image, each
 * leaving images of any other format alone. Defog, Tile and RandomNoise rewrite pixels in place.
 * AddArtifact and ThroughLibrary build a new raster and Assign it only after every step has
 * succeeded. The average and interlace blends mix in a buffer of the same size through two
 * per-percent lookup tables. Enrich and DeLace enlarge the image through the imaging library, run
 * a filter from another module on the copy, and reduce it back.
 */
#include "editing/FiltersMisc.h"

#include "editing/EditingState.h"
#include "editing/FilterRows.h"
#include "editing/FiltersFive.h"
#include "editing/FiltersMedian.h"
#include "editing/Hls.h"
#include "image/ImagingLibrary.h"
#include "image/JpegImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumora {

using filters::Clamp255;
using filters::IsRgb24;

void DoDefog(TDibGraphic& image, int strength, int effect) {
    if (!IsRgb24(image)) return;
    // The w of a black pixel, so w / darkest scales from 0 for white to 1 for black.
    constexpr int darkest = 3 * 255 * 255;
    const int width = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* px = image.ScanLine(y);
        for (int x = 0; x < width; ++x, px += 3) {
            const int b = px[0], g = px[1], r = px[2];
            const int w = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
            const THls hls = RgbToHls(r, g, b);
            // Multiplying before dividing keeps precision. For a black pixel with S = 1000 and
            // effect = 128, the result is 1000 × 195075 / 195075 × 128 / 128 + 1000 = 2000. A
            // white pixel keeps S.
            const int s = std::min(3599, hls.S * w / darkest * effect / 128 + hls.S);
            int nr, ng, nb;
            HlsToRgb(hls.H, hls.L, s, nr, ng, nb);
            nr = std::min(nr, 255);
            ng = std::min(ng, 255);
            nb = std::min(nb, 255);
            const int m = std::min(nr, std::min(ng, nb));
            // For a white pixel w = 0, so f = 0 and the pixel only passes through the HLS round
            // trip.
            const int f = ((m * w / darkest) & 255) * strength / 255;
            px[0] = uint8_t(Clamp255(nb - f));
            px[1] = uint8_t(Clamp255(ng - f));
            px[2] = uint8_t(Clamp255(nr - f));
        }
    }
}

void Tile(TDibGraphic& image, int n) {
    if (!IsRgb24(image)) return;
    n = std::clamp(n, 2, 16);
    const int width = image.Width(), height = image.Height();
    std::vector<int> starts; // pixel columns where tiles start
    // Starts stop once the byte offset reaches 3 × width − 7. For width = 10 and n = 4 the starts
    // are 0 and 4 (3 × 8 = 24 is not below 23), so pixels 8 and 9 get no tile of their own.
    for (int x = 0; 3 * x < 3 * width - 7; x += n)
        starts.push_back(x);
    std::vector<uint8_t> means(starts.size() * 3);
    // Bands start only below height − 1. For height = 9 and n = 4 they start at 0 and 4, so row 8
    // keeps its own pixels.
    for (int top = 0; top < height - 1; top += n) {
        // All tile means of this band first, from the rows as they are.
        for (size_t t = 0; t < starts.size(); ++t) {
            const int left = starts[t];
            int64_t sum[3] = {0, 0, 0};
            for (int j = 0; j < n; ++j) {
                const uint8_t* row = image.ScanLine(std::min(top + j, height - 1));
                for (int k = 0; k < n; ++k) {
                    int x = left + k < width ? left + k : left - k;
                    x = std::clamp(x, 0, width - 1); // narrow images: stay inside the row
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[3 * x + c];
                }
            }
            for (int c = 0; c < 3; ++c)
                means[t * 3 + c] = uint8_t(std::min<int64_t>(255, sum[c] / (n * n)));
        }
        uint8_t* first = image.ScanLine(top);
        for (size_t t = 0; t < starts.size(); ++t) {
            const int end = std::min(width, starts[t] + n);
            for (int x = starts[t]; x < end; ++x)
                std::memcpy(first + 3 * x, &means[t * 3], 3);
        }
        // The whole first row is copied, so columns outside every tile also take the band's
        // first-row pixels.
        for (int j = 1; j < n && top + j < height; ++j)
            std::memcpy(image.ScanLine(top + j), first, size_t(3) * width);
    }
}

void RandomNoise(TDibGraphic& image, int red, int green, int blue, TEditingState& state) {
    if (!IsRgb24(image)) return;
    const int a = std::max(red, std::max(green, blue));
    // With a ≤ 0 nothing changes, so the generator is not advanced at all.
    if (a <= 0) return; // a > random × 255 never holds
    const int width = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* px = image.ScanLine(y);
        for (int x = 0; x < width; ++x, px += 3) {
            // One draw decides each pixel, and three more follow only for replaced pixels.
            // Changing this order changes which numbers later pixels get.
            if (!(a > state.Random() * 255)) continue;
            // Truncation toward zero. A negative channel amount yields values that Clamp255 turns
            // into 0.
            const int r = int(state.Random() * red);
            const int g = int(state.Random() * green);
            const int b = int(state.Random() * blue);
            px[0] = uint8_t(Clamp255(b));
            px[1] = uint8_t(Clamp255(g));
            px[2] = uint8_t(Clamp255(r));
        }
    }
}

void AddArtifact(TDibGraphic& image, int n) {
    if (!IsRgb24(image)) return;
    n = std::clamp(n, 1, 255);
    // Kept so the resolution can be restored after Assign replaces the header.
    const TBitmapInfoHeader header = image.InfoHeader();
    TJpegImage jpeg;
    jpeg.CompressByFactor(image, false, true, 0, n, true);
    TMemoryStream& data = jpeg.Data();
    // Rewinds the stream the encoder just wrote so the decoder reads it from the start.
    data.SetPosition(0);
    TDibGraphic decoded;
    jpeg.Decode(data, decoded);
    if (decoded.ImageFormat() != ifRGB24 || decoded.Width() != image.Width() ||
        decoded.Height() != image.Height())
        return;
    image.Assign(&decoded);
    image.SetPelsPerMeter(header.biXPelsPerMeter, header.biYPelsPerMeter);
}

namespace {

bool BufferFits(const TDibGraphic& image, const TDibGraphic* buffer) {
    return IsRgb24(image) && buffer && IsRgb24(*buffer) && buffer->Width() == image.Width() &&
           buffer->Height() == image.Height();
}

// Blends the rows first, first + step, … of image with buffer.
void BlendRows(TDibGraphic& image, const TDibGraphic& buffer, int percent, int first, int step) {
    // b × (100 − p) div 100 and a × p div 100 as two tables.
    int own[256], other[256];
    // Each term is truncated on its own. With percent = 50, two 255 bytes give 127 + 127 = 254.
    // Percents outside 0..100 can push the sum out of range, which Clamp255 limits.
    for (int v = 0; v < 256; ++v) {
        own[v] = v * (100 - percent) / 100;
        other[v] = v * percent / 100;
    }
    const size_t bytes = size_t(3) * image.Width();
    for (int y = first; y < image.Height(); y += step) {
        uint8_t* row = image.ScanLine(y);
        const uint8_t* add = buffer.ScanLine(y);
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(Clamp255(own[row[i]] + other[add[i]]));
    }
}

} // namespace

bool DoAverageBitmap(TDibGraphic& image, const TDibGraphic* buffer, int percent) {
    if (!BufferFits(image, buffer)) return false;
    BlendRows(image, *buffer, percent, 0, 1);
    return true;
}

bool DoAverageField(TDibGraphic& image, const TDibGraphic* buffer, int percent, int field) {
    if (!BufferFits(image, buffer)) return false;
    // Field 0 blends the odd rows 1, 3, …; any other value blends rows 0, 2, ….
    BlendRows(image, *buffer, percent, field == 0 ? 1 : 0, 2);
    return true;
}

namespace {

// Enlarges through the imaging library (nearest neighbour), runs the filter
// on the enlarged picture and brings it back to the former size (smooth).
template <typename FilterFn>
bool ThroughLibrary(TDibGraphic& image, int bigWidth, int bigHeight, FilterFn filter) {
    if (!IsRgb24(image)) return false;
    const int width = image.Width(), height = image.Height();
    ImgHandle source = ImgFromGraphic(image);
    if (!source) return false;
    ImgHandle big = ImgCopy(source.get(), bigWidth, bigHeight, nullptr, 0);
    if (!big) return false;
    // Each library handle is released as soon as the next copy exists, so at most two large copies
    // are alive at once.
    source.reset();
    TDibGraphic work;
    if (!ImgGetImage(big.get(), work)) return false;
    big.reset();
    filter(work);
    ImgHandle filtered = ImgFromGraphic(work);
    if (!filtered) return false;
    work.FreeImage();
    ImgHandle back = ImgCopy(filtered.get(), width, height, nullptr, 4);
    if (!back) return false;
    filtered.reset();
    TDibGraphic result;
    if (!ImgGetImage(back.get(), result) || result.ImageFormat() != ifRGB24) return false;
    // The image is touched only here, after every library step has succeeded. Any earlier failure
    // returns false with the pixels unchanged.
    image.Assign(&result);
    return true;
}

} // namespace

bool Enrich(TDibGraphic& image) {
    const int w = image.Width(), h = image.Height();
    // Enlarges by 2.5 times, for example 100 × 40 becomes 250 × 100.
    return ThroughLibrary(image, w * 2 + w / 2, h * 2 + h / 2,
                          [](TDibGraphic& big) { SharpGaussianBlur5x5(big, 239, 96); });
}

bool DeLace(TDibGraphic& image) {
    const int w = image.Width(), h = image.Height();
    // Enlarges by 1.5 times, for example 100 × 40 becomes 150 × 60, then applies a level-4 median
    // with every byte replaced.
    return ThroughLibrary(image, w / 2 + w, h / 2 + h, [](TDibGraphic& big) { Median(big, 4, 0); });
}

} // namespace lumora
