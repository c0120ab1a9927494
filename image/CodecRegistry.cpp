/*
 * Maps file extensions to format entries in one static table, and routes header queries, loads,
 * page and block loads and saves through the function pointers of the chosen entry. Lookup
 * upper-cases the extension, walks the table in order and takes the first entry whose dotted list
 * holds it as a whole item; the JPEG entry has an empty list and takes any extension containing
 * ".JP". Writers for formats with their own raster class lend the image's raster to a codec object
 * and take it back afterwards, also when writing throws. PromoteTo8Bit widens 1- and 4-bit images
 * to 8 bits for writers that need that.
 */
#include "image/CodecRegistry.h"

#include "common/AtomicFile.h"
#include "common/ExtensionList.h"
#include "common/TextFormat.h"
#include "image/BmpGraphic.h"
#include "image/IconGraphic.h"
#include "image/ImageGuard.h"
#include "image/JpegImage.h"
#include "image/PcxGraphic.h"
#include "image/PngGraphic.h"
#include "image/PsdGraphic.h"
#include "image/TgaGraphic.h"
#include "image/TiffGraphic.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace lumora {

namespace {

// Depths above 15 are reported as 24, so 16, 32 and 48 all give 24; lower depths pass unchanged.
int NormalisedBits(int bits) { return bits > 15 ? 24 : bits; }

// ---- codecs that are TDibGraphic subclasses ----

template <typename Codec>
std::unique_ptr<TDibGraphic> NewCodec() {
    // Serves as an entry's newImage: an empty object of the codec's own class for a reader that
    // can fill any raster.
    return std::make_unique<Codec>();
}

// The target argument is not used: these readers always return a new object of Codec, and a target
// passed in is destroyed when the call returns.
template <typename Codec>
std::unique_ptr<TDibGraphic> LoadWithCodec(const std::string& path, std::unique_ptr<TDibGraphic>) {
    auto image = std::make_unique<Codec>();
    image->LoadFromFile(path);
    return image;
}

// Null when the BMP reader declines this block; LoadImageBlock passes that on, so the caller loads
// the whole file instead.
std::unique_ptr<TDibGraphic> LoadBmpBlock(const std::string& path, const TImageRect& block) {
    auto image = std::make_unique<TBmpGraphic>();
    if (!image->LoadBlockFromFile(path, block)) return nullptr;
    return image;
}

// Reads only the header through a throw-away codec object; these formats always report one page.
template <typename Codec>
TImageFileInfo CodecInfo(const std::string& path) {
    Codec codec;
    codec.ReadInfo(path);
    return {codec.InfoWidth(), codec.InfoHeight(), NormalisedBits(codec.InfoBitsPerPixel()), 1};
}

// Saves through the codec's own class; an image of that class is saved as it is.
template <typename Codec>
void SaveWithCodec(TDibGraphic& image, const std::string& path) {
    // typeid compares dynamic types, so only an object exactly of class Codec, not a subclass,
    // saves itself directly.
    if (typeid(image) == typeid(Codec)) {
        image.SaveToFile(path);
        return;
    }
    // Lend the raster to the writer and take it back, so that nothing is copied.
    Codec codec;
    // If writing throws, the raster goes back to image before the exception propagates, so the
    // caller's image is never left without its pixels.
    codec.TakeImage(image);
    try {
        codec.SaveToFile(path);
    } catch (...) {
        image.TakeImage(codec);
        throw;
    }
    image.TakeImage(codec);
}

template <typename Codec>
void SaveDib(TDibGraphic& image, const std::string& path, const TImageSaveOptions&) {
    SaveWithCodec<Codec>(image, path);
}

// Images under 8 bits go to the TGA writer through an 8-bit copy, leaving image itself unchanged;
// all others are written as they are.
void SaveTga(TDibGraphic& image, const std::string& path, const TImageSaveOptions&) {
    if (!image.Empty() && image.BitCount() < 8) {
        TTgaGraphic tga;
        PromoteTo8Bit(image, tga);
        tga.SaveToFile(path);
        return;
    }
    SaveWithCodec<TTgaGraphic>(image, path);
}

// ---- TIFF: several pages, header query without decoding ----

TImageFileInfo TiffInfo(const std::string& path) {
    TTiffGraphic tiff;
    tiff.LoadPage(path, -1);
    // The page count is read through a separate stream over the same file.
    TFileStream file(path, FileMode::OpenRead);
    return {tiff.InfoWidth(), tiff.InfoHeight(), NormalisedBits(tiff.InfoBitsPerPixel()), tiff.GetImageCount(file)};
}

std::unique_ptr<TDibGraphic> LoadTiffPage(const std::string& path, int page) {
    auto image = std::make_unique<TTiffGraphic>();
    // The page index is set before loading, so LoadFromFile reads that page rather than the first.
    image->SetImageIndex(page);
    image->LoadFromFile(path);
    return image;
}

// Always writes through a TTiffGraphic, even when image already is one, so that the compression
// option can be set on the writer.
void SaveTiff(TDibGraphic& image, const std::string& path, const TImageSaveOptions& options) {
    TTiffGraphic tiff;
    tiff.TakeImage(image);
    try {
        tiff.SetCompression(options.tiffCompression);
        tiff.SaveToFile(path);
    } catch (...) {
        image.TakeImage(tiff);
        throw;
    }
    image.TakeImage(tiff);
}

// ---- layered documents: read only, header from the properties record ----

TImageFileInfo PsdInfo(const std::string& path) {
    TPSDGraphic psd;
    // Loads only the properties record, which carries the size and depth, not the layers.
    psd.SetPropertiesOnly(true);
    psd.LoadFromFile(path);
    const TImageProperties& p = psd.ImageProperties();
    return {p.width, p.height, NormalisedBits(p.bitsPerPixel), 1};
}

// ---- PNG ----

TImageFileInfo PngInfo(const std::string& path) {
    TPngGraphic png;
    png.LoadFile(path, true);
    return {png.InfoWidth(), png.InfoHeight(), NormalisedBits(png.InfoBitsPerPixel()), 1};
}

// The PNG reader can fill any raster: a given target is filled and returned; without one a new
// TPngGraphic is filled.
std::unique_ptr<TDibGraphic> LoadPng(const std::string& path, std::unique_ptr<TDibGraphic> target) {
    if (!target) target = std::make_unique<TPngGraphic>();
    TPngGraphic png;
    TFileStream file(path, FileMode::OpenRead);
    png.LoadInto(file, *target);
    return target;
}

void SavePng(TDibGraphic& image, const std::string& path, const TImageSaveOptions& options) {
    TPngGraphic png;
    png.SetInterlaced(options.interlace);
    png.SetCompressionLevel(options.pngLevel);
    // The file is written through WriteFileAtomically, the temporary-file-and-rename path the save
    // contract describes.
    WriteFileAtomically(path, [&](TStream& out) { png.SaveImage(image, out); });
}

// ---- JPEG ----

TImageFileInfo JpegInfo(const std::string& path) {
    TJpegImage jpeg;
    const TJpegInfo& info = jpeg.ReadHeader(path);
    return {info.width, info.height, info.bitsPerPixel, 1};
}

std::unique_ptr<TDibGraphic> DecodeJpeg(const std::string& path, std::unique_ptr<TDibGraphic> target,
                                        std::string* damage) {
    // Without a target a plain TDibGraphic receives the decoded picture.
    if (!target) target = std::make_unique<TDibGraphic>();
    TJpegImage jpeg;
    // A truncated file still shows what it holds; the decoder says what it read past.
    if (jpeg.DecodeFile(path, *target) == JpegStatusWarnings && damage) *damage = jpeg.FirstWarning();
    return target;
}

std::unique_ptr<TDibGraphic> LoadJpeg(const std::string& path, std::unique_ptr<TDibGraphic> target) {
    return DecodeJpeg(path, std::move(target), nullptr);
}

void SaveJpeg(TDibGraphic& image, const std::string& path, const TImageSaveOptions& options) {
    TJpegImage jpeg;
    // Quality outside 0..128, such as -1 or 200, is written as 50; both 0 and 128 pass unchanged.
    jpeg.SetQuality(options.quality < 0 || options.quality > 128 ? 50 : options.quality);
    jpeg.SetProgressive(options.progressive);
    jpeg.SetGray(options.gray);
    jpeg.CompressToFile(image, path);
}

// The icon header is read from an open stream; an icon file always reports one page here.
TImageFileInfo IconInfo(const std::string& path) {
    TFileStream file(path, FileMode::OpenRead);
    const TIconInfo info = TIconGraphic::ReadInfo(file);
    return {info.width, info.height, info.bitsPerPixel, 1};
}

// One line per format.
const std::vector<TImageCodec>& Table() {
    // Built once on first use. Order matters because FindCodec takes the first match. ICO and PSD
    // have no save, so they are read only; pointers left out take their nullptr defaults.
    static const std::vector<TImageCodec> formats = {
        {"JPEG", "", ".jpg", JpegInfo, LoadJpeg, SaveJpeg, nullptr},
        {"BMP", ".BMP.DIB", ".bmp", CodecInfo<TBmpGraphic>, LoadWithCodec<TBmpGraphic>, SaveDib<TBmpGraphic>,
         NewCodec<TBmpGraphic>, nullptr, LoadBmpBlock},
        {"PCX", ".PCX", ".pcx", CodecInfo<TPcxGraphic>, LoadWithCodec<TPcxGraphic>, SaveDib<TPcxGraphic>,
         NewCodec<TPcxGraphic>},
        {"TGA", ".TGA", ".tga", CodecInfo<TTgaGraphic>, LoadWithCodec<TTgaGraphic>, SaveTga, NewCodec<TTgaGraphic>},
        {"PNG", ".PNG", ".png", PngInfo, LoadPng, SavePng, NewCodec<TPngGraphic>},
        {"ICO", ".ICO", ".ico", IconInfo, LoadWithCodec<TIconGraphic>, nullptr, nullptr},
        {"PSD", ".PSD", ".psd", PsdInfo, LoadWithCodec<TPSDGraphic>, nullptr, nullptr},
        {"TIFF", ".TIF.TIFF", ".tif", TiffInfo, LoadWithCodec<TTiffGraphic>, SaveTiff, NewCodec<TTiffGraphic>,
         LoadTiffPage},
    };
    return formats;
}

bool Matches(const TImageCodec& codec, const std::string& ext) {
    // The JPEG entry matches any extension containing ".JP", such as ".JPG", ".JPEG" or ".JPE".
    if (codec.extensions.empty()) return ext.find(".JP") != std::string::npos;
    std::string_view list = codec.extensions;
    size_t at = 0;
    // Only a whole item counts: ".TIF" is found at 0 in ".TIF.TIFF" and is followed by a dot, so
    // it matches; ".TI" is also found there but is followed by 'F', so the search moves on and
    // fails.
    while ((at = list.find(ext, at)) != std::string_view::npos) {
        size_t end = at + ext.size();
        if (end == list.size() || list[end] == '.') return true;
        ++at;
    }
    return false;
}

// With no extension the message names what was being chosen ("type" or "format to write");
// otherwise it quotes the extension.
[[noreturn]] void Unknown(std::string_view path, const char* what) {
    std::string ext = ExtractFileExt(path);
    if (ext.empty()) throw EZudeveraError(Format("No file extension to tell the image %s", what));
    throw EZudeveraError(Format("Unknown image file type \"%s\"", ext.c_str()));
}

} // namespace

