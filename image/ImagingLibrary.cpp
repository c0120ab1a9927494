/*
 * Provides a handle-based imaging interface. A process-wide table maps HIMG numbers to shared
 * Entry objects, each with its own mutex. Opening reads the whole file into memory, detects its
 * type and decodes page 0; multi-page TIFF and DCX entries keep the bytes so that other pages can
 * be decoded on request. Every public call runs inside Guarded, which clears the calling thread's
 * status, turns exceptions into a status code plus a failure value, and leaves the text for
 * ImgGetStatusText. Derived images are registered under new handles. The scanning calls only
 * report that scanning is unavailable.
 */
#include "image/ImagingLibrary.h"

#include "common/ExtensionList.h"
#include "common/TextFormat.h"
#include "image/BmpGraphic.h"
#include "image/DcxReader.h"
#include "image/ImageGuard.h"
#include "image/PcxGraphic.h"
#include "image/TiffGraphic.h"
#include "image/TiffRgbaPage.h"
#include "platform/Prompts.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace lumora {

namespace {

// Built marks entries made from pictures or DIBs rather than files. It also serves as the "not
// recognised" result in ImgOpenMem.
enum class Source { Built, Bmp, Pcx, Tiff, Dcx };

// Gives the type text reported in TImgExtraInfo; Built entries get an empty text.
const char* SourceType(Source s) {
    switch (s) {
    case Source::Bmp: return "BMP";
    case Source::Pcx: return "PCX";
    case Source::Tiff: return "TIF";
    case Source::Dcx: return "DCX";
    default: return "";
    }
}

// One open image. Multi-page sources keep the file's bytes so that any page
// can be decoded later.
struct Entry {
    // Guards image and page. Callers take it only after Find has released the table lock, so the
    // two locks are never held in the opposite order.
    std::mutex mutex;
    Source source = Source::Built;
    // Set only for TIFF and DCX entries; BMP, PCX and built entries drop the bytes after decoding.
    std::shared_ptr<TMemoryStream> file;
    std::vector<TDcxPage> dcxPages;
    int pageCount = 1;
    // Zero-based index of the page that image currently holds.
    int page = 0;
    std::unique_ptr<TDibGraphic> image;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<HIMG, std::shared_ptr<Entry>> entries;
    // Handle 0 is never issued, because 0 is the failure value that Guarded<HIMG> returns.
    HIMG next = 1;
};

Table& Images() {
    static Table table;
    return table;
}

struct Status {
    int code = imgOk;
    std::string text;
};
// Each thread sees only the status of its own last call.
thread_local Status lastStatus;

void SetStatus(int code, std::string text) {
    lastStatus.code = code;
    lastStatus.text = std::move(text);
}

// A failure the library raises itself, with its status code.
class EImgError : public ELumoraError {
public:
    EImgError(int code, const std::string& text) : ELumoraError(text), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// Runs body with the status cleared; an exception becomes a status and the
// failure value. defaultCode is the code of image errors the body raised
// (a bad file when opening, a refused argument for operations).
template <typename Result, typename Body>
Result Guarded(Result failure, int defaultCode, Body&& body) {
    // Clearing first means a call that succeeds leaves imgOk, even after an earlier failure on the
    // same thread.
    SetStatus(imgOk, {});
    try {
        return body();
    } catch (const EImgError& e) {
        // The handlers are tried in order, so the specific kinds are matched before the final
        // std::exception catch, which maps everything else to defaultCode.
        SetStatus(e.Code(), e.what());
    } catch (const EImageTooLarge& e) {
        SetStatus(imgErrTooLarge, e.what());
    } catch (const EStreamError& e) {
        // Writing: any stream failure. Reading: a file that cannot be opened,
        // or a short read where the file ends before its data does.
        int code = defaultCode == imgErrWrite                   ? imgErrWrite
                   : dynamic_cast<const EFOpenError*>(&e) != nullptr ? imgErrFileOpen
                                                                    : imgErrFormat;
        SetStatus(code, e.what());
    } catch (const std::bad_alloc&) {
        SetStatus(imgErrMemory, "Out of memory");
    } catch (const std::exception& e) {
        SetStatus(defaultCode, e.what());
    }
    // Reached only after one of the handlers has recorded the status.
    return failure;
}

HIMG Register(std::shared_ptr<Entry> entry) {
    Table& t = Images();
    std::lock_guard lock(t.mutex);
    // Numbers are not reused until they wrap, so a stale handle rarely
    // names another image.
    while (t.next == 0 || t.entries.count(t.next)) ++t.next;
    HIMG id = t.next++;
    t.entries.emplace(id, std::move(entry));
    return id;
}

// Returns a shared copy, so the entry stays alive while the caller uses it even if another thread
// closes the handle. The table lock ends on return, before the caller locks the entry.
std::shared_ptr<Entry> Find(HIMG handle) {
    Table& t = Images();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) throw EImgError(imgErrBadHandle, Format("Invalid image handle %u", handle));
    return it->second;
}

// Refuses null or empty results, so an image registered through here always has pixels to work on.
std::shared_ptr<Entry> WithImage(std::unique_ptr<TDibGraphic> image) {
    if (!image || image->Empty()) throw EImgError(imgErrParameter, "The image is empty");
    auto entry = std::make_shared<Entry>();
    entry->image = std::move(image);
    return entry;
}

// ---- decoding ----

std::unique_ptr<TDibGraphic> DecodeTiffPage(TMemoryStream& file, int page) {
    // The stream is rewound because earlier reads leave its position anywhere. The reader counts
    // pages from 1, hence page + 1.
    file.SetPosition(0);
    try {
        auto tiff = std::make_unique<TTiffGraphic>();
        tiff->LoadImageFromStream(file, page + 1);
        return tiff;
    } catch (const EImageTooLarge&) {
        // Size refusals pass through unchanged, so Guarded reports imgErrTooLarge instead of a
        // format error.
        throw;
    } catch (const EZudeveraError& first) {
        // The own reader refuses some layouts; the TIFF library's RGBA
        // conversion reads nearly all of them. Keep the first text when that
        // fails too: it is usually the clearer one.
        try {
            return ReadTiffPageRgba(file.Memory(), file.Data().size(), page);
        } catch (const EImageTooLarge&) {
            throw;
        } catch (const ELumoraError&) {
            throw EImgError(imgErrFormat, first.what());
        }
    }
}

void DecodePage(Entry& e, int page) {
    // page is zero-based here, but the message shows it one-based next to the count.
    if (page < 0 || page >= e.pageCount)
        throw EImgError(imgErrPage, Format("Page %d does not exist; the file has %d", page + 1, e.pageCount));
    std::unique_ptr<TDibGraphic> image;
    if (e.source == Source::Tiff)
        image = DecodeTiffPage(*e.file, page);
    else if (e.source == Source::Dcx)
        image = LoadDcxPage(*e.file, e.dcxPages, page);
    else if (page != 0)
        throw EImgError(imgErrPage, "The image has one page");
    // For single-page sources image stays null at page 0, which leaves the entry as it is. The
    // entry is replaced only after a successful decode, so a failure keeps the previous page and
    // its index.
    if (image) {
        if (image->Empty()) throw EImgError(imgErrFormat, Format("Page %d is empty", page + 1));
        e.image = std::move(image);
        e.page = page;
    }
}

Source SniffType(TMemoryStream& file) {
    const auto& d = file.Data();
    // Accepts the TIFF byte-order marks "II" and "MM", each followed by 42 or 43 in the matching
    // byte order. DCX is tested before the looser BMP and PCX checks, which look only at the first
    // one or two bytes.
    if (d.size() >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                          (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43))))
        return Source::Tiff;
    if (IsDcxStream(file)) return Source::Dcx;
    if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return Source::Bmp;
    // A first byte of 0x0A is taken as PCX.
    if (!d.empty() && d[0] == 0x0A) return Source::Pcx;
    throw EImgError(imgErrFormat, "Unknown image file format");
}

