#include "viewer/EditFrame.h"

#include "PictureViewer.h"
#include "editing/ScriptedFilterDialog.h"
#include "publish/BatchCommands.h"
#include "viewer/RecordedCommands.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace lumora {
namespace {

using platform::Button;

// A viewer showing a picture, with the editing frame over it and a dialog
// that answers from a queue.
struct EditRun : test::PictureViewer {
    std::unique_ptr<TEditFrame> frame;
    ScriptedFilterDialog dialog;
    TLineRecorder recorder;

    explicit EditRun(int bits = 24, int width = 48, int height = 40, DisplayInfo display = {})
        : PictureViewer(width, height, display) {
        if (bits == 8) {
            auto grey = std::make_unique<TDibGraphic>();
            test::FillPattern(*grey, width, height, ifGray8);
            Doc().SetImage(std::move(grey));
            Doc().TakeInfoFromImage();
        }
        frame = std::make_unique<TEditFrame>(*viewer);
        frame->dialog = &dialog;
        frame->recorder = &recorder;
    }
    std::vector<std::string> DialogTitles() const {
        std::vector<std::string> titles;
        for (const auto& shown : dialog.Shown())
            titles.push_back(shown.Title);
        return titles;
    }
    TViewerDocument& Doc() { return viewer->Document(); }
    std::vector<uint8_t> Pixels() {
        const TDibGraphic& im = Doc().Image();
        return {im.Bits(), im.Bits() + im.ImageSize()};
    }
};

// The picture after the command is the picture the recorded line gives when
// a script replays it; Undo brings back the picture before the command.
TEST(EditFrame, CommandChangesThePictureAndUndoTakesItBack) {
    EditRun run;
    const std::vector<uint8_t> before = run.Pixels();
    run.dialog.QueueApply(60, 140, 220);
    ASSERT_TRUE(run.frame->Run("mnuGammaRGB1"));
    EXPECT_EQ(run.DialogTitles(), std::vector<std::string>{"Adjust Gamma (1/100)"});
    ASSERT_EQ(run.recorder.Lines(), std::vector<std::string>{"GAMMA=60,140,220"});
    EXPECT_NE(run.Pixels(), before);
    EXPECT_TRUE(run.Doc().ImageModified);
    EXPECT_EQ(run.Doc().MessagePanel, "Ready.");
    EXPECT_FALSE(run.cursor.IsBusy());

    TDibGraphic replayed;
    TBmpGraphic file;
    file.LoadFromFile(run.dir.File("photo.bmp"));
    replayed.Assign(&file);
    TBatchSession batch;
    ASSERT_EQ(RunEditingLine(run.recorder.Lines()[0], replayed, batch), TBatchOutcome::Done);
    EXPECT_EQ(0, std::memcmp(replayed.Bits(), run.Doc().Image().Bits(), replayed.ImageSize()));

    ASSERT_TRUE(run.viewer->Undo().UndoEnabled());
    ASSERT_TRUE(run.viewer->mnuUndoClick());
    EXPECT_EQ(run.Pixels(), before);
    EXPECT_FALSE(run.viewer->Undo().UndoEnabled());

    // A command recording itself: the line goes to the recorder.
    ASSERT_TRUE(run.frame->Run("mnuNegative"));
    EXPECT_EQ(run.recorder.Lines().back(), "NEGATIVE");
}

TEST(EditFrame, CancelLeavesThePictureAsItWas) {
    // An 8-bit picture is promoted to true colour for the dialog; Cancel
    // brings back the 8-bit picture.
    EditRun run(8);
    const std::vector<uint8_t> before = run.Pixels();
    run.dialog.QueueCancel();
    EXPECT_FALSE(run.frame->Run("mnuGamma1"));
    EXPECT_EQ(run.Doc().Image().BitCount(), 8);
    EXPECT_EQ(run.Doc().ImageDepth, 8);
    EXPECT_EQ(run.Pixels(), before);
    EXPECT_TRUE(run.recorder.Lines().empty());

    // The map family has changed nothing when its dialog opens: Cancel ends
    // without Undo, so the backup stays and Undo still brings it back.
    run.dialog.QueueCancel();
    EXPECT_FALSE(run.frame->Run("mnuStat_Red1"));
    EXPECT_EQ(run.Doc().Image().BitCount(), 24);
    EXPECT_TRUE(run.viewer->Undo().UndoEnabled());
    ASSERT_TRUE(run.viewer->mnuUndoClick());
    EXPECT_EQ(run.Pixels(), before);
}

TEST(EditFrame, PictureTooLargeForTheBackupIsNotTouched) {
    // A command copying the picture and one writing into a second raster.
    for (const char* command : {"mnuUnsharpMask1", "mnuMeanRemoval1"}) {
        SCOPED_TRACE(command);
        EditRun run;
        const std::vector<uint8_t> before = run.Pixels();
        run.viewer->Undo().allocationProbe = [](int64_t bytes) { return bytes / 2; };
        run.prompts.Answer(Button::Ok).Answer(Button::Ok).Answer(Button::Ok);
        EXPECT_FALSE(run.frame->Run(command));
        EXPECT_TRUE(run.dialog.Shown().empty());
        EXPECT_EQ(run.Pixels(), before);
        ASSERT_GE(run.prompts.Shown().size(), 2u);
        EXPECT_NE(run.prompts.Shown()[0].text.find("Free memory is fragmented or running low."),
                  std::string::npos);
        EXPECT_NE(run.prompts.Shown()[1].text.find("Backup failed. "), std::string::npos);
    }
}

// Commands that write their result into a second raster keep the picture's
// own raster as the backup: one after another they still give the replayed
// pixels, Undo steps back to the picture before the last one, Cancel
// changes nothing, and the fitted view's copy is made beside the command.
TEST(EditFrame, CommandsWritingIntoASecondRasterKeepTheFirstForUndo) {
    EditRun run(24, 49, 40); // rows padded
    ViewArea area;
    area.ClientWidth = 20;
    area.ClientHeight = 20;
    const ViewSize shown = run.viewer->Geometry().Layout(area, run.viewer->ShownSize()).Display;
    ASSERT_LT(shown.Width, 49);

    TBmpGraphic file;
    file.LoadFromFile(run.dir.File("photo.bmp"));
    TDibGraphic replayed;
    replayed.Assign(&file);
    TBatchSession batch;
    const struct {
        const char* command;
        int value;
    } steps[] = {{"mnuMeanRemoval1", 3}, {"mnuGammaRGB1", 160}, {"mnuDespeckle1", 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        run.dialog.QueueApply(step.value, step.value, step.value);
        ASSERT_TRUE(run.frame->Run(step.command));
        ASSERT_EQ(RunEditingLine(run.recorder.Lines().back(), replayed, batch),
                  TBatchOutcome::Done);
        EXPECT_EQ(0, std::memcmp(replayed.Bits(), run.Doc().Image().Bits(), replayed.ImageSize()));
        // The view's copy shows this picture, as a fresh reduction would.
        const TViewCopy& copy = run.Doc().ViewCopy;
        ASSERT_TRUE(copy.Shows(run.Doc().ImageVersion, shown.Width, shown.Height));
        TViewCopy fresh;
        ASSERT_TRUE(FittedCopy(run.Doc().Image(), 1, shown.Width, shown.Height, fresh));
        EXPECT_EQ(copy.Pixels, fresh.Pixels);
    }
    const std::vector<uint8_t> last = run.Pixels();
    run.dialog.QueueCancel();
    EXPECT_FALSE(run.frame->Run("mnuMeanRemoval1"));
    EXPECT_EQ(run.Pixels(), last);
    EXPECT_FALSE(run.viewer->Undo().UndoEnabled());

    run.dialog.QueueApply(5);
    ASSERT_TRUE(run.frame->Run("mnuMeanRemoval1"));
    ASSERT_TRUE(run.viewer->mnuUndoClick());
    EXPECT_EQ(run.Pixels(), last);
    EXPECT_EQ(run.Doc().Image().Width(), 49);
    EXPECT_FALSE(run.viewer->mnuUndoClick());
}

TEST(EditFrame, PaletteDisplayWarnsAndOffersToReduce) {
    EditRun run(24, 48, 40, DisplayInfo{8, 1024, 768});
    const std::vector<uint8_t> before = run.Pixels();
    // No: nothing happens, not even the backup.
    run.prompts.Answer(Button::No);
    EXPECT_FALSE(run.frame->Run("mnuNegative"));
    EXPECT_EQ(run.Pixels(), before);
    EXPECT_FALSE(run.viewer->Undo().UndoEnabled());
    // Ignore: the command runs and the warning is not shown again; the
    // palette prompt's Yes leaves a 256-colour picture.
    run.prompts.Answer(Button::Ignore).Answer(Button::No);
    EXPECT_TRUE(run.frame->Run("mnuNegative"));
    EXPECT_EQ(run.Doc().Image().BitCount(), 24);
    run.prompts.Answer(Button::Yes);
    EXPECT_TRUE(run.frame->Run("mnuNegative"));
    EXPECT_EQ(run.Doc().Image().BitCount(), 8);
    EXPECT_EQ(run.Doc().ImageDepth, 8);
    const auto texts = run.prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], PaletteDisplayWarning);
    EXPECT_EQ(texts[2], "Convert to 256 colors?");
    EXPECT_EQ(texts[3], "Convert to 256 colors?");
}

