/*
 * Tests TProgramStart, which takes the command line, rejoins a path split at a blank, and decides
 * at the first activation whether to open the file at once or after DeferredOpenMs on the manual
 * scheduler. It also shows the explorer or tiles the windows, hands scripts to the player and
 * reports that start-up is done exactly once. Close queries are answered through scripted prompts,
 * and FormClose writes the viewer settings record and removes the undo file. The fixture's
 * callbacks record explorer and tiling requests in place of real windows.
 */
#include "viewer/ProgramStart.h"

#include "ViewerFixture.h"
#include "platform/FileSettingsStore.h"
#include "platform/ManualScheduler.h"

#include <unistd.h>

namespace lumora {
namespace {

using platform::Button;
using test::ViewerFixture;

struct ProgramStartTest : ::testing::Test, ViewerFixture {
    TOpenRoute route{context};
    TUndo undo{context};
    platform::ManualScheduler scheduler;
    platform::RunningMarker marker{dir.File("run")};
    platform::FileSettingsStore store{dir.File("config")};
    TProgramStart start{context, route, undo, scheduler, marker};
    std::vector<std::string> explorerShown;
    std::vector<std::string> explorerFolders;
    int tiled = 0;

    ProgramStartTest() {
        context.state.startingUp = true;
        start.showExplorer = [this](const std::string& folder) { explorerShown.push_back(folder); };
        start.tileWindows = [this] { ++tiled; };
        start.explorerFolder = [this](const std::string& f) { explorerFolders.push_back(f); };
    }
};

// StartProgram refuses to start while the running marker exists, and the marker is deleted again
// before the test ends.
TEST_F(ProgramStartTest, RunningSlideshowCreatesNoWindow) {
    ProgramSettings fresh(24);
    EXPECT_TRUE(StartProgram(fresh, store, marker));
    marker.Create();
    EXPECT_FALSE(StartProgram(fresh, store, marker));
    marker.Delete();
}

TEST_F(ProgramStartTest, PathWithABlankPassedAsTwoParametersOpensAtActivation) {
    std::string path = test::WriteJpeg(dir, "My Photo.jpg", 32, 24);
    // The two parameters are rejoined with a blank into "My Photo.jpg". A JPEG opens during
    // activation, and the extension is kept upper-case.
    start.TakeCommandLine({dir.File("My"), "Photo.jpg"});
    EXPECT_TRUE(start.FileGiven());
    EXPECT_TRUE(start.OpenAtActivation());
    EXPECT_EQ(doc.CurrentFile, path);
    EXPECT_EQ(doc.PreviousFile, path);
    EXPECT_EQ(doc.CurrentExt, ".JPG");
    start.FormActivate();
    EXPECT_EQ(doc.Image().Width(), 32);
    // The explorer keeps the picture's folder for when it is opened; no window comes.
    EXPECT_EQ(explorerFolders, std::vector<std::string>{dir.Path() + "/"});
    EXPECT_TRUE(explorerShown.empty());
    EXPECT_FALSE(context.state.startingUp);
    // The first activation creates an 8-character temporary prefix.
    EXPECT_EQ(context.tempPrefix.Text().size(), 8u);
    start.FormActivate(); // only the first activation counts
    EXPECT_EQ(explorerFolders.size(), 1u);
}

TEST_F(ProgramStartTest, MissingPathOpensNothingAndSaysSo) {
    start.TakeCommandLine({dir.File("not"), "there.jpg"});
    EXPECT_FALSE(start.FileGiven());
    EXPECT_EQ(doc.CurrentFile, "");
    EXPECT_EQ(doc.PreviousFile, "*");
    EXPECT_EQ(start.UnusableFile(), dir.File("not there.jpg"));
    // The answer is queued before FormActivate because the message box appears inside it.
    prompts.Answer(Button::Ok);
    start.FormActivate();
    EXPECT_EQ(prompts.Last().text,
              "Cannot open \"" + dir.File("not there.jpg") + "\".\n\nThe file does not exist.");
    EXPECT_EQ(doc.MessagePanel, "Cannot open not there.jpg: The file does not exist.");
    // No file: the explorer shows, and without stored settings the windows are tiled.
    EXPECT_EQ(explorerShown, std::vector<std::string>{""});
    EXPECT_EQ(tiled, 1);
    // A folder given instead of a file is named as one.
    TProgramStart again(context, route, undo, scheduler, marker);
    again.TakeCommandLine({dir.Path()});
    prompts.Answer(Button::Ok);
    again.FormActivate();
    EXPECT_NE(prompts.Last().text.find("This is a folder, not a picture."), std::string::npos);
}

TEST_F(ProgramStartTest, OtherFilesOpenShortlyAfterActivation) {
    std::string path = test::WritePicture<TBmpGraphic>(dir, "scan.bmp", 10, 10, ifRGB24);
    start.TakeCommandLine({path});
    // A BMP is not opened during activation; the picture stays empty until the scheduler passes
    // DeferredOpenMs.
    EXPECT_FALSE(start.OpenAtActivation());
    start.FormActivate();
    EXPECT_TRUE(doc.Image().Empty());
    scheduler.AdvanceBy(DeferredOpenMs);
    EXPECT_EQ(doc.Image().Width(), 10);
    // The viewer alone: no explorer window, no folder handed to it.
    EXPECT_TRUE(explorerShown.empty());
    EXPECT_TRUE(explorerFolders.empty());
}

TEST_F(ProgramStartTest, ScriptIsHandedToThePlayerAfterActivation) {
    test::WriteFileBytes(dir.File("show.ssq"), {'x', '\n'});
    start.TakeCommandLine({dir.File("show.ssq")});
    start.FormActivate();
    EXPECT_EQ(start.ScriptToRun(), dir.File("show.ssq"));
    scheduler.AdvanceBy(DeferredOpenMs);
    // Neither the deferred open nor the script wait shows a prompt; the script reaches the
    // services as a single recorded call.
    EXPECT_TRUE(prompts.Shown().empty());
    scheduler.AdvanceBy(ScriptStartWaitMs);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(services.Calls(), std::vector<std::string>{"script " + dir.File("show.ssq")});
}

TEST_F(ProgramStartTest, StartupEndsOnceWhatTheCommandLineAskedForIsOpen) {
    struct Case {
        const char* what;
        std::vector<std::string> parameters;
        bool waitsForTheDeferredOpen;
        int widthShown; // the picture shown when the start-up ends (0: none)
    };
    // The cases share one document, so the script case still shows the 32-pixel JPEG opened by the
    // case before it.
    const Case cases[] = {
        {"no file", {}, false, 0},
        {"a missing file", {dir.File("gone.png")}, false, 0},
        {"a picture opened later",
         {test::WritePicture<TBmpGraphic>(dir, "a.bmp", 10, 10, ifRGB24)},
         true,
         10},
        {"a JPEG opened at activation", {test::WriteJpeg(dir, "b.jpg", 32, 24)}, false, 32},
        {"a script, played later", {dir.File("show.ssq")}, false, 32},
    };
    test::WriteFileBytes(dir.File("show.ssq"), {'x', '\n'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProgramStart one(context, route, undo, scheduler, marker);
        std::vector<int> ends; // the width shown at each end
        // startupDone records the width on display each time it fires, so both how many times it
        // fires and when it fires can be checked.
        one.startupDone = [&] { ends.push_back(doc.Image().Empty() ? 0 : doc.Image().Width()); };
        one.TakeCommandLine(c.parameters);
        // A missing file shows its reason first, which needs an answer.
        if (!one.UnusableFile().empty()) prompts.Answer(Button::Ok); // the reason is shown first
        one.FormActivate();
        EXPECT_EQ(one.StartupIsDone(), !c.waitsForTheDeferredOpen);
        if (c.waitsForTheDeferredOpen) {
            EXPECT_TRUE(ends.empty());
            scheduler.AdvanceBy(DeferredOpenMs);
        }
        EXPECT_EQ(ends, std::vector<int>{c.widthShown});
        // A second activation must not report start-up again.
        one.FormActivate();
        EXPECT_EQ(ends.size(), 1u);
    }
}

TEST_F(ProgramStartTest, CloseQueryDecisions) {
    struct Case {
        bool slideshow, explorer, modified, album;
        int batchLines;
        std::vector<Button> answers;
        CloseDecision decision;
        size_t questions;
    };
    // Each row sets slideshow, explorer, modified, album and batch line count. A running slideshow
    // or a visible explorer decides without a question. Five batch lines ask a question but four
    // do not, and the answers decide between keeping a window and closing.
    const Case cases[] = {
        {true, true, true, false, 9, {}, CloseDecision::StopSlideshow, 0},
        {false, true, true, false, 9, {}, CloseDecision::ShowExplorer, 0},
        {false, false, false, false, 5, {Button::No}, CloseDecision::KeepShowBatch, 1},
        {false, false, false, false, 4, {}, CloseDecision::Close, 0},
        {false, false, true, false, 5, {Button::Yes, Button::No}, CloseDecision::KeepShowViewer, 2},
        {false, false, false, true, 0, {Button::No}, CloseDecision::KeepShowSlideEditor, 1},
        {false, false, true, false, 0, {Button::Yes}, CloseDecision::Close, 1},
    };
    for (const Case& c : cases) {
        // Clearing the records makes Shown count only the questions asked for this case.
        prompts.ClearRecords();
        context.state.slideshowRunning = c.slideshow;
        context.state.albumEditing = c.album;
        doc.ImageModified = c.modified;
        for (Button b : c.answers)
            prompts.Answer(b);
        EXPECT_EQ(
            start.FormCloseQuery({.explorerVisible = c.explorer, .batchScriptLines = c.batchLines}),
            c.decision);
        EXPECT_EQ(prompts.Shown().size(), c.questions);
    }
}

TEST_F(ProgramStartTest, CloseWritesSettingsOnlyAfterAnOpenWhenARecordExisted) {
    // First run: no record, so it is written even without an open file.
    settings.LoadSettings(store);
    // The window rectangle passed here has a negative left and top.
    start.FormClose(store, {-20, -30, 600, 500});
    auto record = store.ReadBinary(SettingsKey, ViewerRecordName);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size(), 148u);
    EXPECT_EQ((*record)[32], 20); // Left stored as an absolute value

    // Second run with a record and no file opened: nothing is written.
    ProgramSettings second(24);
    second.LoadSettings(store);
    second.ApplyViewerSettings(store, false);
    ViewerContext context2{doc, second, prompts, library, services, cursor};
    TOpenRoute route2{context2};
    TUndo undo2{context2};
    TProgramStart start2{context2, route2, undo2, scheduler, marker};
    // FaxQuality is changed so that any write would differ from the stored record; with
    // PreviousFile "*" nothing is written.
    second.Viewer.FaxQuality = 0;
    doc.PreviousFile = "*";
    start2.FormClose(store, {1, 2, 3, 4});
    EXPECT_EQ(store.ReadBinary(SettingsKey, ViewerRecordName), record);

    // A run that opened a file writes.
    doc.PreviousFile = "/p/a.jpg";
    // Once a file has been opened, closing writes a new record that differs from the old one.
    start2.FormClose(store, {1, 2, 3, 4});
    EXPECT_NE(store.ReadBinary(SettingsKey, ViewerRecordName), record);
}

TEST_F(ProgramStartTest, CloseRemovesTheUndoFile) {
    auto image = std::make_unique<TDibGraphic>();
    test::FillPattern(*image, 4, 4, ifRGB24);
    doc.SetImage(std::move(image));
    // Copying to the undo bitmap creates the undo file that FormClose must delete.
    ASSERT_FALSE(undo.CopyToUndoBitmap(true));
    ASSERT_TRUE(test::FileExists(undo.UndoFileName()));
    start.FormClose(store, {});
    EXPECT_FALSE(test::FileExists(undo.UndoFileName()));
}

} // namespace
} // namespace lumora
