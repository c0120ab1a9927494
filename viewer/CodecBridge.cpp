/*
 * Adapts the TIFF and PNG codec classes to the viewer's free functions. Header queries turn any
 * exception into nullopt. Loaders return the codec object itself as a TDibGraphic and let
 * exceptions through. Writers copy an image into a fresh codec object, set its option and save it
 * to the stream. The TIFF half is compiled only when image/TiffGraphic.h is present; otherwise the
 * same three TIFF functions exist, with the query returning nullopt and the loader and writer
 * throwing ETiffError.
 */
#include "viewer/CodecBridge.h"

#include "image/ImageErrors.h"
#include "image/PngGraphic.h"

#if __has_include("image/TiffGraphic.h")
#include "image/TiffGraphic.h"
#define LUMORA_HAVE_TIFF 1
#endif

namespace lumora {

#ifdef LUMORA_HAVE_TIFF

namespace {

// Maps the viewer's choice to the codec's compression code; None, and any value not listed, gives
// tcNone.
uint8_t TiffCode(TiffSaveCompression compression) {
    switch (compression) {
    case TiffSaveCompression::Deflate:
        return tcZLib;
    case TiffSaveCompression::AdobeDeflate:
        return tcZLibAdobe;
    case TiffSaveCompression::FaxGroup3:
        return tcFaxG3;
    case TiffSaveCompression::FaxGroup4:
        return tcFaxG4;
    case TiffSaveCompression::PackBits:
        return tcPackbits;
    default:
        return tcNone;
    }
}

} // namespace

std::optional<TiffHeader> QueryTiffHeader(const std::string& path) {
    try {
        TTiffGraphic tiff;
        tiff.LoadPage(path, -1);
        // Counting the pages walks the directory chain only; the file is
        // not read as a whole.
        TFileStream file(path, FileMode::OpenRead);
        // The page count is read through a separate read-only stream opened on the same file.
        return TiffHeader{tiff.InfoWidth(), tiff.InfoHeight(), tiff.InfoBitsPerPixel(),
                          tiff.InfoCompressionTag(), tiff.GetImageCount(file)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<TDibGraphic> LoadTiff(const std::string& path) {
    auto tiff = std::make_unique<TTiffGraphic>();
    tiff->LoadPage(path, 1);
    return tiff;
}

void WriteTiff(const TDibGraphic& image, TStream& out, TiffSaveCompression compression) {
    TTiffGraphic tiff;
    tiff.Assign(&image);
    tiff.SetCompression(TiffCode(compression));
    tiff.SaveToStream(out);
}

#else

std::optional<TiffHeader> QueryTiffHeader(const std::string&) {
    return std::nullopt;
}

std::unique_ptr<TDibGraphic> LoadTiff(const std::string&) {
    throw ETiffError("TIFF files cannot be read by this build");
}

void WriteTiff(const TDibGraphic&, TStream&, TiffSaveCompression) {
    throw ETiffError("TIFF files cannot be written by this build");
}

#endif

std::optional<TiffHeader> QueryPngHeader(const std::string& path) {
    try {
        TPngGraphic png;
        png.LoadFile(path, true);
        // PNG has no TIFF compression tag, so 0 is stored there and pages keeps its default of 1.
        return TiffHeader{png.InfoWidth(), png.InfoHeight(), png.InfoBitsPerPixel(), 0};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<TDibGraphic> LoadPng(const std::string& path, uint32_t background) {
    auto png = std::make_unique<TPngGraphic>();
    // The colour is split by bytes: 0x336699 gives 0x33, 0x66 and 0x99, taken from bits 16–23,
    // 8–15 and 0–7 in that order; bits 24–31 are ignored.
    png->SetBackgroundColor(uint8_t(background >> 16), uint8_t(background >> 8),
                            uint8_t(background));
    png->SetUseOwnBackground(true);
    png->LoadFile(path, false);
    return png;
}

void WritePng(const TDibGraphic& image, TStream& out, bool interlaced) {
    TPngGraphic png;
    png.Assign(&image);
    png.SetInterlaced(interlaced);
    png.SaveToStream(out);
}

} // namespace lumora
