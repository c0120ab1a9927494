/*
 * Decides how the viewer treats a file from its extension, then reads width, height, depth and
 * page count from headers alone. ClassifyImageFile first sorts out text, vector and media files
 * and those UnopenableReason rejects. It then sends each picture type to its reader: a hand-parsed
 * BMP header, PNG and TIFF header queries, the own codecs, or the imaging library. ReadImageInfo
 * runs the classification and copies the result into the document, and the PictureTypes table
 * drives both the folder test and the Open dialog filter.
 */
#include "viewer/ImageInfo.h"

#include "common/ExtensionList.h"
#include "common/Stream.h"
#include "image/BmpGraphic.h"
#include "image/CodecRegistry.h"
#include "image/JpegImage.h"
#include "image/PcxGraphic.h"
#include "image/PsdGraphic.h"
#include "image/TgaGraphic.h"
#include "viewer/CodecBridge.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>
#include <sys/stat.h>

namespace lumora {

namespace {

using Info = FileImageInfo;

// Little-endian reads, the byte order BMP stores its fields in; the caller supplies 2 or 4
// readable bytes.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr const char* DamagedText = "The file is damaged or is not a picture of its type.";

// The reader's own text, or a plain one when it has none.
bool Failed(Info& info, const char* what) {
    // Always returns false, so a reader can end with return Failed(...) and ClassifyImageFile can
    // pair it with iiUnreadable through the comma operator.
    info.error = what && *what ? what : DamagedText;
    return false;
}

// Any exception from the codec, including a failed open, becomes info.error and a false result.
template <typename Codec> bool CodecQuery(const std::string& path, Info& info) {
    try {
        Codec codec;
        codec.ReadInfo(path);
        info.width = codec.InfoWidth();
        info.height = codec.InfoHeight();
        info.bits = codec.InfoBitsPerPixel();
        return true;
    } catch (const std::exception& e) {
        return Failed(info, e.what());
    }
}

// The two BMP headers read directly; the codec's query for anything unusual.
bool BmpInfo(const std::string& path, Info& info) {
    // The 14-byte file header plus a 40-byte info header; a shorter file makes ReadBuffer throw.
    // The fields read are the info-header size at 14, width at 18, height at 22, planes at 26 and
    // bit count at 28.
    uint8_t header[54];
    try {
        TFileStream file(path, FileMode::OpenRead);
        file.ReadBuffer(header, sizeof header);
    } catch (const std::exception&) {
        return Failed(info, "The file is too short to be a BMP picture.");
    }
    const bool plainHeader = header[0] == 'B' && header[1] == 'M' && U32(header + 14) >= 40;
    const int32_t width = int32_t(U32(header + 18));
    const int32_t height = int32_t(U32(header + 22));
    const int planes = U16(header + 26);
    const int bitCount = U16(header + 28);
    const int bits = planes > 1 ? planes * bitCount : bitCount;
    // Example: one plane, bit count 8, 640 × 480 is taken as is. A negative (top-down) height, a
    // 1-bit depth (1 % 4 != 0), a side below 2 or above 65535, or an older header goes to the BMP
    // codec instead.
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
        // A file the PSD reader rejects gets the plain damaged text, since nullptr makes Failed
        // use DamagedText.
        if (!psd.CanLoad(path)) return Failed(info, nullptr);
        psd.LoadFromFile(path);
        const TImageProperties& p = psd.ImageProperties();
        info.width = p.width;
        info.height = p.height;
        info.bits = p.bitsPerPixel;
        return true;
    } catch (const std::exception& e) {
        return Failed(info, e.what());
    }
}

bool LibraryInfo(const std::string& path, ImagingLibrary& library, Info& info) {
    auto query = library.QueryFile(path);
    if (!query) return Failed(info, library.LastError().c_str());
    info.width = query->width;
    info.height = query->height;
    info.bits = query->bitsPerPixel;
    // A page count below 1 is raised to 1.
    info.pages = query->pages < 1 ? 1 : query->pages;
    return true;
}

// Extensions the viewer reads beyond the classic list: the long TIFF name
// and icons.
bool IsTiffExt(const std::string& ext) {
    return ext == ".TIF" || ext == ".TIFF";
}

} // namespace

