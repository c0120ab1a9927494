/*
 * Reads Photo CD image packs. ReadPcdHeader checks the signature, reads the attribute byte and the
 * text fields, and counts how many of the first PcdDecodedResolutions resolutions are fully
 * present. DecodePcdImage turns one of those resolutions from PhotoYCC with half-size chroma into
 * a 24-bit image, rotated as the header says. The PCD calls wrap this behind numeric handles:
 * PCDopen reads the header into a process-wide table, the other calls look the entry up, and
 * PCDloadImage decodes again from the stored path each time. Every call goes through PcdGuarded,
 * which turns exceptions into status codes and keeps the message per thread for PCDgetStatusText.
 */
#include "image/PhotoCd.h"

#include "common/TextFormat.h"
#include "image/ImagingLibrary.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>

namespace lumora {

namespace {

constexpr int64_t InfoOffset = 0x800;
constexpr int64_t AttributeOffset = 0xE02;
constexpr int64_t HeaderBytes = 2 * PcdSectorSize;
// The sector where each decodable resolution's data begins, indexed by resolution.
constexpr int64_t ResolutionSector[PcdDecodedResolutions] = {4, 23, 96};

// Image pack information fields, as offsets into the file.
constexpr int MediumOffset = 0x813;
constexpr int ScannerVendorOffset = 0x828, ScannerVendorLength = 20;
constexpr int ScannerProductOffset = 0x83C, ScannerProductLength = 16;
constexpr int PhotofinisherOffset = 0x8A3, PhotofinisherLength = 60;
constexpr int CopyrightStatusOffset = 0x949;
constexpr int CopyrightFileOffset = 0x94A, CopyrightFileLength = 12;

const char* const MediaTypes[] = {
    "Color negative",     "Color reversal",      "Color hard copy", "Thermal hard copy", "Black and white negative",
    "Black and white reversal", "Black and white hard copy", "Internegative", "Synthetic image",
};

// Luma takes w×h bytes and each chroma channel (w/2)×(h/2), so 1.5 bytes per pixel: resolution 0
// is 192×128, giving 24576 luma bytes and 36864 in all.
int64_t ResolutionBytes(int resolution) {
    int w, h;
    PcdStoredSize(resolution, w, h);
    return int64_t(w) * h * 3 / 2;
}

// The offset just past a resolution's data; a resolution counts as present only when this lies
// within the file.
int64_t ResolutionEnd(int resolution) {
    return ResolutionSector[resolution] * PcdSectorSize + ResolutionBytes(resolution);
}

// A text field: printable characters, trailing blanks and NULs dropped.
std::string Field(const uint8_t* p, int length) {
    std::string s;
    // Stops at the first NUL; any byte outside printable ASCII becomes a space, which is then
    // trimmed if it trails.
    for (int i = 0; i < length && p[i] != 0; ++i) s += (p[i] >= 32 && p[i] < 127) ? char(p[i]) : ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// PhotoYCC to RGB in 16.16 fixed point: luma is scaled by 1.3584, the chroma
// channels are centred on 156 (C1) and 137 (C2).
struct YccTables {
    int32_t y[256], c2r[256], c1g[256], c2g[256], c1b[256];
    YccTables() {
        for (int i = 0; i < 256; ++i) {
            // Rounds half away from zero, so negative chroma terms round symmetrically with
            // positive ones.
            auto fix = [](double v) { return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); };
            y[i] = fix(1.3584 * i);
            c2r[i] = fix(1.8215 * (i - 137));
            c1g[i] = fix(-0.4303 * (i - 156));
            c2g[i] = fix(-0.9271 * (i - 137));
            c1b[i] = fix(2.2179 * (i - 156));
        }
    }
};

const YccTables& Ycc() {
    // Built once on first use; the initialisation of a function-local static is thread-safe.
    static const YccTables tables;
    return tables;
}

inline uint8_t Clamp8(int32_t fixed) {
    // Adding 0x8000 rounds the 16.16 value before the shift, then the result is clamped. For
    // example, luma 200 gives 271.68, which is stored as 255.
    int v = (fixed + 0x8000) >> 16;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One chroma row brought to full width, times 4: each chroma sample sits
// between the two luma columns it covers, so every luma column takes 3/4 of
// its own sample and 1/4 of the neighbour on its side.
void WidenChroma(const uint8_t* c, int half, int* out) {
    // The ends reuse the edge sample. With c = {10, 20}, out is {40, 50, 70, 80}, i.e. 10, 12.5,
    // 17.5, 20 once divided by 4.
    for (int j = 0; j < half; ++j) {
        int left = c[j > 0 ? j - 1 : 0];
        int right = c[j + 1 < half ? j + 1 : half - 1];
        out[2 * j] = 3 * c[j] + left;
        out[2 * j + 1] = 3 * c[j] + right;
    }
}

} // namespace

void PcdStoredSize(int resolution, int& width, int& height) {
    // Each step doubles both sides; resolution 2 gives 768×512.
    resolution = std::clamp(resolution, 0, 4);
    width = 192 << resolution;
    height = 128 << resolution;
}

void PhotoYccToRgb(int y, int c1, int c2, uint8_t& red, uint8_t& green, uint8_t& blue) {
    const YccTables& t = Ycc();
    // Clamped so the table indices stay within 0..255.
    y = std::clamp(y, 0, 255);
    c1 = std::clamp(c1, 0, 255);
    c2 = std::clamp(c2, 0, 255);
    red = Clamp8(t.y[y] + t.c2r[c2]);
    green = Clamp8(t.y[y] + t.c1g[c1] + t.c2g[c2]);
    blue = Clamp8(t.y[y] + t.c1b[c1]);
}

TPcdHeader ReadPcdHeader(TStream& stream) {
    const int64_t size = stream.Size();
    // Both header sectors must exist before anything is read.
    if (size < HeaderBytes) throw EZudeveraError("Photo CD image file is truncated");
    uint8_t head[HeaderBytes];
    stream.SetPosition(0);
    stream.ReadBuffer(head, sizeof head);
    if (std::memcmp(head + InfoOffset, "PCD_IPI", 7) != 0) throw EZudeveraError("Not a Photo CD image file");

    TPcdHeader h;
    const uint8_t attributes = head[AttributeOffset];
    // The low two bits are the rotation that DecodePcdImage applies and PCDgetSize uses to swap
    // sides. The next two bits raise storedHighest above pcdBase, capped at pcd16Base.
    h.rotation = attributes & 3;
    h.storedHighest = std::min(pcdBase + ((attributes >> 2) & 3), int(pcd16Base));
    while (h.available < PcdDecodedResolutions && ResolutionEnd(h.available) <= size) ++h.available;
    if (h.available == 0) throw EZudeveraError("Photo CD image file is truncated");

    TPcdImageInfo& info = h.info;
    const int medium = head[MediumOffset];
    // A medium code beyond the table leaves medium and mediaType unset.
    if (medium < int(std::size(MediaTypes))) {
        info.medium = medium;
        info.mediaType = MediaTypes[medium];
    }
    std::string vendor = Field(head + ScannerVendorOffset, ScannerVendorLength);
    std::string product = Field(head + ScannerProductOffset, ScannerProductLength);
    // A space joins vendor and product only when both are non-empty.
    info.scanner = vendor.empty() || product.empty() ? vendor + product : vendor + " " + product;
    if (head[PhotofinisherOffset] != 0xFF) info.photofinisher = Field(head + PhotofinisherOffset, PhotofinisherLength);
    info.rightsFile = head[CopyrightStatusOffset] == 1;
    if (info.rightsFile) info.rightsFileName = Field(head + CopyrightFileOffset, CopyrightFileLength);
    return h;
}

std::unique_ptr<TDibGraphic> DecodePcdImage(TStream& stream, const TPcdHeader& header, int resolution) {
    if (resolution < 0 || resolution >= PcdDecodedResolutions)
        throw EZudeveraError(Format("Photo CD resolution %d is not available", resolution));
    // Checks both the header's count and this stream's size, so a stream shorter than the header
    // implies is reported as truncated instead of being read short.
    if (resolution >= header.available || ResolutionEnd(resolution) > stream.Size())
        throw EZudeveraError("Photo CD image file is truncated");
    int w, h;
    PcdStoredSize(resolution, w, h);
    const int half = w / 2;
    std::vector<uint8_t> data(size_t(ResolutionBytes(resolution)));
    stream.SetPosition(ResolutionSector[resolution] * PcdSectorSize);
    stream.ReadBuffer(data.data(), data.size());

    // Each group: luma row, luma row, C1 row, C2 row.
    const size_t group = size_t(2 * w + 2 * half);
    const int groups = h / 2;
    // The group index is clamped, so the neighbour above the first group and the neighbour below
    // the last group are those groups themselves.
    auto c1Row = [&](int g) { return data.data() + size_t(std::clamp(g, 0, groups - 1)) * group + 2 * size_t(w); };
    auto c2Row = [&](int g) { return c1Row(g) + half; };

    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifRGB24);
    const YccTables& t = Ycc();
    // Chroma rows widened to full width (×4), for the group above, the
    // group itself and the one below.
    std::vector<int> c1w[3], c2w[3];
    for (int k = 0; k < 3; ++k) {
        c1w[k].resize(size_t(w));
        c2w[k].resize(size_t(w));
    }
    for (int g = 0; g < groups; ++g) {
        // k = 0 widens the group above, 1 the group itself, 2 the group below.
        for (int k = 0; k < 3; ++k) {
            WidenChroma(c1Row(g - 1 + k), half, c1w[k].data());
            WidenChroma(c2Row(g - 1 + k), half, c2w[k].data());
        }
        for (int r = 0; r < 2; ++r) {
            const uint8_t* luma = data.data() + size_t(g) * group + size_t(r) * size_t(w);
            // The upper row of a group leans on the group above, the lower
            // one on the group below (3/4 own, 1/4 neighbour).
            const int* n1 = c1w[r == 0 ? 0 : 2].data();
            const int* n2 = c2w[r == 0 ? 0 : 2].data();
            const int* o1 = c1w[1].data();
            const int* o2 = c2w[1].data();
            uint8_t* dst = image->ScanLine(2 * g + r);
            for (int x = 0; x < w; ++x, dst += 3) {
                // o and n are already ×4, so 3·o + n is ×16, and adding 8 rounds before the shift.
                // For example, o = n = 40 gives (120 + 40 + 8) >> 4 = 10.
                const int c1 = (3 * o1[x] + n1[x] + 8) >> 4;
                const int c2 = (3 * o2[x] + n2[x] + 8) >> 4;
                const int32_t y = t.y[luma[x]];
                // Each pixel is written as blue, green, red.
                dst[0] = Clamp8(y + t.c1b[c1]);
                dst[1] = Clamp8(y + t.c1g[c1] + t.c2g[c2]);
                dst[2] = Clamp8(y + t.c2r[c2]);
            }
        }
    }
    if (header.rotation == 0) return image;
    return RotateImage(*image, header.rotation * 9000, 0);
}

// ---- The Photo CD calls ----

namespace {

// One open photo. The mutex guards resolution and format and serialises loads; path and header are
// set before the entry enters the table and are only read afterwards.
struct PcdEntry {
    std::mutex mutex;
    std::string path;
    TPcdHeader header;
    int resolution = pcdBase16;
    int format = pcdRgb24;
};

struct PcdTable {
    std::mutex mutex;
    // Entries are shared_ptrs, so a call that has already found an entry keeps it alive even if
    // PCDclose removes it meanwhile.
    std::unordered_map<PCDphotoHdl, std::shared_ptr<PcdEntry>> entries;
    PCDphotoHdl next = 1;
};

PcdTable& Photos() {
    static PcdTable table;
    return table;
}

// Each thread sees only the message of its own last call.
thread_local std::string pcdStatusText;

class EPcdError : public ELumoraError {
public:
    EPcdError(int code, const std::string& text) : ELumoraError(text), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

template <typename Body>
int PcdGuarded(Body&& body) {
    // Cleared first so a successful call leaves no old message. EPcdError keeps its own code; any
    // other std::exception becomes pcdErrTruncated if its message contains "truncated", otherwise
    // pcdErrFormat.
    pcdStatusText.clear();
    try {
        body();
        return pcdOk;
    } catch (const EPcdError& e) {
        pcdStatusText = e.what();
        return e.Code();
    } catch (const EFOpenError& e) {
        pcdStatusText = e.what();
        return pcdErrOpen;
    } catch (const EStreamError& e) {
        pcdStatusText = "Photo CD image file is truncated";
        return pcdErrTruncated;
    } catch (const std::bad_alloc&) {
        pcdStatusText = "Out of memory";
        return pcdErrMemory;
    } catch (const std::exception& e) {
        pcdStatusText = e.what();
        std::string text = e.what();
        return text.find("truncated") != std::string::npos ? pcdErrTruncated : pcdErrFormat;
    }
}

std::shared_ptr<PcdEntry> FindPhoto(PCDphotoHdl handle) {
    PcdTable& t = Photos();
    // The table lock covers only the lookup; the caller uses the returned pointer after the lock
    // is released.
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end()) throw EPcdError(pcdErrBadHandle, Format("Invalid Photo CD handle %u", handle));
    return it->second;
}

} // namespace

int PCDopen(const std::string& path, PCDphotoHdl& handle) {
    // Set before the guard so a failed open leaves 0.
    handle = 0;
    return PcdGuarded([&] {
        auto entry = std::make_shared<PcdEntry>();
        entry->path = path;
        {
            // The file closes at the end of this block, before the table lock is taken, so reading
            // the header never holds the lock.
            TFileStream file(path, FileMode::OpenRead);
            entry->header = ReadPcdHeader(file);
        }
        PcdTable& t = Photos();
        std::lock_guard lock(t.mutex);
        while (t.next == 0 || t.entries.count(t.next)) ++t.next;
        handle = t.next++;
        t.entries.emplace(handle, std::move(entry));
    });
}

int PCDclose(PCDphotoHdl handle) {
    // Declared outside the body, so the entry removed from the table is released when PCDclose
    // returns, after the table lock has been dropped.
    std::shared_ptr<PcdEntry> closing;
    return PcdGuarded([&] {
        PcdTable& t = Photos();
        std::lock_guard lock(t.mutex);
        auto it = t.entries.find(handle);
        if (it == t.entries.end()) throw EPcdError(pcdErrBadHandle, Format("Invalid Photo CD handle %u", handle));
        closing = std::move(it->second);
        t.entries.erase(it);
    });
}

int PCDgetAttributes(PCDphotoHdl handle, bool& encrypted, bool& watermark) {
    return PcdGuarded([&] {
        // Only validates the handle; both flags are always false.
        FindPhoto(handle);
        encrypted = false;
        watermark = false;
    });
}

int PCDgetCount(PCDphotoHdl handle, uint32_t& resolutionMask, int& count) {
    return PcdGuarded([&] {
        auto e = FindPhoto(handle);
        count = e->header.available;
        // Sets one bit per available resolution, lowest first; count 3 gives 0b111 = 7.
        resolutionMask = (1u << count) - 1;
    });
}

int PCDgetResolution(PCDphotoHdl handle, int& index) {
    return PcdGuarded([&] {
        auto e = FindPhoto(handle);
        std::lock_guard lock(e->mutex);
        index = e->resolution;
    });
}

int PCDsetResolution(PCDphotoHdl handle, int index) {
    return PcdGuarded([&] {
        auto e = FindPhoto(handle);
        std::lock_guard lock(e->mutex);
        // Above pcd16Base + 1 the resolution does not exist. At or above PcdDecodedResolutions it
        // is not available. At or above the file's available count the file is truncated.
        if (index < 0 || index > pcd16Base + 1)
            throw EPcdError(pcdErrParameter, Format("Photo CD resolution %d does not exist", index));
        if (index >= PcdDecodedResolutions)
            throw EPcdError(pcdErrNotAvailable, Format("Photo CD resolution %d is not available", index));
        if (index >= e->header.available)
            throw EPcdError(pcdErrTruncated, "Photo CD image file is truncated");
        e->resolution = index;
    });
}

int PCDgetSize(PCDphotoHdl handle, TImageRect& rect) {
    return PcdGuarded([&] {
        auto e = FindPhoto(handle);
        std::lock_guard lock(e->mutex);
        int w, h;
        PcdStoredSize(e->resolution, w, h);
        // Odd rotations swap the sides; resolution 2 with rotation 1 gives 512×768, matching the
        // rotated picture that PCDloadImage delivers.
        if (e->header.rotation & 1) std::swap(w, h);
        rect = TImageRect{0, 0, w, h};
    });
}

int PCDsetFormat(PCDphotoHdl handle, int format) {
    return PcdGuarded([&] {
        auto e = FindPhoto(handle);
        std::lock_guard lock(e->mutex);
        if (format != pcdRgb24 && format != pcdPalette8 && format != pcdThumbnailFormat)
            throw EPcdError(pcdErrParameter, Format("Photo CD format %d is not supported", format));
        e->format = format;
    });
}

int PCDloadImage(PCDphotoHdl handle, const TImageRect* rect, TPcdBitmap& bitmap) {
    // Cleared before the guard, and filled only at the very end, so any failure returns an empty
    // bitmap.
    bitmap.dib.clear();
    return PcdGuarded([&] {
        auto e = FindPhoto(handle);
        // The entry lock is held through the decode, so resolution and format cannot change during
        // a load.
        std::lock_guard lock(e->mutex);
        std::unique_ptr<TDibGraphic> picture;
        {
            TFileStream file(e->path, FileMode::OpenRead);
            picture = DecodePcdImage(file, e->header, e->resolution);
        }
        if (rect) {
            const TImageRect& r = *rect;
            // The rectangle is in the rotated picture's coordinates; right and bottom may equal
            // its width and height.
            if (r.left < 0 || r.top < 0 || r.right > picture->Width() || r.bottom > picture->Height() ||
                r.Width() <= 0 || r.Height() <= 0)
                throw EPcdError(pcdErrParameter, "The rectangle is not inside the picture");
            // A rectangle covering the whole picture skips the copy; otherwise rows are copied at
            // 3 bytes per pixel.
            if (r.Width() != picture->Width() || r.Height() != picture->Height()) {
                auto part = std::make_unique<TDibGraphic>();
                part->NewImage(r.Width(), r.Height(), ifRGB24);
                for (int y = 0; y < r.Height(); ++y)
                    std::memcpy(part->ScanLine(y), picture->ScanLine(r.top + y) + 3 * size_t(r.left),
                                3 * size_t(r.Width()));
                picture = std::move(part);
            }
        }
        // Only pcdPalette8 changes the output: the picture is reduced to 256 colours with an
        // optimal palette and diffusion dither.
        if (e->format == pcdPalette8) picture = ReduceColors(*picture, 256, rfOptimalPalette | rfDiffusionDither);
        bitmap.dib = MakePackedDib(*picture);
    });
}

int PCDfreeBitmap(TPcdBitmap& bitmap) {
    bitmap.dib.clear();
    // Asks the vector to give back its storage, not just empty it.
    bitmap.dib.shrink_to_fit();
    pcdStatusText.clear();
    return pcdOk;
}

int PCDreadImageInfo(PCDphotoHdl handle, TPcdImageInfo& info) {
    return PcdGuarded([&] {
        auto e = FindPhoto(handle);
        info = e->header.info;
    });
}

// Returns a copy of the calling thread's last message, which is empty after a successful call.
std::string PCDgetStatusText() { return pcdStatusText; }

} // namespace lumora
