/*
 * Implements the bitmap-module steps and the wrappers that throw EGbmError, plus shared helpers:
 * offset reads, a buffered byte source over a file range, and a BMP run-length decoder. A wrapper
 * guesses the type from the file name's extension and reads the header. For palette depths it then
 * reads the palette, runs the size guard, allocates the TDibGraphic and reads the pixel data into
 * it. Guarded turns stream exceptions into step statuses, and the wrappers turn a status other
 * than Ok into EGbmError. Steps seek to absolute offsets, so the stream's offset 0 must be the
 * file start (see WithStreamFromHere).
 */
#include "image/Gbm.h"

#include "image/GbmInternal.h"

#include <algorithm>
#include <cctype>

namespace lumora {

using namespace gbm_detail;

namespace gbm_detail {

// True only when every requested byte arrived; a short read counts as failure.
bool ReadAt(TStream& stream, int64_t offset, void* buffer, size_t count) {
    return ReadUpTo(stream, offset, buffer, count) == count;
}

// Loops because one Read may return fewer bytes than asked, and stops at the first zero-length
// read. A negative offset returns 0 without seeking.
size_t ReadUpTo(TStream& stream, int64_t offset, void* buffer, size_t count) {
    if (offset < 0) return 0;
    stream.SetPosition(offset);
    size_t total = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (total < count) {
        size_t n = stream.Read(out + total, count - total);
        if (n == 0) break;
        total += n;
    }
    return total;
}

// end is clamped to at least start, so end_ - next_ is never negative; end below start gives an
// empty range. The buffer holds 64 KiB.
TByteSource::TByteSource(TStream& stream, int64_t start, int64_t end)
    : stream_(stream), buffer_(64 * 1024), next_(start), end_(std::max(start, end)) {}

// pos_ and len_ are reset first, so after a failed fill the buffer reads as empty. After a short
// read end_ shrinks to where the stream stopped, so later calls stop without reading again.
bool TByteSource::Fill() {
    pos_ = len_ = 0;
    if (next_ >= end_) return false;
    size_t want = size_t(std::min<int64_t>(int64_t(buffer_.size()), end_ - next_));
    len_ = ReadUpTo(stream_, next_, buffer_.data(), want);
    next_ += int64_t(len_);
    if (len_ < want) end_ = next_; // the stream ended before the range did
    return len_ > 0;
}

// Returns the number of bytes copied, which is below count only when the range or the stream
// ended.
size_t TByteSource::Take(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (pos_ == len_) {
            size_t left = count - done;
            // Checked only when the buffer is drained, so buffered bytes are always delivered
            // first and in order; e.g. a 100000-byte request on an empty buffer goes straight into
            // out.
            if (left >= buffer_.size() && next_ < end_) {
                // Large requests bypass the buffer.
                size_t want = size_t(std::min<int64_t>(int64_t(left), end_ - next_));
                size_t got = ReadUpTo(stream_, next_, out + done, want);
                next_ += int64_t(got);
                done += got;
                if (got < want) end_ = next_;
                // Without this break a stream that yields nothing would loop forever.
                if (got == 0) break;
                continue;
            }
            if (!Fill()) break;
        }
        size_t n = std::min(count - done, len_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

// Decodes RLE8 or RLE4 (count, value) pairs into rows stored in file order from the start of data.
// The whole buffer is zeroed first, so pixels skipped by a delta, a short line or an early end are
// index 0.
void DecodeBmpRle(TByteSource& source, bool rle4, int width, int height, uint8_t* data,
                  int64_t stride) {
    std::memset(data, 0, size_t(stride) * size_t(height));
    // For 4 bits an even x fills the high nibble and an odd x the low one; x = 3 writes the low
    // nibble of byte 1.
    auto put = [&](uint8_t* row, int x, int v) {
        if (rle4) {
            uint8_t& b = row[x >> 1];
            b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0x0F))
                        : uint8_t((b & 0x0F) | ((v & 0x0F) << 4));
        } else {
            row[x] = uint8_t(v);
        }
    };
    uint8_t literal[256];
    int x = 0, y = 0;
    while (y < height) {
        int count = source.Next();
        // A negative result from Next ends decoding, keeping the pixels written so far.
        if (count < 0) break;
        int value = source.Next();
        if (value < 0) break;
        uint8_t* row = data + size_t(y) * size_t(stride);
        if (count > 0) {
            // Clipped so a run past the line end writes nothing outside the row; x is then capped
            // at width, so n is never negative.
            int n = std::min(count, width - x);
            if (rle4) {
                // An RLE4 run alternates the two nibbles: value 0x12 with count 5 gives 1, 2, 1,
                // 2, 1.
                int hi = value >> 4, lo = value & 0x0F;
                for (int i = 0; i < n; ++i)
                    put(row, x + i, (i & 1) ? lo : hi);
            } else if (n > 0) {
                std::memset(row + x, value, size_t(n));
            }
            x = std::min(width, x + count);
        } else if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            // A delta may move y to or past height, which ends the loop.
            int dx = source.Next();
            int dy = source.Next();
            if (dx < 0 || dy < 0) break;
            x = std::min(width, x + dx);
            y += dy;
        } else { // absolute run of value pixels, padded to 16 bits
            // Absolute mode: value pixels follow, packed two per byte for RLE4, padded to an even
            // byte count; RLE4 value 5 needs 3 bytes, padded to 4.
            int bytes = rle4 ? (value + 1) / 2 : value;
            int padded = bytes + (bytes & 1);
            size_t got = source.Take(literal, size_t(padded));
            // Only pixels whose bytes actually arrived are written; RLE8 value 5 with 3 bytes read
            // writes 3 pixels.
            int pixels = std::min<int>(value, rle4 ? int(std::min<size_t>(got, size_t(bytes))) * 2
                                                   : int(got));
            int n = std::min(pixels, width - x);
            for (int i = 0; i < n; ++i)
                put(row, x + i,
                    rle4 ? ((i & 1) ? (literal[i >> 1] & 0x0F) : (literal[i >> 1] >> 4))
                         : literal[i]);
            x = std::min(width, x + value);
            // A truncated literal ends decoding.
            if (got < size_t(padded)) break;
        }
    }
}

} // namespace gbm_detail

