// Text slides: plain text in its encodings, and the RTF reader's text,
// paragraphs, escapes, code pages and the parts of a document it leaves out.
#include "slideshow/TextSlide.h"
#include "common/Stream.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using lumora::ParsePlainText;
using lumora::ParseRtf;
using Paragraphs = std::vector<std::string>;

TEST(TextSlide, PlainTextEncodingsAndLineEnds) {
    const struct {
        std::string bytes;
        Paragraphs expected;
    } cases[] = {
        {"", {}},
        {"one\ntwo\n", {"one", "two"}},
        {"a\r\nb\rc", {"a", "b", "c"}},
        {"a\n\n\nb\n\n", {"a", "", "", "b", ""}},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9 \xE2\x82\xAC",
         {"café €"}},
        {"caf\xE9 \x93q\x94 \x80", {"café “q” €"}}, // not UTF-8: Windows-1252
        {"\xC0\xAF", {"À¯"}},                       // overlong UTF-8 is not UTF-8
        {"\xED\xA0\x80", {"í\u00A0€"}},             // nor is an encoded surrogate
        {"a\x01"
         "b\tc\x0C\x7F",
         {"ab\tc"}}, // controls other than tab go
        {std::string("\xFF\xFEH\0i\0\r\0\n\0=\xD8\0\xDE\0", 14), {"Hi", "😀"}},
        {std::string("\xFE\xFF\0H\xD8\x3D\0!\0", 9),
         {"H\xEF\xBF\xBD!"}}, // lone surrogate, odd byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ParsePlainText(c.bytes).paragraphs, c.expected);
    }
}

TEST(TextSlide, RtfTextAndParagraphs) {
    const struct {
        const char* rtf;
        Paragraphs expected;
    } cases[] = {
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times;}}{\colortbl;\red255\green0\blue0;}
\pard Hello, {\b world}!\par
Second\line line\tab end.\par})",
         {"Hello, world!", "Second\nline\tend."}},
        {R"({\rtf1 a\par\par b\par\sect c\page d})", {"a", "", "b", "", "c", "d"}},
        {R"({\rtf1 a\par  })", {"a"}}, // blanks after the last break make no paragraph
        {R"({\rtf1 \{x\}\\ y\~z\-w\_v\emdash\ldblquote q\rdblquote})",
         {"{x}\\ y\u00A0zw\u2011v—“q”"}},
        {"{\\rtf1 one\\\ntwo\\\r\nthree}", {"one", "two", "three"}}, // backslash + line end
        {"{\\rtf1 split\r\nacross\nlines}", {"splitacrosslines"}},
        {R"({\rtf1 x{\*\unknown hidden}{\*\fldinst HYPERLINK "u"}{\fldrslt link}y})", {"xlinky"}},
        {R"({\rtf1 a{\header x\par y\line}b\par})", {"ab"}}, // breaks in skipped parts too
        {R"({\rtf1{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}}{\header H}A{\footnote F}B})",
         {"AB"}},
        {"{\\rtf1{\\pict\\pngblip\\bin6 {}{}\\\\}A}", {"A"}}, // \bin bytes are never parsed
        {R"({\rtf1\ansi\ansicpg1251 \uc1\u1055?\u1088? \uc2\u8364\'80\'80 \u-10179?\u-8704? {\uc0\u233} caf\'e9})",
         {"Пр € 😀é cafй"}}, // \uc2 also drops the blank after "?"
        {R"({\rtf1 {\uc2\u233\'e9\'e9}\u233\'e9\'e9})", {"ééé"}}, // \uc ends with its group
        {R"({\rtf1\u-10179?x\u65 \u-8704?})",
         {"\xEF\xBF\xBDxA\xEF\xBF\xBD"}}, // unpaired surrogates
        {R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2\par\ansicpg65001 \'c3\'a9\par\mac \'8e})",
         {"あい", "é", "é"}},
        {R"({\rtf1\ansicpg99999 \'e9\'ff})", {"éÿ"}}, // unknown code page: Windows-1252
        {R"({\rtf1 cut \'4)", {"cut 4"}},
        {R"({\rtf1 a}} b}}})", {"a b"}}, // stray closing braces
        {"{\\rtf1 tail\\", {"tail"}},
        {R"({\rtf1 x\bin99999999999 never shown})", {"x"}},
        {R"({\rtf1 \averyveryveryveryveryveryveryveryveryveryverylongword-12345678901234567890 z})",
         {"z"}},
        {"not rtf at all\nsecond", {"not rtf at all", "second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(ParseRtf(c.rtf).paragraphs, c.expected);
    }
}

TEST(TextSlide, DeepNestingIsBoundedAndSkipped) {
    // Past the depth limit a group is dropped with its text, the rest stays.
    std::string rtf = "{\\rtf1 a";
    for (int depth = 2; depth <= lumora::MaxRtfGroupDepth; ++depth)
        rtf += "{";
    rtf += "kept{dropped{{}}}";
    for (int depth = 2; depth <= lumora::MaxRtfGroupDepth; ++depth)
        rtf += "}";
    rtf += "b}";
    EXPECT_EQ(ParseRtf(rtf).paragraphs, Paragraphs{"akeptb"});
    // A million open braces: no recursion, no growth.
    EXPECT_EQ(ParseRtf("{\\rtf1 x" + std::string(1000000, '{') + "y").paragraphs, Paragraphs{"x"});
}

TEST(TextSlide, ReadingFiles) {
    lumora::test::TempDir dir;
    const std::string rtf = dir.File("Note.RTF"), txt = dir.File("note.txt");
    const std::string body = "{\\rtf1 Hi\\par there}";
    lumora::test::WriteFileBytes(rtf, std::vector<uint8_t>(body.begin(), body.end()));
    lumora::test::WriteFileBytes(txt, std::vector<uint8_t>(body.begin(), body.end()));
    EXPECT_EQ(lumora::ReadTextSlide(rtf).paragraphs, (Paragraphs{"Hi", "there"}));
    EXPECT_EQ(lumora::ReadTextSlide(txt).paragraphs, Paragraphs{body}); // a .txt is shown as it is

    EXPECT_THROW(lumora::ReadTextSlide(dir.File("missing.txt")), lumora::EFOpenError);
    EXPECT_THROW(lumora::ReadTextSlide(dir.Path()), lumora::EFOpenError);
    const std::string pipe = dir.File("pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_THROW(lumora::ReadTextSlide(pipe), lumora::EFOpenError); // and does not wait
    const std::string huge = dir.File("huge.txt");
    lumora::test::WriteFileBytes(huge, {'x'});
    std::filesystem::resize_file(huge, lumora::MaxTextSlideBytes + 1);
    try {
        lumora::ReadTextSlide(huge);
        ADD_FAILURE() << "a huge file was read";
    } catch (const lumora::ELumoraError& e) {
        EXPECT_STREQ(e.what(), ("Text file \"" + huge + "\" is larger than 16 MiB.").c_str());
    }
}
