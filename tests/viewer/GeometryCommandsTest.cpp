/*
 * Tests the geometry commands of the picture viewer: rotate, mirror, resize, crop, border, text
 * mark, masks, colour reduction, trim, red eye, selection and aspect modes. GeometryRun wraps a
 * test viewer and connects a command recorder, a scripted filter dialog, a drawing that stamps
 * text as fixed pixels, and size and value dialogs that take answers from queues and record each
 * title. One test replays the recorded batch lines on a copy of the starting picture and expects
 * the same pixels. The others check undo, refusal of bad input, the selection rules and how the
 * aspect modes reshape the picture shown.
 */
#include "viewer/GeometryCommands.h"

#include "PictureViewer.h"
#include "editing/CommandRecorder.h"
#include "editing/PointOps.h"
#include "editing/ScriptedFilterDialog.h"
#include "publish/BatchCommands.h"

#include <cstring>
#include <memory>

namespace lumora {
namespace {

using platform::Button;

// Paints each text's rectangle in a colour made from the text and the pen
// colour, so a mark changes pixels the same way on every run.
class StampCanvas : public platform::Canvas {
public:
    // Keeps the surface by value; its bits pointer writes straight into the picture's pixels.
    explicit StampCanvas(const platform::RasterSurface& s) : s_(s) {}
    void FillRect(const platform::DrawRect&, platform::DrawColor) override {}
    void FrameRect(const platform::DrawRect&, platform::DrawColor) override {}
    void DrawEdge(const platform::DrawRect&, platform::EdgeStyle) override {}
    void DrawText(const platform::DrawRect& r, const std::string& text,
                  const platform::TextOptions& o) override {
        // The rectangle is clipped to the surface, and only every second column is painted.
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, s_.height); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, s_.width); x += 2) {
                // Rows are stored bottom-up with 3 bytes per pixel, so row y sits at height - 1 -
                // y.
                uint8_t* p = s_.bits + size_t(s_.height - 1 - y) * s_.stride + size_t(x) * 3;
                // The bytes depend on the text length, the first character and the pen colour, so
                // a different text or colour leaves different pixels.
                p[0] = uint8_t(text.size() * 9 + o.color.blue);
                p[1] = o.color.green;
                p[2] = uint8_t(text[0] + o.color.red);
            }
    }
    int TextWidth(const std::string&, const platform::DrawFont&) override { return 0; }
    void StretchDraw(const platform::RasterSurface&, const platform::DrawRect&) override {}

private:
    platform::RasterSurface s_;
};
class StampDrawing : public platform::Drawing {
public:
    // Each call gives a new canvas over the surface it is handed.
    std::unique_ptr<platform::Canvas> OpenCanvas(const platform::RasterSurface& s) override {
        return std::make_unique<StampCanvas>(s);
    }
};

// A viewer showing a 24-bit picture, with the geometry commands over it.
struct GeometryRun : test::PictureViewer {
    std::unique_ptr<TGeometryCommands> commands;
    TLineRecorder recorder;
    ScriptedFilterDialog dialog;
    StampDrawing drawing;
    std::vector<TSizeDialogResult> sizes;
    std::vector<int> values;
    std::vector<std::string> titles;