// An entry for the file held in file, showing page 0.
std::shared_ptr<Entry> OpenFile(std::shared_ptr<TMemoryStream> file, Source source) {
    auto entry = std::make_shared<Entry>();
    entry->source = source;
    switch (source) {
    case Source::Bmp:
    case Source::Pcx: {
        std::unique_ptr<TDibGraphic> image;
        if (source == Source::Bmp)
            image = std::make_unique<TBmpGraphic>();
        else
            image = std::make_unique<TPcxGraphic>();
        file->SetPosition(0);
        image->LoadFromStream(*file);
        if (image->Empty()) throw EImgError(imgErrFormat, "The file holds no picture");
        entry->image = std::move(image);
        return entry; // the bytes are not needed any more
    }
    case Source::Tiff: {
        file->SetPosition(0);
        TTiffGraphic counter;
        // Only the page count is read here; DecodePage below decodes the pixels of page 0.
        entry->pageCount = counter.GetImageCount(*file);
        break;
    }
    case Source::Dcx:
        entry->dcxPages = ReadDcxPageTable(*file);
        entry->pageCount = int(entry->dcxPages.size());
        break;
    default: throw EImgError(imgErrFormat, "Unknown image file format");
    }
    // The bytes must be stored before DecodePage, which reads them through e.file. Decoding page 0
    // now makes a bad file fail at open time rather than later.
    entry->file = std::move(file);
    DecodePage(*entry, 0);
    return entry;
}

