// TIFF reading and writing: every write compression for every format it
// accepts, pages, header queries, files made with libtiff directly (the
// variants our writer never produces) and damaged files.
#include "image/CodecRegistry.h"
#include "image/ImageGuard.h"
#include "image/TiffGraphic.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstring>
#include <random>

using namespace lumora;
using lumora::test::TempDir;

namespace {

// ---- fixtures made with libtiff ----

struct TiffSpec {
    // The defaults make an 8 × 4 grey file with one byte per pixel, uncompressed, in one plane.
    uint32_t width = 8;
    uint32_t height = 4;
    uint16_t bitsPerSample = 8;
    // Samples per pixel; together with planar, this decides how MakeTiff splits the pixel buffer.
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    // With PLANARCONFIG_SEPARATE, each sample is written as its own plane of rows.
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint32_t rowsPerStrip = 0; // 0: libtiff's choice
    uint32_t tileSide = 0;     // tiled when set (a multiple of 16)
    // MakeTiff splits this into three equal thirds, so its size must be a multiple of three.
    std::vector<uint16_t> colorMap; // all red values, then green, then blue
};

// Pixels are given as packed scanlines (for separate planes: plane after plane).
std::vector<uint8_t> MakeTiff(const TiffSpec& s, const std::vector<uint8_t>& pixels) {
    // libtiff writes to a path, so the file is made in a temporary directory and then read back as
    // bytes.
    TempDir dir;
    std::string path = dir.File("made.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // EXPECT_NE only records a failure, so the calls below still run with the returned handle.
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
    // Quality belongs to libtiff's JPEG codec, so it is set only after the compression is JPEG.
    if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    if (!s.colorMap.empty()) {
        size_t n = s.colorMap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, s.colorMap.data(), s.colorMap.data() + n, s.colorMap.data() + 2 * n);
    }
    size_t planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
    // Asked for after width, bits, samples and planar configuration are set, since the scanline
    // size is derived from them.
    size_t rowBytes = size_t(TIFFScanlineSize(tif));
    if (s.tileSide) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileSide);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileSide);
        // Tile sides are multiples of 16, so tile columns start on whole bytes.
        size_t tileRowBytes = size_t(TIFFTileRowSize(tif));
        // Holds one whole tile; the fill before each tile zero-pads the partial tiles at the right
        // and bottom edges.
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
        for (uint32_t ty = 0; ty < s.height; ty += s.tileSide)
            for (uint32_t tx = 0; tx < s.width; tx += s.tileSide) {
                std::fill(tile.begin(), tile.end(), 0);
                // Byte offset of the tile's first column within a packed row; for example, column
                // 16 of 3-sample 8-bit data starts at byte 48.
                size_t from = tx * s.bitsPerSample * s.samples / 8;
                // Rows below the image height stay zero. Each copy is cut to what is left of the
                // row, so the last tile column reads no further than the row's end.
                for (uint32_t y = 0; y < s.tileSide && ty + y < s.height; ++y)
                    std::memcpy(&tile[y * tileRowBytes], &pixels[(ty + y) * rowBytes + from],
                                std::min(tileRowBytes, rowBytes - from));
                EXPECT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
            }
    } else {
        // A rowsPerStrip of 0 lets libtiff choose its default strip size.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
        std::vector<uint8_t> row(rowBytes);
        for (size_t plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < s.height; ++y) {
                // Row y of plane p starts at (p × height + y) × rowBytes in the input.
                std::memcpy(row.data(), &pixels[(plane * s.height + y) * rowBytes], rowBytes);
                // TIFFWriteScanline returns 1 on success; the plane index is the sample number
                // when planes are separate.
                EXPECT_EQ(TIFFWriteScanline(tif, row.data(), y, uint16_t(plane)), 1);
            }
    }
    // Closing flushes the directory, so the file is complete only after this call.
    TIFFClose(tif);
    return lumora::test::ReadFileBytes(path);
}

// A gradient with some structure, one byte per sample.
std::vector<uint8_t> Samples(size_t count, unsigned seed = 1) {
    std::vector<uint8_t> v(count);
    // For example, seed 1 and i = 13 give 91 + 1 = 92; larger products wrap to a byte.
    for (size_t i = 0; i < count; ++i) v[i] = uint8_t(i * 7 + seed * (i / 13));
    return v;
}

// Page indices start at 1; index 1 is the first directory.
std::unique_ptr<TTiffGraphic> Load(const std::vector<uint8_t>& bytes, int index = 1) {
    TMemoryStream stream(bytes);
    auto image = std::make_unique<TTiffGraphic>();
    image->LoadImageFromStream(stream, index);
    return image;
}