    explicit GeometryRun(int width = 60, int height = 40) : PictureViewer(width, height) {
        // Built after the PictureViewer base, because the commands need the viewer it creates.
        commands = std::make_unique<TGeometryCommands>(*viewer);
        commands->recorder = &recorder;
        commands->filterDialog = &dialog;
        commands->drawing = &drawing;
        // The same date string is given to the batch session below, so a text mark renders the
        // same in both runs.
        commands->date = "1/2/26";
        // Records the dialog title, then answers with the next queued size, or cancels once the
        // queue is empty.
        commands->askSize = [this](const TSizeDialogRequest& r) {
            titles.push_back(r.Title);
            if (sizes.empty()) return TResizeDialogModel::Cancel();
            const TSizeDialogResult s = sizes.front();
            sizes.erase(sizes.begin());
            return s;
        };
        // Same pattern for numeric dialogs: an empty queue answers DialogCancel.
        commands->askValue = [this](const TValueDialogSetup& setup) {
            titles.push_back(setup.Caption);
            if (values.empty()) return int(ViewGeometry::DialogCancel);
            const int v = values.front();
            values.erase(values.begin());
            return v;
        };
    }
    TDibGraphic& Image() { return viewer->Document().Image(); }
    // A copy of the raw pixel bytes, for comparing before and after.
    std::vector<uint8_t> Pixels() {
        const TDibGraphic& im = Image();
        return {im.Bits(), im.Bits() + im.ImageSize()};
    }
    void Select(int x1, int y1, int x2, int y2) {
        viewer->Geometry().SetPictureSelection({x1, y1, x2, y2}, viewer->PictureSize());
    }
    // Builds a dialog answer: width and height, an optional top-left offset, and a colour for
    // Border.
    TSizeDialogResult Size(int w, int h, int x = 0, int y = 0, unsigned color = 0) {
        TSizeDialogResult r;
        r.X = x;
        r.Y = y;
        r.Width = w;
        r.Height = h;
        r.Color = color;
        return r;
    }
};

// Runs each command through the window, then feeds the recorded lines to the batch runner on a
// copy of the starting picture; both must end with the same size, depth and pixels.
TEST(GeometryCommands, WindowCommandsReplayAsTheirBatchLines) {
    GeometryRun run;
    TDibGraphic start;
    start.Assign(&run.Image());
    run.viewer->Editing().Buffer = std::make_unique<TDibGraphic>();
    // The masks compare against this editing buffer; the batch session below gets the same 40 × 40
    // pattern, so both runs see the same buffer.
    test::FillPattern(*run.viewer->Editing().Buffer, 40, 40, ifRGB24);

    // An angle given as 9000 is recorded as 90 and asks nothing; 0 asks the value dialog, which
    // answers 33.
    ASSERT_TRUE(run.commands->Rotate(9000));
    run.values = {33};
    ASSERT_TRUE(run.commands->Rotate(0));
    run.sizes = {run.Size(70, 50)};
    ASSERT_TRUE(run.commands->Resize(TSizeCommand::Resample));
    run.Select(5, 6, 45, 46);
    ASSERT_TRUE(run.commands->Crop());
    run.sizes = {run.Size(3, 2, 0, 0, 0x00FF8000)};
    ASSERT_TRUE(run.commands->Border());
    run.prompts.AnswerText("\xC2\xA9 @@D");
    ASSERT_TRUE(run.commands->TextMarkCommand(TTextMarkCorner::BottomRight));
    run.dialog.QueueApply(120, 40);
    ASSERT_TRUE(run.commands->Mask(TMaskKind::Midtones));
    ASSERT_TRUE(run.commands->Reduce(TReduceItem::Poster16));

    // Each crop corner packs as y × 65536 + x: 6 × 65536 + 5 = 393221 and 46 × 65536 + 45 =
    // 3014701. The border colour 0x00FF8000 is 16744448 in decimal, followed by the width 3 and
    // the height 2.
    const std::vector<std::string> expected = {"ROTATE=90",
                                               "ROTATE=33",
                                               "RESAMPLE=70,50",
                                               "CROP=393221,3014701",
                                               "BORDER=16744448,3,2",
                                               "TEXTMARK_BOTTOMRIGHT=\xC2\xA9 @@D",
                                               "MASK_MIDTONES=120,40",
                                               "QUANTIZE16"};
    EXPECT_EQ(run.recorder.Lines(), expected);
    // Only the rotate by 0, the resample and the border open a size or value dialog; crop and
    // reduce ask nothing, and the text mark and the mask use other prompts.
    EXPECT_EQ(run.titles,
              (std::vector<std::string>{"Rotate image (deg.)", "Image Resample", "Set Border"}));

    StampDrawing drawing;
    TBatchSession session;
    session.Drawing = &drawing;
    session.Date = "1/2/26";
    session.State.Buffer = std::make_unique<TDibGraphic>();
    test::FillPattern(*session.State.Buffer, 40, 40, ifRGB24);
    for (const std::string& line : run.recorder.Lines())
        ASSERT_EQ(RunEditingLine(line, start, session), TBatchOutcome::Done) << line;
    ASSERT_EQ(start.Width(), run.Image().Width());
    ASSERT_EQ(start.BitCount(), run.Image().BitCount());
    EXPECT_EQ(std::vector<uint8_t>(start.Bits(), start.Bits() + start.ImageSize()), run.Pixels());
}

