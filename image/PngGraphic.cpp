#include "image/PngGraphic.h"

#include "image/ImageGuard.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace lumora {

namespace {

// ---------------------------------------------------------------------------
// Error handling
//
// libpng leaves a failing call by longjmp to the jump buffer armed in
// RunGuarded. The steps run there and the callbacks we hand to libpng own no
// objects with destructors, so the jump crosses only C frames and trivially
// destructible ones. A stream exception raised inside a callback is parked in
// the job and turned into a libpng error; it is rethrown unchanged once
// control is back in C++.

// Largest ratio of inflated to deflated bytes that deflate allows.
constexpr int64_t MaxDeflateExpansion = 1032;
// Ceiling for a single ancillary chunk (and its decompressed text).
constexpr png_alloc_size_t MaxChunkBytes = 8u << 20;
constexpr png_uint_32 MaxAncillaryChunks = 1000;

struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TStream* stream = nullptr;
    int64_t bytesRead = 0;
    std::exception_ptr pending;
    char message[256] = {};
};

PngJob& JobOfError(png_structp png) { return *static_cast<PngJob*>(png_get_error_ptr(png)); }
PngJob& JobOfIo(png_structp png) { return *static_cast<PngJob*>(png_get_io_ptr(png)); }

void ErrorFn(png_structp png, png_const_charp text) {
    PngJob& job = JobOfError(png);
    std::snprintf(job.message, sizeof job.message, "%s", text ? text : "libpng error");
    png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

// Stream access that never lets an exception into libpng.
bool ReadExact(PngJob& job, png_bytep data, size_t length) noexcept {
    try {
        size_t got = job.stream->Read(data, length);
        job.bytesRead += int64_t(got);
        return got == length;
    } catch (...) {
        job.pending = std::current_exception();
        return false;
    }
}

bool WriteExact(PngJob& job, png_bytep data, size_t length) noexcept {
    try {
        job.stream->WriteBuffer(data, length);
        return true;
    } catch (...) {
        job.pending = std::current_exception();
        return false;
    }
}

void ReadFn(png_structp png, png_bytep data, size_t length) {
    if (!ReadExact(JobOfIo(png), data, length)) png_error(png, "Read Error");
}

void WriteFn(png_structp png, png_bytep data, size_t length) {
    if (!WriteExact(JobOfIo(png), data, length)) png_error(png, "Write Error");
}

void FlushFn(png_structp) {}

using Step = void (*)(void* context);

// Runs one step with libpng's jump target armed; false when libpng failed.
bool RunGuarded(png_structp png, Step step, void* context) {
    if (setjmp(png_jmpbuf(png))) return false;
    step(context);
    return true;
}

void Run(PngJob& job, Step step, void* context) {
    if (RunGuarded(job.png, step, context)) return;
    if (job.pending) std::rethrow_exception(job.pending);
    throw EPNGError(job.message);
}

// Owns the read or write structures; released on every path.
struct ReadStructs {
    PngJob& job;
    ~ReadStructs() { png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr); }
};
struct WriteStructs {
    PngJob& job;
    ~WriteStructs() { png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr); }
};

// ---------------------------------------------------------------------------
// Reading

struct ReadContext {
    PngJob* job = nullptr;

    // IHDR as stored.
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlaceType = 0, compressionType = 0, filterType = 0;

    bool hasTrns = false;
    bool hasFileBackground = false;
    png_color_16 fileBackground{};
    int physUnit = -1;
    png_uint_32 physX = 0, physY = 0;

    // Transformations chosen by the caller.
    bool composite = false;
    bool backgroundFromFile = false;
    png_color_16 background{};

    // After png_read_update_info.
    int passes = 1;
    size_t rowBytes = 0;
    int numPalette = 0;
    png_color palette[256]{};
    int numTrans = 0;
    uint8_t transAlpha[256]{};

    // Rows: row y (0 = top) at rows + offset(y).
    uint8_t* rows = nullptr;
    ptrdiff_t firstRowOffset = 0; // offset of row 0
    ptrdiff_t rowStep = 0;        // from row y to row y + 1
};

