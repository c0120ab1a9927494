/*
 * Exercises the save command route from start to finish. Each test starts from a fixture whose 64
 * × 48 source picture is already opened, queues answers for the save dialog and the message boxes,
 * runs mnuSaveClick, and then checks the written file, the recorded prompts and the document
 * state. The fixture replaces the free-space query with a fixed large value, so only the
 * disk-space test depends on it. The route's static helpers for extensions, filter text, control
 * flags and extension replacement are checked without any dialog. The last two tests call gray
 * reduction and BMP stream repair directly.
 */
#include "viewer/SaveRoute.h"

#include "ViewerFixture.h"
#include "image/PngGraphic.h"
#include "image/TiffGraphic.h"
#include "viewer/GrayReduction.h"
#include "viewer/ImageInfo.h"
#include "viewer/OpenRoute.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace lumora {
namespace {

using platform::Button;
using platform::SaveAnswer;
using test::ViewerFixture;

// The viewer fixture supplies context, doc, settings, dir, prompts and library, which every test
// below uses unqualified.
struct SaveRouteTest : ::testing::Test, ViewerFixture {
    platform::IgnorableConfirmation confirmations;
    // Declared after confirmations because members are initialised in declaration order, so the
    // confirmation object exists before the route receives it.
    TSaveRoute route{context, confirmations};
    std::string source;

    // The width ReadImageInfo finds in a written file (0 when unreadable).
    int WrittenWidth(const std::string& path) {
        TViewerDocument probe;
        // Any result other than iiImage gives 0, so a comparison with 64 fails both for a wrong
        // width and for a file the reader rejects.
        return ReadImageInfo(path, probe, library) == iiImage ? probe.ImageWidth : 0;
    }

    SaveRouteTest() {
        // Reports 1 TiB free (1 shifted left by 40), so the space check cannot block a save unless
        // a test swaps this function.
        route.freeSpace = [](const std::string&) { return int64_t(1) << 40; };
        // This file name is the source of the dialog's default name "source", which the second
        // test checks.
        source = test::WritePicture<TBmpGraphic>(dir, "source.bmp", 64, 48, ifRGB24);
        doc.SetCurrentFile(source);
        TOpenRoute open(context);
        // Opening through the real open route loads the pixels into doc, so every save writes
        // actual image data.
        EXPECT_TRUE(open.BtnOpenEx());
        // The trailing slash matters, because the dialog's initialFolder is later compared with
        // this exact string.
        settings.SaveDir = dir.Path() + "/";
    }
};

TEST_F(SaveRouteTest, EntriesAndTheirExtensions) {
    // Index 0 is a placeholder because the entries run from 1 to 12. Entries 4 and 5 share jpg,
    // and entries 7 to 12 all share tif.
    const char* expected[] = {"",    "bmp", "pcx", "png", "jpg", "jpg", "tga",
                              "tif", "tif", "tif", "tif", "tif", "tif"};
    for (int entry = 1; entry <= 12; ++entry)
        EXPECT_EQ(TSaveRoute::DefaultExtension(entry), expected[entry]);
    // Without the one-bit option the filter holds 9 entries. With it there are 12, and the last
    // one is Packbits TIFF.
    EXPECT_EQ(platform::ParseFileFilter(TSaveRoute::Filter(false)).size(), 9u);
    auto twelve = platform::ParseFileFilter(TSaveRoute::Filter(true));
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve[11].name, "TIF (Packbits TIFF)");
    EXPECT_TRUE(TSaveRoute::ControlsFor(seJpegGray).quality);
    EXPECT_TRUE(TSaveRoute::ControlsFor(sePng).progressive);
    EXPECT_FALSE(TSaveRoute::ControlsFor(sePng).quality);
    EXPECT_FALSE(TSaveRoute::ControlsFor(seTga).progressive);

    struct Case {
        const char* typed;
        int entry;
        const char* written;
    };
    // A wrong extension is replaced, and one that already matches is kept in its own case. A
    // missing extension is appended, a dot in a folder name is not read as an extension, and .tiff
    // becomes .tif.
    const Case cases[] = {{"/d/photo.png", seTga, "/d/photo.tga"},
                          {"/d/photo.JPG", seJpegColor, "/d/photo.JPG"},
                          {"/d/photo", sePcx, "/d/photo.pcx"},
                          {"/d/my.photos/photo", seBmp, "/d/my.photos/photo.bmp"},
                          {"/d/scan.tiff", seTiffDeflate, "/d/scan.tif"}};
    for (const Case& c : cases)
        EXPECT_EQ(TSaveRoute::WithEntryExtension(c.typed, c.entry), c.written);
}