namespace {

// The picture types the viewer reads, in the Open dialog's order; FlashPix
// follows only when the imaging library reads it.
constexpr std::string_view PictureTypes[] = {".JPG", ".JPEG", ".JPE", ".PNG", ".BMP",
                                             ".DIB", ".PCX",  ".DCX", ".TIF", ".TIFF",
                                             ".TGA", ".PSD",  ".ICO", ".PCD"};

} // namespace

std::vector<std::string> ViewerPictureExtensions(const ImagingLibrary& library) {
    std::vector<std::string> out(std::begin(PictureTypes), std::end(PictureTypes));
    if (library.ReadsFlashPix()) out.push_back(".FPX");
    return out;
}

bool ViewerOpensPicture(const std::string& path, const ImagingLibrary& library) {
    // Called for every file of a folder: no allocation beyond the extension.
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (ext.empty()) return false;
    // A .PCD file counts only when its lower-cased path contains "img", so the test ignores case.
    if (ext == ".PCD") return LowerCase(path).find("img") != std::string::npos;
    if (IsJpegName(path)) return true;
    for (std::string_view type : PictureTypes)
        if (type == ext) return true;
    return ext == ".FPX" && library.ReadsFlashPix();
}

std::string ViewerOpenFilter(const ImagingLibrary& library) {
    std::string pictures;
    for (const std::string& ext : ViewerPictureExtensions(library)) {
        if (!pictures.empty()) pictures += ';';
        // Example: ".PNG" adds "*.png;*.PNG", so each type matches in either case on
        // case-sensitive file systems.
        pictures += "*" + LowerCase(ext) + ";*" + ext;
    }
    return "Pictures|" + pictures +
           "|Slideshow scripts|*.ssq;*.SSQ|Audio and "
           "video|*.avi;*.AVI;*.mpg;*.MPG;*.mpeg;*.MPEG;*.mov;*.MOV;*.wmv;*.WMV;*.wav;*.WAV;"
           "*.mp3;*.MP3;*.mid;*.MID|All files|*";
}

std::string UnopenableReason(const std::string& path, const ImagingLibrary& library) {
    struct stat st {};
    // Regular files only: reading a pipe or a device could block for ever.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "The file does not exist.";
        return std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "This is a folder, not a picture.";
    if (!S_ISREG(st.st_mode)) return "This is not a regular file.";
    const std::string ext = UpperCase(ExtractFileExt(path));
    // .TIFF and .ICO are accepted beside RecognisedExtensions, and text and vector types count as
    // known, so none of them is refused here.
    const bool known = InExtensionList(path, RecognisedExtensions) || IsTiffExt(ext) ||
                       ext == ".ICO" || InExtensionList(path, TextExtensions) ||
                       InExtensionList(path, VectorExtensions);
    if (!known || (ext == ".FPX" && !library.ReadsFlashPix()))
        return ext.empty() ? "Files without an extension are not opened as pictures."
                           : "The file type \"" + ext + "\" is not supported.";
    if (ext == ".PCD" && LowerCase(path).find("img") == std::string::npos)
        return "Photo CD pictures are opened from the picture folder of a Photo CD.";
    // Size is checked last, so a missing, mistyped or misplaced file is reported for that reason
    // even when it is empty.
    if (st.st_size == 0) return "The file is empty.";
    return {};
}

