#include "image/TiffGraphic.h"

#include "common/TextFormat.h"
#include "image/ImageGuard.h"
#include "image/ImageTransform.h"
#include "image/TiffDataBound.h"
#include "image/TiffMemoryIo.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace lumora {

namespace {

// A file with more directories than this is treated as having this many.
constexpr tdir_t MaxDirectories = 65535;

constexpr uint16_t TagNone = 1, TagCcittRle = 2, TagFax3 = 3, TagFax4 = 4, TagLzw = 5, TagJpeg = 7,
                   TagAdobeDeflate = 8, TagCcittRleW = 32771, TagPackbits = 32773, TagDeflate = 32946;

bool IsFaxTag(unsigned tag) { return tag == TagCcittRle || tag == TagFax3 || tag == TagFax4 || tag == TagCcittRleW; }

// ---- errors ----

// What libtiff said through the handlers of one handle. Only the first
// error is kept: later ones are usually consequences of it.
struct TiffMessages {
    std::string error;
};

int RecordError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages && messages->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->error = text;
    }
    return 1; // handled: the process-wide handlers stay out of it
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Some libtiff paths still report through the process-wide handlers; keep
// them quiet so that nothing reaches stderr.
void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
}

[[noreturn]] void Fail(const std::string& step, const std::string& detail = {}) {
    std::string message = "ETiffError " + step;
    if (!detail.empty()) message += ": " + detail;
    throw ETiffError(message);
}

// ---- client procedures ----

// Reading: the file is a block of memory; libtiff maps it directly.
using tiffio::MemoryFile;
using tiffio::MemoryRead;
using tiffio::MemoryWriteRefused;
using tiffio::MemorySeek;
using tiffio::MemoryClose;
using tiffio::MemorySize;
using tiffio::MemoryMap;
using tiffio::MemoryUnmap;

// Any other stream, seen from `base` on (the file starts there for libtiff).
// Stream failures are turned into libtiff's failure returns.
struct StreamFile {
    TStream* stream = nullptr;
    int64_t base = 0;
};

tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t count) {
    try {
        return count <= 0 ? 0 : tmsize_t(static_cast<StreamFile*>(handle)->stream->Read(buffer, size_t(count)));
    } catch (...) {
        return -1;
    }
}

tmsize_t StreamWrite(thandle_t handle, void* buffer, tmsize_t count) {
    try {
        return count <= 0 ? 0 : tmsize_t(static_cast<StreamFile*>(handle)->stream->Write(buffer, size_t(count)));
    } catch (...) {
        return -1;
    }
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<StreamFile*>(handle);
    try {
        int64_t limit = std::numeric_limits<int64_t>::max() - file->base;
        if (whence == SEEK_SET) {
            if (offset > toff_t(limit)) return toff_t(-1);
            return toff_t(file->stream->Seek(file->base + int64_t(offset), SeekOrigin::Begin) - file->base);
        }
        // Relative moves arrive as unsigned values; read them as signed.
        auto origin = whence == SEEK_CUR ? SeekOrigin::Current : SeekOrigin::End;
        int64_t target = file->stream->Seek(int64_t(offset), origin);
        if (target < file->base) return toff_t(-1);
        return toff_t(target - file->base);
    } catch (...) {
        return toff_t(-1);
    }
}

toff_t StreamSize(thandle_t handle) {
    auto* file = static_cast<StreamFile*>(handle);
    try {
        return toff_t(std::max<int64_t>(0, file->stream->Size() - file->base));
    } catch (...) {
        return 0;
    }
}

int NoMap(thandle_t, void**, toff_t*) { return 0; }

} // namespace

// One open libtiff handle with its message collector; closed on every path.
class TiffHandle {
public:
    explicit TiffHandle(MemoryFile& file) {
        Open("r", &file, MemoryRead, MemoryWriteRefused, MemorySeek, MemorySize, MemoryMap);
    }
    // mode "r", "w" or "a".
    TiffHandle(StreamFile& file, const char* mode) {
        Open(mode, &file, StreamRead, StreamWrite, StreamSeek, StreamSize, NoMap);
    }
    ~TiffHandle() {
        if (tif_) TIFFClose(tif_);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return tif_; }
    [[noreturn]] void Fail(const std::string& step) const { lumora::Fail(step, messages_.error); }

private:
    void Open(const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
              TIFFSizeProc size, TIFFMapFileProc map) {
        SilenceGlobalHandlers();
        std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                              TIFFOpenOptionsFree);
        if (!options) throw std::bad_alloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordError, &messages_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
        // No single buffer of libtiff's (strips, tag arrays) beyond a picture's allowance.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(MaxImageMemory()));
        tif_ = TIFFClientOpenExt("TIFF", mode, handle, read, write, seek, MemoryClose, size, map, MemoryUnmap,
                                 options.get());
        if (!tif_) Fail("TIFFOpen");
    }

    TiffMessages messages_;
    TIFF* tif_ = nullptr;
};