TEST(GeometryCommands, UndoBringsBackThePictureBeforeEachCommand) {
    GeometryRun run;
    // Each command must change the pixels, and one undo must bring back both the width and the
    // exact bytes from before it.
    auto check = [&](const char* what, const std::function<bool()>& command) {
        SCOPED_TRACE(what);
        const std::vector<uint8_t> before = run.Pixels();
        const int w = run.Image().Width();
        ASSERT_TRUE(command());
        EXPECT_NE(run.Pixels(), before);
        ASSERT_TRUE(run.viewer->mnuUndoClick());
        EXPECT_EQ(run.Image().Width(), w);
        EXPECT_EQ(run.Pixels(), before);
    };
    check("rotate", [&] { return run.commands->Rotate(27000); });
    check("mirror", [&] { return run.commands->Mirror(true); });
    check("resize", [&] {
        run.sizes = {run.Size(30, 40)};
        return run.commands->Resize(TSizeCommand::Resize);
    });
    // A uniform top margin for Trim and a red spot for Red Eye.
    TDibGraphic& im = run.Image();
    // Every pixel of the top three rows takes the value of the first pixel, which gives Trim a
    // margin to remove.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < im.Width(); ++x)
            std::memcpy(im.ScanLine(y) + x * 3, im.ScanLine(0), 3);
    for (int x = 10; x < 20; ++x)
        std::memcpy(im.ScanLine(20) + x * 3, "\x0A\x0A\xFA", 3);
    check("trim", [&] {
        run.Select(0, 0, 60, 40);
        return run.commands->Trim();
    });
    check("red eye", [&] {
        run.Select(0, 0, 60, 40);
        return run.commands->RedEyeCommand();
    });
    check("gray", [&] { return run.commands->Reduce(TReduceItem::GrayShades); });
    check("black and white", [&] {
        // The queued 2 answers the value dialog that black and white opens.
        run.values = {2};
        return run.commands->Reduce(TReduceItem::BlackWhite);
    });
}

