// TGA reading and writing of the bitmap-module layer.
//
// Read: colour-mapped (types 1, 9) with 8-bit pixels and a 24-bit map, true
// colour (2, 10) with 16, 24 or 32-bit pixels, grey (3, 11) with 8-bit
// pixels; run-length packets continue across rows. Written: colour-mapped
// 8-bit or true-colour 24-bit, bottom-up, uncompressed.
#include "image/GbmInternal.h"

#include <algorithm>

namespace lumora::gbm_detail {

namespace {

// Reads TGA files into bottom-up rows of DibStride bytes and writes 8-bit colour-mapped or 24-bit
// files. TgaReadHeader stores the raw header fields in header.priv and maps the image type to an 8
// or 24-bit depth. The helpers below derive pixel size, map size and data offset from those fields
// for TgaReadPalette, TgaDataBound and TgaReadData, so the header step comes first. Reading
// converts 16 and 32-bit pixels to 24-bit blue, green, red through a row buffer; 8 and 24-bit
// pixels land directly in the image.
constexpr int TgaHeaderSize = 18;

int PixelBytes(const GbmHeader& header) {
    return (header.priv.tgaPixelBits + 7) / 8;
}

// Map size in bytes, 0 when the file has no map; 256 entries of 24 bits take 768 bytes, 15-bit
// ones 512.
int64_t MapBytes(const GbmPrivate& p) {
    if (p.tgaMapType == 0) return 0;
    int entryBytes = (p.tgaMapEntryBits + 7) / 8; // 15-bit entries take 16 bits
    return int64_t(p.tgaMapLength) * entryBytes;
}

// Pixel data follows the header, the image ID and the whole colour map.
int64_t DataOffset(const GbmPrivate& p) {
    return TgaHeaderSize + p.tgaIdLength + MapBytes(p);
}

// Of the types TgaReadHeader admits, only 9, 10 and 11 are 9 or more, and all three are run-length
// encoded.
bool IsRle(const GbmPrivate& p) {
    return p.tgaImageType >= 9;
}

} // namespace

GbmStatus TgaReadHeader(TStream& stream, std::string_view, GbmHeader& header) {
    uint8_t h[TgaHeaderSize];
    if (!ReadAt(stream, 0, h, sizeof h))
        return Refuse(header, GbmStatus::BadSignature, "the file is shorter than a TGA header");
    GbmPrivate& p = header.priv;
    // Fields are stored before validation so that the error messages below can report them.
    p.tgaIdLength = h[0];
    p.tgaMapType = h[1];
    p.tgaImageType = h[2];
    p.tgaMapFirst = Get16(h + 3);
    p.tgaMapLength = Get16(h + 5);
    p.tgaMapEntryBits = h[7];
    p.tgaPixelBits = h[16];
    p.tgaDescriptor = h[17];
    if (p.tgaMapType > 1)
        return Refuse(header, GbmStatus::BadHeader,
                      Format("unsupported colour map type %d", p.tgaMapType));
    const auto unsupported = [&] {
        return Refuse(
            header, GbmStatus::Unsupported,
            p.tgaImageType == 1 || p.tgaImageType == 9
                ? Format("unsupported colour-mapped image of %d-bit pixels and %d-bit map entries",
                         p.tgaPixelBits, p.tgaMapEntryBits)
                : Format("unsupported image type %d with %d-bit pixels", p.tgaImageType,
                         p.tgaPixelBits));
    };
    int bpp;
    switch (p.tgaImageType) {
    case 1:
    case 9:
        if (p.tgaPixelBits != 8 || p.tgaMapType != 1 || p.tgaMapEntryBits != 24)
            return unsupported();
        bpp = 8;
        break;
    case 2:
    case 10:
        if (p.tgaPixelBits != 16 && p.tgaPixelBits != 24 && p.tgaPixelBits != 32)
            return unsupported();
        bpp = 24;
        break;
    case 3:
    case 11:
        if (p.tgaPixelBits != 8) return unsupported();
        bpp = 8;
        break;
    default:
        return unsupported();
    }
    // Width and height are 16-bit, so only 0 fails the checks below.
    header.width = Get16(h + 12);
    header.height = Get16(h + 14);
    header.bpp = bpp;
    if (header.width < 1) return Refuse(header, GbmStatus::BadHeader, "width is 0");
    if (header.height < 1) return Refuse(header, GbmStatus::BadHeader, "height is 0");
    return GbmStatus::Ok;
}

GbmStatus TgaReadPalette(TStream& stream, GbmHeader& header, GbmRgb palette[256]) {
    const GbmPrivate& p = header.priv;
    // Grey images get a ramp in which index i is grey level i.
    if (p.tgaImageType == 3 || p.tgaImageType == 11) {
        for (int i = 0; i < 256; ++i)
            palette[i] = GbmRgb{uint8_t(i), uint8_t(i), uint8_t(i)};
        return GbmStatus::Ok;
    }
    if (p.tgaImageType != 1 && p.tgaImageType != 9) return GbmStatus::Ok;
    // Only entries that an 8-bit pixel can reach are kept; the rest of the
    // map is read past.
    int first = p.tgaMapFirst;
    // Example: map start 250 with 20 entries keeps 6, for indices 250 to 255; palette entries
    // outside that span are not written.
    int count = first >= 256 ? 0 : std::min(p.tgaMapLength, 256 - first);
    uint8_t raw[256 * 3];
    // The whole map must fit in the file, since the pixels follow it. Entries are 3 bytes in blue,
    // green, red order because TgaReadHeader admits only 24-bit maps.
    if (int64_t(TgaHeaderSize) + p.tgaIdLength + MapBytes(p) > stream.Size() ||
        !ReadAt(stream, TgaHeaderSize + p.tgaIdLength, raw, size_t(count) * 3))
        return Refuse(header, GbmStatus::BadPalette, "the colour map is truncated");
    for (int i = 0; i < count; ++i)
        palette[first + i] = GbmRgb{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]};
    return GbmStatus::Ok;
}

