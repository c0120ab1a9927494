/*
 * Parses BMP headers, checks them, and decodes the pixels into a TDibGraphic. ReadBmpFileInfo
 * reads the file and info headers, including the 14-byte "BA" prefix and the 12-byte header.
 * PrepareRead adds the size guards, palette and resolution; ReadBmpImage and ReadBmpBlock both use
 * it. ReadBmpImage takes one of three paths: RLE data goes to DecodeBmpRle, bottom-up 1/4/8/24-bit
 * rows are read straight into the raster, and top-down or 16/32-bit files go row by row. Each
 * rejection is an EInvalidGraphic thrown through Fail.
 */
#include "image/BmpReader.h"

#include "common/TextFormat.h"
#include "image/GbmInternal.h"
#include "image/ImageGuard.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace lumora {

using namespace gbm_detail;

namespace {

// Values of the info header's compression field; every other value is rejected further down.
constexpr uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6;

[[noreturn]] void Fail(const std::string& message) {
    throw EInvalidGraphic(message);
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // A zero mask leaves max at 0, so Get returns 0 for that channel. For mask 0x7C00, shift is 10
    // and max is 31.
    explicit Channel(uint32_t m) : mask(m) {
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    uint8_t Get(uint32_t pixel) const {
        if (!max) return 0;
        // Scales with rounding: with max 31, a value of 16 gives (4080 + 15) / 31 = 132 and 31
        // gives 255. The 64-bit product keeps a full 32-bit mask times 255 from overflowing.
        uint64_t v = (pixel & mask) >> shift;
        return uint8_t((v * 255 + max / 2) / max);
    }
};

// Resolution as a platform bitmap import gives it: out-of-range values mean
// "none" (0).
int ImportDpi(int32_t pelsPerMeter) {
    int dpi = PelsPerMeterToDpi(pelsPerMeter);
    // Negative results and results above 65535 become 0.
    return dpi < 0 || dpi > 65535 ? 0 : dpi;
}

} // namespace

BmpFileInfo ReadBmpFileInfo(TStream& stream) {
    BmpFileInfo info;
    uint8_t fh[14];
    int64_t base = 0;
    if (!ReadAt(stream, 0, fh, 14)) Fail("Not a BMP file");
    // When a "BA" prefix comes first, the real file header follows at offset 14 and base shifts
    // the info-header and palette offsets by that amount.
    if (fh[0] == 'B' && fh[1] == 'A') {
        base = 14;
        if (!ReadAt(stream, base, fh, 14)) Fail("Not a BMP file");
    }
    if (fh[0] != 'B' || fh[1] != 'M') Fail("Not a BMP file");
    info.dataOffset = Get32(fh + 10);

    uint8_t ih[124] = {};
    // The info header's first four bytes give its size. Only 12, or 16 to 4096, is accepted, and
    // at most 124 bytes of it are read.
    if (!ReadAt(stream, base + 14, ih, 4)) Fail("The BMP header is truncated");
    uint32_t size = Get32(ih);
    info.headerSize = size;
    if (size != 12 && (size < 16 || size > 4096))
        Fail(Format("Unsupported BMP header size %u", unsigned(size)));
    size_t have = std::min<size_t>(size, sizeof ih);
    if (!ReadAt(stream, base + 14, ih, have)) Fail("The BMP header is truncated");
    unsigned planes;
    int64_t rawHeight;
    // The 12-byte header holds 16-bit width and height and uses 3-byte palette entries.
    if (size == 12) {
        info.width = Get16(ih + 4);
        rawHeight = Get16(ih + 6);
        planes = Get16(ih + 8);
        info.bitCount = Get16(ih + 10);
        info.paletteEntrySize = 3;
    } else {
        info.width = int32_t(Get32(ih + 4));
        rawHeight = int32_t(Get32(ih + 8));
        planes = Get16(ih + 12);
        info.bitCount = Get16(ih + 14);
        // Shorter headers leave the defaults: no compression, and hasResolution stays false.
        if (size >= 20) info.compression = Get32(ih + 16);
        if (size >= 32) {
            info.xPelsPerMeter = int32_t(Get32(ih + 24));
            info.yPelsPerMeter = int32_t(Get32(ih + 28));
            info.hasResolution = true;
        }
    }
    uint32_t colorsUsed = size >= 36 ? Get32(ih + 32) : 0;
    // rawHeight is 64-bit, so negating the smallest 32-bit height cannot overflow.
    info.topDown = rawHeight < 0;
    info.height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (planes != 1) Fail(Format("Unsupported BMP plane count %u", planes));

    const int bits = info.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Fail(Format("Unsupported BMP bit count %d", bits));
    const uint32_t c = info.compression;
    bool bitfields = c == BiBitfields || c == BiAlphaBitfields;
    // Allowed combinations: uncompressed at any depth, RLE8 only with 8 bits, RLE4 only with 4
    // bits, and bit fields only with 16 or 32 bits.
    if (!(c == BiRgb || (c == BiRle8 && bits == 8) || (c == BiRle4 && bits == 4) ||
          (bitfields && (bits == 16 || bits == 32))))
        Fail(Format("Unsupported BMP compression %u with %d bits", unsigned(c), bits));
    if (info.topDown && (c == BiRle8 || c == BiRle4))
        Fail("A compressed BMP cannot be stored top-down");

    int64_t tableOffset = base + 14 + size;
    if (bitfields) {
        // Headers of 52 bytes or more hold the masks themselves. Otherwise the masks follow the
        // header, 12 bytes or 16 with alpha, and the palette starts after them.
        if (size >= 52) {
            for (int i = 0; i < 3; ++i)
                info.masks[i] = Get32(ih + 40 + 4 * i);
        } else {
            uint8_t m[16];
            size_t count = c == BiAlphaBitfields ? 16 : 12;
            if (!ReadAt(stream, tableOffset, m, count))
                Fail("The BMP bit-field masks are truncated");
            for (int i = 0; i < 3; ++i)
                info.masks[i] = Get32(m + 4 * i);
            tableOffset += int64_t(count);
        }
    } else if (bits == 16) {
        // Default masks when the file gives none: 5-5-5 for 16 bits and 8-8-8 for 32 bits.
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    } else if (bits == 32) {
        info.masks[0] = 0xFF0000;
        info.masks[1] = 0x00FF00;
        info.masks[2] = 0x0000FF;
    }
    info.paletteOffset = tableOffset;
    if (bits <= 8) {
        // The full table of 1 << bits entries is used unless colorsUsed lies between 1 and that
        // size in a header longer than 12 bytes. For example, 8 bits with colorsUsed 300 gives 256
        // entries.
        uint32_t full = 1u << bits;
        info.paletteEntries =
            int(size == 12 || colorsUsed == 0 || colorsUsed > full ? full : colorsUsed);
    }
    // A zero data offset places the pixels right after the palette.
    if (info.dataOffset == 0)
        info.dataOffset = tableOffset + int64_t(info.paletteEntries) * info.paletteEntrySize;
    return info;
}

namespace {

// What reading the whole image and reading a block of it share: the header,
// the size guard, the palette and the resolution.
struct PreparedRead {
    BmpFileInfo info;
    int64_t fileStride = 0;
    TImageFormat format = ifRGB24;
    TPalette palette;
    int xDpi = 0;
    int yDpi = 0;