TEST(GeometryCommands, BadInputChangesNothing) {
    GeometryRun run;
    const std::vector<uint8_t> before = run.Pixels();
    // No selection: the selection commands do nothing and ask nothing.
    EXPECT_FALSE(run.commands->Crop());
    EXPECT_FALSE(run.commands->Trim());
    EXPECT_FALSE(run.commands->RedEyeCommand());
    EXPECT_FALSE(run.commands->PasteSelection());
    // Cancelled and out-of-range dialogs.
    EXPECT_FALSE(run.commands->Rotate(0));
    run.values = {400};
    EXPECT_FALSE(run.commands->Rotate(0));
    // A zero width, a width above 16384, and the picture's own 60 × 40 size are each refused.
    for (auto size : {run.Size(0, 10), run.Size(16385, 10), run.Size(60, 40)}) {
        run.sizes = {size};
        EXPECT_FALSE(run.commands->Resize(TSizeCommand::Resize));
    }
    run.sizes = {run.Size(15, 30)};
    EXPECT_FALSE(run.commands->Resize(TSizeCommand::Resample));
    EXPECT_FALSE(run.commands->Resize(TSizeCommand::Resample)); // cancelled
    EXPECT_EQ(run.Pixels(), before);
    // None of the refusals above showed a prompt.
    EXPECT_TRUE(run.prompts.Shown().empty());

    // A size the library refuses: its error, the picture as it was.
    run.sizes = {run.Size(16384, 16384)};
    run.prompts.Answer(Button::Ok);
    EXPECT_FALSE(run.commands->Resize(TSizeCommand::Resize));
    EXPECT_EQ(run.Pixels(), before);
    EXPECT_EQ(run.prompts.Shown().back().messageKind, platform::MessageKind::Error);

    // Masks without a matching buffer warn and change nothing.
    run.prompts.Answer(Button::Ok);
    // No editing buffer is set, so the mask is refused with the mismatch warning.
    EXPECT_FALSE(run.commands->Mask(TMaskKind::Shadows));
    EXPECT_EQ(run.prompts.Shown().back().text, BufferMismatchText);
    run.viewer->Editing().Buffer = std::make_unique<TDibGraphic>();
    // A buffer one column wider than the 60 × 40 picture also counts as a mismatch.
    run.viewer->Editing().Buffer->NewImage(61, 40, ifRGB24);
    run.prompts.Answer(Button::Ok);
    EXPECT_FALSE(run.commands->MaskGrayscaleCommand());
    EXPECT_EQ(run.prompts.Shown().back().text, BufferMismatchText);

    // A uniform block: the picture stays, the status bar says why.
    auto flat = std::make_unique<TDibGraphic>();
    flat->NewImage(60, 40, ifRGB24);
    std::memset(flat->Bits(), 90, flat->ImageSize());
    run.viewer->Document().SetImage(std::move(flat));
    run.Select(2, 2, 30, 30);
    EXPECT_FALSE(run.commands->Trim());
    EXPECT_EQ(run.viewer->Document().MessagePanel, TrimUniformText);
    EXPECT_EQ(run.Image().Width(), 60);
    // No refused command in this test recorded a batch line.
    EXPECT_TRUE(run.recorder.Lines().empty());
}

TEST(GeometryCommands, SelectionRules) {
    GeometryRun run;
    // Nothing selected, or Shift: the whole picture, no dialog.
    ASSERT_TRUE(run.commands->NumericSelection(false));
    EXPECT_EQ(run.commands->Selection(), (TSelection{0, 0, 60, 40}));
    run.Select(10, 10, 20, 20);
    ASSERT_TRUE(run.commands->NumericSelection(true));
    EXPECT_EQ(run.commands->Selection(), (TSelection{0, 0, 60, 40}));
    // The dialog's block becomes the selection.
    run.Select(10, 10, 20, 20);
    run.sizes = {run.Size(25, 12, 4, 5)};
    ASSERT_TRUE(run.commands->NumericSelection(false));
    EXPECT_EQ(run.titles.back(), "Adjust Selection");
    // The dialog's offset and size give the corners: 4 + 25 = 29 and 5 + 12 = 17.
    EXPECT_EQ(run.commands->Selection(), (TSelection{4, 5, 29, 17}));
    EXPECT_TRUE(run.commands->HasSelection());
    // Red eye shortens the stored block by 2 rows each time.
    ASSERT_TRUE(run.commands->RedEyeCommand());
    // 17 - 2 = 15, then 15 - 2 = 13.
    EXPECT_EQ(run.commands->Selection().Y2, 15);
    ASSERT_TRUE(run.commands->RedEyeCommand());
    EXPECT_EQ(run.commands->Selection().Y2, 13);
    // Crop goes back to the hand tool, which drops the selection.
    ASSERT_TRUE(run.commands->Crop());
    // The crop keeps the 25-column width from the dialog.
    EXPECT_EQ(run.Image().Width(), 25);
    EXPECT_FALSE(run.commands->HasSelection());
}