namespace {

// A file to read from the stream's position: memory streams are mapped as
// they are, other streams are read through the stream procedures.
struct SourceFile {
    MemoryFile memory;
    StreamFile stream;
    bool mapped = false;
    int64_t size = 0;

    explicit SourceFile(TStream& s) {
        int64_t start = s.Position();
        size = std::max<int64_t>(0, s.Size() - start);
        if (auto* m = dynamic_cast<TMemoryStream*>(&s)) {
            memory = MemoryFile{m->Memory() + start, uint64_t(size), 0};
            mapped = true;
        } else {
            stream = StreamFile{&s, start};
        }
    }
    std::unique_ptr<TiffHandle> Open() {
        return mapped ? std::make_unique<TiffHandle>(memory) : std::make_unique<TiffHandle>(stream, "r");
    }
};

// Write compression of a file's compression tag, -1 for tags this reader
// does not take and -2 for tags it reads but cannot write (the image keeps
// its default write compression).
int WriteCodeOfTag(unsigned tag, uint32_t t4Options, bool headerQuery) {
    switch (tag) {
    case TagNone: return tcNone;
    case TagCcittRle:
    case TagCcittRleW: return tcFaxG3;
    case TagFax3: return (t4Options & 1) ? tcFaxG3_2D : tcFaxG3;
    case TagFax4: return tcFaxG4;
    case TagJpeg: return headerQuery ? tcJpeg : -2;
    case TagAdobeDeflate: return headerQuery ? tcZLibAdobe : tcZLib;
    case TagDeflate: return tcZLib;
    case TagPackbits: return tcPackbits;
    case TagLzw: return -2;
    default: return -1;
    }
}

// Resolution tag value to dots per inch; 0 (screen resolution) when absent or absurd.
int ResolutionToDpi(float value, uint16_t unit) {
    double dpi = unit == RESUNIT_INCH ? double(value) : double(value) * 2.54;
    if (!std::isfinite(dpi) || dpi <= 0 || dpi > 65535) return 0;
    return int(std::nearbyint(dpi));
}

std::string CurrentDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

// Empties the owned memory stream when a load ends, however it ends.
struct ReleaseOnExit {
    TMemoryStream& memory;
    ~ReleaseOnExit() { memory.Clear(); }
};

} // namespace

// ---- names and compression choice ----

std::string TTiffGraphic::CompressionTagName(unsigned tag) {
    switch (tag) {
    case TagNone: return "None";
    case TagCcittRle: return "CCITT Huffman RLE";
    case TagFax3: return "Fax Group 3";
    case TagFax4: return "Fax Group 4";
    case TagLzw: return "LZW (unsupported)";
    case TagJpeg: return "JPEG";
    case TagAdobeDeflate: return "ZLib Adobe";
    case TagCcittRleW: return "CCITT Aligned RLE ";
    case TagPackbits: return "Packbits";
    case TagDeflate: return "Deflate";
    default: return "Unknown";
    }
}

std::string TTiffGraphic::WriteCompressionName(int code) {
    static const char* const Names[] = {"None",        "Packbits", "Fax Group 3, 1D", "Fax Group 3, 2D",
                                        "Fax Group 4", "ZLib",     "JPEG",            "ZLib Adobe"};
    return code >= 0 && code <= 7 ? Names[code] : "";
}

bool TTiffGraphic::CompressionAllowed(int code, TImageFormat format) {
    switch (code) {
    case tcNone:
    case tcPackbits:
    case tcZLib:
    case tcZLibAdobe: return true;
    case tcFaxG3:
    case tcFaxG3_2D:
    case tcFaxG4: return format == ifBW;
    default: return false;
    }
}

TTiffGraphic::TTiffGraphic() = default;
TTiffGraphic::~TTiffGraphic() = default;

