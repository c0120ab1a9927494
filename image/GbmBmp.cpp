// BMP reading of the bitmap-module layer: bottom-up files of 1, 4, 8 or 24
// bits, uncompressed or RLE8/RLE4, with the short and the 16..64-byte info
// headers, optionally inside a bitmap array. Other variants are refused so
// that TBmpGraphic can read them its own way.
#include "image/GbmInternal.h"

#include <algorithm>

namespace lumora::gbm_detail {

namespace {

// Reads a BMP file's header, colour table and pixels into bottom-up rows, and reads rectangular
// blocks straight from uncompressed files. BmpReadHeader checks the signature and info header and
// stores offsets, compression and colour count in header.priv. BmpReadPalette, BmpDataBound and
// BmpReadData read those fields, so the header step must come first. The palette step sets the
// two-colour flip that BmpReadData and BmpLayerRows consult. BmpLayerRows describes the stored
// rows, BmpBlockInside checks a block against them, and BmpReadBlockRows copies the block's bytes,
// shifting them when the block starts inside a byte.
constexpr uint32_t CompressionNone = 0;
constexpr uint32_t CompressionRle8 = 1;
constexpr uint32_t CompressionRle4 = 2;

int Brightness(const GbmRgb& c) {
    return 30 * c.r + 60 * c.g + 10 * c.b;
}

} // namespace

// Fails with BadSignature when the stream cannot hold a file header or lacks the signature, and
// with BadHeader when the info header is cut short. Values the layer does not read give
// Unsupported or BadHeader. On success it fills width, height, bpp and the BMP fields of
// header.priv.
GbmStatus BmpReadHeader(TStream& stream, std::string_view options, GbmHeader& header) {
    uint8_t fh[14];
    int64_t base = 0;
    const auto shortFile = [&] {
        return Refuse(header, GbmStatus::BadSignature, "the file is shorter than a BMP header");
    };
    if (!ReadAt(stream, 0, fh, 14)) return shortFile();
    // A bitmap-array file starts with its own 14-byte header, and the first bitmap's file header
    // follows at offset 14; base then shifts the info header and palette offsets read below.
    if (fh[0] == 'B' && fh[1] == 'A') { // bitmap array: the first bitmap follows
        base = 14;
        if (!ReadAt(stream, base, fh, 14)) return shortFile();
    }
    if (fh[0] != 'B' || fh[1] != 'M')
        return Refuse(header, GbmStatus::BadSignature, "not a BMP file");
    const auto truncated = [&] {
        return Refuse(header, GbmStatus::BadHeader, "the BMP header is truncated");
    };

    uint8_t ih[64];
    if (!ReadAt(stream, base + 14, ih, 4)) return truncated();
    uint32_t size = Get32(ih);
    int64_t width, height;
    unsigned planes, bits;
    uint32_t compression = CompressionNone, colorsUsed = 0;
    // The 12-byte core header keeps width and height as unsigned 16-bit values and has no
    // compression or colour-count fields, so those stay at none and 0.
    if (size == 12) {
        if (!ReadAt(stream, base + 14, ih, 12)) return truncated();
        width = Get16(ih + 4);
        height = Get16(ih + 6);
        planes = Get16(ih + 8);
        bits = Get16(ih + 10);
    } else if ((size >= 16 && size <= 64 && size % 4 == 0) || size == 42 || size == 46) {
        if (!ReadAt(stream, base + 14, ih, size)) return truncated();
        width = int32_t(Get32(ih + 4));
        height = int32_t(Get32(ih + 8));
        planes = Get16(ih + 12);
        bits = Get16(ih + 14);
        if (size >= 20) compression = Get32(ih + 16);
        if (size >= 36) colorsUsed = Get32(ih + 32);
    } else {
        return Refuse(header, GbmStatus::Unsupported, Format("unsupported header size %u", size));
    }
    if (planes != 1) return Refuse(header, GbmStatus::Unsupported, Format("%u planes", planes));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return Refuse(header, GbmStatus::Unsupported, Format("unsupported bit depth %u", bits));
    if (width <= 0)
        return Refuse(header, GbmStatus::BadHeader, Format("width is %lld", (long long)width));
    if (height <= 0)
        return Refuse(header, GbmStatus::BadHeader, Format("height is %lld", (long long)height));
    if (!(compression == CompressionNone || (compression == CompressionRle8 && bits == 8) ||
          (compression == CompressionRle4 && bits == 4)))
        return Refuse(header, GbmStatus::Unsupported,
                      Format("unsupported compression %u with %u bits", compression, bits));
    // A colour count of 0, or one beyond the depth's range, means a full table: at 4 bits a count
    // of 0 or 20 becomes 16, while 10 stays 10. 24-bit images have no table.
    if (bits <= 8) {
        uint32_t full = 1u << bits;
        if (colorsUsed == 0 || colorsUsed > full) colorsUsed = full;
    } else {
        colorsUsed = 0;
    }

    header.width = int(width);
    header.height = int(height);
    header.bpp = int(bits);
    GbmPrivate& p = header.priv;
    p.bmpHeaderSize = size;
    p.bmpCompression = compression;
    p.bmpColorsUsed = colorsUsed;
    // The colour table directly follows the info header, e.g. at 14 + 40 = 54 for a 40-byte header
    // outside a bitmap array; the pixel offset is taken as stored at byte 10 of the file header.
    p.bmpPaletteOffset = base + 14 + size;
    p.bmpDataOffset = Get32(fh + 10);
    p.bmpKeepOrder = GbmHasOption(options, "inv");
    return GbmStatus::Ok;
}

GbmStatus BmpReadPalette(TStream& stream, GbmHeader& header, GbmRgb palette[256]) {
    GbmPrivate& p = header.priv;
    if (header.bpp > 8) return GbmStatus::Ok;
    bool core = p.bmpHeaderSize == 12;
    // Core files carry a full table of 3-byte entries; other files carry bmpColorsUsed entries of
    // 4 bytes, the fourth unused. Neither exceeds the 256 × 4 bytes of raw.
    size_t count = core ? (1u << header.bpp) : p.bmpColorsUsed;
    size_t entrySize = core ? 3 : 4;
    uint8_t raw[256 * 4];
    if (!ReadAt(stream, p.bmpPaletteOffset, raw, count * entrySize))
        return Refuse(header, GbmStatus::BadPalette, "the colour table is truncated");
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = raw + i * entrySize;
        palette[i] = GbmRgb{e[2], e[1], e[0]};
    }
    // Without "inv" a two-colour image is brought into (darker, lighter)
    // order; the data step then complements the bits to match.
    p.bmpFlipMono =
        !p.bmpKeepOrder && header.bpp == 1 && Brightness(palette[0]) > Brightness(palette[1]);
    // Example: a table of white then black scores 25500 against 0, so the entries swap and bit 0
    // then means black.
    if (p.bmpFlipMono) std::swap(palette[0], palette[1]);
    return GbmStatus::Ok;
}

