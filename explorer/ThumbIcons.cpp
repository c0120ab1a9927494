/*
 * Draws icons into 24-bit pictures with plain pixel writes and no toolkit. A Painter wraps one
 * picture and clips every write to it. The Draw functions build each shape from filled rectangles,
 * single pixels and text in a built-in 5 × 7 font, all sized as fractions of the square side s.
 * BuiltInThumbIcons::Icon makes a blank square in the background colour and picks the shape.
 * IconPicture asks any icon set for a square two pixels smaller than the thumbnail's shorter side
 * and lays it onto a picture of the full thumbnail size.
 */
#include "explorer/ThumbIcons.h"

#include "common/ExtensionList.h"
#include "explorer/ThumbPicture.h"

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A 5 × 7 font for the letters and digits of extensions; row bits from the left.
struct Glyph {
    char c;
    // Each row uses five bits, from 0x10 for the leftmost column down to 0x01; Text ignores any
    // higher bits.
    uint8_t rows[7];
};
// Only uppercase letters, digits and '!' are present, and the lookup is case-sensitive, so callers
// must uppercase the text first.
constexpr Glyph Font[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
};
// Drawn for any character that is not in Font.
constexpr uint8_t UnknownGlyph[7] = {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04};

// A linear search over the table that returns a pointer into static storage, so the result is
// never null.
const uint8_t* GlyphRows(char c) {
    for (const Glyph& g : Font)
        if (g.c == c) return g.rows;
    return UnknownGlyph;
}

class Painter {
public:
    explicit Painter(TDibGraphic& p) : p_(p) {}

    // Writes one pixel as blue, green, red at 3 bytes per pixel, so the picture must be 24-bit.
    // Coordinates outside the picture are dropped silently, which lets shapes overrun the edges at
    // small sizes.
    void Put(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= p_.Width() || y >= p_.Height()) return;
        uint8_t* px = p_.ScanLine(y) + 3 * x;
        px[0] = c.b;
        px[1] = c.g;
        px[2] = c.r;
    }
    // The range is half-open: it fills columns left..right-1 and rows top..bottom-1, and an empty
    // or inverted rectangle draws nothing.
    void FillRect(int left, int top, int right, int bottom, Rgb c) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Put(x, y, c);
    }
    // Draws four strips of the given width that lie inside the rectangle; they overlap at the
    // corners.
    void FrameRect(int left, int top, int right, int bottom, Rgb c, int width = 1) {
        FillRect(left, top, right, top + width, c);
        FillRect(left, bottom - width, right, bottom, c);
        FillRect(left, top, left + width, bottom, c);
        FillRect(right - width, top, right, bottom, c);
    }
    // Text in the 5 × 7 font with cells of scale pixels, centred on (cx, cy).
    void Text(const std::string& text, int cx, int cy, int scale, Rgb c) {
        // Each character cell is 5 columns plus one column of gap, multiplied by scale.
        const int advance = 6 * scale;
        // The trailing gap is not counted: "PNG" at scale 2 is 3 × 12 − 2 = 34 pixels wide, so x0
        // = cx − 17 and y0 = cy − 7.
        const int width = int(text.size()) * advance - scale;
        int x0 = cx - width / 2;
        const int y0 = cy - 7 * scale / 2;
        for (char ch : text) {
            const uint8_t* rows = GlyphRows(ch);
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 5; ++col)
                    if (rows[r] & (0x10 >> col))
                        FillRect(x0 + col * scale, y0 + r * scale, x0 + (col + 1) * scale,
                                 y0 + (r + 1) * scale, c);
            x0 += advance;
        }
    }

private:
    TDibGraphic& p_;
};

// A stable colour per extension, so types tell apart at a glance.
Rgb TypeColor(const std::string& ext) {
    // Eight fixed colours; the hash below picks one of them.
    static constexpr Rgb Colors[] = {{52, 101, 164}, {78, 154, 6},  {204, 0, 0},   {117, 80, 123},
                                     {193, 125, 17}, {6, 152, 154}, {92, 53, 102}, {143, 89, 2}};
    // Hashes the extension bytes by xor-then-multiply with 32-bit wrapping, so the same text
    // always gives the same colour, in every run.
    uint32_t h = 2166136261u;
    for (char c : ext)
        h = (h ^ uint8_t(c)) * 16777619u;
    return Colors[h % (sizeof Colors / sizeof Colors[0])];
}

void DrawPage(Painter& p, int s, const std::string& label) {
    // For s = 96 this gives left 18, right 78, top 6, bottom 90 and fold 24.
    const int left = s * 3 / 16, right = s - s * 3 / 16, top = s / 16, bottom = s - s / 16;
    const int fold = s / 4;
    const Rgb edge{110, 110, 110}, paper{250, 250, 250};
    p.FillRect(left, top, right, bottom, paper);
    p.FrameRect(left, top, right, bottom, edge, std::max(1, s / 48));
    // The folded corner: a triangle of the background's grey cut off the page.
    for (int i = 0; i < fold; ++i)
        p.FillRect(right - fold + i, top, right, top + i + 1, {210, 210, 210});
    // The fold's diagonal edge is drawn after the triangle so the triangle does not paint over it.
    for (int i = 0; i < fold; ++i)
        p.Put(right - fold + i, top + i, edge);
    // An empty label gives a generic page: four grey text lines below the fold and no band.
    if (label.empty()) {
        for (int line = 0; line < 4; ++line) {
            // line * s / 8 is evaluated as (line * s) / 8, so the spacing does not accumulate a
            // rounding error per line.
            const int y = top + fold + s / 12 + line * s / 8;
            p.FillRect(left + s / 10, y, right - s / 10, y + std::max(1, s / 40), {170, 170, 170});
        }
        return;
    }
    // At most four characters are written, but TypeColor still hashes the whole label.
    const std::string text = label.substr(0, 4);
    const int bandTop = s / 2, bandBottom = s / 2 + s / 4;
    // The colour band reaches s / 24 beyond the page on both sides.
    p.FillRect(left - s / 24, bandTop, right + s / 24, bandBottom, TypeColor(label));
    // The scale must fit the text both across and down. For s = 96 and "PNG", the width gives (60
    // + 8) / 20 = 3 and the 24-pixel band gives 24 / 9 = 2, so the scale is 2. It is never below
    // 1, so at tiny sizes the text can overflow and is clipped by Put.
    const int scale = std::max(1, std::min((right - left + s / 12) / (6 * int(text.size()) + 2),
                                           (bandBottom - bandTop) / 9));
    p.Text(text, s / 2, (bandTop + bandBottom) / 2, scale, {255, 255, 255});
}