void TTiffGraphic::SetCompression(int code) {
    if (!CompressionAllowed(code, ImageFormat()))
        throw EZudeveraError(Format("%s compression not supported with %s images", WriteCompressionName(code).c_str(),
                                    ImageFormatText(ImageFormat()).c_str()));
    compression_ = uint8_t(code);
}

void TTiffGraphic::NewImage(int width, int height, TImageFormat format, const TPalette* palette, int xDpi, int yDpi) {
    TDibGraphic::NewImage(width, height, format, palette, xDpi, yDpi);
    compression_ = format == ifBW ? tcFaxG4 : tcPackbits;
}

// ---- reading ----

int TTiffGraphic::GetImageCount(TStream& stream) {
    int64_t start = stream.Position();
    int count;
    {
        SourceFile file(stream);
        auto tiff = file.Open();
        count = int(std::clamp<tdir_t>(TIFFNumberOfDirectories(tiff->get()), 1, MaxDirectories));
    }
    stream.SetPosition(start);
    return count;
}

void TTiffGraphic::LoadImageFromStream(TStream& stream, int index) {
    SourceFile file(stream);
    auto tiff = file.Open();
    ReadTiff(*tiff, file.size, index, false, true);
}

void TTiffGraphic::LoadPage(const std::string& fileName, int page) {
    // libtiff reads what it needs straight from the file: a header query
    // touches a few hundred bytes, and a page is not held twice in memory.
    TFileStream stream(fileName, FileMode::OpenRead);
    SourceFile file(stream);
    auto tiff = file.Open();
    ReadTiff(*tiff, file.size, page, page == -1, false);
}

