/*
 * Tests the geometry operations and their planning helpers: rotation, scaling, selection and zoom,
 * crop, trim, borders, red-eye, colour reduction, aspect widths and text marks. Pure helpers such
 * as PlanScale, PlanReduce, ZoomRegion and CropBlockFromPacked are checked with small tables and
 * worked numbers. The operations themselves run on small pictures built by FromBytes or
 * IndexedPicture. Text marks are observed through RecordingDrawing: each canvas it opens appends
 * every DrawText call to the drawing's shared list, in order.
 */
#include "editing/Geometry.h"
#include "editing/TextMark.h"

#include "FilterTestImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

using test::FromBytes;
using test::RandomBytes;
using test::ToBytes;
using test::UniformBytes;

// A palette picture of the given format with pseudo-random indices.
std::unique_ptr<TDibGraphic> IndexedPicture(TImageFormat format, int w, int h) {
    auto image = std::make_unique<TDibGraphic>();
    TPalette palette = DefaultPalette(format);
    // A distinctive entry 1 lets the crop test confirm that the palette was carried over.
    palette.palPalEntry[1] = {10, 20, 30, 0};
    image->NewImage(w, h, format, &palette);
    // Indices are reduced modulo 2 to the format's bit count, so each one fits the format.
    const int colors = 1 << FormatBitCount(format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixelIndex(x, y, (x * 7 + y * 13 + x * y) % colors);
    return image;
}

TEST(Rotate, QuarterTurnsAreClockwiseAndAddUp) {
    auto image = FromBytes(RandomBytes(5, 3, 1));
    auto twice = FromBytes(RandomBytes(5, 3, 1));
    auto half = FromBytes(RandomBytes(5, 3, 1));
    const auto before = ToBytes(*image);

    // Angles are in hundredths of a degree, so 9000 is a quarter turn and turns 5 × 3 into 3 × 5.
    ASSERT_TRUE(RotatePicture(*image, 9000, 0));
    ASSERT_EQ(image->Width(), 3);
    ASSERT_EQ(image->Height(), 5);
    // Clockwise: the old top-left pixel is now the top-right one, the old
    // bottom-left the top-left.
    const auto turned = ToBytes(*image);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(turned.At(2, 0, c), before.At(0, 0, c));
        EXPECT_EQ(turned.At(0, 0, c), before.At(0, 2, c));
    }

    ASSERT_TRUE(RotatePicture(*twice, 9000, 0));
    ASSERT_TRUE(RotatePicture(*twice, 9000, 0));
    ASSERT_TRUE(RotatePicture(*half, 18000, 0));
    // Two quarter turns must match one half turn exactly.
    EXPECT_EQ(ToBytes(*twice), ToBytes(*half));
}

TEST(Rotate, RecordedDegreesAndDialogs) {
    EXPECT_EQ(RotateRecord(LibraryAngle(9000)), "ROTATE=90");
    EXPECT_EQ(RotateRecord(LibraryAngle(27000)), "ROTATE=270");
    // Fine angles are recorded rounded up to whole degrees.
    EXPECT_EQ(RotateRecord(LibraryAngle(4550)), "ROTATE=46");
    EXPECT_EQ(RotateRecord(LibraryAngle(3300)), "ROTATE=33");
    // The normal dialog works in whole degrees; the fine one works in hundredths, so its large
    // step of 300 is 3°.
    const auto normal = RotateDialogSetup(false), fine = RotateDialogSetup(true);
    EXPECT_EQ(normal.Caption, "Rotate image (deg.)");
    EXPECT_EQ((std::vector<int>{normal.Min, normal.Max, normal.Start, normal.LargeStep}),
              (std::vector<int>{1, 359, 90, 3}));
    EXPECT_EQ((std::vector<int>{fine.Min, fine.Max, fine.Start, fine.LargeStep}),
              (std::vector<int>{1, 35999, 9000, 300}));
    EXPECT_EQ(fine.Presets, (std::vector<int>{3000, 4500, 6000, 9000, 18000, 27000}));
}