void StepReadInfo(void* p) {
    auto& c = *static_cast<ReadContext*>(p);
    png_structp png = c.job->png;
    png_infop info = c.job->info;
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, png_uint_32(MaxImageSide), png_uint_32(MaxImageSide));
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    png_set_chunk_cache_max(png, MaxAncillaryChunks);
    // Every chunk's CRC is checked already; the zlib checksum on top costs
    // a pass over the inflated data and catches nothing more in a file.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    // Chunks that never change the picture: skipped unread.
    static const png_byte ignored[] = "iCCP\0tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0hIST\0tIME\0sCAL\0pCAL\0oFFs\0sBIT\0cHRM\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, int(sizeof ignored / 5));
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_read_info(png, info);
    png_get_IHDR(png, info, &c.width, &c.height, &c.bitDepth, &c.colorType, &c.interlaceType, &c.compressionType,
                 &c.filterType);
    c.hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) && background) {
        c.hasFileBackground = true;
        c.fileBackground = *background;
    }
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) png_set_sRGB(png, info, intent);
    int unit = 0;
    if (png_get_pHYs(png, info, &c.physX, &c.physY, &unit)) c.physUnit = unit;
}

void StepPrepare(void* p) {
    auto& c = *static_cast<ReadContext*>(p);
    png_structp png = c.job->png;
    png_infop info = c.job->info;
    if (c.bitDepth == 16) png_set_strip_16(png);
    if (c.colorType == PNG_COLOR_TYPE_RGB || c.colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
    if (c.composite)
        png_set_background(png, &c.background,
                           c.backgroundFromFile ? PNG_BACKGROUND_GAMMA_FILE : PNG_BACKGROUND_GAMMA_SCREEN, 1, 1.0);
    c.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    c.rowBytes = png_get_rowbytes(png, info);
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &plte, &count) || !plte || count <= 0) png_error(png, "png_get_PLTE failed");
        c.numPalette = std::min(count, 256);
        std::memcpy(c.palette, plte, sizeof(png_color) * size_t(c.numPalette));
        png_bytep alpha = nullptr;
        int numTrans = 0;
        if (png_get_tRNS(png, info, &alpha, &numTrans, nullptr) && alpha && numTrans > 0) {
            c.numTrans = std::min(numTrans, 256);
            std::memcpy(c.transAlpha, alpha, size_t(c.numTrans));
        }
    }
}

void StepReadRows(void* p) {
    auto& c = *static_cast<ReadContext*>(p);
    png_structp png = c.job->png;
    for (int pass = 0; pass < c.passes; ++pass) {
        uint8_t* row = c.rows + c.firstRowOffset;
        for (png_uint_32 y = 0; y < c.height; ++y, row += c.rowStep) png_read_row(png, row, nullptr);
    }
}

// Bits per pixel of the data as stored, and the raster format it maps to.
TImageFormat FormatFor(int bitDepth, int colorType) {
    switch (bitDepth) {
    case 1:
    case 2:
    case 4:
        if (colorType == PNG_COLOR_TYPE_GRAY) return bitDepth == 1 ? ifBW : ifGray4;
        if (colorType == PNG_COLOR_TYPE_PALETTE) return bitDepth == 1 ? ifBW : ifColor4;
        throw EPNGError("Invalid color type for bit depth");
    case 8:
    case 16:
        switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA: return ifGray8;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGB_ALPHA: return ifRGB24;
        case PNG_COLOR_TYPE_PALETTE:
            if (bitDepth == 8) return ifColor8;
            break;
        }
        throw EPNGError("Invalid color type for bit depth");
    default: throw EPNGError("Invalid bit depth");
    }
}

int Channels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

uint8_t Blend(int colour, int alpha, int background) {
    return uint8_t((colour * alpha + background * (255 - alpha) + 127) / 255);
}

