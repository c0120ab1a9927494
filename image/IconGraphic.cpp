/*
 * Reads icon files by choosing one directory entry and decoding it, and writes one 32 × 32 24-bit
 * icon. BestEntry reads the directory and returns the chosen entry's bytes. ReadIcon sends
 * PNG-signed entries to libpng through ReadPngEntry and others to ReadDibEntry, a headered bitmap
 * with an optional AND mask. Both fill an ifRGB24 raster, multiplying transparent pixels toward
 * black. Each path runs the size guard before allocating, and ReadInfo reuses the same entry
 * choice and header checks without decoding pixels.
 */
#include "image/IconGraphic.h"

#include "common/TextFormat.h"
#include "image/Gbm.h"
#include "image/GbmInternal.h"
#include "image/ImageGuard.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace lumora {

using namespace gbm_detail;

namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw EInvalidGraphic(message);
}

// ---- PNG entries through libpng ----
//
// libpng reports errors by longjmp. The two functions that call it hold only
// plain data in their frames, so the jump never skips a C++ destructor; the
// caller owns every buffer.

struct PngSource {
    const uint8_t* data;
    size_t size;
    // Read position in data; both libpng passes reset it to 0 so each starts again at the
    // signature.
    size_t pos;
    // Filled by PngOnError with libpng's message, cut to fit, and quoted in the exceptions the
    // callers throw.
    char error[160];
};

void PngReadBytes(png_structp png, png_bytep out, size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with the bytes left rather than pos + count so the test cannot wrap; png_error does
    // not return.
    if (count > src->size - src->pos) png_error(png, "the PNG data is truncated");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

void PngOnError(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->error, sizeof src->error, "%s", message ? message : "error");
    // Jumps back to the setjmp in PngReadSize or PngDecodeRgba, which destroy the read structs and
    // return false.
    png_longjmp(png, 1);
}

void PngOnWarning(png_structp, png_const_charp) {}

