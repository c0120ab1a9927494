/*
 * Checks the bridges between the program's TDibGraphic rasters and Qt: ToQImage and FromQImage,
 * DrawStoredRows on a QPainter, the clipboard round trip, and QtDrawing canvases that paint
 * straight into a raster's bits. Test pictures come from Fill, whose pixel values vary along both
 * axes so that a flipped or shifted row or column fails a comparison. Expected turns a raster
 * colour into the QRgb that Qt should show for it.
 */
#include "platform/qt/QtImage.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtDrawing.h"

#include "UiTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::platform;

namespace {

// A w × h raster of the given format whose pixel colours all differ along
// both axes, so any flip or shift shows.
void Fill(TDibGraphic& dib, int w, int h, TImageFormat format) {
    // A gray palette sized to the format: 2 entries for black and white, 16 for a 4-bit format,
    // otherwise 256; for RGB24 it is built but not passed on.
    TPalette pal = TPalette::Gray(format == ifBW                ? 2
                                  : format == ifRGB24           ? 256
                                  : FormatBitCount(format) == 4 ? 16
                                                                : 256);
    dib.NewImage(w, h, format, format == ifRGB24 ? nullptr : &pal);
    int colours = format == ifRGB24 ? 1 << 24 : pal.palNumEntries;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Stepping by 37 modulo the colour count spreads neighbours over different values:
            // with 2 colours, pixel (0,0) gives 37 % 2 = 1 and (1,0) gives 74 % 2 = 0.
            int n = (y * w + x + 1) * 37 % colours;
            if (format == ifRGB24)
                dib.SetPixel(x, y, MakeColor(uint8_t(y * 40), uint8_t(x * 50), uint8_t(n)));
            else
                dib.SetPixelIndex(x, y, n);
        }
}