// Tag values of the first directory, read back with libtiff.
struct WrittenTags {
    // A field keeps its zero when the file has no such tag and libtiff supplies no default.
    uint16_t compression = 0, photometric = 0, bitsPerSample = 0, samples = 0, unit = 0;
    // Starts at PREDICTOR_NONE so files without the tag compare as "no predictor".
    uint16_t predictor = PREDICTOR_NONE;
    uint32_t rowsPerStrip = 0, t4Options = 0;
    float xRes = 0, yRes = 0;
    std::string software, dateTime;
    std::vector<uint8_t> firstRow;
};

// The bytes go to a temporary file because libtiff opens files by path.
WrittenTags ReadTags(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    std::string path = dir.File("w.tif");
    lumora::test::WriteFileBytes(path, bytes);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    WrittenTags t;
    char* text = nullptr;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bitsPerSample);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &t.t4Options);
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &t.predictor); // only deflate and LZW files have one
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &t.unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.xRes);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &t.yRes);
    if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &text)) t.software = text;
    if (TIFFGetField(tif, TIFFTAG_DATETIME, &text)) t.dateTime = text;
    t.firstRow.resize(size_t(TIFFScanlineSize(tif)));
    // libtiff decodes row 0 of sample 0, so this shows the stored bits after any compression is
    // undone.
    TIFFReadScanline(tif, t.firstRow.data(), 0, 0);
    TIFFClose(tif);
    return t;
}

// Varied pixels with long runs on the left (so run-length and fax coders
// have work) and, for colour formats, an arbitrary palette.
void FillTestImage(TTiffGraphic& image, int width, int height, TImageFormat format) {
    // Seeded from width and format, so each image is the same on every run.
    std::mt19937 random(unsigned(width * 31 + format));
    // RGB images get no palette; grey and bilevel formats keep DefaultPalette, and only colour
    // palettes get random entries.
    TPalette palette = format == ifRGB24 ? TPalette{} : DefaultPalette(format);
    if (format == ifColor4 || format == ifColor8)
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i] = TRgbQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    // 300 and 150 are the horizontal and vertical resolutions that later checks read through XDpi,
    // YDpi and the resolution tags.
    image.NewImage(width, height, format, format == ifRGB24 ? nullptr : &palette, 300, 150);
    // Run pixels use the last entry, e.g. index 255 for 8-bit colour or 1 for bilevel.
    int entries = palette.palNumEntries;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Runs fill the left half of rows 0–4, 10–14 and so on.
            bool run = x < width / 2 && (y / 5) % 2 == 0;
            if (format == ifRGB24)
                image.SetPixel(x, y, run ? 0x3366CCu : random() & 0xFFFFFF);
            else
                image.SetPixelIndex(x, y, run ? entries - 1 : int(random() % unsigned(entries)));
        }
}

// Compares the colours GetPixel returns, not raw bits, and stops at the first difference.
void ExpectSamePixels(const TDibGraphic& expected, const TDibGraphic& actual) {
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(actual.GetPixel(x, y), expected.GetPixel(x, y)) << "at " << x << "," << y;
}

// Only EZudeveraError is caught; any other exception escapes and fails the test.
std::string ErrorOf(const std::vector<uint8_t>& bytes) {
    try {
        Load(bytes);
    } catch (const EZudeveraError& e) {
        return e.what();
    }
    return "(loaded)";
}

} // namespace

// ---- writing and reading back ----