bool PngReadSize(PngSource* src, uint32_t* width, uint32_t* height) {
    src->pos = 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src, PngOnError, PngOnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Reached again after a longjmp; both structs exist by then because setjmp is armed only after
    // they are created.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, src, PngReadBytes);
    // Caps each side at 65 535, the same as MaxImageSide, so libpng itself refuses larger headers.
    png_set_user_limits(png, 65535, 65535);
    // Reads the chunks up to the image data only; no pixels are decoded in this pass.
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Called with each decoded row of width × 4 bytes (red, green, blue, alpha).
using PngRowSink = void (*)(void* context, uint32_t y, const uint8_t* rgba);

// Decodes the entry row by row through one row buffer; interlaced entries
// need every row at once and use `whole` (height × width × 4 bytes) instead.
bool PngDecodeRgba(PngSource* src, uint32_t width, uint32_t height, png_bytep row, png_bytep* whole,
                   PngRowSink sink, void* context) {
    src->pos = 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src, PngOnError, PngOnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, src, PngReadBytes);
    png_set_user_limits(png, 65535, 65535);
    png_read_info(png, info);
    // With the next three calls, turns every colour type and depth into 8-bit RGBA: palettes and
    // low-bit gray expand, 16-bit samples drop to 8, gray becomes RGB, and an opaque 0xFF alpha is
    // added when none exists.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Rechecks the transformed layout against the sizes from the first pass so the caller's width
    // × 4 buffers fit; an interlaced image without the whole-image buffer is refused the same way.
    if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height ||
        png_get_rowbytes(png, info) != size_t(width) * 4 || (passes > 1 && !whole))
        png_error(png, "unexpected PNG layout");
    if (passes > 1) {
        // All interlace passes finish into the row pointers before any row reaches the sink.
        png_read_image(png, whole);
        for (uint32_t y = 0; y < height; ++y)
            sink(context, y, whole[y]);
    } else {
        for (uint32_t y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            sink(context, y, row);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The compressed bytes of a PNG: the IDAT chunks that lie inside it.
int64_t PngDataBytes(const std::vector<uint8_t>& bytes) {
    int64_t total = 0;
    // Skips the 8-byte signature; each chunk is length, type, data and CRC, so 12 bytes plus its
    // data.
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint8_t* c = bytes.data() + at;
        const uint64_t length =
            uint64_t(c[0]) << 24 | uint64_t(c[1]) << 16 | uint64_t(c[2]) << 8 | c[3];
        // A chunk claiming more than remains ends the scan; a cut IDAT still counts the bytes
        // after its 8-byte header, e.g. one starting at 60 in a 100-byte entry adds 32.
        if (length > bytes.size() - at - 12) {
            if (std::memcmp(c + 4, "IDAT", 4) == 0) total += int64_t(bytes.size() - at - 8);
            break;
        }
        if (std::memcmp(c + 4, "IDAT", 4) == 0) total += int64_t(length);
        at += 12 + size_t(length);
    }
    return total;
}

// Size of a PNG entry, refused by the size guard when the entry's own
// compressed data cannot hold it.
TIconInfo PngEntryInfo(const std::vector<uint8_t>& bytes, PngSource& src) {
    // The guard tests the decoded size against the IDAT bytes: a 100 × 100 entry decodes to 100 ×
    // 401 = 40 100 bytes, so it needs at least 39 IDAT bytes (39 × 1032 = 40 248).
    uint32_t width = 0, height = 0;
    if (!PngReadSize(&src, &width, &height))
        Fail(Format("Invalid PNG image in icon: %s", src.error));
    // Deflate expands at most about 1032 to 1; each row has a filter byte.
    CheckImageData(width, height, 32, int64_t(height) * (int64_t(width) * 4 + 1),
                   ImageDataBound{PngDataBytes(bytes), 1032});
    // Depth 24 because PNG entries are always loaded as ifRGB24.
    return {int(width), int(height), 24};
}

struct PngRowTarget {
    TDibGraphic* image;
};

void StoreRow(void* context, uint32_t y, const uint8_t* in) {
    // context is the PngRowTarget passed to PngDecodeRgba.
    TDibGraphic& image = *static_cast<PngRowTarget*>(context)->image;
    const int width = image.Width();
    uint8_t* out = image.ScanLine(int(y));
    for (int x = 0; x < width; ++x, in += 4) {
        unsigned a = in[3]; // composed over black
        // Rounded multiply by alpha, written blue, green, red; e.g. red 255 at alpha 128 gives (32
        // 640 + 127) / 255 = 128.
        out[3 * x] = uint8_t((in[2] * a + 127) / 255);
        out[3 * x + 1] = uint8_t((in[1] * a + 127) / 255);
        out[3 * x + 2] = uint8_t((in[0] * a + 127) / 255);
    }
    // Zeroes the padding between 3 × width and the 4-byte-aligned stride.
    std::memset(out + 3 * size_t(width), 0, size_t(image.Stride()) - 3 * size_t(width));
}

void ReadPngEntry(const std::vector<uint8_t>& bytes, TDibGraphic& image) {
    PngSource src{bytes.data(), bytes.size(), 0, {}};
    const TIconInfo info = PngEntryInfo(bytes, src);
    const uint32_t width = uint32_t(info.width), height = uint32_t(info.height);
    // The 8-byte signature, the 8-byte chunk header and 12 bytes of IHDR fields put the interlace
    // method at byte 28.
    const bool interlaced = bytes.size() > 28 && bytes[28] != 0; // IHDR's interlace method
    const int64_t rasterBytes = DibStride(width, 24) * height;
    // Memory counted is the 24-bit raster plus, for interlaced entries, the full RGBA copy.
    CheckImageMemory(width, height, rasterBytes + (interlaced ? int64_t(width) * 4 * height : 0));
    // The raster exists before decoding so StoreRow writes each row straight into it.
    image.NewImage(int(width), int(height), ifRGB24, nullptr, ScreenDpi(), ScreenDpi());
    std::vector<uint8_t> row(size_t(width) * 4);
    std::vector<uint8_t> whole;
    std::vector<png_bytep> rows;
    if (interlaced) {
        whole.resize(size_t(width) * 4 * height);
        rows.resize(height);
        for (uint32_t y = 0; y < height; ++y)
            rows[y] = whole.data() + size_t(y) * width * 4;
    }
    PngRowTarget target{&image};
    if (!PngDecodeRgba(&src, width, height, row.data(), interlaced ? rows.data() : nullptr,
                       StoreRow, &target)) {
        // Drops the partly decoded raster before throwing.
        image.FreeImage();
        Fail(Format("Invalid PNG image in icon: %s", src.error));
    }
}

// ---- bitmap entries: colour bits followed by the AND mask ----

// Where the parts of a bitmap entry lie, checked against the entry's bytes.
struct DibEntry {
    int64_t width = 0, height = 0;
    int bits = 0;
    bool topDown = false;
    size_t paletteEntries = 0;
    const uint8_t* palette = nullptr;
    const uint8_t* xorBits = nullptr;
    const uint8_t* andBits = nullptr; // null: no mask, an opaque image
    // Bytes per row of the colour bits and of the 1-bit mask, each padded to 4 bytes.
    int64_t xorStride = 0, andStride = 0;
};

DibEntry ParseDibEntry(const std::vector<uint8_t>& bytes) {
    DibEntry d;
    const uint8_t* p = bytes.data();
    const size_t size = bytes.size();
    // 40 bytes is the smallest header accepted; every field read here lies within it.
    if (size < 40) Fail("The icon image is truncated");
    uint32_t headerSize = Get32(p);
    // A header longer than the entry would put the palette past its end.
    if (headerSize < 40 || headerSize > size) Fail("Unsupported icon image header");
    d.width = int32_t(Get32(p + 4));
    int64_t dibHeight = int32_t(Get32(p + 8));
    d.bits = Get16(p + 14);
    uint32_t compression = Get32(p + 16);
    uint32_t colorsUsed = Get32(p + 32);
    d.topDown = dibHeight < 0;
    // The stored height covers colour and mask rows, so half is the picture, e.g. a 32 × 32 icon
    // stores 64; a negative height marks top-down rows.
    d.height = (d.topDown ? -dibHeight : dibHeight) / 2; // colour rows, then mask rows
    if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 24 && d.bits != 32)
        Fail(Format("Unsupported icon bit count %d", d.bits));
    if (compression != 0) Fail("Unsupported icon compression");

    if (d.bits <= 8) {
        size_t full = size_t(1) << d.bits;
        // Zero or an over-large colour count means the full 2^bits palette, e.g. 16 entries at 4
        // bits; 24- and 32-bit entries keep none.
        d.paletteEntries = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    }
    size_t offset = headerSize;
    // The subtraction cannot wrap because headerSize ≤ size was checked above.
    if (d.paletteEntries * 4 > size - offset) Fail("The icon image is truncated");
    d.palette = p + offset;
    offset += d.paletteEntries * 4;

    CheckImageSize(d.width, d.height, d.bits); // before any size arithmetic
    d.xorStride = DibStride(d.width, d.bits);
    d.andStride = DibStride(d.width, 1);
    // Only the colour bits must fit, with expansion 1; the mask is optional.
    CheckImageData(d.width, d.height, d.bits, d.xorStride * d.height,
                   ImageDataBound{int64_t(size - offset), 1});
    d.xorBits = p + offset;
    offset += size_t(d.xorStride * d.height);
    // The mask is kept only when all its rows fit in what is left; otherwise andBits stays null
    // and the image is opaque.
    if (size_t(d.andStride * d.height) <= size - offset) d.andBits = p + offset;
    return d;
}

