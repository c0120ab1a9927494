// Text marks: a line of notice or copyright text drawn into a corner of the
// picture with an outline, through the platform's drawing interface.
#pragma once

#include "image/DibGraphic.h"
#include "platform/Drawing.h"

#include <optional>
#include <string>

namespace lumora {

enum class TTextMarkCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// "TEXTMARK_TOPLEFT", ... (the batch command word of a corner).
const char* TextMarkCommand(TTextMarkCorner corner);
// The corner of a batch command word; nothing for other words.
std::optional<TTextMarkCorner> TextMarkCornerOf(const std::string& command);

inline constexpr const char* TextMarkCaption = "Enter notice or copyright text.";
inline constexpr const char* TextMarkPrompt = "e.g., Vacation in Hawaii @@D";

// The first "@@D" (any case) becomes date, then the first "@@C" (any case)
// the copyright sign.
std::string ExpandTextMark(const std::string& text, const std::string& date);
// Today's date in the short form of the user's locale.
std::string ShortDateText();

// The rectangle of a mark: rows 0..14 for top marks, the last 15 rows for
// bottom marks; columns 0 .. width - 8 (empty on pictures narrower than 8).
platform::DrawRect TextMarkRect(TTextMarkCorner corner, int width, int height);

struct TTextMarkStyle {
    platform::DrawFont Font{"DejaVu Sans", 11};
    platform::DrawColor Color{0, 0, 0};
    platform::DrawColor Outline{128, 128, 128}; // 8421504
};

// Draws text (already expanded) into its corner: nine times in the outline
// colour at offsets 0..2 in x and y, then once in the font colour at (1, 1).
// A palette picture is brought to 24 bits first.
void TextMark(TDibGraphic& image, platform::Drawing& drawing, TTextMarkCorner corner,
              const std::string& text, const TTextMarkStyle& style);

} // namespace lumora