TEST_F(SaveRouteTest, SavesUnderTheEntryExtensionAndUpdatesTheDocument) {
    // The picture is marked modified so the test can see a successful save clear the flag.
    doc.ImageModified = true;
    // The typed name ends in .png but the chosen entry is TGA, so the file is written as out.tga
    // and no out.png appears.
    prompts.AnswerSave(dir.File("out.png"), seTga);
    ASSERT_TRUE(route.mnuSaveClick());
    const auto& request = std::get<platform::SaveFileRequest>(prompts.Last().request);
    EXPECT_EQ(request.title, "Save Image As");
    EXPECT_EQ(request.fileName, "source");
    EXPECT_EQ(request.initialFolder, dir.Path() + "/");
    EXPECT_FALSE(test::FileExists(dir.File("out.png")));
    TTgaGraphic back;
    back.LoadFromFile(dir.File("out.tga"));
    EXPECT_EQ(back.Width(), 64);
    // Row 5 is compared over 64 pixels × 3 bytes = 192 bytes against the document image, which
    // shows that the TGA pixel order survives the round trip.
    EXPECT_EQ(0, std::memcmp(back.ScanLine(5), doc.Image().ScanLine(5), 64 * 3));
    EXPECT_EQ(doc.CurrentFile, dir.File("out.tga"));
    EXPECT_EQ(doc.WindowCaption, "out.tga - Lumora 6.71");
    EXPECT_FALSE(doc.ImageModified);
    EXPECT_EQ(doc.MessagePanel, "Ready.");
    EXPECT_EQ(settings.SaveDir, dir.Path() + "/");
}

TEST_F(SaveRouteTest, EveryEntryWritesAReadableFile) {
    struct Case {
        int entry;
        const char* name;
    };
    const Case cases[] = {{seBmp, "e.bmp"},         {sePcx, "e.pcx"},
                          {sePng, "e.png"},         {seJpegColor, "e.jpg"},
                          {seTga, "e.tga"},         {seTiff, "e.tif"},
                          {seTiffDeflate, "f.tif"}, {seTiffAdobeDeflate, "g.tif"}};
    for (const Case& c : cases) {
        prompts.AnswerSave(dir.File(c.name), c.entry);
        // Only the Adobe deflate entry shows a warning box, so only that entry gets an Ignore
        // answer queued before the save.
        if (c.entry == seTiffAdobeDeflate) prompts.Answer(Button::Ignore); // its warning
        ASSERT_TRUE(route.mnuSaveClick()) << c.name;
        EXPECT_EQ(WrittenWidth(dir.File(c.name)), 64) << c.name;
    }
    EXPECT_TRUE(prompts.Mistakes().empty());
}

TEST_F(SaveRouteTest, OneBitPicturesOfferTheFaxEntries) {
    auto bw = std::make_unique<TDibGraphic>();
    test::FillPattern(*bw, 64, 16, ifBW);
    // The 1-bit picture replaces the opened colour one. TakeInfoFromImage then refreshes the
    // document's info, so the route sees the one-bit depth and offers the 12-entry filter.
    doc.SetImage(std::move(bw));
    doc.TakeInfoFromImage();
    // The name has no extension, so the fax entry appends .tif.
    prompts.AnswerSave(dir.File("fax"), seTiffFax4);
    ASSERT_TRUE(route.mnuSaveClick());
    const auto& request = std::get<platform::SaveFileRequest>(prompts.Last().request);
    EXPECT_EQ(platform::ParseFileFilter(request.filter).size(), 12u);
    TTiffGraphic tiff;
    tiff.LoadPage(dir.File("fax.tif"), -1);
    // Compression tag 4 together with 1 bit per pixel shows that the fax group 4 variant was
    // written.
    EXPECT_EQ(tiff.InfoCompressionTag(), 4);
    EXPECT_EQ(tiff.InfoBitsPerPixel(), 1);
}

TEST_F(SaveRouteTest, QualityOutsideTheRangeIsWrittenAsFifty) {
    struct Case {
        int quality;
        const char* name;
    };
    // Quality 50 and 200 give the same bytes; 90 gives others.
    for (Case c :
         {Case{50, "q50.jpg"}, Case{200, "q200.jpg"}, Case{-3, "qneg.jpg"}, Case{90, "q90.jpg"}}) {
        prompts.AnswerSave(
            SaveAnswer{.path = dir.File(c.name), .filterIndex = seJpegColor, .quality = c.quality});
        ASSERT_TRUE(route.mnuSaveClick());
    }
    EXPECT_EQ(test::ReadFileBytes(dir.File("q50.jpg")), test::ReadFileBytes(dir.File("q200.jpg")));
    EXPECT_EQ(test::ReadFileBytes(dir.File("q50.jpg")), test::ReadFileBytes(dir.File("qneg.jpg")));
    EXPECT_NE(test::ReadFileBytes(dir.File("q50.jpg")), test::ReadFileBytes(dir.File("q90.jpg")));
}

