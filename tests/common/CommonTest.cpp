/*
 * Checks three shared helpers against fixed answers: six-digit base-32 text, a CRC that keeps the
 * raw register, and image-extension membership that ignores case and looks only at the last path
 * part.
 */
#include "common/Base32.h"
#include "common/Crc32.h"
#include "common/ExtensionList.h"

#include <gtest/gtest.h>

using namespace lumora;

TEST(Base32, CacheNameDigits) {
    EXPECT_EQ(Base32Text(32454), "000VM6");
    EXPECT_EQ(Base32Text(0), "000000");
    EXPECT_EQ(Base32Text((1u << 30) - 1), "VVVVVV");
    // (1 << 30) − 1 is the largest six-digit value, VVVVVV; 1 << 30 expects eight characters, the
    // value written as hex 40000000.
    EXPECT_EQ(Base32Text(1u << 30), "40000000");
}

TEST(Crc32, RawRegisterWithoutFinalInversion) {
    // The standard CRC-32 of "123456789" is CBF43926; the key keeps the raw register.
    EXPECT_EQ(Hex8(CrcOfText("123456789")), Hex8(~0xCBF43926u));
    EXPECT_EQ(CrcOfText(""), 0xFFFFFFFFu);
    size_t bytes = 0;
    uint32_t c = CrcOfLines({"ab", "c"}, &bytes);
    // Each line gets CR LF appended: 2 + 2 + 1 + 2 = 7 bytes.
    EXPECT_EQ(bytes, 7u);
    EXPECT_EQ(c, CrcOfText("ab\r\nc\r\n"));
}

TEST(ExtensionList, MembershipByUpperCasedExtension) {
    struct Case {
        const char* path;
        bool image;
    } cases[] = {
        {"/p/photo.jpg", true}, {"/p/photo.JPEG", true}, {"/p/a.tif", true},  {"/p/a.tiff", false},
        {"/p/readme", false},   {"/p.jpg/readme", false}, {"/p/a.txt", false}, {"/p/.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InExtensionList(c.path, ImageExtensions), c.image) << c.path;
    EXPECT_TRUE(IsJpegName("x.jpe"));
    EXPECT_FALSE(IsJpegName("x.png"));
    EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
}