TEST(EditFrame, BatchPlaybackUsesTheScriptValues) {
    EditRun run;
    run.viewer->Context().state.suppressRecording = true;
    TEditingState& st = run.viewer->Editing();
    st.V1 = st.V2 = st.V3 = 5;
    ASSERT_TRUE(run.frame->Run("mnuDespeckle1"));
    EXPECT_TRUE(run.dialog.Shown().empty());
    EXPECT_FALSE(run.viewer->Undo().UndoEnabled());
    EXPECT_TRUE(run.recorder.Lines().empty());
    EXPECT_EQ(run.frame->Session()
                  .Setup(*FindEditCommand("mnuDespeckle1"), run.Doc().Image())
                  .Sliders[0]
                  .Position,
              5);
}

TEST(EditFrame, SmoothAndSharpenMenusNeedAPictureOfSixteenPixels) {
    EXPECT_TRUE(EditRun(24, 16, 16).frame->FilterMenusVisible());
    EXPECT_FALSE(EditRun(24, 15, 40).frame->FilterMenusVisible());
    EXPECT_TRUE(EditRun(8, 40, 16).frame->FilterMenusVisible());
}

TEST(EditFrame, AnalysisReportIsWrittenWhenAsked) {
    EditRun run;
    platform::RecordingOpener opener;
    run.frame->opener = &opener;
    run.frame->reportFolder = run.dir.File("home");
    run.prompts.Answer(Button::Yes);
    run.frame->Run("mnuAnalyze");
    ASSERT_EQ(run.prompts.Shown().size(), 1u);
    const std::string& shown = run.prompts.Shown()[0].text;
    EXPECT_EQ(shown.rfind("Filename: photo.bmp\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("\nSave to text file?"), std::string::npos);
    const std::string path = run.dir.File("home/ImageReport.txt");
    ASSERT_EQ(opener.opened, std::vector<std::string>{"file://" + path});
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    std::string written(bytes.begin(), bytes.end());
    std::string lines;
    for (const std::string& line : run.frame->ReportLines())
        lines += line + "\n";
    EXPECT_EQ(written, lines);

    // No: nothing is written; a picture whose file is gone is not reported.
    std::remove(path.c_str());
    run.prompts.Answer(Button::No);
    run.frame->Run("mnuAnalyze");
    EXPECT_FALSE(test::FileExists(path));
    std::remove(run.dir.File("photo.bmp").c_str());
    run.prompts.Answer(Button::Ok);
    run.frame->Run("mnuAnalyze");
    EXPECT_EQ(run.prompts.Shown().back().text, "photo.bmp not found.");
}

} // namespace
} // namespace lumora