TEST_F(SaveRouteTest, OverwriteQuestion) {
    test::WriteFileBytes(dir.File("taken.bmp"), {1, 2, 3});
    // No shows the dialog again; Cancel ends the command.
    prompts.AnswerSave(dir.File("taken.bmp"), seBmp).Answer(Button::No);
    prompts.AnswerSave(dir.File("taken.bmp"), seBmp).Answer(Button::Cancel);
    EXPECT_FALSE(route.mnuSaveClick());
    EXPECT_EQ(test::ReadFileBytes(dir.File("taken.bmp")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(prompts.Beeps(), 2);
    EXPECT_EQ(prompts.MessageTexts(),
              (std::vector<std::string>{dir.File("taken.bmp") + " exists.\nOverwrite?",
                                        dir.File("taken.bmp") + " exists.\nOverwrite?"}));
    EXPECT_EQ(doc.CurrentFile, source);

    // Answering Yes replaces the three-byte file with a readable BMP that is 64 pixels wide.
    prompts.AnswerSave(dir.File("taken.bmp"), seBmp).Answer(Button::Yes);
    EXPECT_TRUE(route.mnuSaveClick());
    EXPECT_EQ(WrittenWidth(dir.File("taken.bmp")), 64);
}

TEST_F(SaveRouteTest, AdobeDeflateWarningUntilIgnored) {
    // The text holds literal backslash-n pairs rather than line breaks, because it is compared as
    // the prompt recorder stores it.
    const std::string warning = "[Warning] This TIFF deflate format should be used to "
                                "export\\nimages to Adobe PhotoShop and "
                                "ImageReady.\\n\\nMany apps will NOT read this TIFF "
                                "variant.\\n\\n[Ignore] avoids this dialog (for "
                                "experts). (OK, Ignore) -> ";
    prompts.Answer(Button::Ok).Answer(Button::Ignore);
    // The first Adobe change shows the warning and takes OK, and TIFF shows nothing. The second
    // Adobe change takes Ignore, after which the third shows nothing, and PNG never warns. That
    // leaves exactly two shown entries.
    for (int entry : {seTiffAdobeDeflate, seTiff, seTiffAdobeDeflate, seTiffAdobeDeflate, sePng})
        route.SaveDialogTypeChange(entry);
    EXPECT_EQ(Shown(), (std::vector<std::string>{warning + "OK", warning + "Ignore"}));
}

TEST_F(SaveRouteTest, NotEnoughDiskSpaceKeepsEverything) {
    // 1024 × 342 × 3 bytes, truncated to 4 KiB: 1 MiB.
    doc.SetCurrentFile(test::WritePicture<TBmpGraphic>(dir, "wide.bmp", 1024, 342, ifRGB24));
    TOpenRoute open(context);
    ASSERT_TRUE(open.BtnOpenEx());
    const std::string shown = doc.CurrentFile;
    // 10 KiB are free against the 1024 Kb required, so the route refuses and reports both figures
    // in Kb. The queued Ok dismisses that warning box.
    route.freeSpace = [](const std::string&) { return int64_t(10 * 1024); };
    prompts.AnswerSave(dir.File("big.bmp"), seBmp).Answer(Button::Ok);
    doc.ImageModified = true;
    EXPECT_FALSE(route.mnuSaveClick());
    EXPECT_EQ(prompts.Last().text,
              "Insufficient disk space.\nReq.: 1024 Kb\nFree: 10 Kb\n\nSave operation failed.");
    EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Warning);
    EXPECT_FALSE(test::FileExists(dir.File("big.bmp")));
    // A refused save changes nothing: no file is written, the current file stays the same, and the
    // picture is still marked modified.
    EXPECT_EQ(doc.CurrentFile, shown);
    EXPECT_TRUE(doc.ImageModified);
    // Unknown free space (0 or failure) does not stop the save.
    route.freeSpace = [](const std::string&) { return int64_t(-1); };
    prompts.AnswerSave(dir.File("big.bmp"), seBmp);
    EXPECT_TRUE(route.mnuSaveClick());
}

TEST_F(SaveRouteTest, WriteFailureNamesEntryTargetAndReason) {
    // A read-only file and a folder named like the picture: both stay as they were.
    const std::string readOnly = dir.File("locked.pcx");
    test::WriteFileBytes(readOnly, {'o', 'l', 'd'});
    // Mode 0444 makes the file read-only. The folder created next to it makes the second target a
    // directory rather than a file.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir.File("folder.pcx").c_str(), 0755), 0);
    struct Case {
        std::string target;
        std::string reason;
    };
    const Case cases[] = {
        {dir.File("no such folder/x.pcx"), "No such file or directory"},
        {readOnly, "Permission denied"},
        {dir.File("folder.pcx"), "It is a folder, not a file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        prompts.AnswerSave(c.target, sePcx);
        if (test::FileExists(c.target)) prompts.Answer(Button::Yes); // "Overwrite?"
        // The queued Ok dismisses the error box that each failing save shows.
        prompts.Answer(Button::Ok);
        EXPECT_FALSE(route.mnuSaveClick());
        // Format 2 is the PCX entry. The target appears twice, and the message ends with the
        // system's reason text.
        EXPECT_EQ(prompts.Last().text, "Lumora 6.71 Write failure.\nSave Format=2\n" + c.target +
                                           "\n\nCannot create file \"" + c.target + "\". " +
                                           c.reason);
        EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Error);
        // A failed write leaves the current file and the status text as they were.
        EXPECT_EQ(doc.CurrentFile, source);
        EXPECT_EQ(doc.MessagePanel, "Ready.");
    }
    EXPECT_EQ(test::ReadFileBytes(readOnly), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The folder is still empty, so nothing was created inside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("folder.pcx")), {}), 0);
}

