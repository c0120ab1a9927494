// TDibGraphic: the one raster of the image library.
//
// A device-independent raster in one of six formats, bottom-up rows padded
// to 4 bytes, with palette and resolution. Every codec is a subclass that
// overrides only the reading and writing of its format.
#pragma once

#include "common/Stream.h"
#include "image/ImageErrors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

enum TImageFormat : uint8_t {
    ifBW = 0,     // 1 bit, 2 palette entries
    ifGray4 = 1,  // 4 bits, 16 grey entries
    ifGray8 = 2,  // 8 bits, 256 grey entries
    ifColor4 = 3, // 4 bits, 16 entries
    ifColor8 = 4, // 8 bits, up to 256 entries
    ifRGB24 = 5,  // 24 bits, blue-green-red, no palette
};

// "B/W", "4bpp gray", ... ; "" for codes above 5.
std::string ImageFormatText(int format);
// Bits per pixel of a format code; "Invalid image format" above 5.
int FormatBitCount(int format);
// 1 → ifBW, 4 → ifColor4, 8 → ifColor8, 24 → ifRGB24; else "Unsupported bit count".
TImageFormat BitCountToFormat(int bitCount);
inline bool IsPaletteFormat(int format) { return format != ifRGB24; }

// One colour-table entry in DIB order.
struct TRgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
    friend bool operator==(const TRgbQuad&, const TRgbQuad&) = default;
};

// The 40-byte DIB information header.
struct TBitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40 && sizeof(TRgbQuad) == 4, "DIB layouts");

// A palette: version word (0x300), entry count (1..256) and the entries.
struct TPalette {
    uint16_t palVersion = 0x300;
    uint16_t palNumEntries = 0;
    TRgbQuad palPalEntry[256]{};

    static TPalette FromRgb(const uint8_t* rgbTriples, int count); // red, green, blue per entry
    static TPalette Gray(int count);                               // count evenly spaced greys
};

