// Drawing onto a raster in memory: text, fills, frames, 3-D edges and
// stretching another raster into a rectangle. The core describes the raster
// as a RasterSurface (so this layer needs no image class) and draws through a
// Canvas opened on it; the Qt layer paints with QPainter on the raster's own
// memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lumora::platform {

struct DrawColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const DrawColor&, const DrawColor&) = default;
    // From a colour value 0x00BBGGRR.
    static constexpr DrawColor FromColorRef(uint32_t bgr) {
        return {uint8_t(bgr & 0xFF), uint8_t((bgr >> 8) & 0xFF), uint8_t((bgr >> 16) & 0xFF)};
    }
};

// Left and top inclusive, right and bottom exclusive, in picture coordinates
// (0, 0 = top left) whatever the row order in memory.
struct DrawRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

// A raster in memory: 1, 4, 8 or 24 bits per pixel (24: blue, green, red),
// rows `stride` bytes apart (a multiple of 4), bottom-up as device-independent
// bitmaps store them unless bottomUp is false. Palette formats carry their
// colour table as blue-green-red-reserved quads.
struct RasterSurface {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int bitCount = 24;
    const uint8_t* palette = nullptr;
    int paletteCount = 0;
    bool bottomUp = true;
};

enum class TextAlign { Left, Center, Right };

// Edges two pixels wide as 3-D frames are drawn: Raised and Sunken; Bump
// (raised outside, sunken inside) and Etched (the reverse).
enum class EdgeStyle { Raised, Sunken, Bump, Etched };

struct DrawFont {
    std::string family{}; // empty: the default sans-serif face
    int pixelHeight = 13;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct TextOptions {
    DrawFont font{};
    DrawColor color{};
    TextAlign align = TextAlign::Left;
    bool verticalCenter = true;
    // Cut too long text with "..." at its end.
    bool ellipsis = false;
    // Fill the rectangle with background first; otherwise the text is drawn
    // over what is there.
    bool opaque = false;
    DrawColor background{255, 255, 255};
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void FillRect(const DrawRect& rect, DrawColor color) = 0;
    // A one-pixel outline along the inside of rect.
    virtual void FrameRect(const DrawRect& rect, DrawColor color) = 0;
    virtual void DrawEdge(const DrawRect& rect, EdgeStyle style) = 0;
    // One line of UTF-8 text, clipped to rect.
    virtual void DrawText(const DrawRect& rect, const std::string& text,
                          const TextOptions& options) = 0;
    virtual int TextWidth(const std::string& text, const DrawFont& font) = 0;
    // Stretches the whole source into target: nearest pixels for 24-bit
    // sources, smoothed for palette sources.
    virtual void StretchDraw(const RasterSurface& source, const DrawRect& target) = 0;
};

class Drawing {
public:
    virtual ~Drawing() = default;
    // A canvas on a 24-bit surface; drawing is finished when the canvas is
    // destroyed. The surface's memory must outlive the canvas.
    virtual std::unique_ptr<Canvas> OpenCanvas(const RasterSurface& target) = 0;
};

} // namespace lumora::platform
