/*
 * Turns the bytes of a text slide into UTF-8 paragraphs. Plain text goes through a line splitter
 * fed by a per-encoding character reader (UTF-16 with a byte-order mark, UTF-8, or Windows-1252).
 * RTF goes through a brace-and-control-word scanner whose text bytes are buffered and decoded
 * through a code-page converter. Both paths end in one TextBuilder, which drops control
 * characters, encodes to UTF-8 and collects paragraphs; its Finish is called last and moves the
 * slide out. ReadTextSlide loads a regular file under the size limit and picks the RTF path by
 * extension.
 */
#include "slideshow/TextSlide.h"

#include "common/Stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones keep their C1 value
// and are dropped as control characters.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80..0x9F read their entry from the table (0x85 reads entry 5); every other byte is its
// own code point, which for 0xA0..0xFF matches Latin-1.
char32_t Cp1252(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? char32_t(Cp1252High[byte - 0x80]) : char32_t(byte);
}

// Collects paragraphs; drops control characters other than tab and line break.
class TextBuilder {
public:
    // Encodes c as UTF-8 into the open paragraph; e.g. U+00E9 (233) is under 0x800, so it becomes
    // 0xC3 (0xC0 | 233 >> 6) then 0xA9 (0x80 | 233 & 0x3F).
    void Add(char32_t c) {
        // Tab and line break are kept here, ahead of the control-character filter below, which
        // would otherwise drop them.
        if (c == '\t' || c == '\n') {
            current_ += char(c);
            return;
        }
        // Drops the rest of C0 (including '\r'), DEL, C1 and U+FEFF, so a byte-order mark inside
        // the text never shows.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFEFF) return;
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = Replacement;
        if (c < 0x80) {
            current_ += char(c);
        } else if (c < 0x800) {
            current_ += char(0xC0 | (c >> 6));
            current_ += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            current_ += char(0xE0 | (c >> 12));
            current_ += char(0x80 | ((c >> 6) & 0x3F));
            current_ += char(0x80 | (c & 0x3F));
        } else {
            current_ += char(0xF0 | (c >> 18));
            current_ += char(0x80 | ((c >> 12) & 0x3F));
            current_ += char(0x80 | ((c >> 6) & 0x3F));
            current_ += char(0x80 | (c & 0x3F));
        }
    }
    void EndParagraph() {
        // current_ is cleared after the move because a moved-from string is valid but its contents
        // are unspecified.
        slide_.paragraphs.push_back(std::move(current_));
        current_.clear();
    }
    // The text so far; a last paragraph of blanks only (what follows a
    // closing line break) is not kept.
    TextSlide Finish() {
        // A non-blank paragraph still open at the end is kept even without a closing line break.
        if (current_.find_first_not_of(" \t") != std::string::npos) EndParagraph();
        return std::move(slide_);
    }

private:
    TextSlide slide_;
    std::string current_;
};

// The next UTF-8 character at text[i], advancing i; nullopt-like 0xFFFFFFFF
// when the bytes there are not valid UTF-8.
constexpr char32_t Invalid = 0xFFFFFFFF;