void TgaDataBound(TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound) {
    const GbmPrivate& p = header.priv;
    int64_t pixels = int64_t(header.width) * header.height;
    int pb = PixelBytes(header);
    bound.availableBytes = std::max<int64_t>(0, stream.Size() - DataOffset(p));
    if (IsRle(p)) {
        // One packet of 1 + pb bytes gives at most 128 pixels.
        dataBytes = pixels * (1 + pb);
        bound.maxExpansion = 128;
    } else {
        dataBytes = pixels * pb;
        bound.maxExpansion = 1;
    }
}

// Rows are filled in file order, and a bottom-up file row r is data row r, since image rows are
// bottom-up too. ReadError when the data ends before every row is complete.
GbmStatus TgaReadData(TStream& stream, const GbmHeader& header, uint8_t* data) {
    const GbmPrivate& p = header.priv;
    const int width = header.width, height = header.height;
    const int pb = PixelBytes(header);
    const int outBytes = header.bpp / 8;
    const int64_t stride = DibStride(width, header.bpp);
    const size_t fileRow = size_t(width) * size_t(pb);
    const size_t outRow = size_t(width) * size_t(outBytes);
    const bool topDown = (p.tgaDescriptor & 0x20) != 0;
    const bool rle = IsRle(p);
    // A separate buffer is needed only for 2 or 4-byte file pixels, which differ in size from the
    // output pixels.
    std::vector<uint8_t> buffer(pb == outBytes ? 0 : fileRow);
    TByteSource source(stream, DataOffset(p), stream.Size());

    // Packet state persists across rows, so a packet can run on into the next row.
    int packetLeft = 0;
    bool packetRepeats = false;
    uint8_t value[4] = {};

    for (int r = 0; r < height; ++r) {
        // File row r is image row r from the top when stored top-down.
        uint8_t* row = data + size_t(topDown ? height - 1 - r : r) * size_t(stride);
        uint8_t* in = buffer.empty() ? row : buffer.data();
        if (!rle) {
            if (source.Take(in, fileRow) != fileRow) return GbmStatus::ReadError;
        } else {
            int x = 0;
            while (x < width) {
                if (packetLeft == 0) {
                    int c = source.Next();
                    if (c < 0) return GbmStatus::ReadError;
                    // The packet byte's low 7 bits give count − 1, and its top bit chooses one
                    // repeated pixel over raw ones: 0x83 repeats the next pixel 4 times.
                    packetLeft = (c & 0x7F) + 1;
                    packetRepeats = (c & 0x80) != 0;
                    if (packetRepeats && source.Take(value, size_t(pb)) != size_t(pb))
                        return GbmStatus::ReadError;
                }
                int n = std::min(packetLeft, width - x);
                uint8_t* at = in + size_t(x) * size_t(pb);
                if (packetRepeats) {
                    if (pb == 1)
                        std::memset(at, value[0], size_t(n));
                    else
                        for (int i = 0; i < n; ++i)
                            std::memcpy(at + size_t(i) * size_t(pb), value, size_t(pb));
                } else if (source.Take(at, size_t(n) * size_t(pb)) != size_t(n) * size_t(pb)) {
                    return GbmStatus::ReadError;
                }
                x += n;
                packetLeft -= n;
            }
        }
        // 16-bit pixels hold 5 bits per channel, blue lowest, each moved to the top of a byte:
        // 0x7FFF gives 248 for all three.
        if (pb == 2) {
            for (int x = 0; x < width; ++x) {
                unsigned v = Get16(in + 2 * x);
                row[3 * x] = uint8_t((v & 0x1F) << 3);
                row[3 * x + 1] = uint8_t(((v >> 5) & 0x1F) << 3);
                row[3 * x + 2] = uint8_t(((v >> 10) & 0x1F) << 3);
            }
        } else if (pb == 4) {
            // 32-bit pixels drop their fourth byte.
            for (int x = 0; x < width; ++x) {
                row[3 * x] = in[4 * x];
                row[3 * x + 1] = in[4 * x + 1];
                row[3 * x + 2] = in[4 * x + 2];
            }
        }
        std::memset(row + outRow, 0, size_t(stride) - outRow);
    }
    return GbmStatus::Ok;
}

