// TTiffGraphic: TIFF reading and writing on libtiff, the one codec that
// reads and appends several images (pages) per file.
//
// libtiff works on the caller's stream through client procedures, with the
// file starting at the stream's position (a memory stream is mapped as it
// is). Its errors are collected by per-handle
// handlers that only record the text; no exception ever crosses a libtiff
// frame. Failed calls become ETiffError("ETiffError <step>"), with libtiff's
// own text appended after ": " when it said something.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <string>

namespace lumora {

// Write compression codes.
enum TTiffCompression : uint8_t {
    tcNone = 0,        // tag 1
    tcPackbits = 1,    // tag 32773
    tcFaxG3 = 2,       // tag 3, T4 options 0
    tcFaxG3_2D = 3,    // tag 3, T4 options 1
    tcFaxG4 = 4,       // tag 4
    tcZLib = 5,        // tag 32946
    tcJpeg = 6,        // tag 7; never accepted for writing
    tcZLibAdobe = 7,   // tag 8
};

class TiffHandle;

class TTiffGraphic : public TDibGraphic {
public:
    TTiffGraphic();
    ~TTiffGraphic() override;

    std::string ClassName() const override { return "TTiffGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override { return std::make_unique<TTiffGraphic>(); }

    // Number of directories of the file starting at the stream's position
    // (at most 65 535). The position is kept.
    int GetImageCount(TStream& stream) override;
    // Reads directory index − 1 of the file starting at the stream's position.
    void LoadImageFromStream(TStream& stream, int index) override;
    // Writes this image as a one-page file at the stream's position.
    void SaveToStream(TStream& stream) override;
    // Adds this image as a further page of the file the stream holds from
    // offset 0 (a one-page file when the stream is empty).
    void AppendToStream(TStream& stream) override;
    // Also picks the default write compression: fax group 4 for ifBW,
    // PackBits for the other formats.
    void NewImage(int width, int height, TImageFormat format, const TPalette* palette = nullptr, int xDpi = 0,
                  int yDpi = 0) override;

    // Reads page `page` (from 1) of the file, or with page −1 only the
    // header of the first directory (InfoWidth ... InfoCompressionTag). The
    // resolution is not read: the image gets the screen resolution.
    void LoadPage(const std::string& fileName, int page);

    // The write compression; SetCompression refuses codes the image format
    // cannot be written with ("%s compression not supported with %s images").
    int Compression() const { return compression_; }
    void SetCompression(int code);
    static bool CompressionAllowed(int code, TImageFormat format);

    // Results of the last header query or page read.
    int InfoWidth() const { return infoWidth_; }
    int InfoHeight() const { return infoHeight_; }
    int InfoBitsPerPixel() const { return infoBitsPerPixel_; }
    uint16_t InfoCompressionTag() const { return infoCompressionTag_; }
    // Display name of InfoCompressionTag.
    std::string CompressionName() const { return CompressionTagName(infoCompressionTag_); }

    // "None", "Packbits", "Deflate", ... for a compression tag value; "Unknown" otherwise.
    static std::string CompressionTagName(unsigned tag);
    // "None", "Packbits", "Fax Group 3, 1D", ... for a write compression code; "" otherwise.
    static std::string WriteCompressionName(int code);

private:
    void ReadTiff(TiffHandle& tiff, int64_t fileSize, int index, bool headerOnly, bool readResolution);
    void WriteTiff(TStream& stream, bool append);

    uint8_t compression_ = tcFaxG4;
    TMemoryStream memory_;
    int infoWidth_ = 0;
    int infoHeight_ = 0;
    int infoBitsPerPixel_ = 0;
    uint16_t infoCompressionTag_ = 0;
};

} // namespace lumora
