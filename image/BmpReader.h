// The complete BMP reader behind TBmpGraphic: every variant a desktop
// bitmap loader accepts (top-down rows, bit-field masks, 16 and 32 bits,
// V4/V5 headers, RLE4/RLE8), loaded the way an image taken from a platform
// bitmap is: 1 bit ifBW, 4 bits ifColor4, 8 bits ifColor8, 16/24/32 bits ifRGB24.
#pragma once

#include "common/Stream.h"
#include "image/DibGraphic.h"
#include "image/ImageOps.h"

#include <cstdint>

namespace lumora {

struct BmpFileInfo {
    int64_t width = 0;
    int64_t height = 0; // positive; topDown tells the row order
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = 0;
    uint32_t headerSize = 0;
    int paletteEntries = 0;   // entries read from the colour table
    int paletteEntrySize = 4; // 3 with the 12-byte header
    int64_t paletteOffset = 0;
    int64_t dataOffset = 0;
    uint32_t masks[3] = {}; // red, green, blue for 16 and 32 bits
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    bool hasResolution = false; // the header reaches the resolution fields
};

// Parses the file and info headers at the stream's offset 0. Throws
// EInvalidGraphic with a plain description of what is wrong.
BmpFileInfo ReadBmpFileInfo(TStream& stream);

// Reads the whole image into image. The same errors, plus the size guard's.
void ReadBmpImage(TStream& stream, TDibGraphic& image);

// Reads only block (picture coordinates, row 0 at the top) of an uncompressed
// 1, 4, 8 or 24-bit file into image: a picture of the block's size with the
// format, palette and resolution ReadBmpImage gives. False, with image left
// as it was, for files it does not read that way (compressed, 16 or 32 bits,
// data shorter than the picture, a block not inside the picture). Otherwise
// the errors of ReadBmpImage.
bool ReadBmpBlock(TStream& stream, const TImageRect& block, TDibGraphic& image);

} // namespace lumora