// Files above this are refused before they are read into memory.
constexpr int64_t MaxFileBytes = int64_t(2) << 30;

// Fits a size into the 32-bit header field. For example, a 3,000,000,000-byte image reports
// 2,147,483,647.
int64_t Clamp32(int64_t v) { return std::clamp<int64_t>(v, 0, 0x7FFFFFFF); }

// Little-endian reads from byte pointers; no alignment is needed.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

void ImgHandle::reset(HIMG id) {
    // 0 means no handle is held. Resetting to the handle already held closes nothing.
    if (id_ != 0 && id_ != id) {
        // Closing must not disturb the status the caller is about to read.
        Status saved = lastStatus;
        ImgClose(id_);
        lastStatus = std::move(saved);
    }
    id_ = id;
}

bool ImgInit() {
    SetStatus(imgOk, {});
    return true;
}

// The map is swapped out under the lock, and the entries are released when closing goes out of
// scope after the lock has ended. Entries another thread still holds through Find live on until
// that thread lets them go.
void ImgShutdown() {
    Table& t = Images();
    std::unordered_map<HIMG, std::shared_ptr<Entry>> closing;
    {
        std::lock_guard lock(t.mutex);
        closing.swap(t.entries);
    }
    SetStatus(imgOk, {});
}

int ImgOpenCount() {
    Table& t = Images();
    std::lock_guard lock(t.mutex);
    return int(t.entries.size());
}

ImgHandle ImgOpenSolo(const std::string& path, int reserved) {
    // Open failures default to imgErrFormat. A missing file comes from the stream handler as
    // imgErrFileOpen.
    return ImgHandle(Guarded<HIMG>(0, imgErrFormat, [&] {
        if (reserved != 0) throw EImgError(imgErrParameter, "The second argument must be 0");
        auto file = std::make_shared<TMemoryStream>();
        {
            // The file stream closes at the end of this block, before the type is detected and
            // decoded.
            TFileStream in(path, FileMode::OpenRead);
            int64_t size = in.Size();
            if (size > MaxFileBytes) throw EImgError(imgErrTooLarge, "The file is too large");
            file->SetSize(size);
            in.ReadBuffer(file->Memory(), size_t(size));
        }
        Source source = SniffType(*file);
        return Register(OpenFile(std::move(file), source));
    }));
}

ImgHandle ImgOpenMem(const void* buffer, size_t size, const std::string& type) {
    return ImgHandle(Guarded<HIMG>(0, imgErrFormat, [&] {
        // The type is matched case-insensitively; both "TIF" and "TIFF" select TIFF.
        const std::string t = UpperCase(type);
        Source source = t == "TIF" || t == "TIFF" ? Source::Tiff
                        : t == "BMP"              ? Source::Bmp
                        : t == "PCX"              ? Source::Pcx
                        : t == "DCX"              ? Source::Dcx
                                                  : Source::Built;
        if (source == Source::Built) throw EImgError(imgErrParameter, Format("Unknown file type \"%s\"", type.c_str()));
        if (!buffer || size == 0) throw EImgError(imgErrParameter, "No data");
        if (int64_t(size) > MaxFileBytes) throw EImgError(imgErrTooLarge, "The file is too large");
        auto bytes = static_cast<const uint8_t*>(buffer);
        // The bytes are copied into a stream the entry owns, so the caller's buffer is not needed
        // once this returns.
        auto file = std::make_shared<TMemoryStream>(std::vector<uint8_t>(bytes, bytes + size));
        return Register(OpenFile(std::move(file), source));
    }));
}

