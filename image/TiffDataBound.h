// What the strips or tiles of a TIFF page can hold, for the size guard:
// every strip's declared byte count, cut to the bytes the file really has
// from its offset, times the largest expansion of the page's compression.
// Internal to the TIFF readers of the image library.
#pragma once

#include "image/ImageGuard.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>

namespace lumora::tiffio {

// The largest ratio of decoded to encoded bytes of a compression tag. Fax
// codes can describe a whole row in about one bit; an LZW code of 12 bits
// stands for at most 4096 bytes; deflate expands at most 1032 to 1.
inline int64_t MaxExpansion(unsigned compression, int64_t rowBytes) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 2731;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return 2048;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
        return std::max<int64_t>(1, rowBytes) * 8;
    default:
        return 4096;
    }
}

// Refuses the page (EImageTooLarge) when its strips or tiles, as they are in
// the file, cannot decode to the bytes the page declares. fileSize counts
// from the file's start as libtiff sees it.
inline void CheckStripData(TIFF* tif, int64_t width, int64_t height, int bitsPerPixel,
                           int64_t fileSize) {
    CheckImageSize(width, height, bitsPerPixel);
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const int64_t rowBytes = int64_t(TIFFScanlineSize64(tif));
    const int64_t planes = planar == PLANARCONFIG_SEPARATE ? std::max<int64_t>(samples, 1) : 1;
    const int64_t needed = rowBytes * height * planes;
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const int64_t unitBytes = int64_t(tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    const int64_t expansion = MaxExpansion(compression, rowBytes);
    int64_t held = 0;
    for (uint32_t i = 0; i < count && held < needed; ++i) {
        int err = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
        if (err) break;
        const uint64_t declared = TIFFGetStrileByteCountWithErr(tif, i, &err);
        if (err) break;
        if (offset >= uint64_t(fileSize)) continue;
        const int64_t present = int64_t(std::min<uint64_t>(declared, uint64_t(fileSize) - offset));
        const int64_t decoded = present > INT64_MAX / expansion ? INT64_MAX : present * expansion;
        held += std::min(decoded, std::max<int64_t>(unitBytes, 0));
    }
    CheckImageData(width, height, bitsPerPixel, needed, ImageDataBound{held, 1});
}

} // namespace lumora::tiffio
