/*
 * Tests the file explorer window's wiring to its core, using temporary folders, a file settings
 * store and scripted prompts in place of message boxes. One long test walks through listing,
 * renaming, opening, moving between folders, thumbnails, clearing the thumbnail cache, deleting,
 * and the folder and history kept after closing. Other tests check that menu mnemonics do not
 * clash beyond a fixed list of given captions, which folder the window opens on, and that the Info
 * window, image selection, click style and thumbnail size reach the open window and the store. A
 * ViewerLink with recording lambdas stands in for the viewer, so opening a file only adds its path
 * to a vector.
 */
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
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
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
    // Sets XDG_DATA_HOME to a folder inside the test directory for as long as the test runs.
    test::ScopedEnv trash{"XDG_DATA_HOME", env.dir.Path() + "/xdg"};
    // The trailing slash matters: Folder() is compared against this exact string later.
    const std::string pics = env.dir.Path() + "/pics/";
    ::mkdir(pics.c_str(), 0700);
    ::mkdir((pics + "sub").c_str(), 0700);
    TDibGraphic picture;
    picture.NewImage(64, 48, ifRGB24);
    SaveImageFile(picture, pics + "photo.jpg");
    test::WriteFileBytes(pics + "notes.txt", {'h', 'i'});
    // Both files get the same fixed access and modification times.
    struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, (pics + "photo.jpg").c_str(), old, 0);
    ::utimensat(AT_FDCWD, (pics + "notes.txt").c_str(), old, 0);

    platform::FileSettingsStore store(env.dir.Path() + "/config");
    ProgramSettings settings(24);
    settings.ExploreDir = pics;
    std::vector<std::string> opened;
    ViewerLink link;
    // Records each path the window asks the viewer to open and reports success.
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
    // Three rows: photo.jpg, notes.txt and the sub folder.
    EXPECT_EQ(form->Model().rowCount(), 3);
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), "3 object(s)");
    // The tree selects the folder shown in the list.
    EXPECT_EQ(form->Tree()->currentItem()->text(0).toStdString(), "pics");

    ASSERT_TRUE(form->SelectName("notes.txt"));
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), "item selected");
    EXPECT_EQ(form->StatusPanel(3)->text().toStdString(), "notes.txt");
    // FindByName gives a record number and RowOf turns it into the model row, which can differ
    // from it.
    const int row = form->Model().RowOf(uint32_t(form->Explorer().FindByName("notes.txt")));
    // An edit through the model renames the file on disk.
    EXPECT_TRUE(form->Model().setData(form->Model().index(row, 0), "read me.txt", Qt::EditRole));
    EXPECT_TRUE(test::FileExists(pics + "read me.txt"));
    // A name with ':' is refused, and the user is told through the prompts object.
    EXPECT_FALSE(form->Model().setData(form->Model().index(row, 0), "a:b", Qt::EditRole));
    EXPECT_EQ(prompts.Last().text, "Illegal characters.  Avoid these characters \\/:*?\"<>|");

    ASSERT_TRUE(form->SelectName("photo.jpg"));
    // Return on a file hands its full path to the viewer link.
    QTest::keyClick(form->CurrentView(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::string>{pics + "photo.jpg"});

    ASSERT_TRUE(form->SelectName("sub"));
    // Return on a folder enters it, and Backspace goes back to the parent, with the trailing slash
    // kept.
    QTest::keyClick(form->CurrentView(), Qt::Key_Return);
    EXPECT_EQ(form->Explorer().Folder(), pics + "sub/");
    QTest::keyClick(form->CurrentView(), Qt::Key_Backspace);
    EXPECT_EQ(form->Explorer().Folder(), pics);

    // The thumbnail view fills in the picture from the cache pass.
    form->SetViewStyle(TFileForm::vsThumbnails);
    const uint32_t photo = uint32_t(form->Explorer().FindByName("photo.jpg"));
    // Polls for up to 200 * 25 ms = 5 s while the background pass makes the thumbnail.
    for (int i = 0; i < 200 && form->Explorer().Store().GetThumbState(photo) != tsDone; ++i)
        QTest::qWait(25);
    EXPECT_EQ(form->Explorer().Store().GetThumbState(photo), tsDone);
    const QModelIndex index = form->Model().index(form->Model().RowOf(photo), 0);
    // A 64x48 picture gives a 120x90 pixmap at the default thumbnail size.
    EXPECT_EQ(form->Model().data(index, Qt::DecorationRole).value<QPixmap>().size(),
              QSize(120, 90));

    // "&Kill" asks, empties the folder's set and the pass makes the picture again.
    prompts.Answer(platform::Button::Ok);
    form->findChild<QAction*>("mnuKill")->trigger();
    // The prompt names the folder in upper case.
    EXPECT_EQ(prompts.Last().text, "Delete thumbnail cache of PICS?");
    // The record is looked up again by name instead of reusing photo.
    const uint32_t again = uint32_t(form->Explorer().FindByName("photo.jpg"));
    for (int i = 0; i < 200 && form->Explorer().Store().GetThumbState(again) != tsDone; ++i)
        QTest::qWait(25);
    EXPECT_EQ(form->Explorer().Store().GetThumbState(again), tsDone);

    ASSERT_TRUE(form->SelectName("read me.txt"));
    QTest::keyClick(form->CurrentView(), Qt::Key_Delete);
    EXPECT_FALSE(test::FileExists(pics + "read me.txt"));
    // Two rows are left: photo.jpg and sub.
    EXPECT_EQ(form->Model().rowCount(), 2);

    form->close();
    // The form is destroyed before the store and the home folder are checked.
    form.reset();
    EXPECT_EQ(*store.ReadString(SettingsKey, ExploreDirName), pics);
    EXPECT_TRUE(test::FileExists(env.dir.Path() + "/home/HistoryList.txt"));
}

} // namespace