// ---- the layer's steps ----

void LoadFileStart(const std::string& path, TMemoryStream& into, size_t maxBytes) {
    // The stream is sized to maxBytes, filled, then cut to what was read, so a shorter file gives
    // a shorter stream; position 0 lets the steps read from the start.
    TFileStream file(path, FileMode::OpenRead);
    into.Clear();
    into.SetSize(int64_t(maxBytes));
    size_t got = ReadUpTo(file, 0, into.Memory(), maxBytes);
    into.SetSize(int64_t(got));
    into.SetPosition(0);
}

GbmInfo GbmReadFileInfo(const std::string& path, size_t headerBytes, const std::string& fileName,
                        const std::string& options) {
    TMemoryStream start;
    LoadFileStart(path, start, headerBytes);
    return GbmReadInfo(start, fileName, options);
}

// Words are split on spaces only, runs of spaces are skipped, and matching is whole-word: "inv"
// does not match "invert". An empty word never matches.
bool GbmHasOption(std::string_view options, std::string_view word) {
    size_t i = 0;
    while (i < options.size()) {
        while (i < options.size() && options[i] == ' ')
            ++i;
        size_t j = i;
        while (j < options.size() && options[j] != ' ')
            ++j;
        if (j > i && options.substr(i, j - i) == word) return true;
        i = j;
    }
    return false;
}

// Uses the last dot, compares case-insensitively, and leaves type unchanged on false; a name
// ending in a dot has an empty extension and fails.
bool GbmGuessFileType(std::string_view fileName, GbmFileType& type) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(fileName.substr(dot + 1));
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "bmp" || ext == "dib") {
        type = GbmFileType::Bmp;
    } else if (ext == "pcx") {
        type = GbmFileType::Pcx;
    } else if (ext == "tga") {
        type = GbmFileType::Tga;
    } else {
        return false;
    }
    return true;
}

namespace {

// Stream failures inside a step become a status: the wrappers only say
// which step failed.
template <typename F> GbmStatus Guarded(GbmStatus onStreamError, F&& step) {
    // Only EStreamError becomes a status; any other exception, such as a size-guard refusal,
    // passes through.
    try {
        return step();
    } catch (const EStreamError&) {
        return onStreamError;
    }
}

} // namespace

