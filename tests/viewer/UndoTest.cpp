/*
 * Exercises TUndo against a viewer fixture. Most tests put a patterned picture into the document,
 * take a backup, spoil or clear the image, and check that undo restores the pixels, format,
 * palette and width. According to the expectations, 8- and 24-bit pictures are backed up as a BMP
 * stream and 1- and 4-bit pictures are not. A backup can sit in memory or in a temporary PCX file
 * named from the context's temp prefix. The hooks allocationProbe and memInfoPath, together with
 * context.display, let tests fake low memory and the figures used in the memory report.
 */
#include "viewer/Undo.h"

#include "ViewerFixture.h"

#include <cstring>

namespace lumora {
namespace {

using platform::Button;
using test::ViewerFixture;

struct UndoTest : ::testing::Test, ViewerFixture {
    // Bound to the fixture's context, so it reads and replaces the same doc the tests inspect.
    TUndo undo{context};

    // Puts a patterned picture of a format into the view.
    void Show(int width, int height, TImageFormat format) {
        auto image = std::make_unique<TDibGraphic>();
        // A 256-step gray palette is the default. Palette formats overwrite it with distinct
        // entries, so a restore that lost the palette would not match.
        TPalette palette = TPalette::Gray(256);
        if (format == ifColor4 || format == ifColor8) {
            for (int i = 0; i < 256; ++i)
                palette.palPalEntry[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
            // Only the first 16 entries count for 4-bit pictures.
            palette.palNumEntries = format == ifColor4 ? 16 : 256;
            image->NewImage(width, height, format, &palette);
        } else {
            image->NewImage(width, height, format);
        }
        // Pixels only; the row padding stays zero as every writer leaves it.
        const int rowBytes = (width * image->BitCount() + 7) / 8;
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < image->Stride(); ++i)
                image->ScanLine(y)[i] = i < rowBytes ? uint8_t(test::PatternByte(i, y)) : 0;
        doc.SetImage(std::move(image));
        doc.TakeInfoFromImage();
    }

