// The viewer's access to the TIFF and PNG codecs: header queries and writers,
// so that the routes do not depend on which codecs are built in.
#pragma once

#include "image/DibGraphic.h"

#include <memory>
#include <optional>
#include <string>

namespace lumora {

struct TiffHeader {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int compression = 0; // the TIFF compression tag
    int pages = 1;
};

// TIFF compressions the viewer selects by "Save as" entry.
enum class TiffSaveCompression { None, Deflate, AdobeDeflate, FaxGroup3, FaxGroup4, PackBits };

// Header query of the TIFF codec; nullopt when it fails or no codec is built in.
std::optional<TiffHeader> QueryTiffHeader(const std::string& path);
// Reads page 1 of a TIFF; throws on failure.
std::unique_ptr<TDibGraphic> LoadTiff(const std::string& path);
// Header query of the PNG codec: width, height, bits; nullopt on failure.
std::optional<TiffHeader> QueryPngHeader(const std::string& path);
// Reads a PNG with background behind transparent pixels; throws on failure.
std::unique_ptr<TDibGraphic> LoadPng(const std::string& path, uint32_t background);

// Writers into a stream; throw on failure (also when no codec is built in).
void WriteTiff(const TDibGraphic& image, TStream& out, TiffSaveCompression compression);
void WritePng(const TDibGraphic& image, TStream& out, bool interlaced);

} // namespace lumora
