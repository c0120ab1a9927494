#include "image/ImageGuard.h"

#include "common/TextFormat.h"
#include "image/ImageErrors.h"

#include <algorithm>
#include <atomic>

namespace lumora {

namespace {
std::atomic<int64_t> maxPixels{DefaultMaxImagePixels};
}

int64_t MaxImagePixels() { return maxPixels.load(); }

// Zero or negative restores the default instead of lifting the limit.
void SetMaxImagePixels(int64_t pixels) { maxPixels.store(pixels > 0 ? pixels : DefaultMaxImagePixels); }

int64_t MaxImageMemory() {
    const int64_t pixels = MaxImagePixels();
    // 3.75 bytes per pixel: the default 128 000 000 pixels give 480 000 000 bytes, about 458 MiB;
    // the first branch avoids overflowing pixels × 15.
    const int64_t bytes = pixels > INT64_MAX / 15 ? INT64_MAX / 4 : pixels * 15 / 4;
    // Small limits still allow 64 MiB.
    return std::max<int64_t>(bytes, int64_t(64) << 20);
}

void CheckImageSize(int64_t width, int64_t height, int bitsPerPixel) {
    if (width <= 0 || height <= 0)
        throw EImageTooLarge(Format("Invalid image dimensions %lldx%lld", (long long)width, (long long)height));
    if (width > MaxImageSide || height > MaxImageSide)
        throw EImageTooLarge(Format("Image dimensions %lldx%lld exceed the limit of %lld pixels per side",
                                    (long long)width, (long long)height, (long long)MaxImageSide));
    if (bitsPerPixel <= 0 || bitsPerPixel > 64)
        throw EImageTooLarge(Format("Invalid bit depth %d", bitsPerPixel));
    // Cannot overflow: both sides are at most 65 535 here.
    int64_t area = width * height;
    if (area > MaxImagePixels())
        throw EImageTooLarge(Format("Image dimensions %lldx%lld exceed the limit of %lld megapixels",
                                    (long long)width, (long long)height,
                                    (long long)(MaxImagePixels() / 1000000)));
}

void CheckImageData(int64_t width, int64_t height, int bitsPerPixel, int64_t dataBytes, ImageDataBound bound) {
    CheckImageSize(width, height, bitsPerPixel);
    // An unknown availability skips only the capacity test; the size checks have already run.
    if (bound.availableBytes < 0) return;
    int64_t expansion = bound.maxExpansion < 1 ? 1 : bound.maxExpansion;
    // availableBytes × expansion cannot overflow: file sizes are far below 2^40
    // and expansions below 2^16, but clamp anyway.
    int64_t capacity = bound.availableBytes > (INT64_MAX / expansion) ? INT64_MAX : bound.availableBytes * expansion;
    if (dataBytes > capacity)
        throw EImageTooLarge(Format("Image dimensions %lldx%lld need more data than the file holds",
                                    (long long)width, (long long)height));
}

void CheckImageMemory(int64_t width, int64_t height, int64_t bytesNeeded) {
    if (bytesNeeded > MaxImageMemory())
        throw EImageTooLarge(Format(
            "Image dimensions %lldx%lld need more memory than the limit of %lld megapixels allows",
            (long long)width, (long long)height, (long long)(MaxImagePixels() / 1000000)));
}

} // namespace lumora