TEST(GeometryCommands, AspectModesAndHalfJpegAsk) {
    GeometryRun run;
    // With more than one page, an aspect change is refused with a message and the mode stays
    // Monitor.
    run.viewer->Document().PageCount = 3;
    run.prompts.Answer(Button::Ok);
    EXPECT_FALSE(run.commands->Aspect(TAspectMode::Tv));
    EXPECT_EQ(run.prompts.Shown().back().text, MultipageAspectText);
    EXPECT_EQ(run.commands->AspectMode(), TAspectMode::Monitor);

    run.viewer->Document().PageCount = 1;
    // Cancel at the question leaves the mode as it was.
    run.prompts.Answer(Button::Cancel);
    EXPECT_FALSE(run.commands->Aspect(TAspectMode::Wide));
    EXPECT_EQ(run.prompts.Shown().back().text, AspectQuestion(TAspectMode::Wide));
    EXPECT_EQ(run.commands->AspectMode(), TAspectMode::Monitor);

    // Ignore turns half-resolution JPEG on and dismisses the question for later calls.
    run.prompts.Answer(Button::Ignore);
    EXPECT_TRUE(run.commands->HalfJpeg());
    EXPECT_TRUE(run.viewer->Context().state.halfResolutionJpeg);
    const size_t shown = run.prompts.Shown().size();
    EXPECT_TRUE(run.commands->HalfJpeg());
    EXPECT_TRUE(run.commands->HalfJpeg()); // dismissed: no question again
    EXPECT_EQ(run.prompts.Shown().size(), shown);
}

// The chosen aspect mode shapes the picture shown: the width made from the
// height, then brought within the picture area; 1:1 shows the file as stored.
TEST(GeometryCommands, AspectModesShapeThePictureShown) {
    GeometryRun run(60, 40);
    ViewerState& state = run.viewer->Context().state;
    state.areaWidth = 800;
    state.areaHeight = 600;
    // Each case gives the mode, the picture area, and the size the picture must have once shown in
    // that mode.
    const struct {
        TAspectMode mode;
        int areaWidth, areaHeight;
        int width, height;
    } cases[] = {
        {TAspectMode::Tv, 800, 600, 53, 40},     // 40 × 4 / 3
        {TAspectMode::Wide, 800, 600, 71, 40},   // 40 × 16 / 9
        {TAspectMode::Cinema, 50, 300, 50, 22},  // 93 × 40 brought within 50 wide
        {TAspectMode::BestFit, 30, 300, 30, 20}, // proportions kept
        {TAspectMode::BestFit, 800, 600, 60, 40} // never enlarged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        state.areaWidth = c.areaWidth;
        state.areaHeight = c.areaHeight;
        // A new mode opens the picture again; choosing the same one does not.
        run.prompts.Answer(Button::Ok);
        run.commands->Aspect(TAspectMode::Monitor);
        if (c.mode != TAspectMode::BestFit) run.prompts.Answer(Button::Ok);
        EXPECT_TRUE(run.commands->Aspect(c.mode));
        EXPECT_EQ(run.Image().Width(), c.width);
        EXPECT_EQ(run.Image().Height(), c.height);
        EXPECT_EQ(run.Image().BitCount(), 24);
        // Reshaping for display does not mark the document as modified.
        EXPECT_FALSE(run.viewer->Document().ImageModified);
    }
    // Cancel returns to 1:1, and the file shows as stored again.
    run.prompts.Answer(Button::Cancel);
    EXPECT_FALSE(run.commands->Aspect(TAspectMode::Tv));
    EXPECT_EQ(run.commands->AspectMode(), TAspectMode::Monitor);
    EXPECT_EQ(run.Image().Width(), 60);
    EXPECT_EQ(run.Image().Height(), 40);
}

} // namespace
} // namespace lumora