GbmStatus GbmReadHeader(GbmFileType type, TStream& stream, std::string_view options,
                        GbmHeader& header) {
    // Reset so problem text and private fields from an earlier call cannot leak into this one.
    header = GbmHeader{};
    return Guarded(GbmStatus::ReadError, [&] {
        switch (type) {
        case GbmFileType::Bmp:
            return BmpReadHeader(stream, options, header);
        case GbmFileType::Pcx:
            return PcxReadHeader(stream, options, header);
        case GbmFileType::Tga:
            return TgaReadHeader(stream, options, header);
        }
        // Reached only for a type value outside the enumeration.
        return GbmStatus::Unsupported;
    });
}

GbmStatus GbmReadPalette(GbmFileType type, TStream& stream, GbmHeader& header,
                         GbmRgb palette[256]) {
    // Cleared first so entries the file does not list stay black.
    std::fill(palette, palette + 256, GbmRgb{});
    return Guarded(GbmStatus::BadPalette, [&] {
        switch (type) {
        case GbmFileType::Bmp:
            return BmpReadPalette(stream, header, palette);
        case GbmFileType::Pcx:
            return PcxReadPalette(stream, header, palette);
        case GbmFileType::Tga:
            return TgaReadPalette(stream, header, palette);
        }
        return GbmStatus::Unsupported;
    });
}

// Not guarded, so stream exceptions reach the caller; an unknown type leaves dataBytes and bound
// as they were.
void GbmDataBound(GbmFileType type, TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound) {
    switch (type) {
    case GbmFileType::Bmp:
        BmpDataBound(stream, header, dataBytes, bound);
        break;
    case GbmFileType::Pcx:
        PcxDataBound(stream, header, dataBytes, bound);
        break;
    case GbmFileType::Tga:
        TgaDataBound(stream, header, dataBytes, bound);
        break;
    }
}

GbmStatus GbmReadData(GbmFileType type, TStream& stream, const GbmHeader& header, uint8_t* data) {
    return Guarded(GbmStatus::ReadError, [&] {
        switch (type) {
        case GbmFileType::Bmp:
            return BmpReadData(stream, header, data);
        case GbmFileType::Pcx:
            return PcxReadData(stream, header, data);
        case GbmFileType::Tga:
            return TgaReadData(stream, header, data);
        }
        return GbmStatus::Unsupported;
    });
}

GbmStatus GbmWrite(GbmFileType type, TStream& stream, const GbmHeader& header,
                   const GbmRgb palette[256], const uint8_t* data, std::string_view) {
    return Guarded(GbmStatus::WriteError, [&] {
        switch (type) {
        case GbmFileType::Pcx:
            return PcxWrite(stream, header, palette, data);
        case GbmFileType::Tga:
            return TgaWrite(stream, header, palette, data);
        case GbmFileType::Bmp:
            // BMP falls through to Unsupported.
            break; // BMP is written by TBmpGraphic itself
        }
        return GbmStatus::Unsupported;
    });
}

// ---- wrappers ----

namespace {

// The layer's text, then what is wrong when the step knows it.
[[noreturn]] void HeaderFailed(const GbmHeader& header) {
    throw EGbmError(header.problem.empty() ? std::string("gbm_read_header failed.")
                                           : "gbm_read_header failed.: " + header.problem);
}

GbmFileType GuessOrThrow(const std::string& fileName) {
    GbmFileType type;
    if (!GbmGuessFileType(fileName, type)) throw EGbmError("gbm_guess_filetype failed.");
    return type;
}

} // namespace

// Reads only the header: no palette, no size guard.
GbmInfo GbmReadInfo(TStream& stream, const std::string& fileName, const std::string& options) {
    GbmFileType type = GuessOrThrow(fileName);
    GbmHeader header;
    if (GbmReadHeader(type, stream, options, header) != GbmStatus::Ok) HeaderFailed(header);
    return GbmInfo{header.width, header.height, header.bpp};
}

