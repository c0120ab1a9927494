// Text slides of a slideshow script: ".TXT" files as plain text and ".RTF"
// files through a small reader of our own that keeps the text and its
// paragraphs and drops everything else (fonts, colours, pictures, fields'
// instructions, document information).
//
// Both readers take untrusted bytes: the output is bounded by the input's
// size, group nesting is bounded by MaxRtfGroupDepth, and every loop moves
// forward through the input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The text of a slide as UTF-8 paragraphs, in order. Inside a paragraph '\n'
// is a line break the text asks for (RTF "\line") and '\t' a tab; no other
// control character appears.
struct TextSlide {
    std::vector<std::string> paragraphs;
};

// Larger text files are refused rather than read.
inline constexpr size_t MaxTextSlideBytes = 16 * 1024 * 1024;
// Groups nested deeper than this are skipped with what they hold.
inline constexpr int MaxRtfGroupDepth = 200;

// Plain text: UTF-8 (a byte-order mark is dropped), UTF-16 with a byte-order
// mark, or else Windows-1252. Lines end with LF, CR LF or CR; each line is a
// paragraph, and a last line break does not start another one.
TextSlide ParsePlainText(std::string_view bytes);

// RTF: the text of the body with paragraphs at \par (and \sect, \page, \row),
// \'hh bytes in the document's code page (\ansicpg, \mac, \pc, \pca), \uN
// characters (with \ucN fallback skipping) and the usual symbol words. Text
// that does not begin with "{\rtf" is read as plain text, as it would show.
TextSlide ParseRtf(std::string_view bytes);

// Reads the file: ParseRtf for the extension ".rtf" in any case, ParsePlainText
// otherwise. Throws EFOpenError when it cannot be read and ELumoraError when it
// is larger than MaxTextSlideBytes.
TextSlide ReadTextSlide(const std::string& path);

} // namespace lumora
