// Wiring of the viewer window's folder walk keys, failure messages, Help menu
// and About box; the decisions themselves are tested in the core.
#include "viewer/ui/WebForm.h"

#include "UiTestSupport.h"
#include "image/BmpGraphic.h"
#include "platform/FileSettingsStore.h"
#include "platform/qt/QtPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>

using namespace lumora;

namespace {

// This differs from ViewerWindow in three ways: the opener records the pages asked for, Photo
// writes files first, and Start is separate from construction so tests can add files or call
// WhenModal before the window exists.
struct NavigationWindow {
    test::TempDir dir;
    platform::FileSettingsStore store{dir.File("config")};
    platform::RunningMarker marker{dir.File("run")};
    UnavailableImagingLibrary library;
    ProgramSettings settings{24};
    platform::RecordingOpener opener;
    std::unique_ptr<TWebForm> form;

    // Each width is 20 + n, so every file has a different size; photo10.bmp, for example, is 30 ×
    // 10.
    std::string Photo(int n) {
        const std::string path = dir.File("photo" + std::to_string(n) + ".bmp");
        TBmpGraphic bmp;
        bmp.NewImage(20 + n, 10, ifRGB24);
        bmp.SaveToFile(path);
        return path;
    }
    void Start(std::vector<std::string> parameters = {}) {
        settings.LoadSettings(store);
        form = std::make_unique<TWebForm>(settings, store, marker, library, parameters);
        // The opener is set before show, so every Help action after start goes to the recording
        // opener.
        form->SetOpener(&opener);
        form->setGeometry(10, 10, 640, 480);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::string Current() { return form->Viewer().Document().CurrentFile; }
};

} // namespace

// The files are named 1, 2 and 10, so reaching photo10 from photo2 shows that the walk orders
// names by number. Plain string order would put photo10 before photo2.
TEST(ViewerNavigation, SpaceAndBackspaceWalkTheFolderOfOnePicture) {
    NavigationWindow w;
    for (int n : {1, 2, 10})
        w.Photo(n);
    w.Start();
    w.form->Viewer().DragOpen(w.dir.File("photo2.bmp"));
    w.form->Refresh();
    ASSERT_TRUE(w.form->Action("mnuNext")->isEnabled()); // one entry, yet Next works
    QTest::keyClick(w.form.get(), Qt::Key_Space);
    EXPECT_EQ(w.Current(), w.dir.File("photo10.bmp"));
    EXPECT_EQ(w.form->windowTitle(), "photo10.bmp - Lumora 6.71");
    EXPECT_EQ(w.form->History()->text().toStdString(), w.dir.File("photo10.bmp"));
    QTest::keyClick(w.form.get(), Qt::Key_Backspace);
    QTest::keyClick(w.form.get(), Qt::Key_PageUp);
    EXPECT_EQ(w.Current(), w.dir.File("photo1.bmp"));
    EXPECT_EQ(w.form->Viewer().Bookmarks().Count(), 3u);
    EXPECT_EQ(w.form->Action("mnuRecycle")->text(), "&Recycle");
}

TEST(ViewerNavigation, AFileThatFailsIsNamedInABoxAndTheStatusBar) {
    NavigationWindow w;
    const std::string good = w.Photo(1);
    std::ofstream(w.dir.File("anim.gif")) << "GIF89a";
    w.Start();
    w.form->Viewer().DragOpen(good);
    w.form->Refresh();
    QString text;
    // The callback is registered before Return, because the box's exec() blocks inside keyClick
    // until the callback clicks Ok.
    test::WhenModal([&](QWidget* box) {
        text = box->findChild<QLabel*>("text")->text();
        test::ClickChild(box, platform::QtPrompts::ButtonObjectName(platform::Button::Ok).c_str());
    });
    w.form->History()->setText(QString::fromStdString(w.dir.File("anim.gif")));
    QTest::keyClick(w.form->History(), Qt::Key_Return);
    EXPECT_EQ(text.toStdString(), "Cannot open \"" + w.dir.File("anim.gif") +
                                      "\".\n\nThe file type \".GIF\" is not supported.");
    EXPECT_EQ(w.form->StatusPanel(0)->text(),
              "Cannot open anim.gif: The file type \".GIF\" is not supported.");
    // After the failure, the title and the path box still name the last good picture.
    EXPECT_EQ(w.form->windowTitle(), "photo1.bmp - Lumora 6.71");
    EXPECT_EQ(w.form->History()->text().toStdString(), good);
}

TEST(ViewerNavigation, AFailedStartFileLeavesAnUntitledWindowWithTheMessage) {
    NavigationWindow w;
    std::ofstream(w.dir.File("clip.webp")) << "RIFF";
    QString text;
    test::WhenModal([&](QWidget* box) {
        text = box->findChild<QLabel*>("text")->text();
        test::ClickChild(box, platform::QtPrompts::ButtonObjectName(platform::Button::Ok).c_str());
    });
    // WhenModal comes before Start because the start file is opened later from a timer and shows
    // its box then.
    w.Start({w.dir.File("clip.webp")});
    // Waiting DeferredOpenMs plus 200 ms gives the deferred open time to run and its box time to
    // be answered.
    QTest::qWait(DeferredOpenMs + 200);
    EXPECT_NE(text.indexOf("The file type \".WEBP\" is not supported."), -1) << text.toStdString();
    EXPECT_EQ(w.form->windowTitle(), "Lumora 6.71");
    EXPECT_EQ(w.form->StatusPanel(0)->text(),
              "Cannot open clip.webp: The file type \".WEBP\" is not supported.");
}

TEST(ViewerNavigation, HelpMenuOpensPagesAndAboutNamesTheLibraries) {
    NavigationWindow w;
    w.Start();
    ASSERT_TRUE(w.form->Action("mnuHelp0"));
    EXPECT_EQ(w.form->Action("mnuHelp0")->shortcut(), QKeySequence(Qt::Key_F1));
    // mnuHelp450 is triggered first and F1 second, so opened[0] is the histogram page and
    // opened[1] is the index page.
    w.form->Action("mnuHelp450")->trigger();
    QTest::keyClick(w.form.get(), Qt::Key_F1);
    ASSERT_EQ(w.opener.opened.size(), 2u);
    // rfind with position 0 returns 0 only when the string begins with the prefix.
    EXPECT_EQ(w.opener.opened[0].rfind("file://", 0), 0u);
    EXPECT_NE(w.opener.opened[0].find("/histogram.html"), std::string::npos);
    EXPECT_NE(w.opener.opened[1].find("/index.html"), std::string::npos);
    std::string about;
    // Replacing showAbout captures the text instead of showing a modal box.
    w.form->showAbout = [&](const std::string& text) { about = text; };
    w.form->Action("mnuAbout")->trigger();
    EXPECT_EQ(about.rfind("Lumora 6.71", 0), 0u);
    EXPECT_NE(about.find("Qt " + std::string(qVersion())), std::string::npos);
    EXPECT_NE(about.find("libtiff"), std::string::npos);
}
