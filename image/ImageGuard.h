// The one size guard every reader calls before it allocates pixels.
//
// All arithmetic is 64-bit. It refuses sides of 0 or above 65 535, an area
// above the configured limit (128 megapixels by default), and a declared size
// that the file cannot hold: uncompressed data must fit in the bytes the file
// has left, compressed data in those bytes times the encoding's largest
// expansion (so a 60-byte file cannot ask for gigabytes).
//
// The area limit also sets the memory a reader may use for one picture
// (MaxImageMemory: the raster and the decoder's own buffers together), so with
// the default limit no input makes a reader hold more than about 460 MiB.
#pragma once

#include <cstdint>

namespace lumora {

constexpr int64_t MaxImageSide = 65535;
constexpr int64_t DefaultMaxImagePixels = 128'000'000;

// The area limit in pixels; a setting so that huge panoramas can be allowed.
int64_t MaxImagePixels();
void SetMaxImagePixels(int64_t pixels);

// Bytes one picture may take while it is read: the raster (3 bytes a pixel at
// most) plus the decoder's working memory, 3.75 bytes per pixel of the area
// limit in all, never below 64 MiB.
int64_t MaxImageMemory();

// Row stride of the raster: rows padded to 4 bytes.
inline int64_t DibStride(int64_t width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

struct ImageDataBound {
    // Bytes available to the pixel data in the file; negative = unknown (no check).
    int64_t availableBytes = -1;
    // Largest ratio of decoded bytes to encoded bytes the encoding allows
    // (1 for uncompressed data, e.g. 63 for PCX runs, 128 × pixel size for TGA).
    int64_t maxExpansion = 1;
};

// Throws EImageTooLarge with a clear message when the image must not be
// allocated. dataBytes is how many bytes the file's pixel data decodes to.
void CheckImageSize(int64_t width, int64_t height, int bitsPerPixel);
void CheckImageData(int64_t width, int64_t height, int bitsPerPixel, int64_t dataBytes, ImageDataBound bound);
// Refuses a picture whose decoding needs more than MaxImageMemory (raster and
// working buffers, in bytes).
void CheckImageMemory(int64_t width, int64_t height, int64_t bytesNeeded);

} // namespace lumora