QRgb Expected(const TDibGraphic& dib, int x, int y) {
    uint32_t c = dib.GetPixel(x, y); // blue low, red high
    // Splits the channels into qRgb's red, green, blue order, e.g. 0x102030 gives qRgb(0x10, 0x20,
    // 0x30).
    return qRgb(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

} // namespace

TEST(QtImage, ViewsShowTheRasterTheRightWayUpInEveryFormat) {
    for (TImageFormat format : {ifBW, ifGray4, ifColor8, ifRGB24}) {
        SCOPED_TRACE(ImageFormatText(format));
        TDibGraphic dib;
        Fill(dib, 5, 3, format);
        QImage copy = ToQImage(dib);
        QImage drawn(5, 3, QImage::Format_RGB32);
        {
            QPainter painter(&drawn);
            // Drawn at a 1:1 scale, so each target pixel must match the raster pixel at the same
            // place.
            DrawStoredRows(painter, QRectF(0, 0, 5, 3), StoredRowsImage(dib), true);
        }
        // Only the lower two rows, stretched over the whole target.
        QImage part(5, 4, QImage::Format_RGB32);
        {
            QPainter painter(&part);
            DrawStoredRows(painter, QRectF(0, 0, 5, 4), StoredRowsImage(dib), true,
                           QRectF(0, 1, 5, 2));
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(copy.pixel(x, y), Expected(dib, x, y)) << x << "," << y;
                EXPECT_EQ(drawn.pixel(x, y), Expected(dib, x, y)) << x << "," << y;
            }
        for (int x = 0; x < 5; ++x) {
            // Source rows 1 and 2 are stretched over four target rows; only the end rows, 0 and 3,
            // are checked, one from each source row.
            EXPECT_EQ(part.pixel(x, 0), Expected(dib, x, 1));
            EXPECT_EQ(part.pixel(x, 3), Expected(dib, x, 2));
        }
    }
}

TEST(QtImage, FromQImageKeepsPixelsAndPaletteFormats) {
    for (TImageFormat format : {ifBW, ifColor8, ifRGB24}) {
        SCOPED_TRACE(ImageFormatText(format));
        TDibGraphic dib;
        Fill(dib, 7, 4, format);
        TDibGraphic back;
        ASSERT_TRUE(FromQImage(ToQImage(dib), back));
        // Palette formats must come back at the same depth, not widened to true colour.
        EXPECT_EQ(back.BitCount(), dib.BitCount());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(back.GetPixel(x, y), dib.GetPixel(x, y));
    }
    // Transparent parts come out white, not black.
    QImage clear(2, 2, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    TDibGraphic flat;
    ASSERT_TRUE(FromQImage(clear, flat));
    EXPECT_EQ(flat.GetPixel(1, 1), MakeColor(255, 255, 255));
    // A null QImage is refused.
    EXPECT_FALSE(FromQImage(QImage(), flat));
}

TEST(QtClipboard, PictureGoesThroughTheClipboardUnchanged) {
    TDibGraphic dib;
    Fill(dib, 6, 5, ifRGB24);
    ASSERT_TRUE(ImgToClipboard(dib));
    ASSERT_TRUE(ClipboardHasImage());
    TDibGraphic back;
    ASSERT_TRUE(ImgFromClipboard(back));
    ASSERT_EQ(back.Width(), 6);
    ASSERT_EQ(back.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(back.GetPixel(x, y), dib.GetPixel(x, y));
    TDibGraphic empty;
    // A raster with no image cannot be put on the clipboard.
    EXPECT_FALSE(ImgToClipboard(empty));
}

TEST(QtDrawing, DrawsInPictureCoordinatesOnTheRastersOwnMemory) {
    TDibGraphic dib;
    dib.NewImage(40, 30, ifRGB24);
    std::fill(dib.Bits(), dib.Bits() + dib.ImageSize(), 0);
    QtDrawing drawing;
    {
        // The block ends the canvas before any pixel is read back.
        auto canvas = drawing.OpenCanvas(SurfaceOf(dib));
        // Rectangles read as left, top, right, bottom with the right and bottom edges exclusive,
        // so row 2 stays black.
        canvas->FillRect({0, 0, 40, 2}, {255, 0, 0}); // the top two rows
        canvas->DrawEdge({10, 10, 20, 20}, EdgeStyle::Raised);
        canvas->DrawText({0, 22, 40, 30}, "Wy", {.font = {.pixelHeight = 8}, .color = {0, 255, 0}});
    }
    EXPECT_EQ(dib.GetPixel(5, 0), MakeColor(255, 0, 0));
    EXPECT_EQ(dib.GetPixel(5, 1), MakeColor(255, 0, 0));
    EXPECT_EQ(dib.GetPixel(5, 2), 0u);
    // Raised: light top-left, dark bottom-right.
    auto gray = [&](int x, int y) { return int(dib.GetPixel(x, y) & 0xFF); };
    EXPECT_GT(gray(10, 10), gray(19, 19));
    EXPECT_GT(gray(11, 11), gray(18, 18));
    // Only the border is drawn; the inside keeps the black fill.
    EXPECT_EQ(dib.GetPixel(15, 15), 0u);
    int green = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t c = dib.GetPixel(x, y);
            // Pure green: green byte set, blue byte zero, and nothing at or above bit 16; such
            // pixels are counted apart by whether they lie in the text's rectangle, which starts
            // at row 22.
            if ((c >> 8 & 0xFF) > 0 && (c & 0xFF) == 0 && (c >> 16) == 0)
                (y >= 22 ? green : outside)++;
        }
    EXPECT_GT(green, 0);
    EXPECT_EQ(outside, 0);

    TDibGraphic gray8;
    gray8.NewImage(4, 4, ifGray8);
    // An 8-bit gray raster is refused with std::invalid_argument.
    EXPECT_THROW(drawing.OpenCanvas(SurfaceOf(gray8)), std::invalid_argument);
}

TEST(QtDrawing, StretchDrawPutsTheSourceTheRightWayUp) {
    TDibGraphic source;
    Fill(source, 2, 2, ifRGB24);
    TDibGraphic target;
    target.NewImage(4, 4, ifRGB24);
    QtDrawing drawing;
    // Each source pixel becomes a 2×2 block, so target (3,1) must equal source (1,0); a vertical
    // flip would put source row 1 on top.
    drawing.OpenCanvas(SurfaceOf(target))->StretchDraw(SurfaceOf(source), {0, 0, 4, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.GetPixel(x, y), source.GetPixel(x / 2, y / 2)) << x << "," << y;
}