    bool Rle() const { return info.compression == BiRle8 || info.compression == BiRle4; }
};

PreparedRead PrepareRead(TStream& stream) {
    PreparedRead r;
    r.info = ReadBmpFileInfo(stream);
    const BmpFileInfo& info = r.info;
    const int bits = info.bitCount;
    const int64_t width = info.width, height = info.height;
    // Clamped to 0 when the data offset lies past the end of the stream.
    const int64_t available = std::max<int64_t>(0, stream.Size() - info.dataOffset);
    CheckImageSize(width, height, bits); // before any size arithmetic
    r.fileStride = DibStride(width, bits);
    if (r.Rle()) {
        CheckImageData(width, height, bits, DibStride(width, bits) * height,
                       ImageDataBound{available, info.compression == BiRle8 ? 128 : 64});
    } else {
        // The last row's padding may be missing.
        CheckImageData(width, height, bits, r.fileStride * (height - 1) + (width * bits + 7) / 8,
                       ImageDataBound{available, 1});
    }

    if (bits <= 8) {
        // The buffer fits 256 entries of up to 4 bytes. Since bits is at most 8 here,
        // paletteEntries never exceeds 256.
        uint8_t raw[256 * 4];
        size_t bytes = size_t(info.paletteEntries) * size_t(info.paletteEntrySize);
        if (!ReadAt(stream, info.paletteOffset, raw, bytes))
            Fail("The BMP colour table is truncated");
        r.palette.palNumEntries = uint16_t(info.paletteEntries);
        for (int i = 0; i < info.paletteEntries; ++i) {
            const uint8_t* e = raw + size_t(i) * size_t(info.paletteEntrySize);
            // Copies the entry's first three bytes in file order and sets the fourth to zero.
            r.palette.palPalEntry[i] = TRgbQuad{e[0], e[1], e[2], 0};
        }
    }
    // 16 and 32-bit pixels are converted to 24-bit on reading, so they get ifRGB24 and no palette.
    r.format = bits == 1 ? ifBW : bits == 4 ? ifColor4 : bits == 8 ? ifColor8 : ifRGB24;
    r.xDpi = info.hasResolution ? ImportDpi(info.xPelsPerMeter) : 0;
    r.yDpi = info.hasResolution ? ImportDpi(info.yPelsPerMeter) : 0;
    return r;
}

} // namespace

bool ReadBmpBlock(TStream& stream, const TImageRect& block, TDibGraphic& image) {
    const PreparedRead r = PrepareRead(stream);
    const BmpFileInfo& info = r.info;
    const int bits = info.bitCount;
    // These checks return false before image is touched. Errors from PrepareRead still propagate.
    if (r.Rle() || bits == 16 || bits == 32) return false;
    const BmpRows rows{info.dataOffset,  r.fileStride, int(info.width),
                       int(info.height), bits,         info.topDown};
    const int64_t need = r.fileStride * (info.height - 1) + (info.width * bits + 7) / 8;
    // The whole picture's data must be present, up to the last row's unpadded bytes, and the block
    // must lie inside it.
    if (stream.Size() - info.dataOffset < need || !BmpBlockInside(rows, block)) return false;
    // The block is decoded into a temporary and handed over only on success, so a false from
    // BmpReadBlockRows leaves image unchanged.
    TDibGraphic read;
    read.NewImage(block.Width(), block.Height(), r.format,
                  r.format == ifRGB24 ? nullptr : &r.palette, r.xDpi, r.yDpi);
    if (!BmpReadBlockRows(stream, rows, block, read)) return false;
    image.TakeImage(read);
    return true;
}

void ReadBmpImage(TStream& stream, TDibGraphic& image) {
    const PreparedRead r = PrepareRead(stream);
    const BmpFileInfo& info = r.info;
    const int bits = info.bitCount;
    const int64_t width = info.width, height = info.height;
    const int64_t fileSize = stream.Size();
    const bool rle = r.Rle();
    const int64_t fileStride = r.fileStride;
    image.NewImage(int(width), int(height), r.format, r.format == ifRGB24 ? nullptr : &r.palette,
                   r.xDpi, r.yDpi);

    const int64_t stride = image.Stride();
    const int w = int(width), h = int(height);
    if (rle) {
        TByteSource source(stream, info.dataOffset, fileSize);
        DecodeBmpRle(source, info.compression == BiRle4, w, h, image.Bits(), stride);
        return;
    }

    // Relies on the file stride matching the raster stride for these depths, so the data lands as
    // one block.
    if (bits != 16 && bits != 32 && !info.topDown) { // the file's rows are the raster's rows
        size_t total = size_t(stride) * size_t(h);
        size_t need = size_t(fileStride) * size_t(h - 1) + size_t((width * bits + 7) / 8);
        // A short read is accepted down to need, that is, a last row missing its padding; the rest
        // of the raster is zeroed.
        size_t got = ReadUpTo(stream, info.dataOffset, image.Bits(), total);
        if (got < need) Fail("The BMP pixel data is truncated");
        std::memset(image.Bits() + got, 0, total - got);
        return;
    }

    // Row by row: top-down files, and 16 and 32-bit pixels to convert.
    const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]);
    const size_t rowBytes = size_t((width * bits + 7) / 8);
    // 16 and 32-bit rows need a separate input buffer. The 3-byte output pixels would overrun
    // unread 16-bit input in place, and 32-bit rows are wider than the raster row. Other depths
    // read straight into the row.
    std::vector<uint8_t> buffer(bits > 24 || bits == 16 ? size_t(fileStride) : 0);
    TByteSource source(stream, info.dataOffset, fileSize);
    for (int r = 0; r < h; ++r) {
        // Bottom-up files fill the raster from row h - 1 upward, while top-down files map row r to
        // row r.
        uint8_t* row = info.topDown ? image.ScanLine(r) : image.ScanLine(h - 1 - r);
        uint8_t* in = buffer.empty() ? row : buffer.data();
        size_t got = source.Take(in, size_t(fileStride));
        if (got < size_t(fileStride)) {
            // Only the last row may be short, and only in its padding; the missing bytes are
            // zeroed.
            if (r != h - 1 || got < rowBytes) Fail("The BMP pixel data is truncated");
            std::memset(in + got, 0, size_t(fileStride) - got);
        }
        if (bits == 16) {
            for (int x = 0; x < w; ++x) {
                uint32_t v = Get16(in + 2 * x);
                row[3 * x] = blue.Get(v);
                row[3 * x + 1] = green.Get(v);
                row[3 * x + 2] = red.Get(v);
            }
            // Zeroes the raster row's padding after the 3 * w pixel bytes.
            std::memset(row + 3 * size_t(w), 0, size_t(stride) - 3 * size_t(w));
        } else if (bits == 32) {
            for (int x = 0; x < w; ++x) {
                uint32_t v = Get32(in + 4 * x);
                row[3 * x] = blue.Get(v);
                row[3 * x + 1] = green.Get(v);
                row[3 * x + 2] = red.Get(v);
            }
            std::memset(row + 3 * size_t(w), 0, size_t(stride) - 3 * size_t(w));
        }
    }
}

} // namespace lumora