ImgHandle ImgFromDIB(const void* packedDib, size_t size) {
    return ImgHandle(Guarded<HIMG>(0, imgErrFormat, [&] {
        auto dib = static_cast<const uint8_t*>(packedDib);
        if (!dib || size < 40) throw EImgError(imgErrFormat, "The DIB is shorter than its header");
        // The fields are read at the standard BITMAPINFOHEADER offsets. Header sizes from 40 to
        // 124 are accepted, and the colour table starts right after headerSize bytes.
        const uint32_t headerSize = Get32(dib);
        const int32_t width = int32_t(Get32(dib + 4));
        const int32_t rawHeight = int32_t(Get32(dib + 8));
        const int planes = Get16(dib + 12);
        const int bits = Get16(dib + 14);
        const uint32_t compression = Get32(dib + 16);
        const int32_t xPels = int32_t(Get32(dib + 24)), yPels = int32_t(Get32(dib + 28));
        const uint32_t colorsUsed = Get32(dib + 32);
        if (headerSize < 40 || headerSize > 124 || headerSize > size)
            throw EImgError(imgErrFormat, "The DIB header size is not valid");
        if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
            throw EImgError(imgErrFormat, Format("Unsupported DIB bit count: %d", bits));
        if (compression != 0) throw EImgError(imgErrFormat, "Compressed DIBs are not supported");
        if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
            throw EImgError(imgErrFormat, "The DIB has no pixels");
        // The sign of the height gives the row order and its magnitude the row count. Done in 64
        // bits, so the negation cannot overflow.
        const int64_t height = rawHeight < 0 ? -int64_t(rawHeight) : rawHeight;
        // 24-bit DIBs may carry a colour table too (a display hint); it is skipped.
        const int maxColors = bits == 24 ? 256 : 1 << bits;
        if (colorsUsed > uint32_t(maxColors)) throw EImgError(imgErrFormat, "The DIB colour table is too long");
        // For palette formats, 0 colours used means a full table, for example 256 entries (1,024
        // bytes) at 8 bits. For 24-bit, exactly colorsUsed entries are skipped, none when it is 0.
        const int64_t tableEntries = bits == 24 || colorsUsed ? int64_t(colorsUsed) : maxColors;
        const int64_t tableBytes = tableEntries * 4;
        const int64_t stride = DibStride(width, bits);
        const int64_t available = int64_t(size) - headerSize - tableBytes;
        if (available < 0) throw EImgError(imgErrFormat, "The DIB ends inside its colour table");
        // Receives the pixel byte count stride × height and the bytes left after header and table,
        // and throws when the rows cannot fit.
        CheckImageData(width, height, bits, stride * height, ImageDataBound{available, 1});

        TPalette palette{};
        const uint8_t* table = dib + headerSize;
        if (bits != 24) palette.palNumEntries = uint16_t(tableEntries);
        for (int64_t i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i] = TRgbQuad{table[4 * i], table[4 * i + 1], table[4 * i + 2], 0};
        auto image = std::make_unique<TDibGraphic>();
        image->NewImage(width, int(height), BitCountToFormat(bits), bits == 24 ? nullptr : &palette);
        image->SetPelsPerMeter(xPels, yPels);
        const uint8_t* rows = table + tableBytes;
        for (int64_t r = 0; r < height; ++r) {
            // Stored rows run bottom-up unless the height is negative.
            int y = int(rawHeight > 0 ? height - 1 - r : r);
            std::memcpy(image->ScanLine(y), rows + r * stride, size_t(stride));
        }
        return Register(WithImage(std::move(image)));
    }));
}