void BmpDataBound(TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound) {
    const GbmPrivate& p = header.priv;
    int64_t stride = DibStride(header.width, header.bpp);
    bound.availableBytes = std::max<int64_t>(0, stream.Size() - p.bmpDataOffset);
    // Uncompressed, every row but the last needs a whole stride; a 10-pixel row at 4 bits needs
    // only (40 + 7) / 8 = 5 bytes of the last one.
    if (p.bmpCompression == CompressionNone) {
        // The last row's padding may be missing.
        dataBytes =
            stride * (int64_t(header.height) - 1) + (int64_t(header.width) * header.bpp + 7) / 8;
        bound.maxExpansion = 1;
    } else {
        // A two-byte run gives at most 255 pixels.
        dataBytes = stride * int64_t(header.height);
        // An RLE8 run of 2 bytes gives 255 pixel bytes, under 128 times its size; an RLE4 run
        // gives 255 pixels in 128 bytes, 64 times.
        bound.maxExpansion = p.bmpCompression == CompressionRle8 ? 128 : 64;
    }
}

// Uncompressed data must cover every row but the last row's padding, else ReadError; bytes missing
// beyond that are zeroed. RLE data goes to DecodeBmpRle, which clips and stops by itself, so that
// path returns Ok.
GbmStatus BmpReadData(TStream& stream, const GbmHeader& header, uint8_t* data) {
    const GbmPrivate& p = header.priv;
    int64_t stride = DibStride(header.width, header.bpp);
    size_t total = size_t(stride) * size_t(header.height);
    int64_t fileSize = stream.Size();
    if (p.bmpDataOffset >= fileSize) return GbmStatus::ReadError;
    if (p.bmpCompression == CompressionNone) {
        size_t need = size_t(stride) * size_t(header.height - 1) +
                      size_t((int64_t(header.width) * header.bpp + 7) / 8);
        size_t got = ReadUpTo(stream, p.bmpDataOffset, data, total);
        if (got < need) return GbmStatus::ReadError;
        std::memset(data + got, 0, total - got);
        // Complementing every byte, padding included, makes the bits match the palette that
        // BmpReadPalette swapped, so that step must have run before this one.
        if (p.bmpFlipMono)
            for (size_t i = 0; i < total; ++i)
                data[i] = uint8_t(~data[i]);
        return GbmStatus::Ok;
    }
    TByteSource source(stream, p.bmpDataOffset, fileSize);
    DecodeBmpRle(source, p.bmpCompression == CompressionRle4, header.width, header.height, data,
                 stride);
    return GbmStatus::Ok;
}

