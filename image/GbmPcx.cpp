// PCX reading and writing of the bitmap-module layer.
//
// Read: versions 0, 1, 2, 3 and 5, run-length encoding, the plane layouts
// 1×1, 1×4, 4×1, 8×1 and 8×3 (red, green, blue planes); runs continue across
// lines. Written: version 5, one plane (three for 24-bit images), runs of at
// most 63 bytes per plane line, the 256-colour palette after the data.
#include "image/GbmInternal.h"

#include <algorithm>

namespace lumora::gbm_detail {

namespace {

// Reads PCX files into bottom-up rows of DibStride bytes and writes them back. PcxReadHeader
// validates the 128-byte header and keeps version, plane layout, line length and the 16-entry
// header palette in header.priv. PcxReadPalette, PcxDataBound and PcxReadData read those fields,
// so the header step comes first. Reading decodes each file line, all planes together, into a
// buffer and then packs it into one image row. Writing splits each row into plane lines,
// run-length encodes them through a TChunkWriter and appends the 256-colour palette for 8-bit
// images.
constexpr int PcxHeaderSize = 128;
constexpr int PcxTrailerSize = 769; // the byte 12 and 256 (red, green, blue) entries

int Brightness(const GbmRgb& c) {
    return 30 * c.r + 60 * c.g + 10 * c.b;
}

// End of the run-length data: the file end, less the trailing palette for 8-bit images. It never
// falls before the header's end, so the decoded range is never negative.
int64_t DataEnd(TStream& stream, const GbmHeader& header) {
    int64_t end = stream.Size();
    if (header.bpp == 8) end -= PcxTrailerSize;
    return std::max<int64_t>(end, PcxHeaderSize);
}

} // namespace

GbmStatus PcxReadHeader(TStream& stream, std::string_view, GbmHeader& header) {
    uint8_t h[PcxHeaderSize];
    if (!ReadAt(stream, 0, h, sizeof h))
        return Refuse(header, GbmStatus::BadSignature, "the file is shorter than a PCX header");
    if (h[0] != 10) return Refuse(header, GbmStatus::BadSignature, "not a PCX file");
    int version = h[1];
    if (version != 0 && version != 1 && version != 2 && version != 3 && version != 5)
        return Refuse(header, GbmStatus::Unsupported, Format("unsupported version %d", version));
    if (h[2] != 1)
        return Refuse(header, GbmStatus::Unsupported, Format("unsupported encoding %d", h[2]));
    // Bits per plane sit at byte 3 and the plane count at byte 65; 1 bit in 4 planes becomes a
    // 4-bit image, and 8 bits in 3 planes a 24-bit one.
    int bitsPerPlane = h[3], planes = h[65];
    int bpp;
    if (bitsPerPlane == 1 && planes == 1)
        bpp = 1;
    else if (bitsPerPlane == 1 && planes == 4)
        bpp = 4;
    else if (bitsPerPlane == 4 && planes == 1)
        bpp = 4;
    else if (bitsPerPlane == 8 && planes == 1)
        bpp = 8;
    else if (bitsPerPlane == 8 && planes == 3)
        bpp = 24;
    else
        return Refuse(
            header, GbmStatus::Unsupported,
            Format("unsupported layout of %d planes at %d bits per plane", planes, bitsPerPlane));
    // The image window is stored as inclusive corners: xmin 0 and xmax 639 give width 640, and an
    // xmax below xmin gives a width under 1.
    int width = int(Get16(h + 8)) - int(Get16(h + 4)) + 1;
    int height = int(Get16(h + 10)) - int(Get16(h + 6)) + 1;
    if (width < 1) return Refuse(header, GbmStatus::BadHeader, Format("width is %d", width));
    if (height < 1) return Refuse(header, GbmStatus::BadHeader, Format("height is %d", height));
    int bytesPerLine = Get16(h + 66);
    // A line must hold the pixels it claims.
    if (bytesPerLine < (width * bitsPerPlane + 7) / 8)
        return Refuse(header, GbmStatus::BadHeader,
                      Format("%d bytes per line cannot hold %d pixels", bytesPerLine, width));

    header.width = width;
    header.height = height;
    header.bpp = bpp;
    GbmPrivate& p = header.priv;
    p.pcxVersion = version;
    p.pcxBitsPerPlane = bitsPerPlane;
    p.pcxPlanes = planes;
    p.pcxBytesPerLine = bytesPerLine;
    // Bytes 16 to 63 hold 16 red, green, blue entries, kept for the 4-bit case of PcxReadPalette.
    std::memcpy(p.pcxHeaderPalette, h + 16, 48);
    return GbmStatus::Ok;
}

// Two-colour images always get black at 0 and white at 1, and 4-bit ones of either plane layout
// take the header's 16 entries. 8-bit ones need the 769-byte trailer, and 24-bit ones have no
// palette.
GbmStatus PcxReadPalette(TStream& stream, GbmHeader& header, GbmRgb palette[256]) {
    switch (header.bpp) {
    case 1:
        palette[0] = GbmRgb{0, 0, 0};
        palette[1] = GbmRgb{255, 255, 255};
        return GbmStatus::Ok;
    case 4:
        for (int i = 0; i < 16; ++i) {
            const uint8_t* e = header.priv.pcxHeaderPalette + 3 * i;
            palette[i] = GbmRgb{e[0], e[1], e[2]};
        }
        return GbmStatus::Ok;
    case 8: {
        int64_t size = stream.Size();
        uint8_t t[PcxTrailerSize];
        // A file too short to hold both header and trailer, or whose trailer starts with another
        // byte than 12, fails with BadPalette.
        if (size < PcxHeaderSize + PcxTrailerSize ||
            !ReadAt(stream, size - PcxTrailerSize, t, sizeof t) || t[0] != 12)
            return Refuse(header, GbmStatus::BadPalette, "the 256-colour palette is missing");
        for (int i = 0; i < 256; ++i)
            palette[i] = GbmRgb{t[1 + 3 * i], t[2 + 3 * i], t[3 + 3 * i]};
        return GbmStatus::Ok;
    }
    default:
        return GbmStatus::Ok;
    }
}

void PcxDataBound(TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound) {
    const GbmPrivate& p = header.priv;
    // Every plane line counts in full; a two-byte run yields at most 63 bytes, under 32 times its
    // size.
    dataBytes = int64_t(header.height) * p.pcxPlanes * p.pcxBytesPerLine;
    bound.availableBytes = DataEnd(stream, header) - PcxHeaderSize;
    bound.maxExpansion = 32; // a two-byte run gives at most 63 bytes
}

// Each file line of planes × bpl bytes is decoded into line and then converted. File lines run top
// to bottom, so line y lands in data row height − 1 − y. ReadError when the data ends before every
// line is complete.
GbmStatus PcxReadData(TStream& stream, const GbmHeader& header, uint8_t* data) {
    const GbmPrivate& p = header.priv;
    const int width = header.width, height = header.height, bpl = p.pcxBytesPerLine;
    const size_t lineSize = size_t(p.pcxPlanes) * size_t(bpl);
    const int64_t stride = DibStride(width, header.bpp);
    const size_t rowBytes = size_t((int64_t(width) * header.bpp + 7) / 8);
    std::vector<uint8_t> line(lineSize);
    TByteSource source(stream, PcxHeaderSize, DataEnd(stream, header));
    // Run state lives outside the row loop, so a run that reaches past one line fills the start of
    // the next.
    int runLeft = 0;
    uint8_t runValue = 0;

    for (int y = 0; y < height; ++y) {
        size_t i = 0;
        while (i < lineSize) {
            if (runLeft > 0) {
                size_t n = std::min(size_t(runLeft), lineSize - i);
                std::memset(line.data() + i, runValue, n);
                i += n;
                runLeft -= int(n);
                continue;
            }
            int c = source.Next();
            if (c < 0) return GbmStatus::ReadError;
            // A byte with both top bits set holds a count in its low 6 bits and is followed by the
            // value: 0xC3 0x07 gives three bytes of 7. Other bytes are literal.
            if ((c & 0xC0) == 0xC0) {
                int v = source.Next();
                if (v < 0) return GbmStatus::ReadError;
                runLeft = c & 0x3F;
                runValue = uint8_t(v);
            } else {
                line[i++] = uint8_t(c);
            }
        }

        uint8_t* row = data + size_t(height - 1 - y) * size_t(stride);
        const uint8_t* src = line.data();
        // A single plane already has the image's bit layout at 1, 4 or 8 bits per pixel, so
        // copying the row's bytes is enough.
        if (p.pcxPlanes == 1) {
            std::memcpy(row, src, rowBytes);
        } else if (p.pcxPlanes == 4) { // four bit planes, plane 0 the lowest bit
            std::memset(row, 0, rowBytes);
            for (int x = 0; x < width; ++x) {
                int bit = 7 - (x & 7), byte = x >> 3;
                int v = ((src[byte] >> bit) & 1) | (((src[bpl + byte] >> bit) & 1) << 1) |
                        (((src[2 * bpl + byte] >> bit) & 1) << 2) |
                        (((src[3 * bpl + byte] >> bit) & 1) << 3);
                // Even pixels go to the high nibble and odd ones to the low: pixel 0 with plane
                // bits 1, 0, 1, 0 gives 5, stored as 0x50.
                row[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
            }
        } else { // red, green and blue planes
            const uint8_t* r = src;
            const uint8_t* g = src + bpl;
            const uint8_t* b = src + 2 * bpl;
            for (int x = 0; x < width; ++x) {
                // Image rows hold blue, green, red per pixel, the reverse of the plane order.
                row[3 * x] = b[x];
                row[3 * x + 1] = g[x];
                row[3 * x + 2] = r[x];
            }
        }
        std::memset(row + rowBytes, 0, size_t(stride) - rowBytes);
    }
    return GbmStatus::Ok;
}

namespace {

// Encodes one plane line; code must hold 2 × n bytes.
void EncodeLine(TChunkWriter& out, const uint8_t* line, size_t n, uint8_t* code) {
    uint8_t* o = code;
    size_t i = 0;
    while (i < n) {
        uint8_t v = line[i];
        size_t run = 1;
        // Runs stop at 63 because the count has only 6 bits.
        while (i + run < n && run < 63 && line[i + run] == v)
            ++run;
        // A lone byte of 0xC0 or more is written as a run of one so it is not read back as a
        // count; so 5, 5, 5, 0xC8 becomes 0xC3 0x05 0xC1 0xC8.
        if (run > 1 || v >= 0xC0) *o++ = uint8_t(0xC0 | run);
        *o++ = v;
        i += run;
    }
    out.Put(code, size_t(o - code));
}

} // namespace

// Returns BadArgument for other depths and for sizes that do not fit the header's 16-bit fields.
// Depths up to 8 get one plane, 24 bits three planes of 8.
GbmStatus PcxWrite(TStream& stream, const GbmHeader& header, const GbmRgb palette[256],
                   const uint8_t* data) {
    const int width = header.width, height = header.height, bpp = header.bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return GbmStatus::BadArgument;
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return GbmStatus::BadArgument;
    const int bitsPerPlane = bpp == 24 ? 8 : bpp;
    const int planes = bpp == 24 ? 3 : 1;
    int bpl = (bitsPerPlane * width + 7) / 8;
    // Rounds the line length up to even: 101 bytes become 102.
    bpl += bpl & 1;
    if (bpl > 65535) return GbmStatus::BadArgument;

    uint8_t h[PcxHeaderSize] = {};
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = uint8_t(bitsPerPlane);
    Put16(h + 8, uint32_t(width - 1));
    Put16(h + 10, uint32_t(height - 1));
    Put16(h + 12, uint32_t(header.xDpi));
    Put16(h + 14, uint32_t(header.yDpi));
    if (bpp == 4)
        for (int i = 0; i < 16; ++i) {
            h[16 + 3 * i] = palette[i].r;
            h[17 + 3 * i] = palette[i].g;
            h[18 + 3 * i] = palette[i].b;
        }
    h[65] = uint8_t(planes);
    Put16(h + 66, uint32_t(bpl));
    Put16(h + 68, 1);

    TChunkWriter out(stream);
    out.Put(h, sizeof h);

    // Set bits of a two-colour file are the lighter colour.
    const bool invert = bpp == 1 && Brightness(palette[1]) < Brightness(palette[0]);
    const int64_t stride = DibStride(width, bpp);
    const size_t rowBytes = size_t((int64_t(width) * bpp + 7) / 8);
    std::vector<uint8_t> line(size_t(bpl) * size_t(planes), 0);
    std::vector<uint8_t> code(2 * size_t(bpl));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + size_t(height - 1 - y) * size_t(stride);
        if (bpp == 24) {
            uint8_t* r = line.data();
            uint8_t* g = r + bpl;
            uint8_t* b = g + bpl;
            // Only the first width bytes of each plane line are set; the rest stays zero from the
            // line's initialisation.
            for (int x = 0; x < width; ++x) {
                b[x] = row[3 * x];
                g[x] = row[3 * x + 1];
                r[x] = row[3 * x + 2];
            }
            for (int plane = 0; plane < 3; ++plane)
                EncodeLine(out, line.data() + size_t(plane) * bpl, size_t(bpl), code.data());
            continue;
        }
        std::memcpy(line.data(), row, rowBytes);
        std::memset(line.data() + rowBytes, 0, size_t(bpl) - rowBytes);
        // Bits past the last pixel are not part of the image.
        int usedBits = int((int64_t(width) * bpp) % 8);
        // Example: 10 pixels at 1 bit use 2 bits of byte 1, so the mask is 0xC0; 3 pixels at 4
        // bits give 0xF0.
        if (usedBits) line[rowBytes - 1] &= uint8_t(0xFF << (8 - usedBits));
        // Reading maps bit 1 to white, so with a white-then-black palette complementing stores
        // pixel 0 as 1 and the picture reads back the same.
        if (invert)
            for (int i = 0; i < bpl; ++i)
                line[size_t(i)] = uint8_t(~line[size_t(i)]);
        EncodeLine(out, line.data(), size_t(bpl), code.data());
    }
    // Only 8-bit images get the trailing palette; 4-bit ones carry theirs in the header.
    if (bpp == 8) {
        uint8_t t[PcxTrailerSize];
        t[0] = 12;
        for (int i = 0; i < 256; ++i) {
            t[1 + 3 * i] = palette[i].r;
            t[2 + 3 * i] = palette[i].g;
            t[3 + 3 * i] = palette[i].b;
        }
        out.Put(t, sizeof t);
    }
    out.Flush();
    return GbmStatus::Ok;
}

} // namespace lumora::gbm_detail