// Registers a copy, so the caller keeps its picture unchanged.
ImgHandle ImgFromGraphic(const TDibGraphic& picture) {
    return ImgHandle(Guarded<HIMG>(0, imgErrParameter, [&] {
        auto copy = std::make_unique<TDibGraphic>();
        copy->Assign(&picture);
        return Register(WithImage(std::move(copy)));
    }));
}

// Takes ownership: no copy is made, and the picture is gone once this returns.
ImgHandle ImgFromGraphic(std::unique_ptr<TDibGraphic> picture) {
    return ImgHandle(Guarded<HIMG>(0, imgErrParameter, [&] { return Register(WithImage(std::move(picture))); }));
}

bool ImgClose(HIMG handle) {
    // Released after the table lock is given up.
    std::shared_ptr<Entry> closing;
    return Guarded<bool>(false, imgErrParameter, [&] {
        Table& t = Images();
        std::lock_guard lock(t.mutex);
        auto it = t.entries.find(handle);
        if (it == t.entries.end()) throw EImgError(imgErrBadHandle, Format("Invalid image handle %u", handle));
        closing = std::move(it->second);
        t.entries.erase(it);
        return true;
    });
}

// ---- information ----

bool ImgGetInfoStruct(HIMG handle, TBitmapInfoHeader& info, TImgExtraInfo* extra) {
    return Guarded<bool>(false, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        info = e->image->InfoHeader();
        // Whatever the stored header holds, it is reported as a plain 40-byte, single-plane,
        // uncompressed header with a size clamped to 32 bits.
        info.biSize = 40;
        info.biPlanes = 1;
        info.biCompression = 0;
        info.biSizeImage = uint32_t(Clamp32(int64_t(e->image->ImageSize())));
        if (extra) *extra = TImgExtraInfo{e->pageCount, e->page, SourceType(e->source)};
        return true;
    });
}

int ImgPageCount(HIMG handle) {
    return Guarded<int>(0, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        return e->pageCount;
    });
}

int ImgGetPage(HIMG handle) {
    return Guarded<int>(-1, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        return e->page;
    });
}

bool ImgSetPage(HIMG handle, int page) {
    // Uses imgErrFormat because a failure here is usually a page that cannot be decoded. Asking
    // for the page already shown decodes nothing.
    return Guarded<bool>(false, imgErrFormat, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        if (page != e->page) DecodePage(*e, page);
        return true;
    });
}

bool ImgGetPalette(HIMG handle, TPalette& palette) {
    return Guarded<bool>(false, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        // 24-bit images have no palette to return, so this is a refusal with imgErrParameter.
        if (!IsPaletteFormat(e->image->ImageFormat())) throw EImgError(imgErrParameter, "The image has no palette");
        palette = e->image->Palette();
        return true;
    });
}

bool ImgGetImage(HIMG handle, TDibGraphic& target) {
    return Guarded<bool>(false, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        target.Assign(e->image.get());
        return true;
    });
}

// Builds a header, then palette entries × 4 bytes, then the raster's Bits as they are. biClrUsed
// gives the exact table length, which is 0 for 24-bit.
std::vector<uint8_t> MakePackedDib(const TDibGraphic& picture) {
    if (picture.Empty()) throw EZudeveraError("The image is empty");
    TBitmapInfoHeader h = picture.InfoHeader();
    const int entries = IsPaletteFormat(picture.ImageFormat()) ? picture.Palette().palNumEntries : 0;
    h.biSize = 40;
    h.biPlanes = 1;
    h.biCompression = 0;
    h.biSizeImage = uint32_t(Clamp32(int64_t(picture.ImageSize())));
    h.biClrUsed = uint32_t(entries);
    h.biClrImportant = 0;
    std::vector<uint8_t> dib(40 + size_t(entries) * 4 + picture.ImageSize());
    std::memcpy(dib.data(), &h, 40);
    std::memcpy(dib.data() + 40, picture.Palette().palPalEntry, size_t(entries) * 4);
    std::memcpy(dib.data() + 40 + size_t(entries) * 4, picture.Bits(), picture.ImageSize());
    return dib;
}

