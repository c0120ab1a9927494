/*
 * Tests TReadAhead, which decodes a PNG, TIFF or BMP file in the background after Start(path,
 * background). Take hands the picture over only when the path, the decode kind and the background
 * match the start and the file is unchanged, and any Take uses up the pending result. The
 * command-line route is also covered: TProgramStart and ReadAheadCommandLine start the decode
 * early, and the viewer's deferred open takes it. Several tests rewrite a red file with blue
 * pixels of the same size and restore its times, so a red result proves that the earlier decode
 * was used.
 */
#include "viewer/ReadAhead.h"

#include "PictureViewer.h"
#include "ViewerFixture.h"
#include "image/BmpGraphic.h"
#include "image/PngGraphic.h"
#include "image/TiffGraphic.h"
#include "platform/FileSettingsStore.h"
#include "platform/ManualScheduler.h"
#include "viewer/CodecBridge.h"
#include "viewer/ProgramStart.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace lumora {
namespace {

using test::TempDir;
using test::ViewerFixture;

::testing::AssertionResult SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    // Size and bit depth are compared first; after that every pixel is compared, and the first
    // difference is reported.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount())
        return ::testing::AssertionFailure() << "size or depth differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    return ::testing::AssertionSuccess();
}

// An uncompressed 24-bit TIFF of one colour: the same size whatever the colour.
std::string WriteFlatTiff(const TempDir& dir, const std::string& name, uint32_t color) {
    TTiffGraphic tiff;
    tiff.NewImage(16, 8, ifRGB24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            tiff.SetPixel(x, y, color);
    tiff.SetCompression(tcNone);
    const std::string path = dir.File(name);
    tiff.SaveToFile(path);
    return path;
}

} // namespace