// Expands 2-bit samples (four per byte) to 4-bit ones (two per byte), each
// value multiplied by factor.
void Unpack2To4(const uint8_t* src, uint8_t* dst, int width, int factor) {
    for (int x = 0; x < width; x += 2) {
        int v0 = (src[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        int v1 = x + 1 < width ? (src[(x + 1) >> 2] >> (6 - 2 * ((x + 1) & 3))) & 3 : 0;
        dst[x >> 1] = uint8_t(((v0 * factor) << 4) | (v1 * factor));
    }
}

// Highest palette index used by a palette raster.
int MaxIndexUsed(const TDibGraphic& image) {
    int bits = image.BitCount();
    int width = image.Width();
    int highest = 0;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        if (bits == 8) {
            for (int x = 0; x < width; ++x) highest = std::max<int>(highest, row[x]);
        } else if (bits == 4) {
            for (int x = 0; x < width; ++x) highest = std::max<int>(highest, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        } else {
            for (int x = 0; x < width; ++x) highest = std::max<int>(highest, (row[x >> 3] >> (7 - (x & 7))) & 1);
        }
        if (highest == (1 << bits) - 1) break;
    }
    return highest;
}

// ---------------------------------------------------------------------------
// Writing

struct WriteContext {
    PngJob* job = nullptr;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 8, colorType = 0;
    bool interlace = false;
    bool bgr = false;
    int numPalette = 0;
    png_color palette[256]{};
    png_uint_32 ppmX = 0, ppmY = 0;
    double gamma = 0.5;
    bool writeChunks = true; // PLTE, pHYs, gAMA
    int zlibLevel = 5;
    int zlibStrategy = Z_DEFAULT_STRATEGY;
    int filters = PNG_ALL_FILTERS;
    const uint8_t* rows = nullptr;
    ptrdiff_t firstRowOffset = 0;
    ptrdiff_t rowStep = 0;
};

void StepWrite(void* p) {
    auto& c = *static_cast<WriteContext*>(p);
    png_structp png = c.job->png;
    png_infop info = c.job->info;
    png_set_IHDR(png, info, c.width, c.height, c.bitDepth, c.colorType,
                 c.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (c.writeChunks) {
        if (c.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, c.palette, c.numPalette);
        png_set_pHYs(png, info, c.ppmX, c.ppmY, PNG_RESOLUTION_METER);
        png_set_gAMA(png, info, c.gamma);
    }
    png_set_compression_level(png, c.zlibLevel);
    png_set_compression_strategy(png, c.zlibStrategy);
    png_set_compression_buffer_size(png, 128 * 1024);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, c.filters);
    png_write_info(png, info);
    if (c.bgr) png_set_bgr(png);
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        const uint8_t* row = c.rows + c.firstRowOffset;
        for (png_uint_32 y = 0; y < c.height; ++y, row += c.rowStep) png_write_row(png, row);
    }
    png_write_end(png, info);
}

// A stream that only counts what is written to it.
class TCountingStream : public TStream {
public:
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void*, size_t count) override {
        written_ += int64_t(count);
        return count;
    }
    int64_t Seek(int64_t, SeekOrigin) override { return written_; }
    int64_t Written() const { return written_; }

private:
    int64_t written_ = 0;
};

// Compressed size of rows first .. first + count - 1 (0 = top) alone, with
// the given zlib settings.
int64_t SampleSize(const WriteContext& image, png_uint_32 first, png_uint_32 count, int level, int strategy) {
    TCountingStream sink;
    PngJob job;
    job.stream = &sink;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, ErrorFn, WarningFn);
    if (!job.png) throw EPNGError("png_create_write_struct failed");
    WriteStructs owner{job};
    job.info = png_create_info_struct(job.png);
    if (!job.info) throw EPNGError("png_create_info_struct failed");
    png_set_write_fn(job.png, &job, WriteFn, FlushFn);
    WriteContext c = image;
    c.job = &job;
    c.height = count;
    c.interlace = false;
    c.writeChunks = false;
    c.zlibLevel = level;
    c.zlibStrategy = strategy;
    c.firstRowOffset = image.firstRowOffset + ptrdiff_t(first) * image.rowStep;
    Run(job, StepWrite, &c);
    return sink.Written();
}