TEST(Rotate, FreeAngleFillsCornersWithBackground) {
    auto image = FromBytes(UniformBytes(40, 20, 9, 9, 9));
    // A 33° turn enlarges the canvas. The top-left pixel lies outside the turned picture and holds
    // the background, stored as blue, green, red bytes.
    ASSERT_TRUE(RotatePicture(*image, 3300, 0x0000FF)); // red as 0x00BBGGRR
    EXPECT_GT(image->Width(), 40);
    const uint8_t* corner = image->ScanLine(0);
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[0], 0);
}

TEST(Scale, Plans) {
    // Fields are: the requested command, bit depth, source size, requested size and mode; whether
    // a plan results; the command actually run; its intermediate sizes; and its flags.
    struct Case {
        TSizeCommand command;
        int bits, w, h, nw, nh, mode;
        bool planned;
        TSizeCommand runs;
        std::vector<std::pair<int, int>> steps;
        int flags;
    };
    using P = std::vector<std::pair<int, int>>;
    const auto Rz = TSizeCommand::Resize, Rs = TSizeCommand::Resample;
    // The table expects sides outside 1 to 16384, and resample sides below 16, to be refused. A
    // Resample that both shrinks goes through twice the target first unless that would enlarge.
    // Depths below 8 run as Resize. One-bit mode 1 or 2 becomes the flags, otherwise the flags are
    // 4.
    const Case cases[] = {
        {Rz, 24, 100, 80, 100, 80, 0, false, Rz, {}, 0},   // unchanged
        {Rz, 24, 100, 80, -1, -1, 0, false, Rz, {}, 0},    // cancelled
        {Rz, 24, 100, 80, 0, 80, 0, false, Rz, {}, 0},     // below 1
        {Rz, 24, 100, 80, 16385, 80, 0, false, Rz, {}, 0}, // above 16384
        {Rs, 24, 100, 80, 15, 40, 0, false, Rs, {}, 0},    // resample needs sides above 15
        {Rs, 24, 100, 80, 40, 15, 0, false, Rs, {}, 0},
        {Rz, 24, 100, 80, 15, 80, 0, true, Rz, P{{30, 160}, {15, 80}}, 4},
        {Rz, 24, 100, 80, 40, 20, 0, true, Rz, P{{40, 20}}, 4}, // both shrink: one step
        {Rs, 24, 100, 80, 40, 20, 0, true, Rs, P{{80, 40}, {40, 20}}, 4},
        {Rs, 24, 100, 80, 60, 80, 0, true, Rs, P{{60, 80}}, 4}, // twice would enlarge
        {Rs, 24, 100, 80, 200, 160, 0, true, Rs, P{{200, 160}}, 4},
        {Rs, 4, 100, 80, 10, 10, 0, true, Rz, P{{10, 10}}, 4}, // below 8 bits: Resize
        {Rz, 1, 100, 80, 50, 40, 1, true, Rz, P{{50, 40}}, 1},
        {Rz, 1, 100, 80, 50, 40, 2, true, Rz, P{{50, 40}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
        const auto plan = PlanScale(c.command, c.bits, c.w, c.h, c.nw, c.nh, c.mode);
        ASSERT_EQ(plan.has_value(), c.planned);
        if (!plan) continue;
        EXPECT_EQ(plan->Command, c.runs);
        EXPECT_EQ(plan->Steps, c.steps);
        EXPECT_EQ(plan->Flags, c.flags);
    }
    EXPECT_EQ(PlanScale(Rs, 24, 100, 80, 40, 20, 0)->Record, "RESAMPLE=40,20");
    EXPECT_EQ(PlanScale(Rz, 24, 100, 80, 40, 20, 0)->Record, "RESIZE=40,20");
    // One-bit pictures start in copy mode 1, 8-bit ones in mode 0.
    EXPECT_EQ(InitialCopyMode(1), 1);
    EXPECT_EQ(InitialCopyMode(8), 0);
}

TEST(Scale, ResamplesAndLeavesPictureOnFailure) {
    auto image = FromBytes(RandomBytes(64, 48, 3));
    const auto plan = PlanScale(TSizeCommand::Resample, 24, 64, 48, 16, 16, 0);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(ScalePicture(*image, *plan));
    EXPECT_EQ(image->Width(), 16);
    EXPECT_EQ(image->Height(), 16);

    // A step with width 0 must fail, report an error and leave the picture as it was.
    TScalePlan bad;
    bad.Steps = {{0, 5}};
    const auto before = ToBytes(*image);
    std::string error;
    EXPECT_FALSE(ScalePicture(*image, bad, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ToBytes(*image), before);
}

TEST(Selection, BlocksAndDialogs) {
    // Width is right - left, so {10, 5, 30, 25} is 20 wide.
    EXPECT_EQ(SelectedBlock({10, 5, 30, 25}, 100, 100).Width(), 20);
    // Limited to the picture.
    const TImageRect r = SelectedBlock({90, 95, 130, 125}, 100, 100);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 100);
    // Outside: empty.
    EXPECT_EQ(SelectedBlock({100, 0, 120, 20}, 100, 100).Width(), 0);
    EXPECT_EQ(SelectedBlock({-1, 0, 20, 20}, 100, 100).Width(), 0);
    EXPECT_TRUE(SelectionInside({0, 0, 100, 100}, 100, 100));
    EXPECT_FALSE(SelectionInside({0, 0, 101, 100}, 100, 100));
    // A zero-width selection does not count as inside.
    EXPECT_FALSE(SelectionInside({5, 5, 5, 9}, 100, 100));
    // The typed width and height are the block's.
    const TSelection typed = SelectionFromDialog(10, 20, 30, 40);
    EXPECT_EQ(SelectedBlock(typed, 100, 100).Width(), 30);
    EXPECT_EQ(SelectedBlock(typed, 100, 100).Height(), 40);
}

TEST(Selection, ZoomRegion) {
    // 100 x 50 block in an 800 x 600 client: 800 % fits exactly.
    TZoomRegion z = ZoomRegion({13, 7, 113, 57}, 800, 600, 24);
    EXPECT_EQ(z.Zoom, 800);
    EXPECT_EQ(z.ScrollX, 104 - 104 % 8);
    EXPECT_EQ(z.ScrollY, 56);
    // 300 x 100 block: 266 % would fit, so 250 %.
    z = ZoomRegion({11, 0, 311, 100}, 800, 600, 24);
    EXPECT_EQ(z.Zoom, 250);
    EXPECT_EQ(z.ScrollX, 26); // 27.5 truncated to 27, down to a multiple of 2
    // Larger than the window: stays at 100; palette pictures scroll by 8.
    z = ZoomRegion({13, 0, 2013, 100}, 800, 600, 4);
    EXPECT_EQ(z.Zoom, 100);
    EXPECT_EQ(z.ScrollX, 8);
}

TEST(Crop, KeepsDepthAndPalette) {
    for (TImageFormat f : {ifBW, ifColor4, ifColor8, ifGray8}) {
        SCOPED_TRACE(int(f));
        auto image = IndexedPicture(f, 37, 21);
        // {3, 5, 30, 19} yields 27 × 14, starting at source pixel (3, 5).
        auto cropped = CropPicture(*image, {3, 5, 30, 19});
        ASSERT_TRUE(cropped);
        EXPECT_EQ(cropped->ImageFormat(), f);
        EXPECT_EQ(cropped->Width(), 27);
        EXPECT_EQ(cropped->Height(), 14);
        EXPECT_EQ(cropped->Palette().palPalEntry[1], image->Palette().palPalEntry[1]);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 27; ++x)
                ASSERT_EQ(cropped->GetPixelIndex(x, y), image->GetPixelIndex(x + 3, y + 5));
    }
    auto rgb = FromBytes(RandomBytes(20, 10, 4));
    auto cropped = CropPicture(*rgb, {1, 2, 4, 5});
    ASSERT_TRUE(cropped);
    EXPECT_EQ(ToBytes(*cropped).At(0, 0, 1), ToBytes(*rgb).At(1, 2, 1));
    // A zero-width block and one past the right edge both return null.
    EXPECT_FALSE(CropPicture(*rgb, {5, 5, 5, 8}));
    EXPECT_FALSE(CropPicture(*rgb, {0, 0, 21, 5}));
}

TEST(Crop, PackedCorners) {
    const TImageRect block{10, 1, 200, 20};
    // Each corner packs as x + y × 65536: 10 + 65536 = 65546 and 200 + 20 × 65536 = 1310920.
    EXPECT_EQ(CropRecord(block), "CROP=65546,1310920");
    const auto back = CropBlockFromPacked(65546, 1310920, 300, 300);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 190);
    EXPECT_EQ(back->Height(), 19);
    EXPECT_EQ(back->left, 10);
    EXPECT_EQ(back->top, 1);
    // A 199-wide picture cannot hold right = 200; swapped corners and a negative value are refused
    // too.
    EXPECT_FALSE(CropBlockFromPacked(65546, 1310920, 199, 300)); // past the right edge
    EXPECT_FALSE(CropBlockFromPacked(1310920, 65546, 300, 300)); // reversed
    EXPECT_FALSE(CropBlockFromPacked(-1, 5, 300, 300));
}