void ReadDibEntry(const std::vector<uint8_t>& bytes, TDibGraphic& image) {
    const DibEntry d = ParseDibEntry(bytes);
    const int64_t width = d.width, height = d.height;
    const int bits = d.bits;
    const bool topDown = d.topDown;
    const size_t paletteEntries = d.paletteEntries;
    const uint8_t* palette = d.palette;
    const uint8_t* xorBits = d.xorBits;
    const uint8_t* andBits = d.andBits;
    const int64_t xorStride = d.xorStride, andStride = d.andStride;

    const int w = int(width), h = int(height);
    // A 32-bit entry uses its alpha bytes only when some pixel has nonzero alpha; an all-zero
    // alpha channel falls back to the AND mask.
    bool useAlpha = false;
    if (bits == 32)
        for (int y = 0; y < h && !useAlpha; ++y)
            for (int x = 0; x < w; ++x)
                if (xorBits[size_t(y) * size_t(xorStride) + 4 * size_t(x) + 3]) {
                    useAlpha = true;
                    break;
                }

    image.NewImage(w, h, ifRGB24, nullptr, ScreenDpi(), ScreenDpi());
    for (int r = 0; r < h; ++r) { // r counts file rows, bottom row first unless top-down
        const uint8_t* in = xorBits + size_t(r) * size_t(xorStride);
        const uint8_t* mask = andBits ? andBits + size_t(r) * size_t(andStride) : nullptr;
        // Bottom-up rows put file row 0 at the image's last row.
        uint8_t* out = image.ScanLine(topDown ? r : h - 1 - r);
        for (int x = 0; x < w; ++x) {
            uint8_t b, g, red;
            unsigned alpha = 255;
            if (bits <= 8) {
                // Indices are packed high bit first: at 1 bit, pixel x is bit 7 − x % 8 of byte x
                // / 8; at 4 bits, even x takes the high nibble.
                int index = bits == 1   ? (in[x >> 3] >> (7 - (x & 7))) & 1
                            : bits == 4 ? ((x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4)
                                        : in[x];
                const uint8_t* e =
                    size_t(index) < paletteEntries ? palette + 4 * size_t(index) : nullptr;
                b = e ? e[0] : 0;
                g = e ? e[1] : 0;
                red = e ? e[2] : 0;
            } else {
                // bits / 8 is 3 or 4 here; pixels, like palette entries, are stored blue, green,
                // red.
                const uint8_t* px = in + size_t(x) * size_t(bits / 8);
                b = px[0];
                g = px[1];
                red = px[2];
                if (useAlpha) alpha = px[3];
            }
            // A set mask bit means transparent, which becomes black below; when alpha is in use
            // the mask is ignored.
            if (!useAlpha && mask && ((mask[x >> 3] >> (7 - (x & 7))) & 1)) alpha = 0;
            out[3 * x] = uint8_t((b * alpha + 127) / 255);
            out[3 * x + 1] = uint8_t((g * alpha + 127) / 255);
            out[3 * x + 2] = uint8_t((red * alpha + 127) / 255);
        }
        std::memset(out + 3 * size_t(w), 0, size_t(image.Stride()) - 3 * size_t(w));
    }
}

// The bytes of the entry a reader shows: the largest, then the deepest.
std::vector<uint8_t> BestEntry(TStream& stream) {
    const int64_t fileSize = stream.Size();
    uint8_t dir[6];
    // The first word must be 0 and the type 1 or 2.
    if (!ReadAt(stream, 0, dir, 6) || Get16(dir) != 0 ||
        (Get16(dir + 2) != 1 && Get16(dir + 2) != 2))
        Fail("Not an icon file");
    const int count = Get16(dir + 4);
    if (count == 0) Fail("The icon file holds no image");
    // Each directory entry takes 16 bytes.
    std::vector<uint8_t> entries(size_t(count) * 16);
    if (!ReadAt(stream, 6, entries.data(), entries.size())) Fail("The icon directory is truncated");

    // The largest entry wins, then the deepest; entries outside the file are skipped.
    int best = -1;
    int64_t bestArea = -1;
    int bestBits = -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = entries.data() + 16 * size_t(i);
        // A width or height byte of 0 means 256.
        int64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        int bits = Get16(e + 6);
        uint32_t bytes = Get32(e + 8), offset = Get32(e + 12);
        // The sum is taken in 64 bits so offset + bytes cannot wrap.
        if (bytes == 0 || int64_t(offset) + bytes > fileSize) continue;
        // E.g. 48 × 48 at 8 bits (area 2 304) beats 32 × 32 at 32 bits; between two 32 × 32
        // entries the deeper wins; on a full tie the earlier stays.
        if (w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
            best = i;
            bestArea = w * h;
            bestBits = bits;
        }
    }
    if (best < 0) Fail("The icon file holds no readable image");
    const uint8_t* e = entries.data() + 16 * size_t(best);
    // The size is at most the file size, by the skip rule above.
    std::vector<uint8_t> bytes(Get32(e + 8));
    if (!ReadAt(stream, Get32(e + 12), bytes.data(), bytes.size()))
        Fail("The icon image is truncated");

    return bytes;
}