namespace lumora {
namespace {

TEST(EditFrame, ScreenGammaCorrectsThisAndEveryLaterPicture) {
    EditRun run;
    const std::vector<uint8_t> before = run.Pixels();
    std::vector<TEditSetup> asked;
    int answer = DialogCancel;
    run.frame->askValue = [&](const TEditCommand& c, const TEditSetup& setup) {
        EXPECT_STREQ(c.Title, "Set Screen Gamma (n/100)");
        asked.push_back(setup);
        return answer;
    };
    // Cancel in the question: nothing happens.
    run.prompts.Answer(Button::Cancel);
    EXPECT_FALSE(run.frame->ScreenGamma());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(run.prompts.MessageTexts().back(), ScreenGammaWarning);
    // Cancel in the value dialog: the picture stays as it was.
    run.prompts.Answer(Button::Ok);
    EXPECT_FALSE(run.frame->ScreenGamma());
    EXPECT_EQ(run.Pixels(), before);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Sliders[0].Position, 100);
    EXPECT_EQ(asked[0].Presets, (std::vector<int>{100, 125, 135, 150, 165, 185}));

    // 150: this picture now, and the next one as it is opened.
    answer = 150;
    run.prompts.Answer(Button::Ignore);
    EXPECT_TRUE(run.frame->ScreenGamma());
    EXPECT_TRUE(run.frame->ScreenGammaOn());
    TDibGraphic expected;
    TBmpGraphic file;
    file.LoadFromFile(run.dir.File("photo.bmp"));
    expected.Assign(&file);
    TBatchSession batch;
    ASSERT_EQ(RunEditingLine("GAMMA=150,150,150", expected, batch), TBatchOutcome::Done);
    EXPECT_EQ(0, std::memcmp(expected.Bits(), run.Doc().Image().Bits(), expected.ImageSize()));
    const std::string next = test::WritePicture<TBmpGraphic>(run.dir, "next.bmp", 20, 10, ifRGB24);
    run.prompts.Answer(Button::Yes); // discard the corrected picture
    run.viewer->DragOpen(next);
    TBmpGraphic nextFile;
    nextFile.LoadFromFile(next);
    TDibGraphic nextExpected;
    nextExpected.Assign(&nextFile);
    ASSERT_EQ(RunEditingLine("GAMMA=150,150,150", nextExpected, batch), TBatchOutcome::Done);
    EXPECT_EQ(0,
              std::memcmp(nextExpected.Bits(), run.Doc().Image().Bits(), nextExpected.ImageSize()));