TEST(Trim, FourScansInOrder) {
    // White page with a dark L: a bar across row 3 (columns 2..7) and a
    // stem in column 2 from row 3 down to row 8.
    auto page = UniformBytes(12, 12, 255, 255, 255);
    for (int x = 2; x <= 7; ++x)
        for (int c = 0; c < 3; ++c)
            page.Ref(x, 3, c) = 0;
    for (int y = 3; y <= 8; ++y)
        for (int c = 0; c < 3; ++c)
            page.Ref(2, y, c) = 0;
    auto image = FromBytes(page);
    // The L covers rows 3 to 8 and columns 2 to 7; right and bottom are exclusive.
    const auto box = TrimBox(*image, {0, 0, 12, 12});
    ASSERT_TRUE(box);
    EXPECT_EQ(box->top, 3);
    EXPECT_EQ(box->bottom, 9);
    EXPECT_EQ(box->left, 2);
    EXPECT_EQ(box->right, 8);
    // Inside a selection that starts on the stem the reference is dark.
    const auto inner = TrimBox(*image, {2, 4, 6, 9});
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->left, 3);
    EXPECT_EQ(inner->right, 6);

    auto blank = FromBytes(UniformBytes(8, 8, 1, 2, 3));
    // A uniform picture has no pixel that differs, so no box is returned.
    EXPECT_FALSE(TrimBox(*blank, {0, 0, 8, 8}));

    auto indexed = IndexedPicture(ifBW, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            indexed->SetPixelIndex(x, y, x >= 5 && x < 9 && y >= 6 && y < 8 ? 0 : 1);
    const auto bw = TrimBox(*indexed, {0, 0, 16, 16});
    ASSERT_TRUE(bw);
    EXPECT_EQ((std::vector<int>{bw->left, bw->top, bw->right, bw->bottom}),
              (std::vector<int>{5, 6, 9, 8}));
}