// The lead byte fixes how many continuation bytes follow (0xC2..0xDF one, 0xE0..0xEF two,
// 0xF0..0xF4 three); 0x80..0xC1 and 0xF5 up are never leads. i moves only on success, so a caller
// must stop on Invalid.
char32_t NextUtf8(std::string_view text, size_t& i) {
    const uint8_t lead = uint8_t(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra;
    char32_t c;
    if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return Invalid;
    }
    // The lead needs extra bytes after it: with i = 0, size 2 and extra 2, 2 <= 2 and the sequence
    // counts as cut short.
    if (text.size() - i <= size_t(extra)) return Invalid;
    for (int k = 1; k <= extra; ++k) {
        const uint8_t next = uint8_t(text[i + size_t(k)]);
        if ((next & 0xC0) != 0x80) return Invalid;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t Least[4] = {0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0, below Least[2] = 0x800, so it is rejected as overlong.
    if (c < Least[extra] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return Invalid;
    i += size_t(extra) + 1;
    return c;
}

// The whole text must decode, because one bad sequence sends ParsePlainText to Windows-1252 for
// every byte.
bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (NextUtf8(text, i) == Invalid) return false;
    return true;
}

// Feeds the characters of plain text to the builder, lines as paragraphs.
template <typename Next> void AddLines(TextBuilder& out, size_t size, Next next) {
    // A line break is CR, LF or CR LF; afterCr lets the LF of a CR LF pair be swallowed, so
    // "A\r\nB" makes two paragraphs, not three.
    bool afterCr = false;
    // next must advance i by at least one for the loop to end.
    for (size_t i = 0; i < size;) {
        const char32_t c = next(i);
        if (c == '\r' || (c == '\n' && !afterCr))
            out.EndParagraph();
        else if (c != '\n')
            out.Add(c);
        afterCr = c == '\r';
    }
}

// Bytes of a code page turned into characters, through the C library's
// converters; Windows-1252 (the default) needs none.
class CodePage {
public:
    CodePage() = default;
    // Closes each converter that was actually opened; failed opens are recorded as iconv_t(-1) and
    // passed over.
    ~CodePage() {
        for (const auto& opened : opened_)
            if (opened.converter != iconv_t(-1)) ::iconv_close(opened.converter);
    }
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // Converters stay open for the document, so a text that switches code
    // pages back and forth opens each only once.
    void Select(int number) {
        // number_ starts at 1252 with no converter, so selecting 1252 first changes nothing.
        if (number == number_) return;
        number_ = number;
        for (const auto& opened : opened_)
            if (opened.number == number) {
                converter_ = opened.converter;
                return;
            }
        const std::string name = CharsetName(number);
        // Reset first, so a number with no name, or a full list, leaves byte-by-byte Windows-1252
        // decoding.
        converter_ = iconv_t(-1);
        // A document names few code pages; past that many, the rest read as 1252.
        if (name.empty() || opened_.size() >= 16) return;
        converter_ = ::iconv_open("UTF-32LE", name.c_str());
        // A failed open is recorded too, so the C library is not asked again for that number.
        opened_.push_back({number, converter_});
    }

    // Turns all of bytes into characters in one pass, so a multi-byte sequence split over several
    // \'hh escapes is joined.
    void Decode(const std::string& bytes, TextBuilder& out) {
        if (converter_ == iconv_t(-1)) {
            for (char b : bytes)
                out.Add(Cp1252(uint8_t(b)));
            return;
        }
        ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char32_t buffer[256];
            char* outPtr = reinterpret_cast<char*>(buffer);
            size_t outLeft = sizeof buffer;
            // iconv moves in and inLeft past what it converted and shrinks outLeft by what it
            // wrote.
            const size_t result = ::iconv(converter_, &in, &inLeft, &outPtr, &outLeft);
            // Whole characters written this round; e.g. 1024 bytes of room with 1016 left means 2
            // characters.
            const size_t count = (sizeof buffer - outLeft) / sizeof(char32_t);
            for (size_t k = 0; k < count; ++k) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&buffer[k]);
                // UTF-32LE output is rebuilt byte by byte, so the result does not depend on the
                // host's byte order.
                out.Add(char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 |
                        char32_t(p[3]) << 24);
            }
            // A result other than -1 means all input was converted.
            if (result != size_t(-1)) break;
            // A full buffer with some output loops to drain more; E2BIG with nothing written falls
            // to the skip below, so the loop still moves forward.
            if (errno == E2BIG && count > 0) continue;
            // A byte the code page does not define, or a sequence cut short.
            out.Add(Replacement);
            // Skips one byte and resets the state; a sequence cut short at the end yields one
            // U+FFFD per leftover byte.
            ++in;
            --inLeft;
            ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    // Maps a code page number to an iconv name, empty meaning Windows-1252: 28592 becomes
    // "ISO-8859-2", 1251 "CP1251", 437 "CP437", and numbers outside these ranges read as
    // Windows-1252. Whether the C library knows a name is found only at iconv_open.
    static std::string CharsetName(int number) {
        switch (number) {
        case 1252:
            return {};
        case 932:
            return "CP932";
        case 936:
            return "GBK";
        case 949:
            return "CP949";
        case 950:
            return "BIG5";
        case 10000:
            return "MACINTOSH";
        case 20127:
            return "ASCII";
        case 65001:
            return "UTF-8";
        }
        if (number >= 28591 && number <= 28606) return "ISO-8859-" + std::to_string(number - 28590);
        if (number > 0 && number < 2000) return "CP" + std::to_string(number);
        return {};
    }

    struct Opened {
        int number;
        iconv_t converter; // iconv_t(-1) when the C library has none
    };
    std::vector<Opened> opened_;
    int number_ = 1252;
    iconv_t converter_ = iconv_t(-1);
};

// ASCII letters only, independent of locale; the first non-letter ends a control word.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// -1 marks a non-hex character, which makes Symbol drop a \' escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Destinations whose text is not part of the body.
bool SkippedDestination(std::string_view word) {
    // Linear search over the names; a match makes the whole enclosing group skipped.
    static constexpr std::string_view Words[] = {"fonttbl",    "colortbl",
                                                 "stylesheet", "info",
                                                 "pict",       "header",
                                                 "headerl",    "headerr",
                                                 "headerf",    "footer",
                                                 "footerl",    "footerr",
                                                 "footerf",    "footnote",
                                                 "object",     "objdata",
                                                 "fldinst",    "xe",
                                                 "tc",         "txe",
                                                 "rxe",        "themedata",
                                                 "datastore",  "latentstyles",
                                                 "listtable",  "listoverridetable",
                                                 "revtbl",     "rsidtbl",
                                                 "generator",  "filetbl",
                                                 "xmlnstbl",   "colorschememapping",
                                                 "shppict",    "nonshppict",
                                                 "bkmkstart",  "bkmkend"};
    for (std::string_view w : Words)
        if (word == w) return true;
    return false;
}

// Characters that symbol words stand for.
char32_t SymbolWord(std::string_view word) {
    // A zero result means no symbol, which Word tests as false; the three space widths collapse to
    // a plain space and \cell to a tab.
    static constexpr struct {
        std::string_view word;
        char32_t c;
    } Symbols[] = {{"tab", '\t'},         {"cell", '\t'},     {"line", '\n'},
                   {"emdash", 0x2014},    {"endash", 0x2013}, {"bullet", 0x2022},
                   {"lquote", 0x2018},    {"rquote", 0x2019}, {"ldblquote", 0x201C},
                   {"rdblquote", 0x201D}, {"emspace", ' '},   {"enspace", ' '},
                   {"qmspace", ' '}};
    for (const auto& s : Symbols)
        if (word == s.word) return s.c;
    return 0;
}

// Scans RTF once, left to right: braces push and pop group state, control words and symbols change
// state or add characters, and other bytes collect in pending_ until an event flushes them through
// the code page. Read is meant for a fresh reader, since Finish moves the slide out.
class RtfReader {
public:
    explicit RtfReader(std::string_view text) : text_(text) {}

    TextSlide Read() {
        // Raw CR, LF and NUL in the source are layout, not text; paragraph breaks come only from
        // control words and from a backslash before a line break.
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '{') {
                OpenGroup();
            } else if (c == '}') {
                CloseGroup();
            } else if (c == '\\') {
                Control();
            } else if (c != '\r' && c != '\n' && c != '\0') {
                TextByte(uint8_t(c));
            }
        }
        // A trailing code-page run and a dangling high surrogate go out before finishing.
        Flush();
        FlushSurrogate();
        return out_.Finish();
    }

