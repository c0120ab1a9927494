#include "viewer/ImageInfo.h"

#include "common/ExtensionList.h"
#include "common/Stream.h"
#include "image/BmpGraphic.h"
#include "image/JpegImage.h"
#include "image/PcxGraphic.h"
#include "image/PsdGraphic.h"
#include "image/TgaGraphic.h"
#include "viewer/CodecBridge.h"

#include <sys/stat.h>

namespace lumora {

namespace {

using Info = FileImageInfo;

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    // Regular files only: reading a pipe or a device could block for ever.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

template <typename Codec> bool CodecQuery(const std::string& path, Info& info) {
    try {
        Codec codec;
        codec.ReadInfo(path);
        info.width = codec.InfoWidth();
        info.height = codec.InfoHeight();
        info.bits = codec.InfoBitsPerPixel();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The two BMP headers read directly; the codec's query for anything unusual.
bool BmpInfo(const std::string& path, Info& info) {
    uint8_t header[54];
    try {
        TFileStream file(path, FileMode::OpenRead);
        file.ReadBuffer(header, sizeof header);
    } catch (const std::exception&) {
        return false;
    }
    const bool plainHeader = header[0] == 'B' && header[1] == 'M' && U32(header + 14) >= 40;
    const int32_t width = int32_t(U32(header + 18));
    const int32_t height = int32_t(U32(header + 22));
    const int planes = U16(header + 26);
    const int bitCount = U16(header + 28);
    const int bits = planes > 1 ? planes * bitCount : bitCount;
    if (!plainHeader || width < 2 || height < 2 || bits % 4 != 0 || width > 65535 || height > 65535)
        return CodecQuery<TBmpGraphic>(path, info);
    info.width = width;
    info.height = height;
    info.bits = bits;
    return true;
}

bool PsdInfo(const std::string& path, Info& info) {
    try {
        TPSDGraphic psd;
        psd.SetPropertiesOnly(true);
        if (!psd.CanLoad(path)) return false;
        psd.LoadFromFile(path);
        const TImageProperties& p = psd.ImageProperties();
        info.width = p.width;
        info.height = p.height;
        info.bits = p.bitsPerPixel;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LibraryInfo(const std::string& path, ImagingLibrary& library, Info& info) {
    auto query = library.QueryFile(path);
    if (!query) return false;
    info.width = query->width;
    info.height = query->height;
    info.bits = query->bitsPerPixel;
    info.pages = query->pages < 1 ? 1 : query->pages;
    return true;
}

} // namespace

int16_t ClassifyImageFile(const std::string& path, ImagingLibrary& library,
                          const ImageInfoOptions& options, FileImageInfo& info) {
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (!InExtensionList(path, RecognisedExtensions)) {
        if (InExtensionList(path, TextExtensions)) return iiText;
        if (InExtensionList(path, VectorExtensions)) return iiVector;
        return iiUnreadable;
    }
    if (InExtensionList(path, AudioVideoExtensions)) return iiMedia;
    if (!IsExistingFile(path)) return iiUnreadable;
    info.pages = 1;

    if (ext == ".PCD") {
        // Only the image folder of a Photo CD holds pictures.
        if (LowerCase(path).find("img") == std::string::npos) return iiUnreadable;
        library.Initialise();
        auto query = library.QueryPhotoCd(path, options.photoCdStep);
        if (!query) return iiUnreadable;
        info.width = query->width;
        info.height = query->height;
        info.bits = 24;
        return iiImage;
    }
    if (IsJpegName(path)) {
        try {
            TJpegImage jpeg;
            const TJpegInfo& header = jpeg.ReadHeader(path);
            info.width = header.width;
            info.height = header.height;
            info.bits = header.bitsPerPixel;
            return iiImage;
        } catch (const std::exception&) {
            return options.startingUp ? iiUnreadable : iiJpegRetry;
        }
    }
    if (ext == ".BMP" || ext == ".DIB") return BmpInfo(path, info) ? iiImage : iiUnreadable;
    if (ext == ".TGA") return CodecQuery<TTgaGraphic>(path, info) ? iiImage : iiUnreadable;
    if (ext == ".PCX") return CodecQuery<TPcxGraphic>(path, info) ? iiImage : iiUnreadable;
    if (ext == ".PNG") {
        auto header = QueryPngHeader(path);
        if (!header) return iiUnreadable;
        info.width = header->width;
        info.height = header->height;
        info.bits = header->bitsPerPixel;
        return iiImage;
    }
    if (ext == ".PSD") return PsdInfo(path, info) ? iiImage : iiUnreadable;
    if (ext == ".TIF") {
        auto header = QueryTiffHeader(path);
        // The own codec shows 1-bit pictures only when they are deflated, and
        // only the first page: files of several pages go to the library too,
        // so that every page can be reached.
        info.marked =
            !header || header->width == 0 || header->height == 0 || header->bitsPerPixel == 0 ||
            header->pages > 1 ||
            (header->bitsPerPixel == 1 && header->compression != 32946 && header->compression != 8);
        if (!info.marked) {
            info.width = header->width;
            info.height = header->height;
            info.bits = header->bitsPerPixel;
            return iiImage;
        }
    }
    if (info.marked || InExtensionList(path, LibraryMultiPageExtensions)) {
        library.Initialise();
        return LibraryInfo(path, library, info) ? iiImage : iiUnreadable;
    }
    return iiUnreadable;
}

int16_t ReadImageInfo(const std::string& path, TViewerDocument& doc, ImagingLibrary& library,
                      const ImageInfoOptions& options) {
    Info info;
    const int16_t result = ClassifyImageFile(path, library, options, info);
    if (result == iiUnreadable && !InExtensionList(path, RecognisedExtensions))
        doc.RevertToPreviousFile();
    if (result != iiImage) return result;
    doc.ImageWidth = int32_t(info.width);
    doc.ImageHeight = int32_t(info.height);
    doc.ImageDepth = int16_t(info.bits > 15 ? 24 : info.bits);
    doc.PageCount = info.pages;
    doc.MarkedForLibrary = info.marked;
    return result;
}

} // namespace lumora