// 8-bit images get type 1 with a 256-entry 24-bit map, 24-bit images type 2; other depths and
// sizes beyond 16 bits return BadArgument.
GbmStatus TgaWrite(TStream& stream, const GbmHeader& header, const GbmRgb palette[256],
                   const uint8_t* data) {
    const int width = header.width, height = header.height, bpp = header.bpp;
    if (bpp != 8 && bpp != 24) return GbmStatus::BadArgument;
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return GbmStatus::BadArgument;
    uint8_t h[TgaHeaderSize] = {};
    h[1] = bpp == 8 ? 1 : 0;
    h[2] = bpp == 8 ? 1 : 2;
    if (bpp == 8) {
        Put16(h + 5, 256);
        h[7] = 24;
    }
    // The descriptor byte stays 0, so the file is bottom-up and data rows go out in order from row
    // 0.
    Put16(h + 12, uint32_t(width));
    Put16(h + 14, uint32_t(height));
    h[16] = uint8_t(bpp);
    TChunkWriter out(stream);
    out.Put(h, sizeof h);
    if (bpp == 8) {
        uint8_t map[256 * 3];
        for (int i = 0; i < 256; ++i) {
            map[3 * i] = palette[i].b;
            map[3 * i + 1] = palette[i].g;
            map[3 * i + 2] = palette[i].r;
        }
        out.Put(map, sizeof map);
    }
    const int64_t stride = DibStride(width, bpp);
    // Rows are written without the image's padding.
    const size_t rowBytes = size_t(width) * size_t(bpp / 8);
    for (int r = 0; r < height; ++r)
        out.Put(data + size_t(r) * size_t(stride), rowBytes);
    out.Flush();
    return GbmStatus::Ok;
}

} // namespace lumora::gbm_detail