bool IsPngEntry(const std::vector<uint8_t>& bytes) {
    static const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), PngSignature, 8) == 0;
}

void ReadIcon(TStream& stream, TDibGraphic& image) {
    const std::vector<uint8_t> bytes = BestEntry(stream);
    if (IsPngEntry(bytes))
        ReadPngEntry(bytes, image);
    else
        ReadDibEntry(bytes, image);
}

} // namespace

void TIconGraphic::LoadImageFromStream(TStream& stream, int) {
    WithStreamFromHere(stream, [this](TStream& s) {
        // The old picture is released before reading, whether or not the read succeeds.
        FreeImage();
        ReadIcon(s, *this);
    });
}

TIconInfo TIconGraphic::ReadInfo(TStream& stream) {
    TIconInfo info;
    WithStreamFromHere(stream, [&info](TStream& s) {
        const std::vector<uint8_t> bytes = BestEntry(s);
        if (IsPngEntry(bytes)) {
            PngSource src{bytes.data(), bytes.size(), 0, {}};
            info = PngEntryInfo(bytes, src);
        } else {
            const DibEntry d = ParseDibEntry(bytes);
            // Depths above 8 bits are reported as 24.
            info = {int(d.width), int(d.height), d.bits > 8 ? 24 : d.bits};
        }
    });
    return info;
}