std::vector<uint8_t> ImgToDIB(HIMG handle) {
    // An empty vector signals failure; the status then gives the reason.
    return Guarded<std::vector<uint8_t>>({}, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        return MakePackedDib(*e->image);
    });
}

// ---- operations ----

namespace {

// Runs make on the image of handle and registers what it gives.
template <typename Make>
ImgHandle Derive(HIMG handle, Make&& make) {
    // make runs under the entry's lock. Register runs after that lock is released, so the table
    // lock is never requested while an entry lock is held; the source image is left unchanged.
    return ImgHandle(Guarded<HIMG>(0, imgErrParameter, [&] {
        std::unique_ptr<TDibGraphic> result;
        {
            auto e = Find(handle);
            std::lock_guard lock(e->mutex);
            result = make(*e->image);
        }
        return Register(WithImage(std::move(result)));
    }));
}

} // namespace

ImgHandle ImgCopy(HIMG handle, int width, int height, const TImageRect* sourceRect, int flags) {
    return Derive(handle, [&](const TDibGraphic& image) { return ScaleImage(image, width, height, flags, sourceRect); });
}

ImgHandle ImgReduceColors(HIMG handle, int colors, int flags) {
    return Derive(handle, [&](const TDibGraphic& image) { return ReduceColors(image, colors, flags); });
}

ImgHandle ImgReduceColorsPal(HIMG handle, int flags, const TPalette& palette) {
    return Derive(handle, [&](const TDibGraphic& image) { return ReduceColorsToPalette(image, palette, flags); });
}

ImgHandle ImgIncreaseColors(HIMG handle, int bitsPerPixel) {
    return Derive(handle, [&](const TDibGraphic& image) { return IncreaseColors(image, bitsPerPixel); });
}

ImgHandle ImgRotate(HIMG handle, int angle, uint32_t background) {
    return Derive(handle, [&](const TDibGraphic& image) { return RotateImage(image, angle, background); });
}

// Unlike the Derive-based calls, mirroring and gamma change the handle's own image in place.
bool ImgMirror(HIMG handle, bool horizontal, bool vertical) {
    return Guarded<bool>(false, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        MirrorImage(*e->image, horizontal, vertical);
        return true;
    });
}

bool ImgGamma(HIMG handle, int gammaTimes10) {
    return Guarded<bool>(false, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        ApplyGamma(*e->image, gammaTimes10);
        return true;
    });
}

bool ImgDrawImage(HIMG handle, TDibGraphic& target, const TImageRect& targetRect, const TImageRect* sourceRect) {
    return Guarded<bool>(false, imgErrParameter, [&] {
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        DrawImage(*e->image, sourceRect, target, targetRect);
        return true;
    });
}

// ---- drawing with a transition ----

namespace {

// Guards installedDrawer. ImgDrawImageFX copies the drawer out and calls the copy without this
// lock.
std::mutex drawerMutex;
TImgEffectDrawer installedDrawer;

// A 24-bit raster of width x height with source's part drawn over all of it.
std::unique_ptr<TDibGraphic> Canvas24(const TDibGraphic& source, const TImageRect* sourceRect,
                                      int width, int height) {
    // The size is checked before allocation, so a huge target rectangle fails as imgErrTooLarge.
    // DrawImage then stretches the source over the whole canvas.
    CheckImageSize(width, height, 24);
    auto canvas = std::make_unique<TDibGraphic>();
    canvas->NewImage(width, height, ifRGB24);
    DrawImage(source, sourceRect, *canvas, TImageRect{0, 0, width, height});
    return canvas;
}

} // namespace

void ImgSetEffectDrawer(TImgEffectDrawer drawer) {
    std::lock_guard lock(drawerMutex);
    installedDrawer = std::move(drawer);
}

