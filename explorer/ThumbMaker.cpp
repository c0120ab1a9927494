/*
 * Turns one source file into a stored thumbnail. Decode routes by name: files that are not
 * thumbnailed get their file-type icon, JPEG names go to DecodeJpeg, and everything else goes to
 * DecodeOther. DecodeOther has one branch per extension that queries the header, applies the size
 * guard and then decodes; any reader failure inside it becomes the icon. Decode converts remaining
 * exceptions into tsTooLarge or tsFailed, and Make writes only tsDone pictures, so neither lets an
 * exception out. The file-level iconMutex is shared by every ThumbMaker, so calls into a supplied
 * icon set are serialised across all worker threads, while the built-in set is drawn without the
 * lock.
 */
#include "explorer/ThumbMaker.h"

#include "common/ExtensionList.h"
#include "explorer/ThumbPicture.h"
#include "image/BmpGraphic.h"
#include "image/CodecRegistry.h"
#include "image/IconGraphic.h"
#include "image/ImageOps.h"
#include "image/ImagingLibrary.h"
#include "image/JpegImage.h"
#include "image/PhotoCd.h"
#include "image/PngGraphic.h"
#include "image/TiffGraphic.h"

#include <cstdlib>
#include <exception>
#include <mutex>

namespace lumora {

namespace {

// Icons of a supplied set are drawn one at a time: a toolkit's icon loader
// need not be reentrant.
std::mutex iconMutex;

// Both sides must exceed the limit, so a 10000 × 100 strip passes.
bool WiderAndHigher(int64_t width, int64_t height) {
    return width > ThumbMaxSide && height > ThumbMaxSide;
}

std::string ExtOf(const std::string& path) {
    return UpperCase(ExtractFileExt(path));
}

// list is a run of dotted extensions such as ".BMP.PNG"; a match counts only when it is followed
// by the end of the list or by the next '.'.
bool ExtIs(const std::string& ext, std::string_view list) {
    // Whole extensions only: ".TIF" and not the ".T" that occurs inside it.
    size_t at = 0;
    // Example: ".PNG" in ".BMP.DIB.PCX.TGA.PNG" is found at 16 with end 20, the list size, so the
    // result is true. ".T" inside ".TIF" is rejected because 'I' follows it, and the search
    // resumes one position further.
    while ((at = list.find(ext, at)) != std::string_view::npos) {
        const size_t end = at + ext.size();
        if (end == list.size() || list[end] == '.') return true;
        ++at;
    }
    return false;
}

// The reader of the file could not read it: the caller draws the file's icon.
struct ReaderFailed : std::exception {};

// Reads the whole image through the imaging library. A handle that does not open, or a read that
// fails or gives an empty image, throws ReaderFailed so the caller's handler draws the icon.
std::unique_ptr<TDibGraphic> ReadThroughLibrary(const std::string& path) {
    ImgHandle handle = ImgOpenSolo(path);
    if (!handle) throw ReaderFailed();
    auto image = std::make_unique<TDibGraphic>();
    if (!ImgGetImage(handle.get(), *image) || image->Empty()) throw ReaderFailed();
    return image;
}

// A case-insensitive search for "IMG" in the part after the last '/' only, so a folder named IMG
// does not count.
bool NameHasImg(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return UpperCase(slash == std::string::npos ? path : path.substr(slash + 1)).find("IMG") !=
           std::string::npos;
}

} // namespace

// For example, (1600, 1200, 24) gives "1600x1200(24)".
std::string ThumbDimensionsText(int width, int height, int bits) {
    return std::to_string(width) + "x" + std::to_string(height) + "(" + std::to_string(bits) + ")";
}

// Size and background are derived once here. settings_ is a copy, so later changes to the caller's
// settings are not seen.
ThumbMaker::ThumbMaker(const ThumbSettings& settings, ThumbIcons* icons)
    : settings_(settings), size_(settings.Size()), background_(ThumbBackground(settings.color)),
      icons_(icons) {}

ThumbDecoded ThumbMaker::DecodeJpeg(const std::string& path) {
    ThumbDecoded result;
    // Exceptions here are not caught; Decode turns them into tsTooLarge for EImageTooLarge and
    // tsFailed for any other.
    TJpegImage jpeg;
    TFileStream file(path, FileMode::OpenRead);
    const TJpegInfo info = jpeg.ReadHeader(file);
    // The dimensions are set from the header first, so a too-large outcome still reports them.
    result.dimensions = ThumbDimensionsText(info.width, info.height, info.bitsPerPixel);
    // The target is twice the thumbnail size, or the size itself when PaletteDisplay is set;
    // ThumbnailScale picks the DCT scale from it.
    const int targetWidth = settings_.PaletteDisplay() ? size_.width : 2 * size_.width;
    const int targetHeight = settings_.PaletteDisplay() ? size_.height : 2 * size_.height;
    // The scaled sides checked below are rounded up: a width of 8000 at scale 8 gives (8000 + 7) /
    // 8 = 1000.
    const int scale =
        TJpegImage::ThumbnailScale(info.width, info.height, targetWidth, targetHeight);
    // The limit is on what is decoded, which the DCT scale has already shrunk.
    if (WiderAndHigher((int64_t(info.width) + scale - 1) / scale,
                       (int64_t(info.height) + scale - 1) / scale)) {
        result.state = tsTooLarge;
        result.reason = "larger than " + std::to_string(ThumbMaxSide) + " pixels in both sides";
        return result;
    }
    jpeg.SetScale(scale);
    jpeg.SetBlockSmoothing(false);
    // ReadHeader consumed the stream, so decoding must start again from the first byte.
    file.SetPosition(0);
    TDibGraphic decoded;
    const int status = jpeg.Decode(file, decoded);
    // A status with warnings still yields a picture; any other status counts as tsFailed, not as
    // the icon.
    if (status != JpegStatusOk && status != JpegStatusWarnings) {
        result.state = tsFailed;
        result.reason = "decoder status " + std::to_string(status);
        return result;
    }
    // ComposeThumb lays the decoded image onto a picture of size_ over background_.
    result.picture = ComposeThumb(decoded, size_, background_);
    result.state = tsDone;
    return result;
}

ThumbDecoded ThumbMaker::DecodeOther(const std::string& path) {
    const std::string ext = ExtOf(path);
    std::unique_ptr<TDibGraphic> image;
    int bits = 0, fullWidth = 0, fullHeight = 0;
    ThumbDecoded result;
    // bits is captured by reference, so every branch sets it before calling the lambda. The signs
    // are dropped, so a negative header height counts by its magnitude.
    auto tooLarge = [&](int64_t w, int64_t h) {
        if (!WiderAndHigher(w < 0 ? -w : w, h < 0 ? -h : h)) return false;
        result.state = tsTooLarge;
        result.dimensions = ThumbDimensionsText(int(w < 0 ? -w : w), int(h < 0 ? -h : h), bits);
        result.reason = "larger than " + std::to_string(ThumbMaxSide) + " pixels in both sides";
        return true;
    };
    try {
        if (ExtIs(ext, ".BMP.DIB.PCX.TGA.PNG.ICO.CUR")) {
            if (ext == ".PNG") {
                TPngGraphic png;
                png.LoadFile(path, true);
                // Depths above 15 bits are reported as 24.
                bits = png.InfoBitsPerPixel() > 15 ? 24 : png.InfoBitsPerPixel();
                if (tooLarge(png.InfoWidth(), png.InfoHeight())) return result;
                // Transparency is blended against background_, the thumbnail's own background
                // colour.
                png.SetBackgroundColor(background_.red, background_.green, background_.blue);
                png.SetUseOwnBackground(true);
                image = std::make_unique<TDibGraphic>();
                // A fresh stream is opened for reading the pixels.
                TFileStream file(path, FileMode::OpenRead);
                png.LoadInto(file, *image);
            } else if (ext == ".ICO" || ext == ".CUR") {
                // Icons and cursors skip the size guard.
                auto icon = std::make_unique<TIconGraphic>();
                icon->LoadFromFile(path);
                bits = icon->BitCount();
                image = std::move(icon);
            } else {
                // The codec is found by a name built from the extension: ".PCX" looks up "x.pcx",
                // and ".DIB" is read as "x.bmp".
                const std::string readAs =
                    ext == ".DIB" ? std::string("x.bmp") : "x" + LowerCase(ext);
                const TImageCodec* codec = FindCodec(readAs);
                // No codec, or a codec without a header reader, means the icon is drawn.
                if (!codec || !codec->readInfo) throw ReaderFailed();
                const TImageFileInfo info = codec->readInfo(path);
                bits = info.bitsPerPixel;
                if (tooLarge(info.width, info.height)) return result;
                image = codec->load(path, nullptr);
            }
        } else if (ext == ".PSD") {
            TFileStream file(path, FileMode::OpenRead);
            char signature[4] = {};
            // A .PSD file without the "8BPS" signature is treated as unreadable and gets the icon.
            if (file.Read(signature, 4) != 4 || std::string_view(signature, 4) != "8BPS")
                throw ReaderFailed();
            const TImageFileInfo info = FindCodec("x.psd")->readInfo(path);
            bits = info.bitsPerPixel;
            if (tooLarge(info.width, info.height)) return result;
            image = LoadImageFile(path, nullptr);
        } else if (ext == ".TIF") {
            try {
                TTiffGraphic header;
                // Two loads are made: this object only supplies the header values for the guard,
                // and a second object loads page 1 for the picture.
                header.LoadPage(path, -1);
                bits = header.InfoBitsPerPixel() > 15 ? 24 : header.InfoBitsPerPixel();
                if (tooLarge(header.InfoWidth(), header.InfoHeight())) return result;
                auto tiff = std::make_unique<TTiffGraphic>();
                tiff->LoadPage(path, 1);
                image = std::move(tiff);
            } catch (const std::exception&) {
                // The imaging library reads what the own reader refuses.
                image = ReadThroughLibrary(path);
                // bits comes from the decoded image here. If the library fails too, its
                // ReaderFailed leaves this handler and reaches the outer one, which draws the
                // icon.
                bits = image->BitCount();
            }
        } else if (ext == ".DCX" || ext == ".FPX") {
            ImgHandle handle = ImgOpenSolo(path);
            if (!handle) throw ReaderFailed();
            TBitmapInfoHeader header;
            if (!ImgGetInfoStruct(handle.get(), header)) throw ReaderFailed();
            // The depth is the bits per plane times the number of planes, counting at least one
            // plane.
            bits = header.biBitCount * std::max<int>(1, header.biPlanes);
            if (tooLarge(header.biWidth, header.biHeight)) return result;
            image = std::make_unique<TDibGraphic>();
            if (!ImgGetImage(handle.get(), *image) || image->Empty()) throw ReaderFailed();
        } else if (ext == ".PCD") {
            // Only files whose name contains IMG are decoded.
            if (!NameHasImg(path)) throw ReaderFailed();
            TFileStream file(path, FileMode::OpenRead);
            const TPcdHeader header = ReadPcdHeader(file);
            // Picks the base/4 image for thumbnails wider than 96 pixels and base/16 otherwise,
            // but never beyond the highest resolution the file has (available − 1).
            const int resolution =
                std::min(size_.width > 96 ? int(pcdBase4) : int(pcdBase16), header.available - 1);
            // A header with no resolutions gives −1 here.
            if (resolution < 0) throw ReaderFailed();
            image = DecodePcdImage(file, header, resolution);
            bits = 24;
        } else {
            // Programs and shortcuts: nothing to decode, the icon shows them.
            throw ReaderFailed();
        }
    } catch (const EImageTooLarge&) {
        // Refused by the size guard before allocation: too large, not damaged.
        result.state = tsTooLarge;
        // This handler comes first so that EImageTooLarge is not routed to the icon by the general
        // handler below.
        result.reason = "larger than this program reads";
        return result;
    } catch (const std::exception&) {
        // Every other reader failure, including ReaderFailed, draws the file-type icon and counts
        // as done.
        return IconInstead(path);
    }
    // A reader that returns nothing or an empty image also gets the icon.
    if (!image || image->Empty()) return IconInstead(path);
    fullWidth = image->Width();
    fullHeight = image->Height();
    // These dimensions come from the decoded image, not from the header.
    result.dimensions = ThumbDimensionsText(fullWidth, fullHeight, bits > 15 ? 24 : bits);
    result.picture = ComposeThumb(*image, size_, background_);
    result.state = tsDone;
    return result;
}

// No dimensions are set for an icon. Only a supplied set is locked, and here it has no built-in
// fallback, so a failure to draw gives tsFailed.
ThumbDecoded ThumbMaker::IconInstead(const std::string& path) {
    ThumbDecoded result;
    std::unique_ptr<TDibGraphic> picture;
    if (icons_) {
        std::lock_guard lock(iconMutex);
        picture = IconPicture(*icons_, ThumbIcon::FileType, path, size_, background_);
    } else {
        picture = IconPicture(builtIn_, ThumbIcon::FileType, path, size_, background_);
    }
    if (!picture) {
        result.state = tsFailed;
        result.reason = "the file's icon could not be drawn";
        return result;
    }
    result.picture = std::move(picture);
    result.state = tsDone;
    return result;
}

// Names outside IsThumbnailed's set never reach a reader.
ThumbDecoded ThumbMaker::Decode(const std::string& sourcePath) {
    try {
        if (!IsThumbnailed(sourcePath)) return IconInstead(sourcePath);
        if (IsJpegName(sourcePath)) return DecodeJpeg(sourcePath);
        return DecodeOther(sourcePath);
    } catch (const EImageTooLarge& e) {
        ThumbDecoded result;
        result.state = tsTooLarge;
        result.reason = e.what();
        return result;
    } catch (const std::exception& e) {
        ThumbDecoded result;
        result.state = tsFailed;
        result.reason = e.what();
        return result;
    }
}

// ToStoredPicture converts the picture to the stored format of settings_; a write failure throws
// to the caller.
void ThumbMaker::WritePicture(std::unique_ptr<TDibGraphic> picture, const std::string& path) const {
    auto stored = ToStoredPicture(std::move(picture), settings_);
    WriteImageBmp(*stored, path);
}

ThumbOutcome ThumbMaker::Make(const std::string& sourcePath, const std::string& picturePath) {
    ThumbDecoded decoded = Decode(sourcePath);
    // The dimensions and reason are moved out here; decoded keeps only the picture.
    ThumbOutcome outcome{decoded.state, std::move(decoded.dimensions), std::move(decoded.reason)};
    // Outcomes other than tsDone write nothing.
    if (decoded.state != tsDone) return outcome;
    try {
        WritePicture(std::move(decoded.picture), picturePath);
    } catch (const std::exception& e) {
        outcome.state = tsFailed;
        outcome.reason = e.what();
    }
    return outcome;
}

std::unique_ptr<TDibGraphic> ThumbMaker::PlaceholderPicture(int number) {
    // tpFailed, and any other number not matched above, map to the warning triangle.
    const ThumbIcon icon = number == tpFolder     ? ThumbIcon::Folder
                           : number == tpDocument ? ThumbIcon::Document
                           : number == tpTooLarge ? ThumbIcon::Program
                                                  : ThumbIcon::Warning;
    std::unique_ptr<TDibGraphic> picture;
    if (icons_) {
        std::lock_guard lock(iconMutex);
        picture = IconPicture(*icons_, icon, {}, size_, background_);
    }
    // A theme without the icon still gets a placeholder.
    if (!picture) picture = IconPicture(builtIn_, icon, {}, size_, background_);
    return picture;
}

bool ThumbMaker::WritePlaceholders(const ThumbCache& cache) {
    bool ok = true;
    // Goes through every number from tpFolder to tpFailed even after a failure, so as many
    // placeholders as possible get written.
    for (int number = tpFolder; number <= tpFailed; ++number) {
        try {
            WritePicture(PlaceholderPicture(number), cache.PlaceholderPath(number));
        } catch (const std::exception&) {
            ok = false;
        }
    }
    return ok;
}

} // namespace lumora