// Returns nullopt for RLE data, whose stored bytes are not pixels, and for flipped two-colour
// images, whose stored bits are the complement of what the swapped palette needs.
std::optional<BmpRows> BmpLayerRows(TStream& stream, const GbmHeader& header) {
    const GbmPrivate& p = header.priv;
    if (p.bmpCompression != CompressionNone || p.bmpFlipMono) return std::nullopt;
    BmpRows rows{p.bmpDataOffset, DibStride(header.width, header.bpp),
                 header.width,    header.height,
                 header.bpp,      false};
    const int64_t need =
        rows.stride * (int64_t(rows.height) - 1) + (int64_t(rows.width) * rows.bits + 7) / 8;
    if (stream.Size() - rows.offset < need) return std::nullopt;
    return rows;
}

bool BmpBlockInside(const BmpRows& rows, const TImageRect& block) {
    return block.left >= 0 && block.top >= 0 && block.left < block.right &&
           block.top < block.bottom && block.right <= rows.width && block.bottom <= rows.height;
}

// Example at 1 bit, block left 3 and right 13: first 0, span 2, used 2, skip 3, tailBits 2 and
// tailMask 0xC0. Each output byte is its file byte shifted left 3, joined with the top 3 bits of
// the next byte.
bool BmpReadBlockRows(TStream& stream, const BmpRows& rows, const TImageRect& block,
                      TDibGraphic& image) {
    const int bits = rows.bits;
    const int64_t leftBit = int64_t(block.left) * bits;
    const int64_t first = leftBit / 8; // first byte of the block
    const size_t span = size_t((int64_t(block.right) * bits + 7) / 8 - first); // bytes read a row
    const size_t used = size_t((int64_t(block.Width()) * bits + 7) / 8); // bytes of a block row
    const int skip = int(leftBit % 8); // bits of pixels left of the block in the first byte
    const int tailBits = int(int64_t(block.Width()) * bits % 8);
    const uint8_t tailMask = tailBits ? uint8_t(0xFF << (8 - tailBits)) : uint8_t(0xFF);
    const size_t stride = size_t(image.Stride());
    std::vector<uint8_t> shifted(skip ? span : 0);
    for (int k = 0; k < block.Height(); ++k) {
        // Ascending file offsets, whichever way the rows are stored.
        const int y = rows.topDown ? block.top + k : block.bottom - 1 - k;
        const int fileRow = rows.topDown ? y : rows.height - 1 - y;
        const int64_t at = rows.offset + int64_t(fileRow) * rows.stride + first;
        uint8_t* dst = image.ScanLine(y - block.top);
        if (!skip) {
            if (!ReadAt(stream, at, dst, span)) return false;
        } else {
            if (!ReadAt(stream, at, shifted.data(), span)) return false;
            for (size_t i = 0; i < used; ++i) {
                const unsigned next = i + 1 < span ? shifted[i + 1] : 0;
                dst[i] = uint8_t((shifted[i] << skip) | (next >> (8 - skip)));
            }
        }
        // Clears bits of pixels right of the block that the last byte still holds, then zeroes the
        // row's padding; 24-bit blocks never shift because their left bit is a multiple of 8.
        dst[used - 1] &= tailMask;
        std::memset(dst + used, 0, stride - used);
    }
    return true;
}

} // namespace lumora::gbm_detail
