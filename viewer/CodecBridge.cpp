#include "viewer/CodecBridge.h"

#include "image/ImageErrors.h"

namespace lumora {

std::optional<TiffHeader> QueryTiffHeader(const std::string&) { return std::nullopt; }

std::unique_ptr<TDibGraphic> LoadTiff(const std::string&) {
    throw ETiffError("TIFF files cannot be read by this build");
}

std::optional<TiffHeader> QueryPngHeader(const std::string&) { return std::nullopt; }

std::unique_ptr<TDibGraphic> LoadPng(const std::string&, uint32_t) {
    throw EPNGError("PNG files cannot be read by this build");
}

void WriteTiff(const TDibGraphic&, TStream&, TiffSaveCompression) {
    throw ETiffError("TIFF files cannot be written by this build");
}

void WritePng(const TDibGraphic&, TStream&, bool) { throw EPNGError("PNG files cannot be written by this build"); }

} // namespace lumora