const std::vector<TImageCodec>& RegisteredFormats() { return Table(); }

const TImageCodec* FindCodec(std::string_view path) {
    // Upper-casing lets any case match the upper-case lists; an extension under two characters,
    // empty or a lone dot, selects nothing.
    std::string ext = UpperCase(ExtractFileExt(path));
    if (ext.size() < 2) return nullptr;
    for (const auto& codec : Table())
        if (Matches(codec, ext)) return &codec;
    return nullptr;
}

const TImageCodec& ReaderFor(std::string_view path) {
    const TImageCodec* codec = FindCodec(path);
    // A known format without a reader gets the same message as an unknown extension.
    if (!codec || !codec->CanRead()) Unknown(path, "type");
    return *codec;
}

const TImageCodec& WriterFor(std::string_view path) {
    const TImageCodec* codec = FindCodec(path);
    // An unknown extension and a known read-only format such as ICO or PSD get different messages.
    if (!codec) Unknown(path, "format to write");
    if (!codec->CanWrite())
        throw EZudeveraError(Format("%s files cannot be written", std::string(codec->name).c_str()));
    return *codec;
}

TImageFileInfo ReadImageFileInfo(const std::string& path) {
    const TImageCodec& codec = ReaderFor(path);
    if (codec.readInfo) {
        // A header query refuses what loading the file would refuse.
        TImageFileInfo info = codec.readInfo(path);
        // The depth passed to the check is at least 1, so a header that reports 0 bits is still
        // checked against the size limits.
        CheckImageSize(info.width, info.height, std::max(info.bitsPerPixel, 1));
        return info;
    }
    // Without a header query the whole file is decoded only for its size and depth; one page is
    // reported.
    auto image = codec.load(path, nullptr);
    return {image->Width(), image->Height(), NormalisedBits(image->BitCount()), 1};
}

