#include "explorer/ui/FileForm.h"

#include "UiTestSupport.h"
#include "explorer/ui/FileListModel.h"
#include "image/CodecRegistry.h"
#include "platform/FileSettingsStore.h"
#include "platform/PlatformTestEnv.h"
#include "platform/ScriptedPrompts.h"
#include "viewer/ProgramStart.h"
#include "viewer/ViewerSettings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace lumora;

namespace {

// The window's wiring: the list shows the core's records, keys and edits
// reach its commands, the thumbnail view gets its pictures, closing keeps
// the folder and the history. The behaviour itself is tested in the core.
TEST(FileFormTest, ShowsTheFolderAndForwardsCommands) {
    test::PlatformTestEnv env;
    test::ScopedEnv trash{"XDG_DATA_HOME", env.dir.Path() + "/xdg"};
    const std::string pics = env.dir.Path() + "/pics/";
    ::mkdir(pics.c_str(), 0700);
    ::mkdir((pics + "sub").c_str(), 0700);
    TDibGraphic picture;
    picture.NewImage(64, 48, ifRGB24);
    SaveImageFile(picture, pics + "photo.jpg");
    test::WriteFileBytes(pics + "notes.txt", {'h', 'i'});
    struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, (pics + "photo.jpg").c_str(), old, 0);
    ::utimensat(AT_FDCWD, (pics + "notes.txt").c_str(), old, 0);

    platform::FileSettingsStore store(env.dir.Path() + "/config");
    ProgramSettings settings(24);
    settings.ExploreDir = pics;
    std::vector<std::string> opened;
    ViewerLink link;
    link.open = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    link.bookmarkCount = [] { return size_t(0); };
    auto form = std::make_unique<TFileForm>(settings, store, link);
    platform::ScriptedPrompts prompts;
    form->SetPrompts(&prompts);
    form->SetViewStyle(TFileForm::vsDetails);

    EXPECT_EQ(form->windowTitle().toStdString(), "Lumora Picture Explorer .. pics");
    EXPECT_EQ(form->Model().rowCount(), 3);
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), "3 object(s)");
    EXPECT_EQ(form->Tree()->currentItem()->text(0).toStdString(), "pics");

    ASSERT_TRUE(form->SelectName("notes.txt"));
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), "item selected");
    EXPECT_EQ(form->StatusPanel(3)->text().toStdString(), "notes.txt");
    const int row = form->Model().RowOf(uint32_t(form->Explorer().FindByName("notes.txt")));
    EXPECT_TRUE(form->Model().setData(form->Model().index(row, 0), "read me.txt", Qt::EditRole));
    EXPECT_TRUE(test::FileExists(pics + "read me.txt"));
    EXPECT_FALSE(form->Model().setData(form->Model().index(row, 0), "a:b", Qt::EditRole));
    EXPECT_EQ(prompts.Last().text, "Illegal characters.  Avoid these characters \\/:*?\"<>|");

    ASSERT_TRUE(form->SelectName("photo.jpg"));
    QTest::keyClick(form->CurrentView(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::string>{pics + "photo.jpg"});

    ASSERT_TRUE(form->SelectName("sub"));
    QTest::keyClick(form->CurrentView(), Qt::Key_Return);
    EXPECT_EQ(form->Explorer().Folder(), pics + "sub/");
    QTest::keyClick(form->CurrentView(), Qt::Key_Backspace);
    EXPECT_EQ(form->Explorer().Folder(), pics);

    // The thumbnail view fills in the picture from the cache pass.
    form->SetViewStyle(TFileForm::vsThumbnails);
    const uint32_t photo = uint32_t(form->Explorer().FindByName("photo.jpg"));
    for (int i = 0; i < 200 && form->Explorer().Store().GetThumbState(photo) != tsDone; ++i)
        QTest::qWait(25);
    EXPECT_EQ(form->Explorer().Store().GetThumbState(photo), tsDone);
    const QModelIndex index = form->Model().index(form->Model().RowOf(photo), 0);
    EXPECT_EQ(form->Model().data(index, Qt::DecorationRole).value<QPixmap>().size(),
              QSize(120, 90));

    // "&Kill" asks, empties the folder's set and the pass makes the picture again.
    prompts.Answer(platform::Button::Ok);
    form->findChild<QAction*>("mnuKill")->trigger();
    EXPECT_EQ(prompts.Last().text, "Delete thumbnail cache of PICS?");
    const uint32_t again = uint32_t(form->Explorer().FindByName("photo.jpg"));
    for (int i = 0; i < 200 && form->Explorer().Store().GetThumbState(again) != tsDone; ++i)
        QTest::qWait(25);
    EXPECT_EQ(form->Explorer().Store().GetThumbState(again), tsDone);

    ASSERT_TRUE(form->SelectName("read me.txt"));
    QTest::keyClick(form->CurrentView(), Qt::Key_Delete);
    EXPECT_FALSE(test::FileExists(pics + "read me.txt"));
    EXPECT_EQ(form->Model().rowCount(), 2);

    form->close();
    form.reset();
    EXPECT_EQ(*store.ReadString(SettingsKey, ExploreDirName), pics);
    EXPECT_TRUE(test::FileExists(env.dir.Path() + "/home/HistoryList.txt"));
}

} // namespace