namespace {

// What reading a whole image and reading a block of it share: the header,
// the palette and the size guard.
struct PreparedRead {
    GbmFileType type = GbmFileType::Bmp;
    GbmHeader header;
    TImageFormat format = ifRGB24;
    TPalette palette;
};

// Order matters: the depth is mapped before the palette step, and CheckImageSize runs before
// GbmDataBound, whose byte counts are computed from width, height and depth. A palette failure is
// reported through HeaderFailed with that step's problem text.
PreparedRead PrepareRead(TStream& stream, const std::string& fileName, const std::string& options) {
    PreparedRead r;
    r.type = GuessOrThrow(fileName);
    GbmHeader& header = r.header;
    if (GbmReadHeader(r.type, stream, options, header) != GbmStatus::Ok) HeaderFailed(header);
    // Palette depths map to the colour formats, never the grey ones.
    switch (header.bpp) {
    case 1:
        r.format = ifBW;
        break;
    case 4:
        r.format = ifColor4;
        break;
    case 8:
        r.format = ifColor8;
        break;
    case 24:
        r.format = ifRGB24;
        break;
    default:
        throw EGbmError("Invalid image format");
    }
    if (r.format != ifRGB24) {
        GbmRgb rgb[256];
        if (GbmReadPalette(r.type, stream, header, rgb) != GbmStatus::Ok) HeaderFailed(header);
        r.palette.palVersion = 0x300;
        // 1 << bpp gives 2, 16 or 256 entries; each red, green, blue triple is reordered into a
        // blue-first quad.
        r.palette.palNumEntries = uint16_t(1u << header.bpp);
        for (int i = 0; i < r.palette.palNumEntries; ++i)
            r.palette.palPalEntry[i] = TRgbQuad{rgb[i].b, rgb[i].g, rgb[i].r, 0};
    }
    CheckImageSize(header.width, header.height, header.bpp); // before any size arithmetic
    int64_t dataBytes = 0;
    ImageDataBound bound;
    GbmDataBound(r.type, stream, header, dataBytes, bound);
    CheckImageData(header.width, header.height, header.bpp, dataBytes, bound);
    return r;
}

} // namespace

void GbmReadImage(TStream& stream, TDibGraphic& image, const std::string& fileName,
                  const std::string& options) {
    const PreparedRead r = PrepareRead(stream, fileName, options);
    // Zero dpi values make NewImage use the screen resolution. The image is already replaced when
    // the data step then throws.
    image.NewImage(r.header.width, r.header.height, r.format,
                   r.format == ifRGB24 ? nullptr : &r.palette, 0, 0);
    if (GbmReadData(r.type, stream, r.header, image.Bits()) != GbmStatus::Ok)
        throw EGbmError("gbm_read_data failed.");
}

// Non-BMP files still pass through PrepareRead, so their header and size errors throw instead of
// returning false.
bool GbmReadImageBlock(TStream& stream, TDibGraphic& image, const TImageRect& block,
                       const std::string& fileName, const std::string& options) {
    const PreparedRead r = PrepareRead(stream, fileName, options);
    if (r.type != GbmFileType::Bmp) return false;
    const std::optional<BmpRows> rows = BmpLayerRows(stream, r.header);
    if (!rows || !BmpBlockInside(*rows, block)) return false;
    // Reading into a separate object keeps image untouched on every false return; TakeImage then
    // moves the pixels without copying.
    TDibGraphic read;
    read.NewImage(block.Width(), block.Height(), r.format,
                  r.format == ifRGB24 ? nullptr : &r.palette, 0, 0);
    if (!BmpReadBlockRows(stream, *rows, block, read)) return false;
    image.TakeImage(read);
    return true;
}

void GbmWriteImage(TStream& stream, const TDibGraphic& image, const std::string& fileName) {
    GbmFileType type = GuessOrThrow(fileName);
    int format = image.ImageFormat();
    // Rejects codes above ifRGB24 and images without pixels before anything is written.
    if (format > 5 || image.Empty()) throw EGbmError("Invalid image format");
    GbmHeader header;
    header.width = image.Width();
    header.height = image.Height();
    header.bpp = FormatBitCount(format);
    GbmRgb rgb[256];
    if (format != ifRGB24) {
        const TPalette& pal = image.Palette();
        // Entries past palNumEntries stay zero, since GbmRgb members default to 0.
        for (int i = 0; i < pal.palNumEntries && i < 256; ++i)
            rgb[i] = GbmRgb{pal.palPalEntry[i].rgbRed, pal.palPalEntry[i].rgbGreen,
                            pal.palPalEntry[i].rgbBlue};
    }
    // No options are passed; the writer's options parameter is unnamed and unused.
    if (GbmWrite(type, stream, header, rgb, image.Bits(), "") != GbmStatus::Ok)
        throw EGbmError("gbm_write failed.");
}

} // namespace lumora