namespace {

// The mnemonic letter of a caption ("" when it has none).
QString Mnemonic(const QString& caption) {
    // Stops one short of the end, so a trailing '&' has no letter and is ignored.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        // "&&" is an escaped ampersand: both characters are skipped. "A&&B" gives "", while
        // "Refres&h" gives "h".
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return caption.mid(i + 1, 1).toLower();
    }
    return {};
}

// Two captions of one menu may share a letter only when both are captions
// the program was given (the user knows them that way); ours must not add
// a clash.
void ListClashes(const QString& where, const QList<QAction*>& actions, QStringList& clashes) {
    // Captions that are allowed to share a letter among themselves, such as "&Copy to" and
    // "&Cache" (both 'c').
    static const QStringList given = {
        "&Open",       "&Copy to",       "&Move to",    "&Delete",     "&Rename",
        "Ne&w Folder", "&Add extension", "&Info",       "&Properties", "Refres&h",
        "&Name +",     "Na&me -",        "&Size   +",   "Si&ze   -",   "&Date  +",
        "D&ate  -",    "&Type",          "&Family",     "&Justify",    "Select All Imag&es",
        "&Networks",   "Redo thum&bs",   "&Cache",      "I&nfo",       "&Kill",
        "Kill &all",   "Auto &refresh",  "&Folder tree"};
    // Groups the captions of one menu level by their lower-case letter.
    QMap<QString, QStringList> byLetter;
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QString letter = Mnemonic(a->text());
        if (!letter.isEmpty()) byLetter[letter].append(a->text());
        // Submenus are checked as menus of their own, labelled with the submenu's caption.
        if (a->menu()) ListClashes(a->text(), a->menu()->actions(), clashes);
    }
    for (auto it = byLetter.begin(); it != byLetter.end(); ++it) {
        // A letter used by only one caption cannot clash.
        if (it->size() < 2) continue;
        bool allGiven = true;
        for (const QString& c : *it)
            allGiven = allGiven && given.contains(c);
        // One caption outside the given list is enough to report that letter.
        if (!allGiven) clashes.append(where + ": " + it->join(" / "));
    }
}

TEST(FileFormTest, MenusHaveNoMnemonicClashesOfTheirOwn) {
    test::PlatformTestEnv env;
    platform::FileSettingsStore store(env.dir.Path() + "/config");
    ProgramSettings settings(24);
    settings.ExploreDir = env.dir.Path() + "/";
    // Built with an empty ViewerLink; only the menus are inspected.
    TFileForm form(settings, store, ViewerLink{});
    QStringList clashes;
    ListClashes("menu bar", form.menuBar()->actions(), clashes);
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join("\n").toStdString();
    // Close uses 'l' as its mnemonic.
    EXPECT_EQ(form.Action("mnuClose")->text().toStdString(), "C&lose");
}