TEST(Border, BandsAndTag) {
    auto image = FromBytes(UniformBytes(10, 8, 0, 0, 0));
    // Colours are 0x00BBGGRR, so this is blue. The checks show side bands 2 columns wide (0 and 1,
    // 8 and 9) and top and bottom bands 1 row tall.
    MergeBorder(*image, 0x00FF0000, 2, 1); // blue
    const auto b = ToBytes(*image);
    auto blue = [&](int x, int y) { return b.At(x, y, 0) == 255 && b.At(x, y, 2) == 0; };
    EXPECT_TRUE(blue(5, 0));
    EXPECT_TRUE(blue(5, 7));
    EXPECT_TRUE(blue(1, 4));
    EXPECT_TRUE(blue(8, 4));
    EXPECT_FALSE(blue(2, 4));
    EXPECT_FALSE(blue(7, 1));
    // Bands larger than the picture cover all of it.
    MergeBorder(*image, 0xFFFFFF, 300, 300); // wider than the picture
    EXPECT_EQ(ToBytes(*image), ToBytes(*FromBytes(UniformBytes(10, 8, 255, 255, 255))));

    // A tag packs a border width and height; the initial tag is 1 × 1, and 127 survives the round
    // trip.
    EXPECT_EQ(BorderTagWidth(InitialBorderTag), 1);
    EXPECT_EQ(BorderTagHeight(InitialBorderTag), 1);
    EXPECT_EQ(BorderTagWidth(BorderTag(127, 127)), 127);
    EXPECT_EQ(BorderTagHeight(BorderTag(127, 127)), 127);
    EXPECT_EQ(BorderRecord(255, 3, 4), "BORDER=255,3,4");
}

