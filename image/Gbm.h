// The bitmap-module layer: readers for BMP, PCX and TGA and writers for PCX
// and TGA, selected by the extension of a file name, exchanging pixels in the
// TDibGraphic row layout (bottom-up rows padded to 4 bytes, 24-bit pixels as
// blue, green, red) and palettes as (red, green, blue) triples.
//
// The layer reports numeric statuses; the wrappers at the bottom turn them
// into EGbmError naming the step that failed.
#pragma once

#include "common/Stream.h"
#include "image/DibGraphic.h"
#include "image/ImageGuard.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

struct TImageRect;

enum class GbmFileType { Bmp, Pcx, Tga };

enum class GbmStatus {
    Ok,
    BadSignature, // not this format at all
    BadHeader,    // a header field out of range
    Unsupported,  // a valid variant this layer does not read
    BadPalette,   // palette missing or malformed
    ReadError,    // the file ended early or the data is malformed
    WriteError,   // the stream refused bytes
    BadArgument,  // depth or option the writer cannot handle
};

struct GbmRgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Fields of the file header that the data step needs again.
struct GbmPrivate {
    // BMP
    uint32_t bmpHeaderSize = 0;
    uint32_t bmpCompression = 0;
    uint32_t bmpColorsUsed = 0;
    int64_t bmpPaletteOffset = 0; // where the colour table starts
    int64_t bmpDataOffset = 0;    // the file header's pixel offset
    bool bmpKeepOrder = false;    // "inv": keep a 1-bit palette in file order
    bool bmpFlipMono = false;     // palette entries swapped, so the bits are complemented
    // PCX
    int pcxVersion = 0;
    int pcxBitsPerPlane = 0;
    int pcxPlanes = 0;
    int pcxBytesPerLine = 0;
    uint8_t pcxHeaderPalette[48]{};
    // TGA
    int tgaIdLength = 0;
    int tgaMapType = 0;
    int tgaImageType = 0;
    int tgaMapFirst = 0;
    int tgaMapLength = 0;
    int tgaMapEntryBits = 0;
    int tgaPixelBits = 0;
    int tgaDescriptor = 0;
};

struct GbmHeader {
    int width = 0;
    int height = 0;
    int bpp = 0; // 1, 4, 8 or 24
    // Written into the PCX header; ignored elsewhere.
    int xDpi = 0;
    int yDpi = 0;
    GbmPrivate priv;
    // What is wrong when a header or palette step fails ("width is 0").
    std::string problem;
};

// Steps of the layer. Every step reads from the stream's offset 0 onwards.
bool GbmGuessFileType(std::string_view fileName, GbmFileType& type);
GbmStatus GbmReadHeader(GbmFileType type, TStream& stream, std::string_view options,
                        GbmHeader& header);
// 2^bpp entries; unlisted entries black.
GbmStatus GbmReadPalette(GbmFileType type, TStream& stream, GbmHeader& header, GbmRgb palette[256]);
// How many bytes the pixel data decodes to and how much the file can hold,
// for the size guard.
void GbmDataBound(GbmFileType type, TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound);
// data: height rows of DibStride(width, bpp) bytes, bottom row first.
GbmStatus GbmReadData(GbmFileType type, TStream& stream, const GbmHeader& header, uint8_t* data);
GbmStatus GbmWrite(GbmFileType type, TStream& stream, const GbmHeader& header,
                   const GbmRgb palette[256], const uint8_t* data, std::string_view options);

// ---- wrappers raising EGbmError ----

struct GbmInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// Guesses the type from fileName and reads the header only.
GbmInfo GbmReadInfo(TStream& stream, const std::string& fileName, const std::string& options);
// Reads a whole image into image (NewImage at resolution 0, 0). Size-guard
// refusals (EImageTooLarge) pass through unchanged.
void GbmReadImage(TStream& stream, TDibGraphic& image, const std::string& fileName,
                  const std::string& options);
// Reads only block (picture coordinates, row 0 at the top) of an
// uncompressed BMP into image: a picture of the block's size with the format
// and palette GbmReadImage gives (resolution 0, 0). False, with image left
// as it was, for files whose pixels it does not read that way (another
// format, compressed, data shorter than the picture, a block not inside the
// picture): GbmReadImage decides about those. Otherwise the errors of
// GbmReadImage.
bool GbmReadImageBlock(TStream& stream, TDibGraphic& image, const TImageRect& block,
                       const std::string& fileName, const std::string& options);
// Writes image at the stream's position.
void GbmWriteImage(TStream& stream, const TDibGraphic& image, const std::string& fileName);

// Runs read(s) on a stream whose offset 0 is the current position of stream,
// so that readers can work with absolute file offsets.
template <typename F> void WithStreamFromHere(TStream& stream, F&& read) {
    int64_t start = stream.Position();
    if (start == 0) {
        read(stream);
        return;
    }
    TSubStream rest(stream, start, stream.Size() - start);
    read(static_cast<TStream&>(rest));
}

// Replaces the content of into with at most maxBytes from the start of the
// file (header queries never need the pixels). Throws EFOpenError.
void LoadFileStart(const std::string& path, TMemoryStream& into, size_t maxBytes);

// Header query of a file through the layer: reads at most headerBytes from
// its start, never the pixels.
GbmInfo GbmReadFileInfo(const std::string& path, size_t headerBytes, const std::string& fileName,
                        const std::string& options);

// The results of the last header query of a codec (ReadInfo).
class TGbmHeaderInfo {
public:
    int InfoWidth() const { return info_.width; }
    int InfoHeight() const { return info_.height; }
    int InfoBitsPerPixel() const { return info_.bitsPerPixel; }

protected:
    GbmInfo info_;
};

// Whether a space-separated option list holds word.
bool GbmHasOption(std::string_view options, std::string_view word);

} // namespace lumora