    std::vector<uint8_t> Pixels() const {
        // Copies the whole bit buffer, padding included, which is why Show sets the padding to
        // zero.
        return {doc.Image().Bits(), doc.Image().Bits() + doc.Image().ImageSize()};
    }
};

TEST_F(UndoTest, EveryDepthComesBackWithItsPalette) {
    struct Case {
        TImageFormat format;
        bool bmp;
    };
    // The second field is the expected BackupIsBmp result for each format.
    for (Case c : {Case{ifBW, false}, Case{ifColor4, false}, Case{ifGray8, true},
                   Case{ifColor8, true}, Case{ifRGB24, true}}) {
        Show(16, 7, c.format);
        const std::vector<uint8_t> before = Pixels();
        const TPalette palette = doc.Image().Palette();
        ASSERT_TRUE(undo.AutoBackUp()) << int(c.format);
        EXPECT_EQ(undo.BackupIsBmp(), c.bmp);
        EXPECT_TRUE(undo.UndoEnabled());
        EXPECT_EQ(doc.MessagePanel, "Ready.");
        // The edit.
        std::memset(doc.Image().Bits(), 0x5A, doc.Image().ImageSize());
        doc.Image().FreeImage();
        ASSERT_TRUE(undo.mnuUndoClick()) << int(c.format);
        EXPECT_EQ(doc.Image().ImageFormat(), c.format);
        EXPECT_EQ(Pixels(), before) << int(c.format);
        if (c.format != ifRGB24) {
            // Compares 4 << bits bytes, which is 4 bytes for each of 2^bits entries: 8 bytes at 1
            // bit, 64 at 4 bits and 1024 at 8 bits.
            EXPECT_EQ(0, std::memcmp(doc.Image().Palette().palPalEntry, palette.palPalEntry,
                                     4u << FormatBitCount(c.format)));
        }
        EXPECT_EQ(doc.ImageWidth, 16);
        // Undo has a single level, so it is disabled once a restore has been made.
        EXPECT_FALSE(undo.UndoEnabled());
    }
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(UndoTest, BmpBackupHoldsOneCopyOfTheBits) {
    Show(101, 50, ifRGB24);
    ASSERT_TRUE(undo.AutoBackUp());
    // The expected size is 54 header bytes plus the image bits once, so the stream carries no
    // second copy of the pixels.
    EXPECT_EQ(undo.BackupSize(), 54 + int64_t(doc.Image().ImageSize()));
}

TEST_F(UndoTest, SecondUndoIsUnavailable) {
    Show(8, 8, ifRGB24);
    ASSERT_TRUE(undo.AutoBackUp());
    ASSERT_TRUE(undo.mnuUndoClick());
    const std::vector<uint8_t> restored = Pixels();
    // The second undo fails and leaves the restored pixels untouched.
    EXPECT_FALSE(undo.mnuUndoClick());
    EXPECT_EQ(Pixels(), restored);
}

TEST_F(UndoTest, PlaybackEditsWithoutBackupAndKeepsTheLastOne) {
    Show(8, 8, ifRGB24);
    const std::vector<uint8_t> original = Pixels();
    ASSERT_TRUE(undo.AutoBackUp());
    // With recording suppressed, the backup call still succeeds but keeps the earlier copy. Undo
    // therefore returns the picture from before the playback edit.
    context.state.suppressRecording = true;
    std::memset(doc.Image().Bits(), 1, doc.Image().ImageSize());
    EXPECT_TRUE(undo.AutoBackUp());
    EXPECT_TRUE(undo.UndoEnabled());
    context.state.suppressRecording = false;
    ASSERT_TRUE(undo.mnuUndoClick());
    EXPECT_EQ(Pixels(), original);
}

TEST_F(UndoTest, LowMemoryCancelsTheEditWithTwoMessages) {
    Show(64, 64, ifRGB24); // estimate 12288 bytes
    const std::vector<uint8_t> original = Pixels();
    int calls = 0;
    // The first probe grants half the request (6144 of 12288 bytes), which triggers the two boxes.
    // Later probes grant the full amount.
    undo.allocationProbe = [&](int64_t bytes) { return ++calls == 1 ? bytes / 2 : bytes; };
    prompts.Answer(Button::Ok).Answer(Button::Ok);
    EXPECT_FALSE(undo.AutoBackUp());
    EXPECT_FALSE(undo.UndoEnabled());
    EXPECT_EQ(doc.MessagePanel, "Error.");
    EXPECT_EQ(
        prompts.MessageTexts(),
        (std::vector<std::string>{
            "Free memory is fragmented or running low.\nSelect Tools | Memory to clear and check "
            "buffers.\n\nRequired=12288 Actual=6144",
            "\nBackup failed. Free memory is fragmented or running low.\nSelect Tools | Memory to "
            "clear and "
            "check buffers.\n\nIt is recommended that you save modifications\nto a file now; then "
            "close and "
            "restart application."}));
    // Memory was fine again afterwards, so the picture went through the undo
    // file and came back unchanged.
    EXPECT_EQ(Pixels(), original);
    EXPECT_FALSE(test::FileExists(undo.UndoFileName()));

    // An allocation that fails outright shows no box of its own.
    undo.allocationProbe = [](int64_t) { return int64_t(-1); };
    // A probe result of -1 also counts as low memory.
    EXPECT_TRUE(undo.MemoryRunningLow());
}

TEST_F(UndoTest, UndoFileRoundTripAndNaming) {
    // A fixed prefix makes the temporary file name predictable, and the name shows the value as
    // eight hex digits.
    context.tempPrefix = platform::TempPrefix(0xABCDEF);
    Show(10, 6, ifColor8);
    const std::vector<uint8_t> original = Pixels();
    // Both copy calls return false on success, as these assertions show. Passing true writes the
    // PCX file, and a later restore deletes it.
    ASSERT_FALSE(undo.CopyToUndoBitmap(true));
    EXPECT_TRUE(undo.UndoInFile());
    EXPECT_EQ(undo.UndoFileName(), platform::TempFileName(context.tempPrefix, "brix_undo.pcx"));
    EXPECT_NE(undo.UndoFileName().find("00ABCDEF"), std::string::npos);
    EXPECT_TRUE(test::FileExists(undo.UndoFileName()));
    doc.ClearImage();
    ASSERT_FALSE(undo.CopyFromUndoBitmap());
    EXPECT_EQ(Pixels(), original);
    EXPECT_FALSE(test::FileExists(undo.UndoFileName()));

    // In memory.
    ASSERT_FALSE(undo.CopyToUndoBitmap(false));
    EXPECT_FALSE(undo.UndoInFile());
    doc.ClearImage();
    ASSERT_FALSE(undo.CopyFromUndoBitmap());
    EXPECT_EQ(Pixels(), original);
    // The in-memory copy was used up by the restore above, so a second restore reports failure.
    EXPECT_TRUE(undo.CopyFromUndoBitmap()); // consumed
}

TEST_F(UndoTest, RecoverBitmapRestartsTheLibraryAndKeepsThePicture) {
    Show(9, 9, ifRGB24);
    const std::vector<uint8_t> original = Pixels();
    undo.RecoverBitmap();
    EXPECT_EQ(library.restarts, 1);
    EXPECT_EQ(Pixels(), original);
}

TEST_F(UndoTest, BatchCopy) {
    Show(5, 5, ifRGB24);
    const std::vector<uint8_t> original = Pixels();
    // The batch copy is separate from the undo copy. MemoryReport with its first argument true
    // frees it, and a restore after that sets BatchError.
    undo.CopyToBackUp();
    ASSERT_TRUE(undo.HasBatchCopy());
    std::memset(doc.Image().Bits(), 0, doc.Image().ImageSize());
    undo.CopyFromBackUp();
    EXPECT_EQ(Pixels(), original);
    EXPECT_FALSE(undo.BatchError());
    undo.MemoryReport(true, 0); // frees the batch copy
    undo.CopyFromBackUp();
    EXPECT_TRUE(undo.BatchError());
}

TEST_F(UndoTest, MemoryReportFromMemInfo) {
    test::WriteFileBytes(dir.File("meminfo"), [] {
        // The figures are in kB, and the report shows them in Mb; for example 8388608 kB / 1024 =
        // 8192 Mb.
        std::string text = "MemTotal:        8388608 kB\nMemFree:          100000 "
                           "kB\nMemAvailable:    2097152 kB\n"
                           "SwapTotal:       1048576 kB\nSwapFree:         524288 "
                           "kB\nCommitted_AS:    3145728 kB\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    undo.memInfoPath = dir.File("meminfo");
    // The probe grants every request, so the largest-block line does not depend on the real
    // machine.
    undo.allocationProbe = [](int64_t bytes) { return bytes; };
    context.display = {24, 1920, 1200};
    std::string report = undo.MemoryReport(false, 42);
    std::vector<std::string> lines;
    // Splits on newlines while keeping empty pieces, including a trailing one, so 13 lines means
    // 12 newlines.
    for (size_t at = 0, next; at <= report.size(); at = next + 1) {
        next = report.find('\n', at);
        if (next == std::string::npos) next = report.size();
        lines.push_back(report.substr(at, next - at));
    }
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Memory Utilization: 75 (100=max)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Total Physical Memory: 8192 Mb");
    EXPECT_EQ(lines[3], "Available Physical Memory: 2048 Mb");
    EXPECT_EQ(lines[4], "Total Swap Space: 1024 Mb");
    EXPECT_EQ(lines[5], "Free Swap Space: 512 Mb");
    EXPECT_EQ(lines[6], "Committed Memory: 3072 Mb");
    EXPECT_EQ(lines[7], "Largest Free Block: 255 Mb");
    EXPECT_EQ(lines[9].rfind("Kernel version: ", 0), 0u);
    EXPECT_EQ(lines[10], "Display: 1920 x 1200 (24 bpp)");
    EXPECT_EQ(lines[12], "Viewer bookmarks: 42 items");
    const std::string fromExplorer = undo.MemoryReport(true, 42);
    // With the first argument true the report has 10 newlines instead of 12.
    EXPECT_EQ(std::count(fromExplorer.begin(), fromExplorer.end(), '\n'), 10);
}

TEST(BackupImageTest, RefusesBrokenStreams) {
    TDibGraphic image;
    // An empty stream, a two-byte stream, an all-zero 54-byte header and a valid BMP stream cut
    // short by one byte must each throw EZudeveraError.
    std::vector<std::vector<uint8_t>> broken = {{}, {'B', 'M'}, std::vector<uint8_t>(54, 0)};
    TDibGraphic source;
    test::FillPattern(source, 4, 4, ifRGB24);
    TMemoryStream good;
    WriteBmpImage(source, good);
    std::vector<uint8_t> cut = good.Data();
    cut.resize(cut.size() - 1);
    broken.push_back(cut);
    for (auto& bytes : broken) {
        TMemoryStream stream(bytes);
        EXPECT_THROW(ReadBmpImage(stream, image), EZudeveraError);
    }
}

} // namespace
} // namespace lumora