    // Ignored once, the question is not asked again; 100 switches it off.
    answer = 100;
    run.prompts.SetWhenEmpty(platform::ScriptedPrompts::EmptyQueue::Fail);
    EXPECT_FALSE(run.frame->ScreenGamma());
    EXPECT_FALSE(run.frame->ScreenGammaOn());
    EXPECT_EQ(asked.back().Sliders[0].Position, 150);
}

} // namespace
} // namespace lumora

namespace lumora {
namespace {

// Two pictures in the list: the menu command reports both, judges them and
// writes the file without asking.
TEST(EditFrame, AnalysisComparesTheTwoPicturesOfTheList) {
    EditRun run;
    platform::RecordingOpener opener;
    run.frame->opener = &opener;
    run.frame->reportFolder = run.dir.File("home");
    const std::string second =
        test::WritePicture<TBmpGraphic>(run.dir, "second.bmp", 48, 40, ifRGB24);
    run.viewer->DragOpen(second);
    ASSERT_EQ(run.viewer->Bookmarks().Count(), 2u);
    const std::string first = run.Doc().CurrentFile;
    run.frame->Run("mnuAnalyze");
    EXPECT_TRUE(run.prompts.Shown().empty());
    EXPECT_NE(run.Doc().CurrentFile, first);
    const std::vector<std::string>& lines = run.frame->ReportLines();
    int reports = 0;
    for (const std::string& line : lines)
        reports += line.rfind("Filename: ", 0) == 0;
    EXPECT_EQ(reports, 2);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(run.dir.File("home/ImageReport.txt"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 10), "Filename: ");
    EXPECT_EQ(opener.opened.size(), 1u);
}

// The window's recorded list: commands append their lines, RGB info appends
// its inert suggestions and shows the list, and the list is saved as a
// script file that reads back line for line.
TEST(EditFrame, RecordedListTakesCommandsAndRgbInfoAndSaves) {
    EditRun run;
    TRecordedCommands recorded;
    int shown = 0, changes = 0;
    recorded.onChanged = [&changes] { ++changes; };
    run.frame->recorder = &recorded;
    run.frame->showRecorded = [&shown] { ++shown; };
    run.dialog.QueueApply(150);
    ASSERT_TRUE(run.frame->Run("mnuGamma1"));
    ASSERT_TRUE(run.frame->Run("mnuNegative"));
    run.frame->Run("mnuRGBinfo");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(run.prompts.MessageTexts().empty());
    const std::vector<std::string>& lines = recorded.Lines();
    ASSERT_EQ(lines.size(), 2u + 8u);
    EXPECT_EQ(lines[0], "GAMMA=150,150,150");
    EXPECT_EQ(lines[1], "NEGATIVE");
    EXPECT_EQ(lines[2], "------------------------------");
    EXPECT_EQ(lines[3].rfind(">CONFORM_RED=", 0), 0u) << lines[3];
    EXPECT_EQ(lines.back(), "------------------------------");
    EXPECT_EQ(changes, 10);

    // A text with a line break stays one line.
    recorded.Append("TEXTMARK_TOPLEFT=a\nb");
    EXPECT_EQ(recorded.Lines().back(), "TEXTMARK_TOPLEFT=a b");

    const std::string script = run.dir.File("edits.bip");
    run.prompts.AnswerSave(script);
    ASSERT_TRUE(recorded.Save(run.prompts));
    EXPECT_EQ(run.prompts.Last().caption, "Save Batch Commands");
    EXPECT_EQ(ReadScriptFile(script), recorded.Lines());
    EXPECT_EQ(recorded.ScriptFolder(), run.dir.File(""));

    // A folder that cannot be written to says so and keeps nothing half-written.
    run.prompts.AnswerSave(run.dir.File("missing/edits.bip")).Answer(Button::Ok);
    EXPECT_FALSE(recorded.Save(run.prompts));
    EXPECT_EQ(run.prompts.MessageTexts().back(), SaveScriptFailedText);
    EXPECT_FALSE(std::filesystem::exists(run.dir.File("missing")));

    recorded.Clear();
    EXPECT_TRUE(recorded.Lines().empty());
}

} // namespace
} // namespace lumora