// Filtered photographs gain next to nothing from deflate's string matching
// over plain run-length matching, which is several times faster; drawings and
// screenshots gain a lot. Two sample bands decide which one the image gets.
int ChooseStrategy(const WriteContext& c, double runLengthAllowance) {
    constexpr png_uint_32 BandRows = 32;
    if (c.height < 4 * BandRows || int64_t(c.width) * c.height < 512 * 1024) return Z_DEFAULT_STRATEGY;
    int64_t matched = 0, runs = 0;
    for (png_uint_32 first : {c.height / 3 - BandRows / 2, 2 * c.height / 3 - BandRows / 2}) {
        matched += SampleSize(c, first, BandRows, c.zlibLevel, Z_DEFAULT_STRATEGY);
        runs += SampleSize(c, first, BandRows, c.zlibLevel, Z_RLE);
    }
    return double(runs) <= double(matched) * runLengthAllowance ? Z_RLE : Z_DEFAULT_STRATEGY;
}

bool IsGrayRamp(const TPalette& palette, int count) {
    if (palette.palNumEntries != count) return false;
    int step = 255 / (count - 1);
    for (int i = 0; i < count; ++i) {
        const TRgbQuad& q = palette.palPalEntry[i];
        int v = i * step;
        if (q.rgbRed != v || q.rgbGreen != v || q.rgbBlue != v) return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

void TPngGraphic::LoadImageFromStream(TStream& stream, int) { ReadInto(stream, *this, false); }

void TPngGraphic::LoadInto(TStream& stream, TDibGraphic& target) { ReadInto(stream, target, false); }

void TPngGraphic::LoadFile(const std::string& fileName, bool headerOnly) {
    // Read straight from the file: a header query touches only the first
    // chunks, and the file's bytes are never held beside the image.
    TFileStream file(fileName, FileMode::OpenRead);
    ReadInto(file, *this, headerOnly);
}

void TPngGraphic::ReadInto(TStream& stream, TDibGraphic& target, bool headerOnly) {
    png_byte signature[8] = {};
    if (stream.Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) throw EPNGError("Invalid PNG file");

    PngJob job;
    job.stream = &stream;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, ErrorFn, WarningFn);
    if (!job.png) throw EPNGError("png_create_read_struct failed");
    ReadStructs owner{job};
    job.info = png_create_info_struct(job.png);
    if (!job.info) throw EPNGError("png_create_info_struct failed");
    png_set_read_fn(job.png, &job, ReadFn);

    ReadContext c;
    c.job = &job;
    Run(job, StepReadInfo, &c);

    header_ = TPngHeader{};
    header_.width = int(c.width);
    header_.height = int(c.height);
    header_.bitsPerPixel =
        (c.colorType == PNG_COLOR_TYPE_RGB || c.colorType == PNG_COLOR_TYPE_RGB_ALPHA) ? c.bitDepth * 3 : c.bitDepth;
    header_.colorType = c.colorType;
    header_.interlaceType = c.interlaceType;
    header_.compressionMethod = c.compressionType;
    header_.filterMethod = c.filterType;

    TImageFormat format = FormatFor(c.bitDepth, c.colorType);
    if (c.interlaceType != PNG_INTERLACE_NONE && c.interlaceType != PNG_INTERLACE_ADAM7)
        throw EPNGError("Interlace type not valid");

    // Alpha and transparency are flattened. Palette images get their palette
    // blended below; everything else is composited by libpng, with the
    // background given in the file's own sample format.
    bool transparent = (c.colorType & PNG_COLOR_MASK_ALPHA) != 0 || c.hasTrns;
    bool fileBackground = c.hasFileBackground && !useOwnBackground_;
    if (transparent && c.colorType != PNG_COLOR_TYPE_PALETTE) {
        c.composite = true;
        c.backgroundFromFile = fileBackground;
        if (fileBackground) {
            c.background = c.fileBackground;
        } else {
            int maxValue = (1 << c.bitDepth) - 1;
            auto scale = [&](int v) { return png_uint_16((v * maxValue + 127) / 255); };
            int gray = (backRed_ * 77 + backGreen_ * 150 + backBlue_ * 29 + 128) >> 8;
            c.background.red = scale(backRed_);
            c.background.green = scale(backGreen_);
            c.background.blue = scale(backBlue_);
            c.background.gray = scale(gray);
        }
    }

    if (!headerOnly) {
        // Refuse sizes the file cannot hold before libpng allocates its row buffers.
        int channels = Channels(c.colorType);
        int64_t rawRowBytes = (int64_t(c.width) * c.bitDepth * channels + 7) / 8;
        int64_t rawBytes = int64_t(c.height) * (rawRowBytes + 1);
        int64_t available = std::max<int64_t>(stream.Size() - stream.Position(), 0);
        CheckImageData(c.width, c.height, c.bitDepth * channels, rawBytes, {available, MaxDeflateExpansion});
    }

    Run(job, StepPrepare, &c);
    if (headerOnly) return;

    int bits = FormatBitCount(format);
    int64_t pngRowBits = int64_t(c.width) * (c.bitDepth == 2 ? 2 : bits);
    if (int64_t(c.rowBytes) != (pngRowBits + 7) / 8) throw EPNGError("Invalid bit depth");

    TPalette palette;
    const TPalette* usePalette = nullptr;
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        uint8_t rgb[256 * 3];
        for (int i = 0; i < c.numPalette; ++i) {
            rgb[3 * i] = c.palette[i].red;
            rgb[3 * i + 1] = c.palette[i].green;
            rgb[3 * i + 2] = c.palette[i].blue;
        }
        if (c.numTrans > 0) {
            int r = backRed_, g = backGreen_, b = backBlue_;
            if (fileBackground && c.fileBackground.index < c.numPalette) {
                r = c.palette[c.fileBackground.index].red;
                g = c.palette[c.fileBackground.index].green;
                b = c.palette[c.fileBackground.index].blue;
            }
            for (int i = 0; i < std::min(c.numTrans, c.numPalette); ++i) {
                int a = c.transAlpha[i];
                rgb[3 * i] = Blend(rgb[3 * i], a, r);
                rgb[3 * i + 1] = Blend(rgb[3 * i + 1], a, g);
                rgb[3 * i + 2] = Blend(rgb[3 * i + 2], a, b);
            }
        }
        palette = TPalette::FromRgb(rgb, c.numPalette);
        usePalette = &palette;
    }

    int xDpi = 0, yDpi = 0;
    if (c.physUnit == PNG_RESOLUTION_METER) {
        xDpi = PelsPerMeterToDpi(int32_t(std::min<png_uint_32>(c.physX, INT32_MAX)));
        yDpi = PelsPerMeterToDpi(int32_t(std::min<png_uint_32>(c.physY, INT32_MAX)));
    }

    target.NewImage(int(c.width), int(c.height), format, usePalette, xDpi, yDpi);
    try {
        std::vector<uint8_t> packed;
        if (c.bitDepth == 2) {
            // Interlaced passes fill rows in place, so the 2-bit image is read whole.
            packed.assign(c.rowBytes * c.height, 0);
            c.rows = packed.data();
            c.firstRowOffset = 0;
            c.rowStep = ptrdiff_t(c.rowBytes);
        } else {
            // Decoded straight into the raster's bottom-up rows. Interlaced
            // passes merge into what the row holds, so those start cleared;
            // otherwise only the padding past the pixels needs it.
            if (c.passes > 1) {
                std::memset(target.Bits(), 0, target.ImageSize());
            } else if (size_t(target.Stride()) > c.rowBytes) {
                for (int y = 0; y < target.Height(); ++y)
                    std::memset(target.ScanLine(y) + c.rowBytes, 0, size_t(target.Stride()) - c.rowBytes);
            }
            c.rows = target.Bits();
            c.firstRowOffset = ptrdiff_t(c.height - 1) * target.Stride();
            c.rowStep = -ptrdiff_t(target.Stride());
        }
        Run(job, StepReadRows, &c);

        if (c.bitDepth == 2) {
            int factor = c.colorType == PNG_COLOR_TYPE_GRAY ? 5 : 1;
            for (png_uint_32 y = 0; y < c.height; ++y)
                Unpack2To4(packed.data() + size_t(y) * c.rowBytes, target.ScanLine(int(y)), int(c.width), factor);
        }

        // Indices past a short PLTE: give them black entries rather than
        // leave pixels that point outside the palette.
        if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
            int highest = MaxIndexUsed(target);
            if (highest >= c.numPalette) {
                TPalette extended = palette;
                extended.palNumEntries = uint16_t(highest + 1);
                for (int i = c.numPalette; i <= highest; ++i) extended.palPalEntry[i] = TRgbQuad{};
                // Only damaged files get here: a new raster with the longer palette.
                std::vector<uint8_t> pixels(target.Bits(), target.Bits() + target.ImageSize());
                target.NewImage(int(c.width), int(c.height), format, &extended, xDpi, yDpi);
                std::memcpy(target.Bits(), pixels.data(), pixels.size());
            }
        }
    } catch (...) {
        target.FreeImage();
        throw;
    }
}