std::unique_ptr<TDibGraphic> LoadImageFile(const std::string& path, std::unique_ptr<TDibGraphic> target) {
    return ReaderFor(path).load(path, std::move(target));
}

std::unique_ptr<TDibGraphic> LoadImageFileReporting(const std::string& path, std::string& damage,
                                                    std::unique_ptr<TDibGraphic> target) {
    damage.clear();
    const TImageCodec& codec = ReaderFor(path);
    // Only JPEG reports damage: it is recognised by its load pointer and decoded through
    // DecodeJpeg with the damage string; for every other format damage stays empty.
    if (codec.load == LoadJpeg) return DecodeJpeg(path, std::move(target), &damage);
    return codec.load(path, std::move(target));
}

std::unique_ptr<TDibGraphic> LoadImageBlock(const std::string& path, const TImageRect& block) {
    const TImageCodec* codec = FindCodec(path);
    // Formats without a block reader, and any exception while reading the block, give nullptr, and
    // the caller then loads the whole file.
    if (!codec || !codec->loadBlock) return nullptr;
    try {
        return codec->loadBlock(path, block);
    } catch (const std::exception&) {
        return nullptr; // reading the whole file gives the error
    }
}

std::unique_ptr<TDibGraphic> LoadImageFilePage(const std::string& path, int page) {
    const TImageCodec& codec = ReaderFor(path);
    // Page 1 goes through the ordinary reader, so single-page formats accept it; other pages need
    // loadPage, which only the TIFF entry has.
    if (page == 1) return codec.load(path, nullptr);
    if (!codec.loadPage)
        throw EZudeveraError(
            Format("The %s format does not support multiple images", std::string(codec.name).c_str()));
    return codec.loadPage(path, page);
}

