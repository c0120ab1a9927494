/*
 * Decodes one page of a TIFF file held in memory into a TDibGraphic through libtiff's RGBA
 * conversion. libtiff reads the bytes through the MemoryFile procedures, and its error handler
 * stores the first message in a local string that Fail appends to the thrown ETiffError. After the
 * directory is chosen and the strip data checked, the page is decoded in bands of at most 64 rows.
 * Each band is flipped and converted to 8-bit grey or 24-bit pixels. TiffCloser and End release
 * the handle and the RGBA state on every exit, thrown or not.
 */
#include "image/TiffRgbaPage.h"

#include "common/TextFormat.h"
#include "image/ImageGuard.h"
#include "image/TiffDataBound.h"
#include "image/TiffMemoryIo.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace lumora {

namespace {

using namespace tiffio;

// Only the first message is kept, so the thrown text names the earliest failure rather than a
// later one.
int RecordError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* text = static_cast<std::string*>(user);
    if (text->empty()) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        *text = buffer;
    }
    return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

[[noreturn]] void Fail(const std::string& step, const std::string& detail) {
    throw ETiffError(detail.empty() ? "ETiffError " + step : "ETiffError " + step + ": " + detail);
}

struct TiffCloser {
    TIFF* tif;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
    }
};

} // namespace

std::unique_ptr<TDibGraphic> ReadTiffPageRgba(const uint8_t* data, size_t size, int page) {
    MemoryFile source{data, size, 0};
    std::string error;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
    // 256 << 20 is 268 435 456 bytes, the cap on any single allocation libtiff makes for this
    // file.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), 256 << 20);
    TIFF* tif = TIFFClientOpenExt("TIFF", "rm", &source, MemoryRead, MemoryWriteRefused, MemorySeek, MemoryClose,
                                  MemorySize, MemoryMap, MemoryUnmap, options.get());
    if (!tif) Fail("TIFFOpen", error);
    TiffCloser closer{tif};
    // Pages outside 0..65534 are refused before libtiff is asked, so page 3 selects the fourth
    // directory.
    if (page < 0 || page > 65534 || !TIFFSetDirectory(tif, tdir_t(page))) Fail("TIFFSetDirectory", error);

    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    uint16_t photometric = PHOTOMETRIC_RGB, samples = 1;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // A missing photometric tag stays RGB, so only one-sample MinIsBlack or MinIsWhite pages
    // become grey; palette and multi-sample pages take the 24-bit path.
    const bool gray = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    const TImageFormat format = gray ? ifGray8 : ifRGB24;
    // Runs before any raster memory is allocated, with the bits per pixel of the chosen output
    // format.
    CheckStripData(tif, width, height, gray ? 8 : 24, int64_t(size));

    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message)) Fail("TIFFReadRGBAImage", message);
    TIFFRGBAImage img{};
    // The 1 asks libtiff to stop at the first decoding error instead of filling the rest.
    if (!TIFFRGBAImageBegin(&img, tif, 1, message)) Fail("TIFFReadRGBAImage", message);
    struct End {
        TIFFRGBAImage* img;
        ~End() { TIFFRGBAImageEnd(img); }
    } end{&img};

    auto image = std::make_unique<TDibGraphic>();
    const int w = int(width), h = int(height);
    // Bands keep the RGBA buffer small.
    const int band = std::min(h, 64);
    // For a width of 1000, this is 64 000 words, or 256 000 bytes, whatever the height.
    std::vector<uint32_t> raster(size_t(w) * size_t(band));
    for (int row = 0; row < h; row += band) {
        const int rows = std::min(band, h - row);
        img.row_offset = row;
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), uint32_t(w), uint32_t(rows))) Fail("TIFFReadRGBAImage", error);
        // The raster once the first band has decoded.
        if (row == 0) image->NewImage(w, h, format);
        // The band's first row in the buffer is its bottom row.
        for (int k = 0; k < rows; ++k) {
            const uint32_t* src = raster.data() + size_t(k) * size_t(w);
            // For a band starting at row 64 with 64 rows, k = 0 is written to scanline 127.
            uint8_t* dst = image->ScanLine(row + rows - 1 - k);
            if (gray) {
                // libtiff expands grey into equal red, green and blue, so the red byte alone
                // carries the level.
                for (int x = 0; x < w; ++x) dst[x] = uint8_t(TIFFGetR(src[x]));
            } else {
                for (int x = 0; x < w; ++x, dst += 3) {
                    // Pixels are stored blue first, matching the 24-bit scanline layout.
                    dst[0] = uint8_t(TIFFGetB(src[x]));
                    dst[1] = uint8_t(TIFFGetG(src[x]));
                    dst[2] = uint8_t(TIFFGetR(src[x]));
                }
            }
        }
    }
    return image;
}

} // namespace lumora