int16_t ClassifyImageFile(const std::string& path, ImagingLibrary& library,
                          const ImageInfoOptions& options, FileImageInfo& info) {
    const std::string ext = UpperCase(ExtractFileExt(path));
    const bool extraType = ext == ".TIFF" || ext == ".ICO";
    // Text and vector files get their own result without touching the disk; every other unlisted
    // file is unreadable, with UnopenableReason's reason.
    if (!InExtensionList(path, RecognisedExtensions) && !extraType) {
        if (InExtensionList(path, TextExtensions)) return iiText;
        if (InExtensionList(path, VectorExtensions)) return iiVector;
        info.error = UnopenableReason(path, library);
        return iiUnreadable;
    }
    // Audio and video are sorted out before the file is examined, so even a missing media file
    // returns iiMedia.
    if (InExtensionList(path, AudioVideoExtensions)) return iiMedia;
    if (std::string why = UnopenableReason(path, library); !why.empty()) {
        info.error = std::move(why);
        return iiUnreadable;
    }
    info.pages = 1;

    if (ext == ".PCD") {
        // Only the image folder of a Photo CD holds pictures.
        if (LowerCase(path).find("img") == std::string::npos) {
            info.error = UnopenableReason(path, library);
            return iiUnreadable;
        }
        library.Initialise();
        auto query = library.QueryPhotoCd(path, options.photoCdStep);
        if (!query) return Failed(info, library.LastError().c_str()), iiUnreadable;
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
        } catch (const std::exception& e) {
            // info.error is filled either way. Once the program is running, a failed header
            // returns iiJpegRetry so the caller can try the general route instead of refusing the
            // file.
            Failed(info, e.what());
            return options.startingUp ? iiUnreadable : iiJpegRetry;
        }
    }
    if (ext == ".BMP" || ext == ".DIB") return BmpInfo(path, info) ? iiImage : iiUnreadable;
    if (ext == ".TGA") return CodecQuery<TTgaGraphic>(path, info) ? iiImage : iiUnreadable;
    if (ext == ".PCX") return CodecQuery<TPcxGraphic>(path, info) ? iiImage : iiUnreadable;
    if (ext == ".PNG") {
        auto header = QueryPngHeader(path);
        if (!header) return Failed(info, nullptr), iiUnreadable;
        info.width = header->width;
        info.height = header->height;
        info.bits = header->bitsPerPixel;
        return iiImage;
    }
    if (ext == ".PSD") return PsdInfo(path, info) ? iiImage : iiUnreadable;
    if (ext == ".ICO") {
        try {
            const TImageFileInfo header = ReadImageFileInfo(path);
            info.width = header.width;
            info.height = header.height;
            info.bits = header.bitsPerPixel;
            return iiImage;
        } catch (const std::exception& e) {
            return Failed(info, e.what()), iiUnreadable;
        }
    }
    if (IsTiffExt(ext)) {
        auto header = QueryTiffHeader(path);
        // The own codec shows 1-bit pictures only when they are deflated, and
        // only the first page: files of several pages go to the library too,
        // so that every page can be reached.
        info.marked =
            !header || header->width == 0 || header->height == 0 || header->bitsPerPixel == 0 ||
            header->pages > 1 ||
            (header->bitsPerPixel == 1 && header->compression != 32946 && header->compression != 8);
        // Example: a 2-page TIFF, a 1-bit one with any other compression, or a header that fails
        // or reports a zero field is marked and falls through to the library. A single-page 24-bit
        // TIFF returns here.
        if (!info.marked) {
            info.width = header->width;
            info.height = header->height;
            info.bits = header->bitsPerPixel;
            return iiImage;
        }
    }
    // Marked TIFFs and the library-only DCX and FPX types end here; the library is initialised
    // before each such query.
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
    // Only an unreadable file whose extension is outside RecognisedExtensions sends the document
    // back to its previous file.
    if (result == iiUnreadable && !InExtensionList(path, RecognisedExtensions))
        doc.RevertToPreviousFile();
    if (result != iiImage) return result;
    doc.ImageWidth = int32_t(info.width);
    doc.ImageHeight = int32_t(info.height);
    // Example: 16 or 32 bits are stored as 24, while 1, 4 and 8 stay; width and height are
    // narrowed to 32 bits.
    doc.ImageDepth = int16_t(info.bits > 15 ? 24 : info.bits);
    doc.PageCount = info.pages;
    doc.MarkedForLibrary = info.marked;
    return result;
}

} // namespace lumora