void SaveImageFile(TDibGraphic& image, const std::string& path, const TImageSaveOptions& options) {
    // The empty check comes before the writer lookup, so an empty image fails even when the
    // extension is unknown.
    if (image.Empty()) throw EZudeveraError("Cannot save an empty image");
    WriterFor(path).save(image, path, options);
}

void PromoteTo8Bit(const TDibGraphic& image, TDibGraphic& dest) {
    const int width = image.Width(), height = image.Height();
    const TImageFormat format = image.ImageFormat();
    // Only 1-bit, 4-bit grey and 4-bit colour images are widened; any other format is copied
    // unchanged through Assign.
    if (format != ifBW && format != ifGray4 && format != ifColor4) {
        dest.Assign(&image);
        return;
    }
    const TPalette& pal = image.Palette();
    const bool gray = format == ifGray4;
    if (gray)
        dest.NewImage(width, height, ifGray8, nullptr, image.XDpi(), image.YDpi());
    else
        dest.NewImage(width, height, ifColor8, &pal, image.XDpi(), image.YDpi());
    // The map turns an old index into the new byte: for grey palettes the luminance with weights
    // 299, 587 and 114 per thousand, rounded, so pure red (255, 0, 0) gives (76245 + 500) / 1000 =
    // 76; colour palettes keep the index.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        const TRgbQuad& q = pal.palPalEntry[i];
        map[i] = gray ? uint8_t((q.rgbRed * 299 + q.rgbGreen * 587 + q.rgbBlue * 114 + 500) / 1000) : uint8_t(i);
    }
    const int bits = image.BitCount();
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = image.ScanLine(y);
        uint8_t* dst = dest.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // 1-bit rows are read most significant bit first, so x = 10 reads bit 5 of byte 1;
            // 4-bit rows keep even x in the high nibble and odd x in the low one.
            int index = bits == 1 ? (src[x >> 3] >> (7 - (x & 7))) & 1 : (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
            dst[x] = map[index];
        }
    }
}

} // namespace lumora