void TPngGraphic::SaveToStream(TStream& stream) { SaveImage(*this, stream); }

void TPngGraphic::SaveImage(const TDibGraphic& image, TStream& stream) {
    PngJob job;
    job.stream = &stream;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, ErrorFn, WarningFn);
    if (!job.png) throw EPNGError("png_create_write_struct failed");
    WriteStructs owner{job};
    job.info = png_create_info_struct(job.png);
    if (!job.info) throw EPNGError("png_create_info_struct failed");
    png_set_write_fn(job.png, &job, WriteFn, FlushFn);

    WriteContext c;
    c.job = &job;
    c.width = png_uint_32(image.Width());
    c.height = png_uint_32(image.Height());
    c.bitDepth = std::min(image.BitCount(), 8);
    c.interlace = interlaced_;
    TImageFormat format = image.ImageFormat();
    const TPalette& pal = image.Palette();
    bool gray = (format == ifBW && IsGrayRamp(pal, 2)) || (format == ifGray4 && IsGrayRamp(pal, 16)) ||
                (format == ifGray8 && IsGrayRamp(pal, 256));
    if (format == ifRGB24) {
        c.colorType = PNG_COLOR_TYPE_RGB;
        c.bgr = true;
    } else if (gray) {
        c.colorType = PNG_COLOR_TYPE_GRAY;
    } else {
        // Palette images, and grey images whose palette is not the plain ramp
        // (written as grey, their pixels would show other colours).
        c.colorType = PNG_COLOR_TYPE_PALETTE;
        int count = std::clamp<int>(pal.palNumEntries, 1, 1 << c.bitDepth);
        // A PNG palette must cover every index the pixels use.
        int highest = image.Empty() ? 0 : MaxIndexUsed(image);
        c.numPalette = std::max(count, highest + 1);
        for (int i = 0; i < c.numPalette; ++i) {
            const TRgbQuad q = i < count ? pal.palPalEntry[i] : TRgbQuad{};
            c.palette[i] = png_color{q.rgbRed, q.rgbGreen, q.rgbBlue};
        }
    }
    c.ppmX = png_uint_32(std::max(0, DpiToPelsPerMeter(image.XDpi())));
    c.ppmY = png_uint_32(std::max(0, DpiToPelsPerMeter(image.YDpi())));
    c.gamma = fileGamma_;
    c.zlibLevel = compressionLevel_ == 0 ? 1 : compressionLevel_ == 2 ? 9 : 5;
    bool filtered = c.colorType != PNG_COLOR_TYPE_PALETTE && c.bitDepth == 8;
    c.filters = filtered ? PNG_ALL_FILTERS : PNG_FILTER_NONE;
    c.zlibStrategy = Z_DEFAULT_STRATEGY;
    // An empty image has no rows; libpng refuses its zero size in png_set_IHDR.
    c.rows = image.Bits();
    c.firstRowOffset = c.height ? ptrdiff_t(c.height - 1) * image.Stride() : 0;
    c.rowStep = -ptrdiff_t(image.Stride());
    if (filtered && c.height > 0) {
        // The run-length variant is taken when its size stays within the
        // allowance of the level: a little more for speed, never more for "smallest".
        double allowance = compressionLevel_ == 0 ? 1.10 : compressionLevel_ == 2 ? 1.0 : 1.03;
        c.zlibStrategy = ChooseStrategy(c, allowance);
    }
    Run(job, StepWrite, &c);
}

} // namespace lumora
