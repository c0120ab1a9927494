/*
 * Maps the four corners to their batch words and back, fills the @@D and @@C placeholders, reads
 * the short date and draws a mark. TextMark gets its rectangle from TextMarkRect and converts the
 * picture to 24 bits. It then wraps the picture's rows in a RasterSurface and draws the outline
 * passes before the colour pass through one canvas.
 */
#include "editing/TextMark.h"

#include "editing/EditingState.h"

#include <cctype>
#include <ctime>

namespace lumora {

namespace {

// Listed in the order of TTextMarkCorner, so an enumerator's value is its index.
constexpr const char* CornerWords[] = {"TEXTMARK_TOPLEFT", "TEXTMARK_TOPRIGHT",
                                       "TEXTMARK_BOTTOMLEFT", "TEXTMARK_BOTTOMRIGHT"};

// Replaces the first occurrence of token (compared without case) by value.
std::string ReplaceFirst(std::string text, const std::string& token, const std::string& value) {
    // Tries each start in turn; a token longer than the text matches nowhere, and the text comes
    // back unchanged.
    for (size_t i = 0; i + token.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < token.size() && std::toupper(static_cast<unsigned char>(text[i + k])) ==
                                       std::toupper(static_cast<unsigned char>(token[k])))
            ++k;
        // Only the first match is replaced; replace returns the text, which is returned by value.
        if (k == token.size()) return text.replace(i, token.size(), value);
    }
    return text;
}

} // namespace

const char* TextMarkCommand(TTextMarkCorner corner) {
    // The corner indexes the table directly, so it must be one of the four enumerators.
    return CornerWords[int(corner)];
}

std::optional<TTextMarkCorner> TextMarkCornerOf(const std::string& command) {
    for (int k = 0; k < 4; ++k)
        if (command == CornerWords[k]) return TTextMarkCorner(k);
    return std::nullopt;
}

std::string ExpandTextMark(const std::string& text, const std::string& date) {
    // The date goes in first, so the @@C search also sees the inserted date.
    return ReplaceFirst(ReplaceFirst(text, "@@D", date), "@@C", "\xC2\xA9");
}

std::string ShortDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
    const size_t n = std::strftime(buffer, sizeof buffer, "%x", &local);
    return std::string(buffer, n);
}

platform::DrawRect TextMarkRect(TTextMarkCorner corner, int width, int height) {
    const bool top = corner == TTextMarkCorner::TopLeft || corner == TTextMarkCorner::TopRight;
    platform::DrawRect r;
    r.left = 0;
    // Width 100 gives columns 0..92 with right exclusive; a bottom mark on height 200 covers rows
    // 185..199.
    r.right = std::max(0, width - 7);
    r.top = top ? 0 : height - 15;
    r.bottom = top ? 15 : height;
    return r;
}

void TextMark(TDibGraphic& image, platform::Drawing& drawing, TTextMarkCorner corner,
              const std::string& text, const TTextMarkStyle& style) {
    if (image.Empty()) return;
    const platform::DrawRect rect = TextMarkRect(corner, image.Width(), image.Height());
    // Both checks come before ForceRGB24, so nothing is converted when there is nothing to draw.
    if (rect.Empty() || text.empty()) return;
    ForceRGB24(image);
    platform::RasterSurface surface;
    surface.bits = image.Bits();
    surface.width = image.Width();
    surface.height = image.Height();
    surface.stride = image.Stride();
    surface.bitCount = 24;
    // The canvas draws straight into the picture's bits.
    auto canvas = drawing.OpenCanvas(surface);
    platform::TextOptions options;
    options.font = style.Font;
    options.align = corner == TTextMarkCorner::TopRight || corner == TTextMarkCorner::BottomRight
                        ? platform::TextAlign::Right
                        : platform::TextAlign::Left;
    options.verticalCenter = true;
    options.opaque = false;
    auto at = [&](int dx, int dy) {
        platform::DrawRect r = rect;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        return r;
    };
    options.color = style.Outline;
    // The colour pass at (1, 1) is the centre of the 3 × 3 outline block, leaving one outline
    // pixel on every side.
    for (int dy = 0; dy <= 2; ++dy)
        for (int dx = 0; dx <= 2; ++dx)
            canvas->DrawText(at(dx, dy), text, options);
    options.color = style.Color;
    canvas->DrawText(at(1, 1), text, options);
}

} // namespace lumora