TEST(ReadAhead, HandsOverThePictureOfTheSameFileOnce) {
    TempDir dir;
    struct Case {
        std::string path;
        ReadAheadKind kind;
        std::unique_ptr<TDibGraphic> (*decode)(const std::string&);
    };
    // Each case pairs a file with the decoder used as the reference for its pixels; the PNG
    // reference uses the same background as Start.
    const Case cases[] = {
        {test::WritePicture<TPngGraphic>(dir, "a.png", 37, 21, ifRGB24), ReadAheadKind::Png,
         [](const std::string& p) { return LoadPng(p, 0x123456); }},
        {test::WritePicture<TTiffGraphic>(dir, "a.tif", 37, 21, ifRGB24), ReadAheadKind::Tiff,
         LoadTiff},
        {test::WritePicture<TBmpGraphic>(dir, "a.bmp", 37, 21, ifColor8), ReadAheadKind::Bmp,
         [](const std::string& p) -> std::unique_ptr<TDibGraphic> {
             auto bmp = std::make_unique<TBmpGraphic>();
             bmp->LoadFromFile(p);
             return bmp;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TReadAhead::KindOf(c.path), c.kind);
        TReadAhead ahead;
        ASSERT_TRUE(ahead.Start(c.path, 0x123456));
        EXPECT_TRUE(ahead.Pending());
        auto picture = ahead.Take(c.path, c.kind, 0x123456);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(SamePixels(*picture, *c.decode(c.path)));
        EXPECT_FALSE(ahead.Pending());
        // A second Take finds nothing because the first one used up the result.
        EXPECT_EQ(ahead.Take(c.path, c.kind, 0x123456), nullptr);
    }
}

TEST(ReadAhead, GivesNothingForAnotherFileDecodeOrBackgroundOrAChangedFile) {
    TempDir dir;
    const std::string png = test::WritePicture<TPngGraphic>(dir, "a.png", 12, 10, ifRGB24);
    const std::string other = test::WritePicture<TPngGraphic>(dir, "b.png", 30, 20, ifRGB24);
    TReadAhead ahead;
    struct Case {
        const char* what;
        std::string path;
        ReadAheadKind kind;
        uint32_t background;
    };
    // Each case differs from the started decode in exactly one respect: background, kind or file.
    const Case cases[] = {
        {"another background", png, ReadAheadKind::Png, 2},
        {"another decode", png, ReadAheadKind::Tiff, 1},
        {"another file", other, ReadAheadKind::Png, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decode is started again for each case because the failed Take before it used up the
        // last one.
        ASSERT_TRUE(ahead.Start(png, 1));
        EXPECT_EQ(ahead.Take(c.path, c.kind, c.background), nullptr);
        EXPECT_FALSE(ahead.Pending()); // used up all the same
    }
    // Written again since the start.
    ASSERT_TRUE(ahead.Start(png, 1));
    // Waiting lets the decode finish before the file is rewritten with the bytes of b.png, and
    // Take then refuses the stale picture.
    ahead.Wait();
    test::WriteFileBytes(png, test::ReadFileBytes(other));
    EXPECT_EQ(ahead.Take(png, ReadAheadKind::Png, 1), nullptr);

    // Nothing is started for other formats, missing files and folders; a
    // damaged file gives nothing, so the open route meets its error itself.
    EXPECT_FALSE(ahead.Start(test::WriteJpeg(dir, "c.jpg", 8, 8), 1));
    EXPECT_FALSE(ahead.Start(dir.File("missing.png"), 1));
    ASSERT_EQ(::mkdir(dir.File("folder.png").c_str(), 0700), 0);
    EXPECT_FALSE(ahead.Start(dir.File("folder.png"), 1));
    // The file starts with the PNG signature but breaks off, so Start accepts it and Take gives
    // nothing.
    test::WriteFileBytes(dir.File("bad.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    ASSERT_TRUE(ahead.Start(dir.File("bad.png"), 1));
    EXPECT_EQ(ahead.Take(dir.File("bad.png"), ReadAheadKind::Png, 1), nullptr);
    EXPECT_FALSE(ahead.Pending());
}

TEST(ReadAhead, CommandLinePictureIsDecodedWhileTheWindowIsBuilt) {
    ViewerFixture f;
    TOpenRoute route{f.context};
    TUndo undo{f.context};
    platform::ManualScheduler scheduler;
    platform::RunningMarker marker{f.dir.File("run")};
    TProgramStart start{f.context, route, undo, scheduler, marker};
    const uint32_t red = MakeColor(255, 0, 0), blue = MakeColor(0, 0, 255);
    const std::string path = WriteFlatTiff(f.dir, "scan.tif", red);
    // TakeCommandLine starts the read-ahead through the context, so it is pending before any
    // activation.
    start.TakeCommandLine({path});
    ASSERT_TRUE(f.context.readAhead->Pending());
    f.context.readAhead->Wait();

    // Other pixels under the same size and time of change: only a picture
    // decoded before can still show red.
    struct stat before {};
    // The size and times recorded here are restored after the rewrite, so the file looks unchanged
    // to any check of size and time.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const auto bluePicture = test::ReadFileBytes(WriteFlatTiff(f.dir, "blue.tif", blue));
    // The blue TIFF must have the same byte count, or the rewrite would change the file size.
    ASSERT_EQ(off_t(bluePicture.size()), before.st_size);
    test::WriteFileBytes(path, bluePicture);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    start.FormActivate();
    scheduler.AdvanceBy(DeferredOpenMs);
    ASSERT_EQ(f.doc.Image().Width(), 16);
    EXPECT_EQ(f.doc.Image().GetPixel(0, 0), red);
    EXPECT_FALSE(f.context.readAhead->Pending());
}

TEST(ReadAhead, PictureDecodedBeforeTheWindowIsTheOneTheViewerShows) {
    TempDir dir;
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    ProgramSettings settings;
    ASSERT_TRUE(StartProgram(settings, store, marker));
    const uint32_t red = MakeColor(255, 0, 0), blue = MakeColor(0, 0, 255);
    const std::string path = WriteFlatTiff(dir, "scan.tif", red);
    // The read-ahead is shared so that the viewer built later can take its result through its
    // services.
    auto ahead = std::make_shared<TReadAhead>();
    ASSERT_TRUE(ReadAheadCommandLine(*ahead, {path}, settings, store));
    ahead->Wait();
    // The file changes under the same size and time of change: only the
    // decode started first can still show red.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    test::WriteFileBytes(path, test::ReadFileBytes(WriteFlatTiff(dir, "blue.tif", blue)));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    platform::ScriptedPrompts prompts;
    platform::ManualScheduler scheduler;
    platform::HeadlessCursor cursor;
    test::NoChooser chooser;
    UnavailableImagingLibrary library;
    // The settings here were built without display bits, so 24 bits are set before the viewer is
    // made.
    settings.SetDisplayBits(24);
    TViewer viewer({prompts, store, scheduler, cursor, chooser, marker, library, {}, ahead},
                   settings);
    viewer.FormCreate({path});
    viewer.FormActivate();
    scheduler.AdvanceBy(DeferredOpenMs);
    ASSERT_EQ(viewer.Document().Image().Width(), 16);
    EXPECT_EQ(viewer.Document().Image().GetPixel(0, 0), red);
    EXPECT_FALSE(ahead->Pending());
}

TEST(ReadAhead, CommandLineReadAheadUsesTheStoredBackgroundAndSkipsJpeg) {
    TempDir dir;
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    const uint32_t stored = 0x00336699;
    {
        ProgramSettings earlier;
        earlier.Viewer.BackColor = stored;
        ASSERT_TRUE(earlier.SaveViewerSettings(store, "/any.png"));
    }
    ProgramSettings settings;
    ASSERT_TRUE(StartProgram(settings, store, marker));
    const std::string png = test::WritePicture<TPngGraphic>(dir, "a.png", 12, 10, ifRGB24);
    TReadAhead ahead;
    ASSERT_TRUE(ReadAheadCommandLine(ahead, {png}, settings, store));
    // Take succeeds only with PictureBackground of the stored colour, which shows that
    // ReadAheadCommandLine read the stored background.
    EXPECT_NE(ahead.Take(png, ReadAheadKind::Png, PictureBackground(stored)), nullptr);
    // A JPEG decode depends on the window it will fill: it waits for it.
    EXPECT_FALSE(
        ReadAheadCommandLine(ahead, {test::WriteJpeg(dir, "b.jpg", 8, 8)}, settings, store));
    EXPECT_FALSE(ahead.Pending());
}

TEST(ReadAhead, StartingTheSameDecodeAgainKeepsTheOneUnderWay) {
    TempDir dir;
    const uint32_t red = MakeColor(255, 0, 0), blue = MakeColor(0, 0, 255);
    const std::string tiff = WriteFlatTiff(dir, "scan.tif", red);
    const std::string png = test::WritePicture<TPngGraphic>(dir, "a.png", 12, 10, ifRGB24);
    TReadAhead ahead;
    ASSERT_TRUE(ahead.Start(tiff, 1));
    ahead.Wait();
    struct stat before {};
    ASSERT_EQ(::stat(tiff.c_str(), &before), 0);
    test::WriteFileBytes(tiff, test::ReadFileBytes(WriteFlatTiff(dir, "blue.tif", blue)));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, tiff.c_str(), times, 0), 0);
    // Starting the same TIFF with the same background again keeps the decode already done, so the
    // picture is still red even though the file is now blue.
    ASSERT_TRUE(ahead.Start(tiff, 1));
    auto picture = ahead.Take(tiff, ReadAheadKind::Tiff, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetPixel(0, 0), red);

    // Another background for a PNG is another decode.
    ASSERT_TRUE(ahead.Start(png, 1));
    // A different background replaces the PNG decode, and Take with background 2 then succeeds.
    ASSERT_TRUE(ahead.Start(png, 2));
    EXPECT_NE(ahead.Take(png, ReadAheadKind::Png, 2), nullptr);
}

} // namespace lumora