// Colour value: blue in bits 0-7, green 8-15, red 16-23.
inline uint32_t MakeColor(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(blue) | (uint32_t(green) << 8) | (uint32_t(red) << 16);
}
inline uint32_t QuadToColor(const TRgbQuad& q) { return MakeColor(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// The default palette of a palette format (built once, shared).
const TPalette& DefaultPalette(TImageFormat format);

// The horizontal and vertical "screen" resolution used when an image gets
// none: 96 dots per inch, as every current desktop reports.
int ScreenDpi();

// dpi ↔ pixels per metre with halves rounded to even.
int32_t DpiToPelsPerMeter(int dpi);
int PelsPerMeterToDpi(int32_t pelsPerMeter);

class TRgbToPaletteConverter;

class TDibGraphic {
public:
    TDibGraphic();
    virtual ~TDibGraphic();
    TDibGraphic(const TDibGraphic&) = delete;
    TDibGraphic& operator=(const TDibGraphic&) = delete;

    // The class name, as used in the program's messages.
    virtual std::string ClassName() const { return "TDibGraphic"; }
    // A new, empty object of the same class (frames of multi-image files).
    virtual std::unique_ptr<TDibGraphic> NewInstance() const { return std::make_unique<TDibGraphic>(); }

    // Copy of source (nullptr or empty source: this becomes empty).
    virtual void Assign(const TDibGraphic* source);
    // Moves source's raster (pixels, format, palette, resolution, frame delay)
    // into this object without copying pixels; source becomes empty. Frames
    // stay where they are.
    void TakeImage(TDibGraphic& source);
    void AssignTo(TDibGraphic& dest) const { dest.Assign(this); }

    bool Empty() const { return !bits_; }
    int Width() const { return header_.biWidth; }
    int Height() const { return header_.biHeight; }
    // Always fail: "Dimensions must be changed with NewImage".
    void SetWidth(int);
    void SetHeight(int);

    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    // Reads the whole file.
    void LoadFromFile(const std::string& path);
    // Writes through a temporary file renamed into place.
    void SaveToFile(const std::string& path);

    // Number of images in the stream; 1 in the base.
    virtual int GetImageCount(TStream& stream);
    // Reads image number index (from 1) from the stream's position; nothing in the base.
    virtual void LoadImageFromStream(TStream& stream, int index);
    // Adds this image to a multi-image file; the base fails.
    virtual void AppendToStream(TStream& stream);
    // Allocates a raster (pixels not cleared). palette nullptr: the format's default.
    // dpi 0: the screen resolution.
    virtual void NewImage(int width, int height, TImageFormat format, const TPalette* palette = nullptr,
                          int xDpi = 0, int yDpi = 0);
    void FreeImage();

    TImageFormat ImageFormat() const { return format_; }
    int BitCount() const { return header_.biBitCount; }
    const TBitmapInfoHeader& InfoHeader() const { return header_; }
    // The colour table as held in the header (colours-used entries).
    const TRgbQuad* ColorTable() const { return palette_.palPalEntry; }
    const TPalette& Palette() const { return palette_; }
    int Stride() const { return stride_; }
    size_t ImageSize() const { return size_t(stride_) * size_t(header_.biHeight < 0 ? 0 : header_.biHeight); }
    uint8_t* Bits() { return bits_.get(); }
    const uint8_t* Bits() const { return bits_.get(); }

    // Row y, 0 = top.
    uint8_t* ScanLine(int y) { return bits_.get() + size_t(Height() - y - 1) * size_t(stride_); }
    const uint8_t* ScanLine(int y) const { return bits_.get() + size_t(Height() - y - 1) * size_t(stride_); }

    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t color);
    int GetPixelIndex(int x, int y) const;
    void SetPixelIndex(int x, int y, int index);

    int XDpi() const { return PelsPerMeterToDpi(header_.biXPelsPerMeter); }
    int YDpi() const { return PelsPerMeterToDpi(header_.biYPelsPerMeter); }
    void SetXDpi(int dpi) { header_.biXPelsPerMeter = DpiToPelsPerMeter(dpi); }
    void SetYDpi(int dpi) { header_.biYPelsPerMeter = DpiToPelsPerMeter(dpi); }
    // The resolution exactly as stored, in pixels per metre.
    void SetPelsPerMeter(int32_t x, int32_t y) {
        header_.biXPelsPerMeter = x;
        header_.biYPelsPerMeter = y;
    }

    // Multi-frame content.
    int FrameCount() const { return int(frames_.size()); }
    void ShowFrame(int n);
    int CurrentFrame() const { return currentFrame_; }
    bool MultiImage() const { return multiImage_; }
    void SetMultiImage(bool on) { multiImage_ = on; }
    int FrameDelay() const { return frameDelay_; }
    void SetFrameDelay(int ms) { frameDelay_ = ms; }
    bool Animate() const { return animate_; }
    void SetAnimate(bool on);
    // The animation timer: enabled while animating with frames; its interval is FrameDelay.
    bool TimerEnabled() const { return timerEnabled_; }
    // One tick of the animation timer: shows the next frame (after the last, the first).
    void AnimationTick();
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }

protected:
    // Replaces the palette of a palette image in place (used by transforms).
    void SetPaletteEntries(const TPalette& palette);

private:
    TImageFormat format_ = ifBW;
    TBitmapInfoHeader header_{};
    int stride_ = 0;
    std::unique_ptr<uint8_t[]> bits_;
    std::unique_ptr<TRgbToPaletteConverter> matcher_;
    TPalette palette_{};

    std::vector<std::unique_ptr<TDibGraphic>> frames_;
    bool multiImage_ = false;
    int frameDelay_ = 200;
    bool animate_ = false;
    bool timerEnabled_ = false;
    int currentFrame_ = -1;
    int imageIndex_ = 1;
};

} // namespace lumora