void TTiffGraphic::ReadTiff(TiffHandle& tiff, int64_t size, int index, bool headerOnly, bool readResolution) {
    TIFF* tif = tiff.get();

    if (!headerOnly) {
        if (index < 1) Fail("TIFFSetDirectory");
        if (index > 1 && !TIFFSetDirectory(tif, tdir_t(index - 1))) tiff.Fail("TIFFSetDirectory");
    }

    uint32_t width = 0, length = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    uint16_t compression = TagNone;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool fax = IsFaxTag(compression);
    uint16_t bitsPerSample = 1;
    if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample) && !fax) Fail("TIFFGetField BitsPerSample");
    uint16_t samplesPerPixel = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    uint32_t t4Options = 0;
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &t4Options);

    int xDpi = 0, yDpi = 0;
    if (readResolution) {
        uint16_t unit = RESUNIT_INCH;
        float xRes = 0, yRes = 0;
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes);
        xDpi = ResolutionToDpi(xRes, unit);
        yDpi = ResolutionToDpi(yRes, unit);
    }

    const bool tiled = TIFFIsTiled(tif) != 0;
    const bool rgbaRoute = compression == TagJpeg || tiled || photometric == PHOTOMETRIC_SEPARATED ||
                           photometric == PHOTOMETRIC_YCBCR || bitsPerSample > 8 || planar > PLANARCONFIG_CONTIG;

    // "Samples" here is the whole bytes per pixel of a scanline, so that
    // 16-bit and extra samples count too; the raster takes at most 24 bits.
    int64_t scanlineBytes = int64_t(TIFFScanlineSize64(tif));
    int64_t samples = width ? int64_t(std::nearbyint(double(scanlineBytes) / double(width))) : 1;
    samples = std::max<int64_t>(samples, 1);
    int64_t bits = std::min<int64_t>(int64_t(bitsPerSample) * samples, 24);

    infoWidth_ = int(std::min<uint32_t>(width, uint32_t(std::numeric_limits<int>::max())));
    infoHeight_ = int(std::min<uint32_t>(length, uint32_t(std::numeric_limits<int>::max())));
    infoBitsPerPixel_ = int(bits);
    infoCompressionTag_ = compression;
    if (headerOnly) {
        int code = WriteCodeOfTag(compression, t4Options, true);
        if (code >= 0) compression_ = uint8_t(code);
        return;
    }

    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) Fail(Format("Unsupported bit count: %d", int(bits)));
    // Rows are copied as they are, so the samples must make up exactly the
    // raster's pixel (or red, green, blue and one ignored sample).
    if (!rgbaRoute) {
        int packed = bitsPerSample * samplesPerPixel;
        bool fits = bits == 24 ? bitsPerSample == 8 && (samplesPerPixel == 3 || samplesPerPixel == 4) : packed == bits;
        if (!fits) Fail(Format("Unsupported bit count: %d", packed));
    }
    const int writeCode = WriteCodeOfTag(compression, t4Options, false);
    if (writeCode == -1) throw ETiffError(Format("Unsupported compression tag, %d", int(compression)));

    if (fax && photometric == PHOTOMETRIC_MINISBLACK) photometric = PHOTOMETRIC_MINISWHITE;

    TImageFormat format = ifRGB24;
    TPalette palette{};
    bool hasPalette = false;
    if (photometric == PHOTOMETRIC_PALETTE && bits <= 8) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            tiff.Fail("TIFFGetField ColorMap");
        int entries = bitsPerSample >= 8 ? 256 : 1 << bitsPerSample;
        bool small = true;
        for (int i = 0; i < entries; ++i) small = small && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        auto scale = [small](uint16_t v) { return uint8_t(small ? v : uint32_t(v) * 255 / 65535); };
        palette.palNumEntries = uint16_t(entries);
        for (int i = 0; i < entries; ++i)
            palette.palPalEntry[i] = TRgbQuad{scale(blue[i]), scale(green[i]), scale(red[i]), 0};
        hasPalette = true;
    }
    if (bits == 1)
        format = ifBW;
    else if (bits == 4 && photometric <= PHOTOMETRIC_MINISBLACK)
        format = ifGray4;
    else if (bits == 8 && photometric <= PHOTOMETRIC_MINISBLACK)
        format = ifGray8;
    else if (hasPalette)
        format = bitsPerSample <= 4 ? ifColor4 : ifColor8;
    if (format == ifRGB24 || (format == ifBW && palette.palNumEntries != 2)) hasPalette = false;
    // One or two samples per pixel have no colour meaning outside grey and
    // palette images (e.g. an unknown photometric value).
    if (!rgbaRoute && format == ifRGB24 && bits != 24) Fail(Format("Unsupported bit count: %d", int(bits)));
    // The RGBA reader already shows min-is-white data the right way up.
    const bool invert = photometric == PHOTOMETRIC_MINISWHITE && !rgbaRoute;

    // Bound the raster by what the strips in the file can hold before
    // allocating anything.
    tiffio::CheckStripData(tif, width, length, FormatBitCount(format), size);

    const int w = int(width), h = int(length);
    // The raster is allocated once the first rows have decoded, so data that
    // fails at its start never costs a raster of the declared size.
    auto allocate = [&] {
        NewImage(w, h, format, hasPalette ? &palette : nullptr, xDpi, yDpi);
        if (writeCode >= 0 && CompressionAllowed(writeCode, format))
            compression_ = uint8_t(writeCode);
    };
    if (rgbaRoute) {
        char message[1024] = "";
        if (!TIFFRGBAImageOK(tif, message)) Fail("TIFFReadRGBAImage", message);
        TIFFRGBAImage img{};
        if (!TIFFRGBAImageBegin(&img, tif, 1, message)) Fail("TIFFReadRGBAImage", message);
        struct End {
            TIFFRGBAImage* img;
            ~End() { TIFFRGBAImageEnd(img); }
        } end{&img};
        // Read in bands of whole strips or tiles so that the RGBA buffer
        // stays small and no strip is decoded twice.
        uint32_t unit = 0;
        if (tiled)
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
        else
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
        int64_t band = std::clamp<int64_t>(unit, 1, h);
        if (band < 64) band = std::min<int64_t>(band * ((64 + band - 1) / band), h);
        // The raster, the band in RGBA and libtiff's buffer of one strip or tile.
        const int64_t unitBytes = int64_t(tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
        CheckImageMemory(w, h, DibStride(w, FormatBitCount(format)) * h + int64_t(w) * band * 4 + unitBytes);
        std::vector<uint32_t> raster(size_t(w) * size_t(band));
        for (int row = 0; row < h; row += int(band)) {
            int rows = int(std::min<int64_t>(band, h - row));
            img.row_offset = row;
            img.col_offset = 0;
            if (!TIFFRGBAImageGet(&img, raster.data(), uint32_t(w), uint32_t(rows))) tiff.Fail("TIFFReadRGBAImage");
            if (row == 0) allocate();
            // The band's origin is its bottom-left pixel.
            for (int k = 0; k < rows; ++k) {
                const uint32_t* src = raster.data() + size_t(k) * size_t(w);
                int y = row + rows - 1 - k;
                if (format == ifRGB24) {
                    uint8_t* dst = ScanLine(y);
                    for (int x = 0; x < w; ++x, dst += 3) {
                        uint32_t v = src[x];
                        dst[0] = uint8_t(TIFFGetB(v));
                        dst[1] = uint8_t(TIFFGetG(v));
                        dst[2] = uint8_t(TIFFGetR(v));
                    }
                } else {
                    for (int x = 0; x < w; ++x) {
                        uint32_t v = src[x];
                        SetPixel(x, y, MakeColor(uint8_t(TIFFGetR(v)), uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v))));
                    }
                }
            }
        }
    } else {
        // Strips are decoded a row at a time: a strip may hold the whole
        // picture, and its buffer would be as large as the raster.
        const size_t rowBytes = size_t(std::max<int64_t>(scanlineBytes, 1));
        const size_t copyBytes =
            size_t(std::min<int64_t>(scanlineBytes, DibStride(w, FormatBitCount(format))));
        const int step = int(samples);
        const char* failedStep = fax ? "TIFFReadScanline" : "TIFFReadEncodedStrip";
        auto store = [&](const uint8_t* src, int y) {
            uint8_t* dst = ScanLine(y);
            if (format == ifRGB24) {
                // Red, green, blue (and an ignored fourth sample) to blue, green, red.
                for (int x = 0; x < w; ++x, src += step, dst += 3) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                }
            } else {
                std::memcpy(dst, src, copyBytes);
            }
        };
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0 || rowsPerStrip > uint32_t(h)) rowsPerStrip = uint32_t(h);
        if (!fax && uint64_t(rowsPerStrip) * rowBytes <= uint64_t(16 << 20)) {
            // Strips of a modest size are decoded whole: libtiff inflates a
            // whole strip in one call with its fastest decoder, where a row at
            // a time takes half as long again. The raster follows the first strip.
            std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
            for (int row = 0; row < h; row += int(rowsPerStrip)) {
                const int count = int(std::min<int64_t>(rowsPerStrip, h - row));
                const tmsize_t want = tmsize_t(rowBytes) * count;
                const tmsize_t got = TIFFReadEncodedStrip(
                    tif, TIFFComputeStrip(tif, uint32_t(row), 0), strip.data(), want);
                if (got < 0) tiff.Fail(failedStep);
                if (got < want) std::memset(strip.data() + got, 0, size_t(want - got));
                if (row == 0) allocate();
                for (int k = 0; k < count; ++k)
                    store(strip.data() + size_t(k) * rowBytes, row + k);
            }
            if (invert) TNegativeTransform().Apply(*this);
            return;
        }
        // The first band (up to 64 rows, at most 16 MiB) before the raster.
        const int firstRows =
            int(std::clamp<int64_t>(int64_t(16 << 20) / int64_t(rowBytes), 1, std::min(h, 64)));
        std::vector<uint8_t> rows(rowBytes * size_t(firstRows));
        for (int y = 0; y < firstRows; ++y)
            if (TIFFReadScanline(tif, rows.data() + size_t(y) * rowBytes, uint32_t(y), 0) < 0)
                tiff.Fail(failedStep);
        allocate();
        for (int y = 0; y < firstRows; ++y)
            store(rows.data() + size_t(y) * rowBytes, y);
        rows.resize(rowBytes);
        for (int y = firstRows; y < h; ++y) {
            if (TIFFReadScanline(tif, rows.data(), uint32_t(y), 0) < 0) tiff.Fail(failedStep);
            store(rows.data(), y);
        }
    }

    if (invert) TNegativeTransform().Apply(*this);
}