TEST(RedEye, ThresholdAndStoredBottomEdge) {
    // Per these expectations, red 8 above the other channels is left alone and 9 above is lowered
    // to 50.
    auto bytes = UniformBytes(6, 10, 50, 50, 58); // red exceeds by 8: untouched
    bytes.Ref(1, 1, 2) = 59;                      // by 9: lowered
    bytes.Ref(1, 1, 0) = 40;
    bytes.Ref(1, 8, 2) = 200; // below the moved bottom edge
    auto image = FromBytes(bytes);
    TSelection sel{0, 0, 6, 9};
    // The test expects the selection's bottom to move from 9 to 7, so row 8 is not processed.
    RedEye(*image, sel);
    EXPECT_EQ(sel.Y2, 7);
    const auto after = ToBytes(*image);
    EXPECT_EQ(after.At(1, 1, 2), 50);
    EXPECT_EQ(after.At(0, 0, 2), 58);
    EXPECT_EQ(after.At(1, 8, 2), 200);
    // Short selections keep their edge; rows past the picture are skipped.
    TSelection low{0, 8, 6, 12};
    // Here Y2 stays at 12. Row 8 is now processed and its red drops to 50, while rows 10 and 11
    // lie beyond the picture.
    RedEye(*image, low);
    EXPECT_EQ(low.Y2, 12);
    EXPECT_EQ(ToBytes(*image).At(1, 8, 2), 50);
}

