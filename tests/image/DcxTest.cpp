/*
 * Checks DCX multi-page reading at two levels: ReadDcxPageTable and LoadDcxPage on a raw stream,
 * and the library calls ImgOpenSolo, ImgOpenMem, ImgSetPage and ImgGetImage on a handle. The files
 * are built by hand or by the fixtures. Each holds DcxMagic in its first four bytes, then 32-bit
 * page offsets from byte 4 closed by a zero, then PCX pages encoded from fixture pictures. Pages
 * are compared with their fixture by size and by sampled pixels. Damaged tables must fail with
 * exact texts both ways, and a bad page must fail only when it is selected.
 */
#include "image/DcxReader.h"
#include "image/ImagingLibrary.h"
#include "support/MultiPageFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Encodes fixture page number page as PCX bytes, the form each DCX page takes inside the file.
std::vector<uint8_t> PagePcx(int page) {
    TDibGraphic image;
    test::MakeFixturePage(page, image);
    return test::PcxBytes(image);
}

} // namespace

TEST(Dcx, PagesThroughEveryPageOfAThreePageFile) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("fax.dcx"), test::MakeThreePageDcx());
    ImgHandle image = ImgOpenSolo(dir.File("fax.dcx"));
    ASSERT_TRUE(image) << ImgGetStatusText();
    ASSERT_EQ(ImgPageCount(image.get()), 3);
    // Back and forth, so that each page is decoded from the kept bytes again.
    for (int page : {0, 1, 2, 1, 0}) {
        ASSERT_TRUE(ImgSetPage(image.get(), page)) << ImgGetStatusText();
        EXPECT_EQ(ImgGetPage(image.get()), page);
        TDibGraphic shown;
        ASSERT_TRUE(ImgGetImage(image.get(), shown));
        ASSERT_EQ(shown.Width(), test::FixturePageWidth(page));
        ASSERT_EQ(shown.Height(), test::FixturePageHeight(page));
        // Compared on a grid of every third column and row; a mismatch reports the page and
        // position.
        for (int y = 0; y < shown.Height(); y += 3)
            for (int x = 0; x < shown.Width(); x += 3)
                ASSERT_EQ(shown.GetPixel(x, y), test::FixturePixel(page, x, y)) << page << " " << x << "," << y;
    }
    TImgExtraInfo extra;
    TBitmapInfoHeader info;
    ASSERT_TRUE(ImgGetInfoStruct(image.get(), info, &extra));
    EXPECT_EQ(extra.fileType, "DCX");
    EXPECT_EQ(extra.pageCount, 3);
    // Pages count from zero, so 3 is one past the last; the refusal sets imgErrPage and leaves
    // page 0, the last one the loop showed, in place.
    EXPECT_FALSE(ImgSetPage(image.get(), 3));
    EXPECT_EQ(ImgGetStatus(), imgErrPage);
    EXPECT_EQ(ImgGetPage(image.get()), 0);
}

TEST(Dcx, PagesRunToTheNextLargerOffset) {
    // Pages stored in the reverse order of the table.
    std::vector<uint8_t> first = PagePcx(0), second = PagePcx(1);
    // Magic plus three table slots, all zero; only two get filled, so the zero left in the third
    // ends the table.
    std::vector<uint8_t> file(4 + 4 * 3, 0);
    test::PutU32(file, 0, DcxMagic);
    // With a 16-byte header the second page starts at 16 and the first right after it, so the
    // table order is the reverse of the file order.
    const uint32_t secondAt = uint32_t(file.size()), firstAt = secondAt + uint32_t(second.size());
    test::PutU32(file, 4, firstAt);
    test::PutU32(file, 8, secondAt);
    file.insert(file.end(), second.begin(), second.end());
    file.insert(file.end(), first.begin(), first.end());

    TMemoryStream stream(file);
    auto pages = ReadDcxPageTable(stream);
    ASSERT_EQ(pages.size(), 2u);
    // Page 0 is last in the file and runs to its end; page 1 runs up to firstAt, the next larger
    // offset, not to the offset of the entry that follows it in the table.
    EXPECT_EQ(pages[0].offset, firstAt);
    EXPECT_EQ(pages[0].length, int64_t(first.size()));
    EXPECT_EQ(pages[1].length, int64_t(second.size()));
    EXPECT_EQ(LoadDcxPage(stream, pages, 0)->Width(), test::FixturePageWidth(0));
    EXPECT_EQ(LoadDcxPage(stream, pages, 1)->Width(), test::FixturePageWidth(1));
}