void DrawFolder(Painter& p, int s) {
    const Rgb edge{160, 112, 20}, body{240, 190, 70}, tab{225, 165, 50};
    // The tab sits at top and the body starts s / 10 lower, so the tab shows above the body.
    const int left = s / 16, right = s - s / 16, top = s / 5, bottom = s - s / 8;
    p.FillRect(left, top, left + s * 3 / 8, top + s / 8, tab);
    p.FillRect(left, top + s / 10, right, bottom, body);
    p.FrameRect(left, top + s / 10, right, bottom, edge, std::max(1, s / 48));
    // A line across the body, s / 4 below top, marks the front flap.
    p.FillRect(left, top + s / 4, right, top + s / 4 + std::max(1, s / 40), edge);
}

void DrawProgram(Painter& p, int s) {
    const int left = s / 16, right = s - s / 16, top = s / 6, bottom = s - s / 6;
    p.FillRect(left, top, right, bottom, {120, 170, 225});
    // A green hill and a sun: the picture this program shows.
    for (int x = left; x < right; ++x) {
        const int dx = x - (left + right) / 2;
        // The hill is a parabola. At the centre its top is s / 3 above bottom, and it drops by dx²
        // / s toward the sides. max(1, s) guards the division, and max(top, hill) keeps the hill
        // inside the frame.
        const int hill = bottom - (s / 3) + (dx * dx) / std::max(1, s);
        p.FillRect(x, std::max(top, hill), x + 1, bottom, {80, 150, 60});
    }
    // The sun is a disc of radius s / 10, filled by the x² + y² ≤ r² test.
    const int cx = right - s / 4, cy = top + s / 5, r = s / 10;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r) p.Put(cx + x, cy + y, {250, 210, 50});
    // The frame is drawn last so it covers the places where the hill and sun meet the border.
    p.FrameRect(left, top, right, bottom, {60, 60, 60}, std::max(1, s / 32));
}

void DrawWarning(Painter& p, int s) {
    const int top = s / 10, bottom = s - s / 10, cx = s / 2;
    const int height = bottom - top;
    for (int y = top; y < bottom; ++y) {
        // The half-width grows linearly from 0 at the apex toward s × 9 / 20. For s = 100 the
        // height is 80, and the last row gets 79 × 45 / 80 = 44.
        const int half = (y - top) * (s * 9 / 20) / std::max(1, height);
        p.FillRect(cx - half, y, cx + half + 1, y + 1, {245, 200, 30});
        p.Put(cx - half, y, {150, 110, 0});
        p.Put(cx + half, y, {150, 110, 0});
    }
    // The base line spans the full bottom width of the triangle.
    p.FillRect(cx - s * 9 / 20, bottom - 1, cx + s * 9 / 20 + 1, bottom, {150, 110, 0});
    // The mark's scale follows the triangle's height: 80 / 11 = 7 for s = 100.
    p.Text("!", cx, top + height * 3 / 5, std::max(1, height / 11), {20, 20, 20});
}

} // namespace

std::unique_ptr<TDibGraphic> BuiltInThumbIcons::Icon(ThumbIcon icon, const std::string& path,
                                                     int side, ThumbRgb background) {
    // A zero or negative side, as for a thumbnail two pixels or less across, gives no picture.
    if (side < 1) return nullptr;
    auto picture = BlankThumb({side, side}, background);
    Painter p(*picture);
    switch (icon) {
    case ThumbIcon::Folder:
        DrawFolder(p, side);
        break;
    case ThumbIcon::Document:
        DrawPage(p, side, {});
        break;
    case ThumbIcon::Program:
        DrawProgram(p, side);
        break;
    case ThumbIcon::Warning:
        DrawWarning(p, side);
        break;
    case ThumbIcon::FileType: {
        // The extension is uppercased for the font. Its first character is dropped, and an
        // extension of one character or fewer gives the lined page.
        const std::string ext = UpperCase(ExtractFileExt(path));
        DrawPage(p, side, ext.size() > 1 ? ext.substr(1) : std::string());
        break;
    }
    }
    return picture;
}

std::unique_ptr<TDibGraphic> IconPicture(ThumbIcons& icons, ThumbIcon icon, const std::string& path,
                                         ThumbSize size, ThumbRgb background) {
    // Leaves two pixels of margin: a 120 × 90 thumbnail gets an 88-pixel square icon.
    const int side = std::min(size.width, size.height) - 2;
    auto drawn = icons.Icon(icon, path, side, background);
    // A supplied set may return null or an empty picture; both mean there is no icon.
    if (!drawn || drawn->Empty()) return nullptr;
    return ComposeThumb(*drawn, size, background);
}

} // namespace lumora