TEST(Reduce, PlansAndGray) {
    struct Case {
        TReduceItem item;
        int quality;
        bool palette;
        int bits;
        bool ask;
        int colors, flags;
        const char* record;
    };
    // The table expects palette displays to cap 256 colours at 236, the Colors and grey items to
    // ask for a method, and only Poster and GrayShades to get a record. A 4-bit source gives
    // GrayShades 16 shades.
    const Case cases[] = {
        {TReduceItem::Poster16, 0, false, 24, false, 16, 32, "QUANTIZE16"},
        {TReduceItem::Poster256, 0, false, 24, false, 256, 32, "QUANTIZE256"},
        {TReduceItem::Poster256, 0, true, 24, false, 236, 32, "QUANTIZE256"},
        {TReduceItem::Colors256, 0, false, 24, true, 256, 20, ""},
        {TReduceItem::Colors256, 2, true, 24, true, 236, 68, ""},
        {TReduceItem::Colors16, 1, false, 24, true, 16, 36, ""},
        {TReduceItem::Gray256, 1, false, 24, true, 256, 44, ""},
        {TReduceItem::BlackWhite, 0, false, 24, true, 2, 1, ""},
        {TReduceItem::BlackWhite, 2, false, 24, true, 2, 4, ""},
        {TReduceItem::GrayShades, 0, true, 4, false, 16, 8, "GRAYSCALE"},
        {TReduceItem::GrayShades, 0, true, 24, false, 256, 8, "GRAYSCALE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.item));
        const TReducePlan p = PlanReduce(c.item, c.quality, c.palette, c.bits);
        EXPECT_EQ(p.AskMethod, c.ask);
        EXPECT_FALSE(p.InPlaceGray);
        EXPECT_EQ(p.Colors, c.colors);
        EXPECT_EQ(p.Flags, c.flags);
        EXPECT_EQ(p.Record, c.record);
    }
    // Without a palette display, GrayShades on 24 bits is done in place instead of by reduction.
    EXPECT_TRUE(PlanReduce(TReduceItem::GrayShades, 0, false, 24).InPlaceGray);

    auto image = FromBytes(UniformBytes(3, 2, 9, 99, 199)); // B, G, R
    DoGray(*image);
    // 199 × 3 div 10 + 99 × 6 div 10 + 9 div 10 = 59 + 59 + 0
    EXPECT_EQ(ToBytes(*image).At(2, 1, 0), 118);
    EXPECT_EQ(ToBytes(*image).At(2, 1, 2), 118);

    auto photo = FromBytes(RandomBytes(32, 32, 5));
    // Posterizing to 16 colours leaves a 4-bit picture.
    ASSERT_TRUE(ReducePicture(*photo, PlanReduce(TReduceItem::Poster16, 0, false, 24)));
    EXPECT_EQ(photo->BitCount(), 4);
}

TEST(Aspect, QuestionsAndWidths) {
    EXPECT_EQ(AspectQuestion(TAspectMode::Tv),
              "All images will be resized to 4:3 TV aspect.\nThis fixes raw, fullscreen DVD image "
              "captures (landscape).\nNormal 1:1 images will be distorted; video is not modified.");
    EXPECT_EQ(AspectQuestion(TAspectMode::Monitor), "All images will be unchanged.");
    EXPECT_EQ(AspectQuestion(TAspectMode::BestFit), "");
    // The width comes from the height times the ratio, truncated: 480 × 4 / 3 = 640, 480 × 7 / 3 =
    // 1120 and 480 × 16 / 9 = 853. Monitor keeps 720.
    EXPECT_EQ(AspectWidth(TAspectMode::Tv, 720, 480), 640);
    EXPECT_EQ(AspectWidth(TAspectMode::Cinema, 720, 480), 1120);
    EXPECT_EQ(AspectWidth(TAspectMode::Wide, 720, 480), 853);
    EXPECT_EQ(AspectWidth(TAspectMode::Monitor, 720, 480), 720);
}

// Records what a text mark draws.
class RecordingCanvas : public platform::Canvas {
public:
    struct Call {
        platform::DrawRect rect;
        std::string text;
        platform::TextOptions options;
    };
    // Points into the owning RecordingDrawing's list, which must outlive the canvas.
    std::vector<Call>* calls;
    explicit RecordingCanvas(std::vector<Call>* c) : calls(c) {}
    // Only DrawText is recorded; the other calls do nothing and TextWidth always answers 0.
    void FillRect(const platform::DrawRect&, platform::DrawColor) override {}
    void FrameRect(const platform::DrawRect&, platform::DrawColor) override {}
    void DrawEdge(const platform::DrawRect&, platform::EdgeStyle) override {}
    void DrawText(const platform::DrawRect& rect, const std::string& text,
                  const platform::TextOptions& options) override {
        calls->push_back({rect, text, options});
    }
    int TextWidth(const std::string&, const platform::DrawFont&) override { return 0; }
    void StretchDraw(const platform::RasterSurface&, const platform::DrawRect&) override {}
};

// Every canvas this drawing opens appends to the same calls list, so calls from all canvases are
// kept in order.
class RecordingDrawing : public platform::Drawing {
public:
    std::vector<RecordingCanvas::Call> calls;
    std::unique_ptr<platform::Canvas> OpenCanvas(const platform::RasterSurface&) override {
        return std::make_unique<RecordingCanvas>(&calls);
    }
};

TEST(TextMark, TextRules) {
    // @@d expands to the given date string, while @@D is left as typed in this case.
    EXPECT_EQ(ExpandTextMark("Trip @@d and @@D", "1/2/26"), "Trip 1/2/26 and @@D");
    EXPECT_EQ(ExpandTextMark("@@c 2026 @@C", "x"), "\xC2\xA9 2026 @@C");
    EXPECT_EQ(ExpandTextMark("@@C @@D", "today"), "\xC2\xA9 today");
    EXPECT_EQ(ExpandTextMark("plain", "x"), "plain");
    EXPECT_EQ(TextMarkCornerOf("TEXTMARK_BOTTOMRIGHT"), TTextMarkCorner::BottomRight);
    // A name without a corner suffix gives no corner.
    EXPECT_FALSE(TextMarkCornerOf("TEXTMARK"));
}

TEST(TextMark, OutlineThenTextInTheCorner) {
    auto image = FromBytes(UniformBytes(100, 40, 0, 0, 0));
    RecordingDrawing drawing;
    TTextMarkStyle style;
    style.Color = {255, 255, 255};
    TextMark(*image, drawing, TTextMarkCorner::BottomRight, "hello", style);
    // Nine grey outline passes and then one text pass.
    ASSERT_EQ(drawing.calls.size(), 10u);
    std::vector<std::pair<int, int>> offsets;
    for (size_t k = 0; k < 9; ++k) {
        const auto& c = drawing.calls[k];
        EXPECT_EQ(c.options.color, (platform::DrawColor{128, 128, 128}));
        // The bottom-right rectangle is 15 tall on a 40-high picture, so top - 25 is the pass's
        // vertical offset.
        offsets.emplace_back(c.rect.left, c.rect.top - 25);
        EXPECT_EQ(c.rect.Width(), 93);
        EXPECT_EQ(c.rect.Height(), 15);
    }
    std::sort(offsets.begin(), offsets.end());
    std::vector<std::pair<int, int>> nine;
    for (int x = 0; x <= 2; ++x)
        for (int y = 0; y <= 2; ++y)
            nine.emplace_back(x, y);
    // After sorting, the nine outline offsets must be every pair from 0 to 2 exactly once, in any
    // drawing order.
    EXPECT_EQ(offsets, nine);
    const auto& last = drawing.calls.back();
    EXPECT_EQ(last.options.color, (platform::DrawColor{255, 255, 255}));
    // The text itself is drawn at the centre offset (1, 1), right-aligned and without an opaque
    // background.
    EXPECT_EQ(last.rect.left, 1);
    EXPECT_EQ(last.rect.top, 26);
    EXPECT_EQ(last.options.align, platform::TextAlign::Right);
    EXPECT_FALSE(last.options.opaque);

    const auto top = TextMarkRect(TTextMarkCorner::TopLeft, 100, 40);
    EXPECT_EQ((std::vector<int>{top.left, top.top, top.right, top.bottom}),
              (std::vector<int>{0, 0, 93, 15}));
    // Narrower than 8 pixels: an empty rectangle, nothing drawn.
    auto narrow = FromBytes(UniformBytes(7, 40, 0, 0, 0));
    RecordingDrawing none;
    TextMark(*narrow, none, TTextMarkCorner::TopLeft, "x", style);
    EXPECT_TRUE(none.calls.empty());
}

} // namespace
} // namespace lumora
