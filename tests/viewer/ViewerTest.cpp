#include "viewer/Viewer.h"

#include "ViewerFixture.h"
#include "platform/FileSettingsStore.h"
#include "platform/ManualScheduler.h"

#include <cstring>

namespace lumora {
namespace {

using platform::Button;

struct NoChooser : ListChooserUi {
    bool Run(TListChooser&) override { return false; }
};

TEST(ViewerTest, OpenEditUndoSaveAndCloseThroughOneObject) {
    test::TempDir dir;
    platform::ScriptedPrompts prompts(platform::ScriptedPrompts::EmptyQueue::Fail);
    platform::FileSettingsStore store(dir.File("config"));
    platform::ManualScheduler scheduler;
    platform::HeadlessCursor cursor;
    NoChooser chooser;
    platform::RunningMarker marker(dir.File("run"));
    UnavailableImagingLibrary library;
    ProgramSettings settings(24);
    ASSERT_TRUE(StartProgram(settings, store, marker));

    const std::string picture = test::WritePicture<TBmpGraphic>(dir, "start.bmp", 30, 20, ifRGB24);
    TViewer viewer({prompts, store, scheduler, cursor, chooser, marker, library}, settings);
    viewer.FormCreate({picture});
    viewer.FormActivate();
    scheduler.AdvanceBy(DeferredOpenMs);
    TViewerDocument& doc = viewer.Document();
    ASSERT_EQ(doc.Image().Width(), 30);
    EXPECT_EQ(doc.WindowCaption, "start.bmp - Lumora 6.71");
    EXPECT_EQ(viewer.Bookmarks().Count(), 1u);
    EXPECT_EQ(doc.ZoomPanel, viewer.Geometry().ZoomPanelText());

    // An edit with its backup, then undo.
    std::vector<uint8_t> before(doc.Image().Bits(), doc.Image().Bits() + doc.Image().ImageSize());
    ASSERT_TRUE(viewer.AutoBackUp());
    std::memset(doc.Image().Bits(), 0, doc.Image().ImageSize());
    doc.ImageModified = true;
    ASSERT_TRUE(viewer.mnuUndoClick());
    EXPECT_EQ(
        std::vector<uint8_t>(doc.Image().Bits(), doc.Image().Bits() + doc.Image().ImageSize()),
        before);

    // Save as PNG: the saved file becomes the current one and joins the list.
    prompts.AnswerSave(dir.File("saved"), sePng);
    ASSERT_TRUE(viewer.mnuSaveClick());
    EXPECT_EQ(doc.CurrentFile, dir.File("saved.png"));
    EXPECT_EQ(viewer.Bookmarks().Count(), 2u);

    // Closing writes the settings (a file was opened in this run).
    EXPECT_EQ(viewer.FormCloseQuery({}), CloseDecision::Close);
    viewer.FormClose({10, 10, 500, 400});
    EXPECT_EQ(store.ReadString(SettingsKey, SaveDirName), dir.Path() + "/");
    EXPECT_TRUE(store.ReadBinary(SettingsKey, ViewerRecordName));
    EXPECT_TRUE(prompts.Mistakes().empty());
}

} // namespace
} // namespace lumora
