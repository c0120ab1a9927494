// Photo CD image packs (the IMG*.PCD files of a Photo CD).
//
// The file is a run of 2048-byte sectors. Sector 1 holds the image pack
// information ("PCD_IPI" at 0x800: medium, scanner, photofinisher, rights
// file) and, at 0xE02, the attribute byte whose low two bits tell how the
// picture must be turned for display. The three base resolutions follow as
// PhotoYCC planes:
//   Base/16  192 × 128  from sector 4   (0x2000)
//   Base/4   384 × 256  from sector 23  (0xB800)
//   Base     768 × 512  from sector 96  (0x30000)
// each as groups of two luma rows (width bytes each) followed by one row of
// each chroma channel C1 and C2 (width / 2 bytes each; chroma is subsampled
// 2 × 2). The higher resolutions (4Base, 16Base) are stored as Huffman-coded
// residuals on top of Base; this reader does not decode them and reports
// them as not available.
//
// The PCD... calls keep an open image behind a handle, as the imaging
// library does; they return pcdOk (0) or an error code, and PCDgetStatusText
// gives the text of the last failure of the calling thread.
#pragma once

#include "image/DibGraphic.h"
#include "image/ImageOps.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

constexpr int PcdSectorSize = 2048;
// Resolution indexes (0 = smallest).
enum TPcdResolution : int { pcdBase16 = 0, pcdBase4 = 1, pcdBase = 2, pcd4Base = 3, pcd16Base = 4 };
// Resolutions this reader decodes.
constexpr int PcdDecodedResolutions = 3;

// Output formats of PCDsetFormat.
enum TPcdFormat : int {
    pcdThumbnailFormat = 2, // 24-bit RGB, as pcdRgb24 (asked for by thumbnail makers)
    pcdRgb24 = 11,          // 24-bit RGB
    pcdPalette8 = 13,       // 8-bit, optimal 256-colour palette with error diffusion
};

enum TPcdStatus : int {
    pcdOk = 0,
    pcdErrOpen = 1,         // the file cannot be read
    pcdErrFormat = 2,       // not a Photo CD image pack
    pcdErrTruncated = 3,    // the file ends before the picture does
    pcdErrBadHandle = 4,    // 0 or a handle that is not open
    pcdErrParameter = 5,    // a refused argument
    pcdErrNotAvailable = 6, // a resolution this reader does not decode
    pcdErrMemory = 7,
};

// What the image pack information says.
struct TPcdImageInfo {
    int medium = -1;         // 0..8, -1 when unknown
    std::string mediaType;   // "Color negative", ...
    std::string scanner;     // vendor and product
    std::string photofinisher; // the name, "" when the field is unset (0xFF)
    bool rightsFile = false; // a copyright file is named
    std::string rightsFileName;
};

// The parsed header of an image pack.
struct TPcdHeader {
    int rotation = 0;       // quarter turns counter-clockwise for display (0..3)
    int storedHighest = 2;  // highest resolution the file says it holds (2 Base, 3 4Base, 4 16Base)
    int available = 0;      // base resolutions the file is long enough for (0..3)
    TPcdImageInfo info;
};

// Reads and checks the first two sectors of stream (from offset 0); the
// length of the stream decides how many base resolutions it holds. Throws
// EZudeveraError for a file that is not an image pack or that ends before
// its smallest picture.
TPcdHeader ReadPcdHeader(TStream& stream);

// Width and height of a resolution as stored (landscape).
void PcdStoredSize(int resolution, int& width, int& height);

// Decodes resolution (0..2) of the image pack in stream into a 24-bit
// picture, turned for display. Throws EZudeveraError ("... truncated") when
// the file ends early.
std::unique_ptr<TDibGraphic> DecodePcdImage(TStream& stream, const TPcdHeader& header, int resolution);

// One PhotoYCC pixel to red, green and blue.
void PhotoYccToRgb(int y, int c1, int c2, uint8_t& red, uint8_t& green, uint8_t& blue);

// ---- The Photo CD calls ----

using PCDphotoHdl = uint32_t;

// A picture PCDloadImage delivers: a packed DIB (header, colour table, rows).
struct TPcdBitmap {
    std::vector<uint8_t> dib;
    bool Empty() const { return dib.empty(); }
};

int PCDopen(const std::string& path, PCDphotoHdl& handle);
int PCDclose(PCDphotoHdl handle);
// Encrypted and watermarked images are not read by this library; both
// flags are false for every image it opens.
int PCDgetAttributes(PCDphotoHdl handle, bool& encrypted, bool& watermark);
// resolutionMask: bit i set when resolution i can be loaded; count: how many
// resolutions can be loaded (the base ones the file holds).
int PCDgetCount(PCDphotoHdl handle, uint32_t& resolutionMask, int& count);
int PCDgetResolution(PCDphotoHdl handle, int& index);
// 0..count - 1; 3 and 4 (4Base, 16Base) give pcdErrNotAvailable.
int PCDsetResolution(PCDphotoHdl handle, int index);
// The picture at the current resolution, turned for display: (0, 0, width, height).
int PCDgetSize(PCDphotoHdl handle, TImageRect& rect);
int PCDsetFormat(PCDphotoHdl handle, int format);
// The picture (or the part rect of it, in displayed coordinates) at the
// current resolution and format.
int PCDloadImage(PCDphotoHdl handle, const TImageRect* rect, TPcdBitmap& bitmap);
int PCDfreeBitmap(TPcdBitmap& bitmap);
int PCDreadImageInfo(PCDphotoHdl handle, TPcdImageInfo& info);
// Text of the last failure of this thread ("" after a success).
std::string PCDgetStatusText();

} // namespace lumora