// ---- writing ----

void TTiffGraphic::WriteTiff(TStream& stream, bool append) {
    if (Empty()) throw EZudeveraError("Cannot save an empty image");
    SetCompression(compression_);
    StreamFile file{&stream, append ? 0 : stream.Position()};
    TiffHandle tiff(file, append ? "a" : "w");
    TIFF* tif = tiff.get();

    struct Layout {
        uint16_t tag;
        uint32_t rowsPerStrip;
    };
    static const Layout Layouts[] = {{TagNone, 16},  {TagPackbits, 16}, {TagFax3, 256}, {TagFax3, 256},
                                     {TagFax4, 256}, {TagDeflate, 16},  {TagJpeg, 8},   {TagAdobeDeflate, 16}};
    const Layout& layout = Layouts[compression_];
    const bool fax = compression_ == tcFaxG3 || compression_ == tcFaxG3_2D || compression_ == tcFaxG4;
    const int w = Width(), h = Height();
    const TImageFormat format = ImageFormat();
    const std::string dateTime = CurrentDateTime();

    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w)) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    uint16_t bitsPerSample = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    switch (format) {
    case ifBW:
        bitsPerSample = 1;
        photometric = fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
        break;
    case ifGray4: bitsPerSample = 4; break;
    case ifGray8: break;
    case ifColor4:
    case ifColor8:
        bitsPerSample = format == ifColor4 ? 4 : 8;
        photometric = PHOTOMETRIC_PALETTE;
        break;
    case ifRGB24:
        samples = 3;
        photometric = PHOTOMETRIC_RGB;
        break;
    }
    ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample) &&
         TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
         TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.tag) &&
         TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip) &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
         TIFFSetField(tif, TIFFTAG_SOFTWARE, "Zudevera Image Library") &&
         TIFFSetField(tif, TIFFTAG_DATETIME, dateTime.c_str()) &&
         TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(XDpi())) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(YDpi()));
    // Deflate packs smooth grey and colour pictures far better when each
    // sample is stored as its difference to the one on its left. Palette
    // indices have no order, so they are stored as they are.
    if (ok && (compression_ == tcZLib || compression_ == tcZLibAdobe) && bitsPerSample == 8 &&
        photometric != PHOTOMETRIC_PALETTE)
        ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && (compression_ == tcFaxG3 || compression_ == tcFaxG3_2D))
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(compression_ == tcFaxG3_2D ? GROUP3OPT_2DENCODING : 0));
    if (ok && photometric == PHOTOMETRIC_PALETTE) {
        // The map always has 2^bits entries (libtiff reads that many);
        // 8-bit colours are stretched to the full 16-bit range.
        std::vector<uint16_t> red(size_t(1) << bitsPerSample), green(red.size()), blue(red.size());
        const TPalette& pal = Palette();
        for (size_t i = 0; i < red.size() && i < pal.palNumEntries; ++i) {
            red[i] = uint16_t(pal.palPalEntry[i].rgbRed * 257);
            green[i] = uint16_t(pal.palPalEntry[i].rgbGreen * 257);
            blue[i] = uint16_t(pal.palPalEntry[i].rgbBlue * 257);
        }
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (!ok) tiff.Fail("TIFFSetField");

    // Whole strips go to the encoder at once (rows top down), which lets
    // libtiff use its fastest deflate path.
    const size_t rowBytes = size_t(TIFFScanlineSize64(tif));
    std::vector<uint8_t> strip(rowBytes * layout.rowsPerStrip);
    for (int row = 0; row < h; row += int(layout.rowsPerStrip)) {
        int rows = std::min(int(layout.rowsPerStrip), h - row);
        for (int k = 0; k < rows; ++k) {
            const uint8_t* src = ScanLine(row + k);
            uint8_t* dst = strip.data() + size_t(k) * rowBytes;
            if (format == ifRGB24) {
                for (int x = 0; x < w; ++x, src += 3, dst += 3) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                }
            } else if (fax) {
                for (size_t i = 0; i < rowBytes; ++i) dst[i] = uint8_t(~src[i]);
            } else {
                std::memcpy(dst, src, rowBytes);
            }
        }
        if (TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(row), 0), strip.data(),
                                  tmsize_t(rowBytes * size_t(rows))) < 0)
            tiff.Fail("TIFFWriteScanLine");
    }
    if (!TIFFWriteDirectory(tif)) tiff.Fail("TIFFWriteDirectory");
}

void TTiffGraphic::SaveToStream(TStream& stream) { WriteTiff(stream, false); }

void TTiffGraphic::AppendToStream(TStream& stream) {
    if (stream.Size() == 0) {
        SaveToStream(stream);
        return;
    }
    // libtiff links the new directory into the existing file: it reads the
    // file from offset 0 and writes the page at its end.
    stream.SetPosition(0);
    WriteTiff(stream, true);
}

} // namespace lumora