// A start folder (the viewer's JPEG) wins over the stored one; one that is
// gone leaves the stored one.
TEST(FileFormTest, OpensOnTheStartFolderWhenItExists) {
    test::PlatformTestEnv env;
    platform::FileSettingsStore store(env.dir.Path() + "/config");
    ProgramSettings settings(24);
    ASSERT_EQ(mkdir(env.dir.File("stored").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(env.dir.File("trip").c_str(), 0755), 0);
    settings.ExploreDir = env.dir.File("stored/");
    // The start folder exists, so the form opens there and not on the stored folder.
    EXPECT_EQ(TFileForm(settings, store, ViewerLink{}, env.dir.File("trip/")).Explorer().Folder(),
              env.dir.File("trip/"));
    settings.ExploreDir = env.dir.File("stored/"); // the explorer keeps the folder it showed
    // "gone/" was never created, so the stored folder is used.
    EXPECT_EQ(TFileForm(settings, store, ViewerLink{}, env.dir.File("gone/")).Explorer().Folder(),
              env.dir.File("stored/"));
}

// "&Info" on a JPEG, "Select All Imag&es", single-click from the Options and
// a new picture size applied to the open window and kept in the store.
TEST(FileFormTest, InfoSelectionAndOptionsReachTheOpenWindow) {
    test::PlatformTestEnv env;
    const std::string pics = env.dir.Path() + "/pics/";
    ::mkdir(pics.c_str(), 0700);
    TDibGraphic picture;
    picture.NewImage(64, 48, ifRGB24);
    SaveImageFile(picture, pics + "photo.jpg");
    std::vector<uint8_t> jpeg = test::ReadFileBytes(pics + "photo.jpg");
    const std::string comment = "Harbour at dusk";
    // The length field counts its own two bytes, so the 15-character comment gives 17. A single
    // byte holds it only because the text is short.
    std::vector<uint8_t> segment = {0xFF, 0xFE, 0, uint8_t(comment.size() + 2)};
    segment.insert(segment.end(), comment.begin(), comment.end());
    // The segment is inserted right after the file's first two bytes.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    test::WriteFileBytes(pics + "photo.jpg", jpeg);
    SaveImageFile(picture, pics + "other.png");
    SaveImageFile(picture, pics + "edit.png");
    test::WriteFileBytes(pics + "notes.txt", {'h', 'i'});
    struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    // All four files get the same fixed times.
    for (const char* name : {"photo.jpg", "other.png", "edit.png", "notes.txt"})
        ::utimensat(AT_FDCWD, (pics + name).c_str(), old, 0);

    platform::FileSettingsStore store(env.dir.Path() + "/config");
    ProgramSettings settings(24);
    settings.ExploreDir = pics;
    std::vector<std::string> opened;
    ViewerLink link;
    link.open = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    auto form = std::make_unique<TFileForm>(settings, store, link);
    platform::ScriptedPrompts prompts;
    form->SetPrompts(&prompts);
    form->SetViewStyle(TFileForm::vsDetails);

    ASSERT_TRUE(form->SelectName("photo.jpg"));
    form->Action("mnuInfo")->trigger();
    ASSERT_NE(form->JpegTextWindow(), nullptr);
    EXPECT_EQ(form->JpegTextWindow()->findChild<QPlainTextEdit*>("Memo")->toPlainText(),
              "\nHarbour at dusk");
    EXPECT_TRUE(form->JpegTextWindow()
                    ->findChild<QLabel*>("StatusLabel")
                    ->text()
                    .endsWith("View: 64 x 48 (24 bpp)"));
    form->JpegTextWindow()->close();

    form->Action("mnuSelectImages")->trigger();
    std::vector<std::string> selected;
    for (uint32_t record : form->Selection())
        selected.push_back(form->Explorer().Store().Read(record).RealName());
    // notes.txt is left out, and the names come back in alphabetical order.
    EXPECT_EQ(selected, (std::vector<std::string>{"edit.png", "other.png", "photo.jpg"}));

    // Single click opens once the Options say so.
    form->show();
    // Waits until the window is shown and active, so the key and mouse events below reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // Enter ends a name edit without opening the item as well.
    ASSERT_TRUE(form->SelectName("edit.png"));
    form->CurrentView()->setFocus();
    // F2 starts a name edit, and the editor then holds the focus in place of the view.
    QTest::keyClick(form->CurrentView(), Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != form->CurrentView());
    // Ctrl+A selects the old name, so the typed text replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "edited.png");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(test::FileExists(pics + "edited.png"));
    // Return committed the rename without opening the item.
    EXPECT_TRUE(opened.empty());
    const int row = form->Model().RowOf(uint32_t(form->Explorer().FindByName("other.png")));
    const QRect cell = form->CurrentView()->visualRect(form->Model().index(row, 0));
    // The click lands in the middle of other.png's first cell.
    QTest::mouseClick(form->CurrentView()->viewport(), Qt::LeftButton, {}, cell.center());
    // With the default click style, a single click does not open.
    EXPECT_TRUE(opened.empty());
    // ClickStyle 1 takes effect only when ApplyOptions pushes it to the open window.
    settings.Explorer.ClickStyle = 1;
    form->ApplyOptions();
    QTest::qWait(QApplication::doubleClickInterval() + 50); // not a double click
    QTest::mouseClick(form->CurrentView()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, std::vector<std::string>{pics + "other.png"});

    // A new picture size: the thumbnail view makes pictures of that size.
    form->SetViewStyle(TFileForm::vsThumbnails);
    // Code 4 gives 144x108 pixmaps, as checked below.
    settings.Explorer.ThumbSizeCode = 4;
    form->ApplyOptions();
    const uint32_t photo = uint32_t(form->Explorer().FindByName("photo.jpg"));
    // Polls for up to 5 s for the thumbnail at the new size.
    for (int i = 0; i < 200 && form->Explorer().Store().GetThumbState(photo) != tsDone; ++i)
        QTest::qWait(25);
    const QModelIndex index = form->Model().index(form->Model().RowOf(photo), 0);
    EXPECT_EQ(form->Model().data(index, Qt::DecorationRole).value<QPixmap>().size(),
              QSize(144, 108));

    form->close();
    form.reset();
    ExplorerSettings::Record record{};
    // After the form is destroyed, the explorer record in the store holds both changed options.
    ASSERT_TRUE(store.ReadRecord(SettingsKey, ExplorerRecordName, record.data(), record.size()));
    EXPECT_EQ(ExplorerSettings::Decode(record).ThumbSizeCode, 4);
    EXPECT_EQ(ExplorerSettings::Decode(record).ClickStyle, 1);
}

} // namespace