void TIconGraphic::SaveToStream(TStream& stream) {
    if (Empty()) throw EZudeveraError("Cannot save an empty image");
    constexpr int Side = SystemIconSize;
    constexpr size_t XorStride = Side * 3; // already a multiple of 4
    // 32 mask bits make 4 bytes, already a multiple of 4.
    constexpr size_t AndStride = 4;
    // 40 header bytes + 96 × 32 colour bytes + 4 × 32 mask bytes = 3 240.
    constexpr size_t ImageBytes = 40 + XorStride * Side + AndStride * Side;
    // out starts zeroed, so reserved fields, the mask and any pixel not written below stay 0.
    std::vector<uint8_t> out(6 + 16 + ImageBytes, 0);
    uint8_t* p = out.data();
    Put16(p + 2, 1); // icon
    Put16(p + 4, 1); // one image
    uint8_t* e = p + 6;
    e[0] = Side;
    e[1] = Side;
    Put16(e + 4, 1);
    Put16(e + 6, 24);
    Put32(e + 8, uint32_t(ImageBytes));
    // The image starts right after the 6 + 16 = 22 directory bytes.
    Put32(e + 12, 22);
    uint8_t* ih = p + 22;
    Put32(ih, 40);
    Put32(ih + 4, Side);
    // Twice the side, covering colour and mask rows, as ParseDibEntry halves it.
    Put32(ih + 8, 2 * Side);
    Put16(ih + 12, 1);
    Put16(ih + 14, 24);
    Put32(ih + 20, uint32_t(XorStride * Side + AndStride * Side));
    // Colour rows bottom-up; the image sits at the top-left corner, unscaled,
    // on black. The AND mask stays all zero: every pixel opaque.
    uint8_t* xorBits = ih + 40;
    // Pixels past 32 are cut off; a smaller image leaves the rest black.
    const int w = std::min(Width(), Side), h = std::min(Height(), Side);
    for (int y = 0; y < h; ++y) {
        // Row y of the image is stored 31 − y rows from the start.
        uint8_t* row = xorBits + size_t(Side - 1 - y) * XorStride;
        for (int x = 0; x < w; ++x) {
            uint32_t c = GetPixel(x, y);
            row[3 * x] = uint8_t(c);
            row[3 * x + 1] = uint8_t(c >> 8);
            row[3 * x + 2] = uint8_t(c >> 16);
        }
    }
    stream.WriteBuffer(out.data(), out.size());
}

} // namespace lumora