TEST_F(SaveRouteTest, GrayJpegReducesColourPicturesFirst) {
    prompts.AnswerSave(dir.File("grey.jpg"), seJpegGray);
    ASSERT_TRUE(route.mnuSaveClick());
    // The gray entry converts the document's own image to 8-bit gray, not only the file, and the
    // JPEG header reports one component.
    EXPECT_EQ(doc.Image().ImageFormat(), ifGray8);
    EXPECT_EQ(doc.ImageDepth, 8);
    TJpegImage jpeg;
    EXPECT_EQ(jpeg.ReadHeader(dir.File("grey.jpg")).components, 1);
}

TEST(GrayReductionTest, DiffusionKeepsTheMeanTone) {
    // A flat colour whose luminance lies between two grey levels: the dithered
    // result mixes both levels and keeps the average.
    TDibGraphic colour;
    colour.NewImage(64, 64, ifRGB24);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            colour.SetPixel(x, y, MakeColor(101, 100, 100)); // luma 100.299
    TDibGraphic grey;
    ReduceToGray256(colour, grey);
    ASSERT_EQ(grey.ImageFormat(), ifGray8);
    int64_t sum = 0, high = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int v = grey.ScanLine(y)[x];
            EXPECT_TRUE(v == 100 || v == 101);
            sum += v;
            high += v == 101;
        }
    // The mean over 4096 pixels lands within 0.01 of 100.299. About 0.299 × 4096 ≈ 1225 pixels
    // should read 101, so more than 1000 shows the values were dithered rather than rounded.
    EXPECT_NEAR(double(sum) / 4096.0, 100.299, 0.01);
    EXPECT_GT(high, 1000);
    // Palette pictures map through their colours.
    TDibGraphic bw;
    bw.NewImage(9, 2, ifBW);
    // 0xAA sets bits 1,0,1,0 in each byte, so with the most significant bit first, pixel 0 reads 1
    // and pixel 1 reads 0. The checks expect these to map to 255 and 0.
    std::fill_n(bw.Bits(), bw.ImageSize(), uint8_t(0xAA));
    ReduceToGray256(bw, grey);
    EXPECT_EQ(grey.ScanLine(0)[0], 255);
    EXPECT_EQ(grey.ScanLine(0)[1], 0);
}

TEST(BmpRepairTest, MovesPixelsBehindTheHeaders) {
    TBmpGraphic bmp;
    test::FillPattern(bmp, 5, 3, ifRGB24);
    TMemoryStream compact;
    bmp.SaveToStream(compact);
    // Pixels that already follow the 54-byte headers need no repair, so the call returns false.
    EXPECT_FALSE(RepairBmpStream(compact));

    // The same file with 32 stray bytes between the headers and the pixels,
    // written as a platform writer that aligns its pixel data would.
    std::vector<uint8_t> bytes = compact.Data();
    // imageSize counts every byte after the 54 header bytes. Its low two bytes go into the
    // image-size field at offsets 34 and 35, while the pixel-offset field is left unchanged.
    const uint32_t imageSize = uint32_t(bytes.size() - 54);
    bytes[34] = uint8_t(imageSize);
    bytes[35] = uint8_t(imageSize >> 8);
    bytes.insert(bytes.begin() + 54, 32, 0xCC);
    bytes[46] = 7; // colours used
    TMemoryStream gap(bytes);
    ASSERT_TRUE(RepairBmpStream(gap));
    std::vector<uint8_t> expected = compact.Data();
    expected[34] = uint8_t(imageSize);
    expected[35] = uint8_t(imageSize >> 8);
    // Repair must move the pixels back behind the headers and restore colours used. The result
    // equals the compact stream except for the image-size bytes set above.
    EXPECT_EQ(gap.Data(), expected);
}

} // namespace
} // namespace lumora
