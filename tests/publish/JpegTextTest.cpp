/*
 * Builds JPEG files byte by byte and checks what ReadJpegText lists from them. Tiff writes a TIFF
 * header and IFD entries in either byte order, ExifBlock lays out a fixed tag directory with its
 * data area, and Segment, App1 and Jpeg wrap those bytes into marker segments between SOI and EOI.
 * The tests check tag lines in both byte orders, tags that are never shown, comment segments, a
 * file with 128 leading bytes, and truncated or out-of-range offsets that must fail instead of
 * reading past the buffer. They also check a shared long text that must not be listed once per
 * entry.
 */
#include "publish/JpegText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace lumora;

namespace {

using Bytes = std::vector<uint8_t>;

// An EXIF block written in either byte order; offsets count from the TIFF
// header as in the file.
struct Tiff {
    // True writes most significant byte first ("MM"), false least first ("II").
    bool big;
    Bytes b;
    // Writes the low 16 bits: 42 becomes 00 2A big-endian and 2A 00 little-endian.
    void U16(uint32_t v) {
        if (big)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void U32(uint32_t v) {
        if (big)
            b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    // A 12-byte directory entry whose last four bytes hold an offset from the TIFF header, written
    // in the block's byte order.
    void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        U16(tag);
        U16(type);
        U32(count);
        U32(value);
    }
    // An entry whose value field holds raw bytes as they lie in the file.
    void Raw(uint16_t tag, uint16_t type, uint32_t count, Bytes field) {
        U16(tag);
        U16(type);
        U32(count);
        b.insert(b.end(), field.begin(), field.end());
    }
};

Bytes ExifBlock(bool big) {
    Tiff t{big, {}};
    t.b = big ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    t.U16(42);
    t.U32(8);
    // IFD0 begins at 8: 2 count bytes, 6 entries of 12 and a 4-byte link give sub=86. The
    // sub-directory then gives data=86+2+60+4=152. Make's "Acme\0" sits at 152, XResolution at
    // 157, ExposureBias at 165 and the MakerNote at 173.
    constexpr uint32_t sub = 8 + 2 + 6 * 12 + 4, data = sub + 2 + 5 * 12 + 4;
    t.U16(6);
    t.Entry(271, 2, 5, data);                                      // Make, at data
    // A short value sits in the first two bytes of the field in file order, so big-endian writes
    // 0,6.
    t.Raw(274, 3, 1, big ? Bytes{0, 6, 0, 0} : Bytes{6, 0, 0, 0}); // Orientation
    t.Entry(282, 5, 1, data + 5);                                  // XResolution
    // An unknown tag is listed by its hex number, as "9999 = 3".
    t.Raw(0x9999, 1, 1, {3, 0, 0, 0});                             // unknown byte
    // Three bytes fit in the four-byte field, so the text is read in place, not through an offset.
    t.Raw(305, 2, 3, {'a', 'b', 0, 0});                            // short text in place
    t.Entry(34665, 4, 1, sub);                                     // ExifOffset
    // A zero link ends the chain of directories.
    t.U32(0);
    t.U16(5);
    // Type 4 holds a 32-bit value, so 70000 is kept whole.
    t.Entry(40962, 4, 1, 70000);              // ExifImageWidth
    t.Entry(37500, 7, 10, data + 21);         // MakerNote: never shown
    t.Raw(37121, 7, 4, {1, 2, 3, 0});         // ComponentConfiguration: never shown
    t.Entry(37380, 10, 1, data + 13);         // ExposureBiasValue
    t.Raw(36864, 7, 4, {'0', '2', '2', '0'}); // undefined type: never shown
    t.U32(0);
    t.b.insert(t.b.end(), {'A', 'c', 'm', 'e', 0});
    t.U32(72);
    t.U32(1);
    // Read as signed, this is -1, giving the "-1/3" expected for a type 10 value.
    t.U32(uint32_t(-1));
    t.U32(3);
    t.b.insert(t.b.end(), 10, 0x55);
    return t.b;
}

// The big-endian length counts its own two bytes but not the marker: a 5-byte payload gives 00 07.
Bytes Segment(uint8_t marker, const Bytes& payload) {
    Bytes s(4 + payload.size());
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = uint8_t((payload.size() + 2) >> 8);
    s[3] = uint8_t(payload.size() + 2);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

// Offsets in the block count from the TIFF header after "Exif\0\0", not from the segment start.
Bytes App1(const Bytes& tiff) {
    Bytes payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return Segment(0xE1, payload);
}

// SOI, a 16-byte JFIF APP0, the given segments, then EOI.
Bytes Jpeg(std::initializer_list<Bytes> segments) {
    Bytes j{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    for (const Bytes& s : segments)
        j.insert(j.end(), s.begin(), s.end());
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(JpegTextTest, BothByteOrdersGiveTheSameLinesAndHiddenTagsStayHidden) {
    const std::vector<std::string> expected = {
        "Make = Acme",   "Orientation = 6",        "XResolution = 72/1",      "9999 = 3",
        "Software = ab", "ExifImageWidth = 70000", "ExposureBiasValue = -1/3"};
    // Both byte orders must give the same seven lines. The MakerNote, ComponentConfiguration and
    // undefined-type tags are absent from them.
    for (bool big : {false, true}) {
        const JpegText t = ReadJpegText(Jpeg({App1(ExifBlock(big))}));
        EXPECT_TRUE(t.ok);
        EXPECT_TRUE(t.found);
        EXPECT_EQ(t.lines, expected) << (big ? "big-endian" : "little-endian");
    }
}

TEST(JpegTextTest, OnlyCommentsBeforeTheExifBlockAreShown) {
    const JpegText t =
        ReadJpegText(Jpeg({Segment(0xFE, Text("first")), Segment(0xFE, Text(" second")),
                           App1(ExifBlock(false)), Segment(0xFE, Text("after"))}));
    ASSERT_TRUE(t.ok);
    // Comments join with no separator, and the one after the EXIF block is left out.
    EXPECT_EQ(t.comments, "first second");
    // 13 is the length of "\nfirst second": Text() ends with a newline and then the comments.
    EXPECT_EQ(t.Text().substr(t.Text().size() - 13), "\nfirst second");

    const JpegText plain = ReadJpegText(Jpeg({Segment(0xFE, Text("only a comment"))}));
    EXPECT_TRUE(plain.found);
    EXPECT_EQ(plain.Text(), "\nonly a comment");

    // A file with no EXIF block and no comment still reads ok, but found stays false.
    const JpegText nothing = ReadJpegText(Jpeg({}));
    EXPECT_TRUE(nothing.ok);
    EXPECT_FALSE(nothing.found);
    EXPECT_EQ(nothing.Text(), "");
}

TEST(JpegTextTest, MacHeaderIsSkippedWithAWarning) {
    // A camera file: the EXIF block right after the start marker and a JFIF
    // thumbnail later on. It has no Mac header to skip.
    Bytes camera{0xFF, 0xD8};
    const Bytes exif = App1(ExifBlock(false));
    camera.insert(camera.end(), exif.begin(), exif.end());
    const Bytes thumbnail = Jpeg({});
    camera.insert(camera.end(), thumbnail.begin(), thumbnail.end());
    // A file starting with SOI and APP1 must not be taken for one with a leading header, even with
    // a JFIF header further on.
    EXPECT_EQ(ReadJpegText(camera).lines.front(), "Make = Acme");

    Bytes file(128, 0);
    const Bytes jpeg = Jpeg({Segment(0xFE, Text("hello"))});
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    const JpegText t = ReadJpegText(file);
    // After 128 zero bytes the warning sits between two empty lines, and the comment is still
    // read.
    EXPECT_EQ(t.lines, (std::vector<std::string>{"", MacHeaderWarning, ""}));
    EXPECT_EQ(t.comments, "hello");
}

TEST(JpegTextTest, OffsetsOutsideTheFileAreBadMarkersNotReads) {
    // Every cut of the block, and directories or values pointing past the end.
    const Bytes whole = Jpeg({App1(ExifBlock(true))});
    // Each truncation from 40 bytes up must either fail or list no more than the seven lines of
    // the whole block.
    for (size_t cut = 40; cut < whole.size() - 10; ++cut) {
        const Bytes part(whole.begin(), whole.begin() + long(cut));
        const JpegText t = ReadJpegText(part);
        EXPECT_TRUE(!t.ok || t.lines.size() <= 7u) << cut;
    }
    Tiff huge{false, {'I', 'I', 42, 0, 8, 0, 0, 0}};
    // The directory claims 0xFFFF entries with no entry bytes behind it.
    huge.U16(0xFFFF);
    EXPECT_FALSE(ReadJpegText(Jpeg({App1(huge.b)})).ok);
    Tiff far{false, {'I', 'I', 42, 0, 8, 0, 0, 0}};
    far.U16(1);
    // Offset 0xFFFFFFF0 plus 40 wraps past 32 bits, so the value must be rejected, not read.
    far.Entry(271, 2, 40, 0xFFFFFFF0u);
    EXPECT_FALSE(ReadJpegText(Jpeg({App1(far.b)})).ok);
    // A comment segment that claims 64 bytes but holds one.
    EXPECT_FALSE(ReadJpegText(Jpeg({Bytes{0xFF, 0xFE, 0x00, 0x40, 'x'}})).ok);
}

TEST(JpegTextTest, EntriesSharingOneLongTextDoNotMultiplyIt) {
    // 2000 entries all pointing at one 32 KB text: 64 MB if each were listed.
    constexpr uint32_t entries = 2000, text = 8 + 2 + entries * 12 + 4;
    Tiff t{false, {'I', 'I', 42, 0, 8, 0, 0, 0}};
    t.U16(entries);
    for (uint32_t i = 0; i < entries; ++i)
        t.Entry(270, 2, 32000, text);
    t.U32(0);
    t.b.insert(t.b.end(), 32000, 'x');
    const JpegText r = ReadJpegText(Jpeg({App1(t.b)}));
    EXPECT_TRUE(r.ok);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.front(), "ImageDescription = " + std::string(32000, 'x'));
    size_t listed = 0;
    for (const auto& line : r.lines)
        listed += line.size();
    // The whole listing must stay under 1 MiB while the first line still carries the full text.
    EXPECT_LE(listed, size_t(1) << 20);
}

} // namespace