TEST(Dcx, DamagedPageTablesAreRefusedWithTheirFault) {
    const std::vector<uint8_t> good = test::MakeThreePageDcx();
    const uint32_t size = uint32_t(good.size());
    // Copies the good file and overwrites the given table slots; slot i sits at byte 4 + 4i, and
    // the messages count pages from one, so slot 1 is page 2.
    auto with = [&](std::initializer_list<std::pair<size_t, uint32_t>> entries) {
        std::vector<uint8_t> b = good;
        for (auto [slot, value] : entries) test::PutU32(b, 4 + 4 * slot, value);
        return b;
    };
    // 1025 slots: 1024 filled offsets and a closing zero, one page over the 1023 allowed; all
    // offsets are equal, yet the count is the fault reported.
    std::vector<uint8_t> tooMany(4 + 4 * 1025, 0);
    test::PutU32(tooMany, 0, DcxMagic);
    for (size_t i = 0; i < 1024; ++i) test::PutU32(tooMany, 4 + 4 * i, uint32_t(tooMany.size() - 1));
    // Two entries naming the first page.
    std::vector<uint8_t> twice = good;
    // Byte 8 is slot 1; 4 + 4·4 is the first byte after the magic, three offsets and the closing
    // zero, where the first page of the three-page file is taken to start.
    test::PutU32(twice, 8, uint32_t(4 + 4 * 4));
    // Five nonzero slots and no closing zero before the end; the entries also point inside the
    // table, but the cut table is the fault reported.
    std::vector<uint8_t> unclosed(4 + 4 * 5);
    test::PutU32(unclosed, 0, DcxMagic);
    for (size_t i = 0; i < 5; ++i) test::PutU32(unclosed, 4 + 4 * i, 8);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"offset past the end", with({{1, size + 100}}), "DCX page 2 starts past the end of the file"},
        {"offset at the end", with({{2, size}}), "DCX page 3 starts past the end of the file"},
        {"offset inside the table", with({{0, 8}}), "DCX page 1 starts inside the page table"},
        {"the same page twice", twice, "DCX page table names the same page twice"},
        {"more than 1023 pages", tooMany, "DCX page table holds more than 1023 pages"},
        {"table cut by the end of the file", unclosed, "DCX page table is cut short by the end of the file"},
        {"no pages", with({{0, 0}}), "DCX file has no pages"},
        {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 4), "DCX page table is cut short by the end of the file"},
    };
    // Each case must fail twice: in the parser as an EZudeveraError with the exact text, and
    // through ImgOpenMem as a missing handle with imgErrFormat and the same status text.
    for (const Case& c : cases) {
        TMemoryStream stream(c.bytes);
        try {
            ReadDcxPageTable(stream);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EZudeveraError& e) {
            EXPECT_STREQ(e.what(), c.text) << c.name;
        }
        // Through the library: no handle, the same text in the status.
        ImgHandle image = ImgOpenMem(c.bytes.data(), c.bytes.size(), "DCX");
        EXPECT_FALSE(image) << c.name;
        EXPECT_EQ(ImgGetStatus(), imgErrFormat) << c.name;
        EXPECT_EQ(ImgGetStatusText(), c.text) << c.name;
    }
}

TEST(Dcx, ABadPageFailsOnlyWhenItIsShown) {
    // Page 2 is a stub of 10 bytes; pages 1 and 3 are whole.
    std::vector<uint8_t> stub(10, 0x0A);
    std::vector<uint8_t> cut = PagePcx(2);
    cut.resize(200); // header and a little of the picture
    std::vector<uint8_t> file = test::MakeDcx({PagePcx(0), stub, cut});
    // Opening succeeds although two pages are damaged, since a page's data is checked only when
    // that page is selected.
    ImgHandle image = ImgOpenMem(file.data(), file.size(), "DCX");
    ASSERT_TRUE(image) << ImgGetStatusText();
    // Index 1 is the stub, named page 2 in the one-based message; the handle stays on page 0.
    EXPECT_FALSE(ImgSetPage(image.get(), 1));
    EXPECT_EQ(ImgGetStatusText(), "DCX page 2 is too short to be a picture");
    EXPECT_EQ(ImgGetPage(image.get()), 0);
    // A page whose data ends early fails like a cut PCX file, and the shown page stays.
    EXPECT_FALSE(ImgSetPage(image.get(), 2));
    EXPECT_NE(ImgGetStatus(), imgOk);
    TBitmapInfoHeader info;
    // The info still describes page 0, so the failed switch left the shown picture in place.
    ASSERT_TRUE(ImgGetInfoStruct(image.get(), info));
    EXPECT_EQ(info.biWidth, test::FixturePageWidth(0));
}
