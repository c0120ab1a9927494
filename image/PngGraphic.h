// TPngGraphic: reads and writes PNG files, on libpng.
//
// Reading maps every bit depth and colour type onto the raster formats:
// 1 bit → ifBW, 2 and 4 bits → ifGray4 / ifColor4, 8 and 16 bits → ifGray8,
// ifColor8 or ifRGB24 (16-bit samples are cut to 8). Alpha and transparency
// are flattened onto a background: the file's bKGD colour, or the object's
// own colour when there is none or when UseOwnBackground is set.
//
// Writing keeps every raster format lossless: grey formats whose palette is
// the plain grey ramp (and ifBW with a black/white palette) are written as
// greyscale, every other palette image as a palette PNG.
//
// libpng reports errors by longjmp. All libpng calls run inside plain guarded
// frames holding no objects with destructors; the library's message becomes
// an EPNGError once control is back in C++.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <string>

namespace lumora {

// The values of the last header query (IHDR as stored in the file).
struct TPngHeader {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // bit depth × 3 for RGB and RGBA, else the bit depth
    int colorType = 0;
    int interlaceType = 0;
    int compressionMethod = 0;
    int filterMethod = 0;
};

class TPngGraphic : public TDibGraphic {
public:
    std::string ClassName() const override { return "TPngGraphic"; }
    std::unique_ptr<TDibGraphic> NewInstance() const override { return std::make_unique<TPngGraphic>(); }

    // Reads the PNG at the stream's position. EPNGError (or EImageTooLarge) on failure.
    void LoadImageFromStream(TStream& stream, int index) override;
    void LoadImageFromStream(TStream& stream) { LoadImageFromStream(stream, 1); }
    void SaveToStream(TStream& stream) override;
    // Writes image, any raster, with this object's settings.
    void SaveImage(const TDibGraphic& image, TStream& stream);

    // Loads the file into the object's memory stream and reads it (the stream
    // is emptied afterwards); with headerOnly only the header values are read
    // and the image is left as it was.
    void LoadFile(const std::string& fileName, bool headerOnly);
    // The header query on a stream, from its position.
    void ReadHeader(TStream& stream) { ReadInto(stream, *this, true); }
    // Reads the PNG at the stream's position into target, any raster, with
    // this object's background settings; the header values land here.
    void LoadInto(TStream& stream, TDibGraphic& target);

    const TPngHeader& Header() const { return header_; }
    int InfoWidth() const { return header_.width; }
    int InfoHeight() const { return header_.height; }
    int InfoBitsPerPixel() const { return header_.bitsPerPixel; }
    int InfoColorType() const { return header_.colorType; }
    int InfoInterlaceType() const { return header_.interlaceType; }
    int InfoCompressionMethod() const { return header_.compressionMethod; }
    int InfoFilterMethod() const { return header_.filterMethod; }

    // gAMA written with every file.
    double FileGamma() const { return fileGamma_; }
    void SetFileGamma(double gamma) { fileGamma_ = gamma; }
    // Colour that alpha and transparency are composited onto.
    uint8_t BackgroundRed() const { return backRed_; }
    uint8_t BackgroundGreen() const { return backGreen_; }
    uint8_t BackgroundBlue() const { return backBlue_; }
    void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue) {
        backRed_ = red;
        backGreen_ = green;
        backBlue_ = blue;
    }
    // Use the colour above even when the file names its own (bKGD).
    bool UseOwnBackground() const { return useOwnBackground_; }
    void SetUseOwnBackground(bool on) { useOwnBackground_ = on; }
    // 0 fastest, 1 default, 2 smallest; other values count as 1.
    int CompressionLevel() const { return compressionLevel_; }
    void SetCompressionLevel(int level) { compressionLevel_ = level; }
    // Adam7 interlacing when writing.
    bool Interlaced() const { return interlaced_; }
    void SetInterlaced(bool on) { interlaced_ = on; }

    TMemoryStream& Data() { return data_; }

private:
    void ReadInto(TStream& stream, TDibGraphic& target, bool headerOnly);

    double fileGamma_ = 0.5;
    uint8_t backRed_ = 0;
    uint8_t backGreen_ = 0;
    uint8_t backBlue_ = 0;
    bool useOwnBackground_ = false;
    int compressionLevel_ = 1;
    bool interlaced_ = true;
    TMemoryStream data_;
    TPngHeader header_;
};

} // namespace lumora