TEST(TiffGraphic, EveryCompressionRoundTripsEveryFormatItAccepts) {
    // Each row gives a library code, the TIFF tag it must write, the RowsPerStrip it must write,
    // and the code Compression() reports after loading.
    struct Expected {
        int code;
        uint16_t tag;
        uint32_t rowsPerStrip;
        int codeAfterLoad;
    };
    // Fax codes write strips of 256 rows and the others strips of 16. ZLib Adobe writes tag 8 but
    // reports tcZLib after loading.
    const Expected codes[] = {
        {tcNone, 1, 16, tcNone},   {tcPackbits, 32773, 16, tcPackbits}, {tcFaxG3, 3, 256, tcFaxG3},
        {tcFaxG3_2D, 3, 256, tcFaxG3_2D}, {tcFaxG4, 4, 256, tcFaxG4},  {tcZLib, 32946, 16, tcZLib},
        {tcZLibAdobe, 8, 16, tcZLib},
    };
    for (TImageFormat format : {ifBW, ifGray4, ifGray8, ifColor4, ifColor8, ifRGB24}) {
        for (const Expected& c : codes) {
            // Pairs the writer refuses are skipped, so each format is round-tripped only with the
            // codes it accepts.
            if (!TTiffGraphic::CompressionAllowed(c.code, format)) continue;
            SCOPED_TRACE(ImageFormatText(format) + " / " + TTiffGraphic::WriteCompressionName(c.code));
            TTiffGraphic source;
            // Taller than one strip and an odd width, so padding and strip ends are in play.
            FillTestImage(source, 37, format == ifBW ? 300 : 40, format);
            source.SetCompression(c.code);

            // Written after other bytes and read from there.
            TMemoryStream stream;
            // Six bytes placed before the TIFF check that saving and loading work from the
            // stream's position, not from offset zero.
            stream.WriteBuffer("prefix", 6);
            source.SaveToStream(stream);
            stream.SetPosition(6);
            TTiffGraphic back;
            back.LoadFromStream(stream);

            EXPECT_EQ(back.ImageFormat(), format);
            ExpectSamePixels(source, back);
            if (format != ifRGB24) {
                for (int i = 0; i < source.Palette().palNumEntries; ++i)
                    ASSERT_EQ(back.Palette().palPalEntry[i], source.Palette().palPalEntry[i]) << "entry " << i;
            }
            // The 300 × 150 resolution from FillTestImage must survive the round trip.
            EXPECT_EQ(back.XDpi(), 300);
            EXPECT_EQ(back.YDpi(), 150);
            EXPECT_EQ(back.Compression(), c.codeAfterLoad);

            // The prefix is removed before libtiff reads the tags, since the file's offsets count
            // from its own first byte.
            auto tags = ReadTags(std::vector<uint8_t>(stream.Data().begin() + 6, stream.Data().end()));
            EXPECT_EQ(tags.compression, c.tag);
            EXPECT_EQ(tags.rowsPerStrip, c.rowsPerStrip);
            // Bit 0 of Group3Options marks two-dimensional coding, so it is set only for the 2D
            // fax code.
            EXPECT_EQ(tags.t4Options, c.code == tcFaxG3_2D ? 1u : 0u);
            // Deflate stores grey and colour samples as differences; palette
            // indices and the other compressions store them as they are.
            const bool differenced = (c.code == tcZLib || c.code == tcZLibAdobe) &&
                                     (format == ifGray8 || format == ifRGB24);
            // Only deflate on 8-bit grey or 24-bit RGB expects the horizontal predictor; every
            // other pair expects none.
            EXPECT_EQ(tags.predictor, differenced ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
        }
    }
}

TEST(TiffGraphic, BlackAndWhiteFaxRowsAreWrittenMinIsWhite) {
    TTiffGraphic image;
    image.NewImage(16, 2, ifBW);
    std::memset(image.Bits(), 0, image.ImageSize());
    image.ScanLine(0)[0] = 0xF0; // four white pixels, then black
    // Uncompressed rows keep MinIsBlack and the bits as they are. Group 4 writes MinIsWhite with
    // every bit inverted, so 0xF0 is stored as 0x0F.
    for (int code : {tcNone, tcFaxG4}) {
        image.SetCompression(code);
        TMemoryStream stream;
        image.SaveToStream(stream);
        auto tags = ReadTags(stream.Data());
        EXPECT_EQ(tags.photometric, code == tcNone ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(tags.firstRow[0], code == tcNone ? 0xF0 : 0x0F);
    }
}

TEST(TiffGraphic, WritesSoftwareDateTimeAndResolutionTags) {
    TTiffGraphic image;
    FillTestImage(image, 5, 3, ifRGB24);
    TMemoryStream stream;
    image.SaveToStream(stream);
    auto tags = ReadTags(stream.Data());
    EXPECT_EQ(tags.software, "Zudevera Image Library");
    std::string shape = tags.dateTime;
    // Replacing every digit with 9 checks the layout "YYYY:MM:DD HH:MM:SS" without depending on
    // the clock.
    for (char& ch : shape)
        if (ch >= '0' && ch <= '9') ch = '9';
    EXPECT_EQ(shape, "9999:99:99 99:99:99") << tags.dateTime;
    // Resolution is written per inch, with the 300 × 150 given to NewImage.
    EXPECT_EQ(tags.unit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(tags.xRes, 300);
    EXPECT_FLOAT_EQ(tags.yRes, 150);
    EXPECT_EQ(tags.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(tags.samples, 3);
}

TEST(TiffGraphic, DefaultCompressionAndRefusedCompressions) {
    TTiffGraphic image;
    image.NewImage(4, 4, ifBW);
    // A new bilevel image defaults to Group 4 fax; the next call shows an 8-bit palette image
    // defaults to PackBits.
    EXPECT_EQ(image.Compression(), tcFaxG4);
    image.NewImage(4, 4, ifColor8);
    EXPECT_EQ(image.Compression(), tcPackbits);

    struct Refusal {
        TImageFormat format;
        int code;
        const char* message;
    };
    for (const Refusal& r : {
             Refusal{ifGray8, tcFaxG3, "Fax Group 3, 1D compression not supported with 8bpp gray images"},
             Refusal{ifRGB24, tcFaxG4, "Fax Group 4 compression not supported with 24bpp color images"},
             Refusal{ifColor4, tcFaxG3_2D, "Fax Group 3, 2D compression not supported with 4bpp color images"},
             Refusal{ifBW, tcJpeg, "JPEG compression not supported with B/W images"},
             Refusal{ifRGB24, tcJpeg, "JPEG compression not supported with 24bpp color images"},
         }) {
        image.NewImage(4, 4, r.format);
        try {
            // SetCompression must throw with exactly this message, and the check after the catch
            // shows the refused code was not taken.
            image.SetCompression(r.code);
            ADD_FAILURE() << r.message;
        } catch (const EZudeveraError& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_NE(image.Compression(), r.code);
    }
}

// ---- pages ----

TEST(TiffGraphic, AppendedPagesAreCountedAndReadByIndex) {
    TempDir dir;
    TMemoryStream stream;
    TTiffGraphic first, second, third;
    FillTestImage(first, 10, 6, ifGray8);
    FillTestImage(second, 7, 9, ifRGB24);
    FillTestImage(third, 20, 3, ifBW);
    first.AppendToStream(stream); // empty stream: a plain one-page file
    // Rewound so GetImageCount reads from the file's first byte.
    stream.SetPosition(0);
    EXPECT_EQ(TTiffGraphic().GetImageCount(stream), 1);
    // Each later append adds one more page after the existing ones.
    second.AppendToStream(stream);
    third.AppendToStream(stream);

    stream.SetPosition(0);
    TTiffGraphic reader;
    EXPECT_EQ(reader.GetImageCount(stream), 3);
    ExpectSamePixels(second, *Load(stream.Data(), 2));
    ExpectSamePixels(third, *Load(stream.Data(), 3));
    // Asking for page 4 of a three-page file must fail with ETiffError.
    EXPECT_THROW(Load(stream.Data(), 4), ETiffError);

    // As frames of a multi-image load, and page by page from a file.
    TTiffGraphic frames;
    // With multi-image on, every page becomes a frame, and the graphic itself shows the first
    // page.
    frames.SetMultiImage(true);
    stream.SetPosition(0);
    frames.LoadFromStream(stream);
    ASSERT_EQ(frames.FrameCount(), 3);
    ExpectSamePixels(first, frames);

    stream.SaveToFile(dir.File("pages.tif"));
    TTiffGraphic fromFile; // read through the stream, not from memory
    // The index is set before loading and selects the third page.
    fromFile.SetImageIndex(3);
    fromFile.LoadFromFile(dir.File("pages.tif"));
    ExpectSamePixels(third, fromFile);
    // Loading through a stream keeps the file's 300 dpi; LoadPage below behaves differently.
    EXPECT_EQ(fromFile.XDpi(), 300);

    TTiffGraphic page;
    page.LoadPage(dir.File("pages.tif"), 2);
    ExpectSamePixels(second, page);
    EXPECT_EQ(page.XDpi(), ScreenDpi()); // pages loaded by file name take the screen resolution
}

TEST(TiffGraphic, RegistryWritesTheChosenCompressionAndReadsPages) {
    TempDir dir;
    TTiffGraphic bw;
    FillTestImage(bw, 40, 20, ifBW);
    TImageSaveOptions options;
    // The options carry the compression to SaveImageFile; the second save, without options, must
    // come out uncompressed.
    options.tiffCompression = tcFaxG4;
    SaveImageFile(bw, dir.File("fax.tif"), options);
    EXPECT_EQ(ReadTags(lumora::test::ReadFileBytes(dir.File("fax.tif"))).compression, COMPRESSION_CCITTFAX4);
    SaveImageFile(bw, dir.File("plain.tif")); // uncompressed unless asked
    EXPECT_EQ(ReadTags(lumora::test::ReadFileBytes(dir.File("plain.tif"))).compression, COMPRESSION_NONE);

    TMemoryStream pages;
    bw.AppendToStream(pages);
    TTiffGraphic second;
    FillTestImage(second, 7, 9, ifColor8);
    second.AppendToStream(pages);
    pages.SaveToFile(dir.File("pages.tiff"));
    // ReadImageFileInfo must count both appended pages.
    EXPECT_EQ(ReadImageFileInfo(dir.File("pages.tiff")).pages, 2);
    ExpectSamePixels(second, *LoadImageFilePage(dir.File("pages.tiff"), 2));
    // A BMP holds a single image, so asking for its page 2 must throw this message.
    SaveImageFile(bw, dir.File("one.bmp"));
    try {
        LoadImageFilePage(dir.File("one.bmp"), 2);
        ADD_FAILURE();
    } catch (const EZudeveraError& e) {
        EXPECT_STREQ(e.what(), "The BMP format does not support multiple images");
    }
}

TEST(TiffGraphic, HeaderQueryStoresSizeBitsAndCompression) {
    TempDir dir;
    TTiffGraphic source;
    FillTestImage(source, 33, 17, ifRGB24);
    source.SetCompression(tcZLibAdobe);
    source.SaveToFile(dir.File("q.tif"));

    TTiffGraphic query;
    // Page −1 reads only the header: the graphic stays empty while its Info values and compression
    // are filled in.
    query.LoadPage(dir.File("q.tif"), -1);
    EXPECT_TRUE(query.Empty());
    EXPECT_EQ(query.InfoWidth(), 33);
    EXPECT_EQ(query.InfoHeight(), 17);
    EXPECT_EQ(query.InfoBitsPerPixel(), 24);
    // Tag 8 is Adobe deflate, which this header query reports as tcZLibAdobe with the name "ZLib
    // Adobe".
    EXPECT_EQ(query.InfoCompressionTag(), 8);
    EXPECT_EQ(query.CompressionName(), "ZLib Adobe");
    EXPECT_EQ(query.Compression(), tcZLibAdobe);

    const std::pair<unsigned, const char*> names[] = {
        {1, "None"},       {2, "CCITT Huffman RLE"}, {3, "Fax Group 3"},         {4, "Fax Group 4"},
        {5, "LZW (unsupported)"}, {7, "JPEG"},       {8, "ZLib Adobe"},          {32771, "CCITT Aligned RLE "},
        {32773, "Packbits"}, {32946, "Deflate"},     {6, "Unknown"},             {50000, "Unknown"},
    };
    // Tags missing from the name table, such as 6 and 50000, are named "Unknown".
    for (auto [tag, name] : names) EXPECT_EQ(TTiffGraphic::CompressionTagName(tag), name) << tag;
}

// ---- files made by other writers ----

TEST(TiffGraphic, MinIsWhiteFilesAreInverted) {
    // 1 bit, white is zero: first row white then black pixels.
    TiffSpec bw;
    bw.width = 16;
    bw.height = 2;
    bw.bitsPerSample = 1;
    bw.photometric = PHOTOMETRIC_MINISWHITE;
    // MinIsWhite stores 0 as white. Row 0 is 0x0F 0x00, so pixels 0–3 and 8–15 are white and 4–7
    // black; row 1 is all black.
    auto image = Load(MakeTiff(bw, {0x0F, 0x00, 0xFF, 0xFF}));
    ASSERT_EQ(image->ImageFormat(), ifBW);
    // After loading, the palette holds black at 0 and white at 1, whatever the file's photometric.
    EXPECT_EQ(image->Palette().palPalEntry[0], (TRgbQuad{0, 0, 0, 0}));
    EXPECT_EQ(image->Palette().palPalEntry[1], (TRgbQuad{255, 255, 255, 0}));
    EXPECT_EQ(image->GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(image->GetPixel(4, 0), 0u);
    EXPECT_EQ(image->GetPixel(0, 1), 0u);

    TiffSpec gray;
    gray.photometric = PHOTOMETRIC_MINISWHITE;
    auto pixels = Samples(32);
    auto g = Load(MakeTiff(gray, pixels));
    ASSERT_EQ(g->ImageFormat(), ifGray8);
    // Pixel (3,2) is sample 2 × 8 + 3 = 19, stored inverted.
    EXPECT_EQ(g->GetPixelIndex(3, 2), 255 - pixels[2 * 8 + 3]);

    // Stored in tiles, the RGBA reader does the inversion: no second one.
    bw.width = 40;
    bw.height = 20;
    bw.tileSide = 16;
    std::vector<uint8_t> bits(5 * 20, 0x00);
    bits[0] = 0xFF; // first eight pixels black
    auto tiled = Load(MakeTiff(bw, bits));
    ASSERT_EQ(tiled->ImageFormat(), ifBW);
    EXPECT_EQ(tiled->GetPixel(0, 0), 0u);
    // Pixel 8 is the first bit of the second byte, which is zero and therefore white.
    EXPECT_EQ(tiled->GetPixel(8, 0), 0xFFFFFFu);
    EXPECT_EQ(tiled->GetPixel(39, 19), 0xFFFFFFu);
}

TEST(TiffGraphic, RgbaRouteVariantsGiveTheSamePixels) {
    const uint32_t w = 37, h = 21;
    auto rgb = Samples(w * h * 3, 3);
    // Checks format and size, then the largest difference in any channel against rgb. rgb is
    // captured by reference, and the JPEG case replaces it.
    auto expectRgb = [&](const TTiffGraphic& image, int tolerance) {
        ASSERT_EQ(image.ImageFormat(), ifRGB24);
        ASSERT_EQ(image.Width(), int(w));
        ASSERT_EQ(image.Height(), int(h));
        int worst = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t c = image.GetPixel(int(x), int(y));
                const uint8_t* p = &rgb[(y * w + x) * 3];
                worst = std::max({worst, std::abs(int((c >> 16) & 0xFF) - p[0]), std::abs(int((c >> 8) & 0xFF) - p[1]),
                                  std::abs(int(c & 0xFF) - p[2])});
            }
        EXPECT_LE(worst, tolerance);
    };

    TiffSpec s;
    s.width = w;
    s.height = h;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    {
        SCOPED_TRACE("16 bits per sample");
        TiffSpec wide = s;
        wide.bitsPerSample = 16;
        std::vector<uint8_t> words(rgb.size() * 2);
        for (size_t i = 0; i < rgb.size(); ++i) {
            // Each byte times 257 gives the 16-bit value whose high byte is that byte, e.g. 200
            // gives 51400; memcpy stores it in host byte order.
            uint16_t v = uint16_t(rgb[i] * 257);
            std::memcpy(&words[2 * i], &v, 2);
        }
        // A tolerance of 0 means reducing to 8 bits must return the original bytes exactly.
        expectRgb(*Load(MakeTiff(wide, words)), 0);
    }
    {
        SCOPED_TRACE("separate planes");
        TiffSpec planes = s;
        planes.planar = PLANARCONFIG_SEPARATE;
        // Four rows per strip, so each of the three planes spans six strips, the last of them one
        // row.
        planes.rowsPerStrip = 4;
        std::vector<uint8_t> separated(rgb.size());
        for (size_t i = 0; i < w * h; ++i)
            for (size_t c = 0; c < 3; ++c) separated[c * w * h + i] = rgb[i * 3 + c];
        expectRgb(*Load(MakeTiff(planes, separated)), 0);
    }
    {
        SCOPED_TRACE("tiles");
        TiffSpec tiles = s;
        tiles.tileSide = 16;
        // Tiles are also deflate-compressed, so this case checks decoding and tile assembly
        // together.
        tiles.compression = COMPRESSION_ADOBE_DEFLATE;
        expectRgb(*Load(MakeTiff(tiles, rgb)), 0);
    }
    {
        SCOPED_TRACE("JPEG");
        TiffSpec jpeg = s;
        jpeg.compression = COMPRESSION_JPEG;
        jpeg.rowsPerStrip = 8;
        // A smooth picture, so that the lossy coder stays close.
        std::vector<uint8_t> smooth(rgb.size());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Red rises by 6 per column up to 216, green by 10 per row up to 200, and blue
                // stays at 128.
                smooth[(y * w + x) * 3] = uint8_t(x * 6);
                smooth[(y * w + x) * 3 + 1] = uint8_t(y * 10);
                smooth[(y * w + x) * 3 + 2] = 128;
            }
        // expectRgb compares against rgb, so rgb must hold the smooth picture as well.
        rgb = smooth;
        auto image = Load(MakeTiff(jpeg, smooth));
        // Allows 12 levels of error for JPEG loss at quality 95.
        expectRgb(*image, 12);
        EXPECT_EQ(image->Compression(), tcPackbits); // JPEG cannot be written back: the format's default
    }
}

TEST(TiffGraphic, LzwFilesLoad) {
    TiffSpec s;
    s.width = 30;
    s.height = 20;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    s.compression = COMPRESSION_LZW;
    // 20 rows in strips of 7 give two full strips and one of 6 rows.
    s.rowsPerStrip = 7;
    auto rgb = Samples(30 * 20 * 3);
    auto image = Load(MakeTiff(s, rgb));
    ASSERT_EQ(image->ImageFormat(), ifRGB24);
    EXPECT_EQ(image->GetPixel(5, 11), MakeColor(rgb[(11 * 30 + 5) * 3], rgb[(11 * 30 + 5) * 3 + 1], rgb[(11 * 30 + 5) * 3 + 2]));

    s.samples = 1;
    s.photometric = PHOTOMETRIC_MINISBLACK;
    auto gray = Load(MakeTiff(s, Samples(600)));
    EXPECT_EQ(gray->ImageFormat(), ifGray8);
    // (29,19) is the last pixel: 19 × 30 + 29 = 599.
    EXPECT_EQ(gray->GetPixelIndex(29, 19), Samples(600)[599]);
}

TEST(TiffGraphic, PaletteFilesUseTheirColourMap) {
    TiffSpec s;
    s.width = 4;
    s.height = 1;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.bitsPerSample = 4;
    // Values below 256 throughout: taken as they are.
    s.colorMap.assign(48, 0);
    for (int i = 0; i < 16; ++i) {
        s.colorMap[size_t(i)] = uint16_t(i * 16);
        s.colorMap[size_t(16 + i)] = 200;
        s.colorMap[size_t(32 + i)] = uint16_t(255 - i);
    }
    // The bytes 0x01 0xF3 hold indices 0, 1, 15 and 3. Index 1 is red 16, green 200, blue 254;
    // index 15 is red 240, green 200, blue 240.
    auto small = Load(MakeTiff(s, {0x01, 0xF3}));
    ASSERT_EQ(small->ImageFormat(), ifColor4);
    EXPECT_EQ(small->Palette().palNumEntries, 16);
    EXPECT_EQ(small->GetPixel(1, 0), MakeColor(16, 200, 254));
    EXPECT_EQ(small->GetPixel(2, 0), MakeColor(240, 200, 240));

    // Full 16-bit values: scaled down.
    for (auto& v : s.colorMap) v = uint16_t(v * 257);
    auto wide = Load(MakeTiff(s, {0x01, 0xF3}));
    EXPECT_EQ(wide->GetPixel(1, 0), MakeColor(16, 200, 254));

    // One bit per pixel with a colour map keeps its two colours.
    s.bitsPerSample = 1;
    s.width = 8;
    // Two entries: reds 65535, 0; greens 0, 0; blues 0, 65535. So index 0 is red and index 1 is
    // blue.
    s.colorMap = {65535, 0, 0, 0, 0, 65535};
    // 0x0F makes pixels 0–3 index 0 and pixels 4–7 index 1.
    auto two = Load(MakeTiff(s, {0x0F}));
    ASSERT_EQ(two->ImageFormat(), ifBW);
    EXPECT_EQ(two->GetPixel(0, 0), MakeColor(255, 0, 0));
    EXPECT_EQ(two->GetPixel(7, 0), MakeColor(0, 0, 255));
}

// ---- damaged and hostile files ----

TEST(TiffGraphic, DamagedFilesFailWithTiffErrors) {
    TTiffGraphic good;
    FillTestImage(good, 64, 64, ifRGB24);
    // Uncompressed, so the directory entries patched below are plain values.
    good.SetCompression(tcNone);
    TMemoryStream stream;
    good.SaveToStream(stream);
    const auto& bytes = stream.Data();

    TiffSpec twoBit;
    twoBit.bitsPerSample = 2;
    TiffSpec grayAlpha; // two samples per pixel: no raster format
    grayAlpha.samples = 2;
    TiffSpec unknownPhotometric; // one sample that is neither grey nor an index
    unknownPhotometric.photometric = 256;

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* messageStart;
    };
    // The expected texts are prefixes; whatever follows them in the message is not compared.
    std::vector<Case> cases = {
        {"empty", {}, "ETiffError TIFFOpen"},
        {"not a TIFF", std::vector<uint8_t>(100, 'x'), "ETiffError TIFFOpen"},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), "ETiffError TIFFOpen"},
        {"2 bits per pixel", MakeTiff(twoBit, Samples(8)), "ETiffError Unsupported bit count: 2"},
        {"grey and alpha", MakeTiff(grayAlpha, Samples(64)), "ETiffError Unsupported bit count: 16"},
        {"unknown photometric", MakeTiff(unknownPhotometric, Samples(32)), "ETiffError Unsupported bit count: 8"},
    };
    // An unknown compression tag.
    {
        std::vector<uint8_t> v = bytes;
        uint32_t dirOffset;
        // Bytes 4–7 of the header hold the first directory's offset; memcpy reads it in host byte
        // order.
        std::memcpy(&dirOffset, &v[4], 4);
        uint16_t count;
        std::memcpy(&count, &v[dirOffset], 2);
        for (uint16_t i = 0; i < count; ++i) {
            // Each directory entry is 12 bytes, after the 2-byte entry count: tag, type, count,
            // then the value.
            uint8_t* entry = &v[dirOffset + 2 + 12 * i];
            // Low byte first, so 0x03 0x01 is tag 259, Compression.
            if (entry[0] == 3 && entry[1] == 1) { // tag 259
                entry[8] = 0x50;
                // Bytes 8–9 of the entry, its value field, become 0xC350 = 50000.
                entry[9] = 0xC3; // 50000
            }
        }
        cases.push_back({"unknown compression", v, "Unsupported compression tag, 50000"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = ErrorOf(c.data);
        // rfind from position 0 returns 0 only when the message starts with the expected text.
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    }

    // Every prefix of a deflate file fails cleanly or loads; nothing else.
    good.SetCompression(tcZLib);
    TMemoryStream zipped;
    good.SaveToStream(zipped);
    // Steps of 97 bytes, starting with the empty prefix, keep the loop short while cutting the
    // file at many points.
    for (size_t n = 0; n < zipped.Data().size(); n += 97) {
        std::vector<uint8_t> prefix(zipped.Data().begin(), zipped.Data().begin() + long(n));
        // Both a successful load and EZudeveraError pass; any other exception fails the test.
        try {
            Load(prefix);
        } catch (const EZudeveraError&) {
        }
    }
}

TEST(TiffGraphic, HostileHeadersAreBounded) {
    // Hand-made little-endian files: one directory of the given entries.
    auto file = [](std::vector<std::array<uint32_t, 4>> entries, uint32_t nextDirectory = 0) {
        // "II" marks little-endian, 42 is the TIFF magic number, and the first directory sits at
        // offset 8, right after the header.
        std::vector<uint8_t> v = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto u16 = [&v](uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
        auto u32 = [&](uint32_t x) { u16(x & 0xFFFF); u16(x >> 16); };
        u16(uint32_t(entries.size()));
        // Each array holds tag, field type (3 SHORT, 4 LONG), count and value.
        for (auto& e : entries) {
            u16(e[0]);
            u16(e[1]);
            u32(e[2]);
            u32(e[3]);
        }
        // The next-directory offset ends the chain when 0; 64 zero bytes follow the directory.
        u32(nextDirectory);
        v.resize(v.size() + 64, 0);
        return v;
    };
    // 60000 × 60000 pixels of uncompressed grey in a 200-byte file.
    auto huge = file({{256, 4, 1, 60000}, {257, 4, 1, 60000}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                      {273, 4, 1, 8}, {278, 4, 1, 60000}, {279, 4, 1, 100}});
    // 60000 × 60000 one-byte pixels is 3.6 gigabytes, with only a 100-byte strip at offset 8; the
    // load must throw EImageTooLarge.
    EXPECT_THROW(Load(huge), EImageTooLarge);
    // Deflate cannot make 3600 megabytes out of 200 bytes either.
    huge[8 + 2 + 12 * 3 + 8] = 8;
    EXPECT_THROW(Load(huge), EImageTooLarge);

    // A directory whose "next" pointer leads back to itself.
    auto loop = file({{256, 4, 1, 4}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 8},
                      {278, 4, 1, 1}, {279, 4, 1, 4}},
                     8);
    // The next-directory offset 8 points back at this same directory.
    TMemoryStream stream(loop);
    // Counting must stop after one page instead of following the loop.
    EXPECT_EQ(TTiffGraphic().GetImageCount(stream), 1);
    EXPECT_NO_THROW(Load(loop));
    // Page 2 must not exist, even though the chain keeps pointing back to the directory.
    EXPECT_THROW(Load(loop, 2), ETiffError);

    // A strip that starts past the end of the file holds nothing.
    auto pastEnd = file({{256, 4, 1, 4}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                         {273, 4, 1, 100000}, {278, 4, 1, 1}, {279, 4, 1, 4}});
    // The file is 174 bytes long, so a strip at offset 100000 supplies nothing for the 4 pixel
    // bytes.
    EXPECT_EQ(ErrorOf(pastEnd), "Image dimensions 4x1 need more data than the file holds");

    // Only a strip's own bytes count: 100 bytes of LZW cannot make 10000 × 10000
    // grey pixels, however large the rest of the file is.
    auto padded = file({{256, 4, 1, 10000},
                        {257, 4, 1, 10000},
                        {258, 3, 1, 8},
                        {259, 3, 1, 5},
                        {262, 3, 1, 1},
                        {273, 4, 1, 200},
                        {278, 4, 1, 10000},
                        {279, 4, 1, 100}});
    // Pads the file to 64 kilobytes; the bound must use the strip's byte count of 100, not the
    // file size.
    padded.resize(65536, 0);
    // Compression 5 is LZW, and 10000 × 10000 bytes cannot come from a 100-byte strip.
    EXPECT_EQ(ErrorOf(padded), "Image dimensions 10000x10000 need more data than the file holds");
    // Enough bytes for the bound, but data that fails at the first row: the
    // decoder's error, before any raster of the declared size exists.
    auto failing = file({{256, 4, 1, 2000},
                         {257, 4, 1, 2000},
                         {258, 3, 1, 8},
                         {259, 3, 1, 5},
                         {262, 3, 1, 1},
                         {273, 4, 1, 200},
                         {278, 4, 1, 2000},
                         {279, 4, 1, 5000}});
    // The bytes added from offset 174 on are 0xFF, so the strip at 200 holds all 5000 declared
    // bytes, all 0xFF.
    failing.resize(5200, 0xFF);
    EXPECT_EQ(ErrorOf(failing).rfind("ETiffError TIFFReadEncodedStrip", 0), 0u) << ErrorOf(failing);

    // 4-bit palette images with no colour map, or one shorter than 16 entries.
    auto noMap = file({{256, 4, 1, 4}, {257, 4, 1, 1}, {258, 3, 1, 4}, {259, 3, 1, 1}, {262, 3, 1, 3}, {273, 4, 1, 8},
                       {278, 4, 1, 1}, {279, 4, 1, 2}});
    // Photometric 3 means palette; without tag 320 there is no colour map to build one from.
    EXPECT_THROW(Load(noMap), ETiffError);
    // Tag 320 declares 12 SHORT values at offset 150, four per colour, where 16 entries need 48
    // values.
    auto shortMap = file({{256, 4, 1, 4}, {257, 4, 1, 1}, {258, 3, 1, 4}, {259, 3, 1, 1}, {262, 3, 1, 3},
                          {273, 4, 1, 8}, {278, 4, 1, 1}, {279, 4, 1, 2}, {320, 3, 12, 150}});
    EXPECT_THROW(Load(shortMap), ETiffError);
}