int ImgDrawImageFX(HIMG handle, TDibGraphic& target, const TImageRect& targetRect,
                   const TImageRect* sourceRect, int K, int S, int32_t P,
                   const TImgEffectPacing& pacing, int B3, int B2, const TImgFrameSink& shown) {
    return Guarded<int>(0, imgErrParameter, [&] {
        // With K 0 there is no transition, only a plain draw.
        if (K == 0) {
            // The nested call has already turned its exception into a status, so the status is
            // thrown again here for the outer Guarded to record.
            if (!ImgDrawImage(handle, target, targetRect, sourceRect)) throw EImgError(ImgGetStatus(), ImgGetStatusText());
            if (shown) shown(target);
            return 1;
        }
        const int w = targetRect.Width(), h = targetRect.Height();
        // Unlike DrawImage, which clips, a transition needs the whole rectangle to lie inside the
        // target.
        if (target.Empty() || w <= 0 || h <= 0 || targetRect.left < 0 || targetRect.top < 0 ||
            targetRect.right > target.Width() || targetRect.bottom > target.Height())
            throw EImgError(imgErrParameter, "The target rectangle does not lie within the target");
        TImgEffectDrawer drawer;
        {
            std::lock_guard lock(drawerMutex);
            drawer = installedDrawer;
        }
        // The picture fitted to the area, made under the image's lock; the
        // transition runs without it, so pacing may use the library freely.
        std::unique_ptr<TDibGraphic> picture;
        {
            auto e = Find(handle);
            std::lock_guard lock(e->mutex);
            picture = Canvas24(*e->image, sourceRect, w, h);
        }
        if (!drawer) throw EImgError(imgErrNotAvailable, "No transition effects are available");
        // A 24-bit snapshot of what the target area shows now; the drawer works from it to the new
        // picture.
        const auto previous = Canvas24(target, &targetRect, w, h);
        const TImgEffect effect{K, S, P, B2, B3};
        const auto frame = [&](const TDibGraphic& f) {
            DrawImage(f, nullptr, target, targetRect);
            if (shown) shown(target);
        };
        // When B3 is 255, the drawer gets a default-constructed TImgEffectPacing instead of
        // pacing.
        if (!drawer(*previous, *picture, effect, frame, B3 == 255 ? TImgEffectPacing() : pacing)) {
            // On failure the area is returned to the state captured before the transition started.
            DrawImage(*previous, nullptr, target, targetRect);
            throw EImgError(imgErrParameter, "The transition could not be drawn");
        }
        // However the transition ended, the area now shows the picture.
        DrawImage(*picture, nullptr, target, targetRect);
        return 1;
    });
}

// Same as ImgDrawImage, but the result is an int, 1 or 0.
int ImgPrintImage(HIMG handle, TDibGraphic& target, const TImageRect& targetRect, const TImageRect* sourceRect) {
    return ImgDrawImage(handle, target, targetRect, sourceRect) ? 1 : 0;
}

int ImgXWriteImage(const std::string& path, const std::string& type, HIMG handle, int, int, int) {
    // Uses imgErrWrite so that any stream failure while writing reports as a write error. Only BMP
    // is written; the three trailing ints are ignored.
    return Guarded<int>(0, imgErrWrite, [&] {
        if (UpperCase(type) != "BMP") throw EImgError(imgErrParameter, Format("Unsupported output type \"%s\"", type.c_str()));
        auto e = Find(handle);
        std::lock_guard lock(e->mutex);
        WriteImageBmp(*e->image, path);
        return 1;
    });
}

// ---- status ----

int ImgGetStatus() { return lastStatus.code; }

std::string ImgGetStatusText() { return lastStatus.text; }

// Shows the calling thread's last status, because lastStatus is thread-local.
void ImgErrBox(platform::Prompts& prompts) {
    platform::Message message;
    message.kind = platform::MessageKind::Error;
    message.caption = "Imaging library";
    message.text = lastStatus.code == imgOk ? std::string("No error.")
                                            : Format("Error %d: %s", lastStatus.code, lastStatus.text.c_str());
    prompts.ShowMessage(message);
}

// ---- scanning ----

bool ScanIsTWAINAvailable() {
    // Scanning is never offered. This query still counts as a successful call, so it reports
    // imgOk.
    SetStatus(imgOk, {});
    return false;
}

int ScanSelectSource() {
    // Always fails, with imgErrNotAvailable and a return value of 0.
    SetStatus(imgErrNotAvailable, "Scanning is not available");
    return 0;
}

std::vector<uint8_t> ScanAcquirePage() {
    SetStatus(imgErrNotAvailable, "Scanning is not available");
    return {};
}

} // namespace lumora