private:
    struct Group {
        bool skip = false;
        int fallback = 1; // \ucN: characters after \uN that stand in for it
    };

    // Groups past the depth limit hide everything inside, whatever their own flags.
    bool Skipping() const { return overflow_ > 0 || group_.skip; }

    void OpenGroup() {
        Flush();
        pendingFallback_ = 0;
        // Once the limit is reached, further '{' only count and matching '}' uncount before the
        // stack is touched again; with 200 groups open, the 201st and all it holds are dropped.
        if (overflow_ > 0 || int(stack_.size()) >= MaxRtfGroupDepth) {
            ++overflow_;
            return;
        }
        stack_.push_back(group_);
    }

    void CloseGroup() {
        Flush();
        pendingFallback_ = 0;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        // A '}' with nothing open leaves the current state as it is.
        if (stack_.empty()) return; // a stray brace
        group_ = stack_.back();
        stack_.pop_back();
    }

    // One character of the body (a text byte, \'hh, a symbol); true when it
    // was the fallback of a \uN and is dropped.
    bool ConsumedByFallback() {
        // Each call uses up one fallback unit; a text byte, a \'hh, a symbol or a control word
        // each count as one.
        if (pendingFallback_ == 0) return false;
        --pendingFallback_;
        return true;
    }

    void TextByte(uint8_t byte) {
        if (Skipping() || ConsumedByFallback()) return;
        // Bytes wait in pending_ until a flush, since a double-byte character may arrive as two
        // separate \'hh escapes.
        pending_ += char(byte);
    }

    void Character(char32_t c) {
        if (Skipping() || ConsumedByFallback()) return;
        // Flushing first keeps the bytes before c ahead of it in the output.
        Flush();
        FlushSurrogate();
        out_.Add(c);
    }

    void Paragraph() {
        if (Skipping()) return;
        Flush();
        FlushSurrogate();
        out_.EndParagraph();
    }

    // Code-page bytes go out together, so that double-byte characters built
    // from two \'hh escapes stay whole.
    void Flush() {
        if (!pending_.empty()) {
            // A high surrogate waiting for its low half is reported before bytes that come after
            // it.
            FlushSurrogate();
            codePage_.Decode(pending_, out_);
            pending_.clear();
        }
    }

    void FlushSurrogate() {
        // A high surrogate not followed directly by a low one becomes one U+FFFD.
        if (highSurrogate_) out_.Add(Replacement);
        highSurrogate_ = 0;
    }

    void Unicode(int32_t value) {
        const int skip = group_.fallback;
        if (!Skipping()) {
            Flush();
            char32_t c = char32_t(value < 0 ? value + 65536 : value);
            if (c >= 0xDC00 && c < 0xE000 && highSurrogate_) {
                // Pairs with the waiting high surrogate: 0xD83D then 0xDE00 give 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600. Fallback units between the halves are used up without
                // a flush, so the pair survives them.
                out_.Add(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00));
                highSurrogate_ = 0;
            } else {
                FlushSurrogate();
                if (c >= 0xD800 && c < 0xDC00)
                    highSurrogate_ = c;
                else
                    out_.Add(c);
            }
        }
        // Set after the character, so its own fallback units are the ones that follow it.
        pendingFallback_ = skip;
    }

    void Control() {
        // A backslash at the very end adds nothing.
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        // A non-letter after the backslash is a one-character control symbol.
        if (!IsLetter(c)) {
            ++pos_;
            Symbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && IsLetter(text_[pos_]))
            ++pos_;
        const std::string_view word = text_.substr(start, pos_ - start);
        bool hasValue = false;
        bool negative = false;
        int64_t value = 0;
        // A minus counts only when a digit follows, so in "\foo-" the '-' stays as text.
        if (pos_ < text_.size() && text_[pos_] == '-' && pos_ + 1 < text_.size() &&
            text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            hasValue = true;
            // Digits past the cap are still read but no longer added, which keeps value far from
            // int64 overflow; each word clamps it to its own range later.
            if (value < 100000000000) value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        if (negative) value = -value;
        // One space after a control word is its delimiter, not text.
        if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        Word(word, hasValue, value);
    }

    void Symbol(char c) {
        switch (c) {
        case '\'': {
            // Both hex digits must be there, or the escape adds nothing and the characters after
            // \' are read as text; \'e9 gives 14 * 16 + 9 = 233.
            const int high = pos_ < text_.size() ? HexValue(text_[pos_]) : -1;
            const int low = pos_ + 1 < text_.size() ? HexValue(text_[pos_ + 1]) : -1;
            if (high < 0 || low < 0) return;
            pos_ += 2;
            TextByte(uint8_t(high * 16 + low));
            return;
        }
        case '\\':
        case '{':
        case '}':
            // Escaped braces and backslash go through the code page like any other text byte.
            TextByte(uint8_t(c));
            return;
        case '~':
            Character(0xA0);
            return;
        case '_':
            Character(0x2011);
            return;
        case '*':
            // Pending bytes belong to visible text, so they go out before the group turns skipped.
            Flush();
            group_.skip = true; // a destination this reader does not know
            return;
        case '\r':
        case '\n':
            // A backslash before a raw line break is a paragraph break.
            Paragraph();
            return;
        default:
            ConsumedByFallback(); // "\-" and the like: no text
            return;
        }
    }

    void Word(std::string_view word, bool hasValue, int64_t value) {
        if (word == "bin") {
            // Raw bytes follow; they are never text.
            const uint64_t count = hasValue && value > 0 ? uint64_t(value) : 0;
            // count is clamped to what remains, so an oversized \binN ends the scan at the end of
            // the text; the whole binary run counts as one fallback unit.
            pos_ += size_t(std::min<uint64_t>(count, text_.size() - pos_));
            ConsumedByFallback();
            return;
        }
        if (word == "u" && hasValue) {
            Unicode(int32_t(std::max<int64_t>(-32768, std::min<int64_t>(65535, value))));
            return;
        }
        if (word == "uc") {
            group_.fallback = int(std::max<int64_t>(0, std::min<int64_t>(16, value)));
            return;
        }
        // Any other control word, even one opening a skipped destination, can be a fallback unit
        // and is then ignored.
        if (ConsumedByFallback()) return;
        if (SkippedDestination(word)) {
            Flush();
            group_.skip = true;
            return;
        }
        if (word == "par" || word == "sect" || word == "page" || word == "row") {
            Paragraph();
        } else if (const char32_t c = SymbolWord(word)) {
            Character(c);
        } else if (word == "ansicpg" && hasValue) {
            Flush();
            // The code page is kept for the whole document, not per group; the flush makes earlier
            // bytes decode in the previous one.
            codePage_.Select(int(std::max<int64_t>(0, std::min<int64_t>(65535, value))));
        } else if (word == "ansi" || word == "mac" || word == "pc" || word == "pca") {
            Flush();
            // \pc stands for code page 437 and \pca for 850.
            codePage_.Select(word == "ansi"  ? 1252
                             : word == "mac" ? 10000
                             : word == "pc"  ? 437
                                             : 850);
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<Group> stack_;
    Group group_;
    int overflow_ = 0;        // groups opened past the depth limit
    int pendingFallback_ = 0; // characters still to drop after \uN
    char32_t highSurrogate_ = 0;
    std::string pending_; // code-page bytes not yet decoded
    CodePage codePage_;
    TextBuilder out_;
};

} // namespace

TextSlide ParsePlainText(std::string_view bytes) {
    TextBuilder out;
    const auto startsWith = [&](std::string_view mark) {
        return bytes.substr(0, mark.size()) == mark;
    };
    // Either UTF-16 byte-order mark selects UTF-16; FF FE means little-endian.
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        // An odd trailing byte is dropped: 7 bytes leave 5 after the mark, rounded down to 4.
        const std::string_view units = bytes.substr(2, (bytes.size() - 2) & ~size_t(1));
        auto unit = [&](size_t at) {
            const uint8_t a = uint8_t(units[at]), b = uint8_t(units[at + 1]);
            return char32_t(little ? a | b << 8 : b | a << 8);
        };
        AddLines(out, units.size(), [&](size_t& i) {
            char32_t c = unit(i);
            i += 2;
            // A high surrogate joins the next unit only when one is there and it is a low
            // surrogate; otherwise it passes alone.
            if (c >= 0xD800 && c < 0xDC00 && i < units.size()) {
                const char32_t low = unit(i);
                if (low >= 0xDC00 && low < 0xE000) {
                    i += 2;
                    return char32_t(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                }
            }
            return c; // a lone surrogate becomes U+FFFD in the builder
        });
        return out.Finish();
    }
    // The UTF-8 mark is removed before the validity test, so it never counts against UTF-8.
    if (startsWith("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // The NextUtf8 path never meets Invalid here, because the whole text was checked first.
    if (IsUtf8(bytes))
        AddLines(out, bytes.size(), [&](size_t& i) { return NextUtf8(bytes, i); });
    else
        AddLines(out, bytes.size(), [&](size_t& i) { return Cp1252(uint8_t(bytes[i++])); });
    return out.Finish();
}

TextSlide ParseRtf(std::string_view bytes) {
    size_t start = 0;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t' ||
                                    bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    // Leading blanks are skipped only to find the "{\rtf" mark; plain text still gets all the
    // bytes.
    if (bytes.substr(start, 5) != "{\\rtf") return ParsePlainText(bytes);
    // The reader starts at the '{', so the outer group is pushed like any other.
    return RtfReader(bytes.substr(start)).Read();
}

TextSlide ReadTextSlide(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO or device, which fstat then refuses as not a
    // regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + path + "\". It is not a regular file.");
    }
    // The size is checked before any read, so a larger file is refused outright.
    if (uint64_t(st.st_size) > MaxTextSlideBytes) {
        ::close(fd);
        throw ELumoraError("Text file \"" + path + "\" is larger than " +
                           std::to_string(MaxTextSlideBytes / (1024 * 1024)) + " MiB.");
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close, which may change it.
            const int error = errno;
            ::close(fd);
            throw EFOpenError("Cannot read file \"" + path + "\". " + std::strerror(error));
        }
        if (n == 0) break;
        // A file that grows while it is read is cut at the limit.
        bytes.append(buffer, std::min(size_t(n), MaxTextSlideBytes - bytes.size()));
        // Stops at exactly the limit; the rest of a growing file is not read.
        if (bytes.size() == MaxTextSlideBytes) break;
    }
    ::close(fd);
    // Only the last four characters are compared, lower-cased, so "Notes.RTF" reads as RTF.
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".rtf" ? ParseRtf(bytes) : ParsePlainText(bytes);
}

} // namespace lumora
