// Audio, video, text and vector files opened in the viewer window reach the
// real views: the text pane, the media player, the unsupported message.
#include "viewer/ui/FileViewsUi.h"
#include "viewer/ui/PictureControl.h"
#include "viewer/ui/ShowWindow.h"

#include "UiTestSupport.h"
#include "image/BmpGraphic.h"
#include "support/MediaFixtures.h"

#include <QLabel>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Saves a plain 64x48 BMP into the test folder and returns its full path.
std::string WritePicture(const test::TempDir& dir, const std::string& name) {
    TBmpGraphic bmp;
    bmp.NewImage(64, 48, ifRGB24);
    bmp.SaveToFile(dir.File(name));
    return dir.File(name);
}

} // namespace

TEST(FileViewsWindow, TextShowsOverThePictureAreaUntilAPictureOpens) {
    test::ViewerWindow w;
    // Not UTF-8: read as Windows-1252.
    test::WriteFileBytes(w.dir.File("note.txt"),
                         {'C', 'a', 'f', 0xE9, ' ', 0x80, '5', '\r', '\n', 'b', 'y', 'e'});
    w.Open(w.dir.File("note.txt"));
    QTextEdit* text = w.form->FileViews()->TextView();
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("Caf\u00e9 \u20ac5\nbye"));
    // The text view is laid over the picture area and has the same size.
    EXPECT_EQ(text->size(), w.form->Picture()->size());
    w.Open(WritePicture(w.dir, "p.bmp"));
    // Opening a picture hides the text view again.
    EXPECT_FALSE(text->isVisible());
}

TEST(FileViewsWindow, VectorPicturesAreRefusedByName) {
    test::ViewerWindow w;
    // The name decides the refusal; these four bytes are all the file holds.
    test::WriteFileBytes(w.dir.File("logo.wmf"), {0xD7, 0xCD, 0xC6, 0x9A});
    QString said;
    // Records the message box's text and closes the box, so Open can return.
    test::WhenModal([&](QWidget* box) {
        said = box->findChild<QLabel*>("text")->text();
        box->close();
    });
    w.Open(w.dir.File("logo.wmf"));
    EXPECT_EQ(said.toStdString(),
              std::string("Cannot show logo.wmf\n") + TViewerFileViews::VectorUnsupportedText);
}

#ifdef LUMORA_QT_MULTIMEDIA
TEST(FileViewsWindow, AVideoPlaysInThePictureAreaAndStopsForAPicture) {
    test::ViewerWindow w;
    const std::string avi = test::WriteMjpegAvi(w.dir.File("clip.avi"), 160, 120, 30, 10);
    w.Open(avi);
    TFileViewsUi& views = *w.form->FileViews();
    ASSERT_EQ(views.Views().MediaShown(), avi);
    // The media file also becomes the document's current file.
    EXPECT_EQ(w.Viewer().Document().CurrentFile, avi);
    EXPECT_TRUE(views.Media().IsPlaying());
    // Fitted into the picture area ("Auto Size video" is on by default).
    const platform::MediaRect rect = views.Views().VideoRect();
    // Fitted with the aspect ratio kept, so at least one side matches the picture area.
    EXPECT_TRUE(rect.width == w.form->Picture()->width() ||
                rect.height == w.form->Picture()->height());
    w.Open(WritePicture(w.dir, "p.bmp"));
    // Opening a picture clears the media view and stops playback.
    EXPECT_TRUE(views.Views().MediaShown().empty());
    EXPECT_FALSE(views.Media().IsPlaying());
}
#endif

TEST(FileViewsWindow, SlideshowsFollowTheViewersAspectMode) {
    test::ViewerWindow w;
    EXPECT_EQ(w.form->Slideshow()->OptionsFromSettings().aspect, TAspectMode::Monitor);
    // The slideshow reads the viewer's aspect mode each time, so a change to the state shows up at
    // once.
    w.Viewer().Context().state.aspectMode = TAspectMode::Cinema;
    EXPECT_EQ(w.form->Slideshow()->OptionsFromSettings().aspect, TAspectMode::Cinema);
}
