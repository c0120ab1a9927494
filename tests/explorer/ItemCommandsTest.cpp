// "&Info", "&Properties", "Select All Imag&es", the "Comment" column, the
// network places and what an options change asks of the window.
#include "ExplorerFixture.h"

#include "explorer/FileProperties.h"
#include "explorer/NetworkPlaces.h"
#include "image/CodecRegistry.h"

#include <unistd.h>

namespace lumora::test {
namespace {

using platform::Button;

// The same temporary-folder fixture as the command tests, under its own name.
class ItemCommandsTest : public ExplorerTestBase {};

// Writes the text byte for byte, keeping the CRLF line ends the comment files use.
void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST_F(ItemCommandsTest, InfoSendsJpegsToTheTextWindowAndOffersPropertiesForOtherImages) {
    // A real 40x30 24-bit image is saved as JPEG and PNG so their headers can be read; the SetAge
    // calls give them the same age as MakeFile's files.
    TDibGraphic picture;
    picture.NewImage(40, 30, ifRGB24);
    SaveImageFile(picture, pics + "a.jpeg");
    SaveImageFile(picture, pics + "b.png");
    SetAge(pics + "a.jpeg", 60);
    SetAge(pics + "b.png", 60);
    MakeFile(pics + "c.txt", 5);
    MakeFile(pics + "broken.bmp", 5);
    MakeFolder("sub");
    ASSERT_TRUE(ex.ChangeFolder(pics));

    // A JPEG goes straight to the host's text window without a prompt.
    ex.InfoCommand(Record("a.jpeg"));
    EXPECT_EQ(host.calls, std::vector<std::string>{"jpeg text " + pics + "a.jpeg"});

    // For another readable image the first prompt shows its header and asks Yes or No; Yes opens
    // the properties as a second prompt.
    prompts.Answer(Button::Yes);
    ex.InfoCommand(Record("b.png"));
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[0].buttons, (platform::ButtonSet{Button::Yes, Button::No}));
    EXPECT_NE(prompts.Shown()[0].text.find("View: 40x30(24)\n"), std::string::npos);
    EXPECT_TRUE(prompts.Shown()[0].text.ends_with("\n\nView properties?"));
    EXPECT_EQ(prompts.Shown()[1].caption, PropertiesCaption);
    EXPECT_TRUE(prompts.Shown()[1].text.starts_with("Name: b.png\n"));

    // No stops after the first prompt, one more than the two before.
    prompts.Answer(Button::No);
    ex.InfoCommand(Record("b.png"));
    EXPECT_EQ(prompts.Shown().size(), 3u);

    // No readable header, not an image, a folder: the properties at once.
    for (const char* name : {"broken.bmp", "c.txt", "sub"}) {
        // The bmp is too short for a header, so like the text file and the folder it shows the
        // properties without asking; the host still has only the JPEG call.
        ex.InfoCommand(Record(name));
        EXPECT_EQ(prompts.Last().caption, PropertiesCaption) << name;
        EXPECT_TRUE(prompts.Last().text.starts_with(std::string("Name: ") + name + "\n"));
    }
    EXPECT_NE(prompts.Last().text.find("Type: Folder\n"), std::string::npos);
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(ItemCommandsTest, PropertiesDescribeFilesFoldersAndLinks) {
    MakeFile(pics + "photo.jpg", 1234);
    ::chmod((pics + "photo.jpg").c_str(), 0640);
    ASSERT_EQ(::symlink("photo.jpg", (pics + "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (pics + "dangling").c_str()), 0);

    const std::string file = PropertiesText(pics + "photo.jpg");
    EXPECT_TRUE(file.starts_with("Name: photo.jpg\nFolder: " + WithoutTrailingSlash(pics) +
                                 "\nType: JPG file\nSize: 1234 bytes\nModified: "));
    EXPECT_NE(file.find("\nPermissions: rw-r----- (0640)\nOwner: "), std::string::npos);
    // A link is described by its target name and shows the target's size; a link whose target is
    // gone is marked missing, and a path that does not exist gives a failure text instead of
    // properties.
    EXPECT_NE(PropertiesText(pics + "link").find("Type: Symbolic link to photo.jpg\nSize: 1234"),
              std::string::npos);
    EXPECT_NE(PropertiesText(pics + "dangling").find("Symbolic link to nowhere (missing)"),
              std::string::npos);
    EXPECT_NE(PropertiesText(pics).find("Type: Folder\n"), std::string::npos);
    EXPECT_TRUE(PropertiesText(pics + "gone").starts_with("Cannot read the properties of "));
}

TEST_F(ItemCommandsTest, SelectAllImagesTakesImageFilesInListOrder) {
    for (const char* name : {"b.PNG", "a.jpg", "c.txt", "d.tif", "noext"})
        MakeFile(pics + name, 3);
    MakeFolder("folder.jpg");
    ASSERT_TRUE(ex.ChangeFolder(pics));
    // Images are picked by extension in any case; the folder named folder.jpg, the text file and
    // the name without an extension are left out, and the result follows the list order after this
    // sort, here d, b, a.
    ex.SortBy(SortKey::Name, false);
    std::vector<std::string> names;
    for (uint32_t n : ex.ImageItems())
        names.push_back(ex.Store().Read(n).RealName());
    EXPECT_EQ(names, (std::vector<std::string>{"d.tif", "b.PNG", "a.jpg"}));
}

TEST_F(ItemCommandsTest, CommentsComeFromTheFolderFilesByExactName) {
    for (const char* name : {"a.jpg", "B.jpg", "c.jpg"})
        MakeFile(pics + name, 3);
    // Lines of FILELIST.CMX pair by position with lines of FILETEXT.CMX: a.jpg with first, b.jpg
    // with lower b, c.jpg with an empty line, then a.jpg again with second a.
    WriteText(pics + "FILELIST.CMX", "a.jpg\r\nb.jpg\r\nc.jpg\r\na.jpg\r\n");
    WriteText(pics + "FILETEXT.CMX", "first\r\nlower b\r\n\r\nsecond a\r\n");
    SetAge(pics + "FILELIST.CMX", 60);
    SetAge(pics + "FILETEXT.CMX", 60);
    ASSERT_TRUE(ex.ChangeFolder(pics));
    // Nothing is read until the Comment column is clicked.
    EXPECT_EQ(ex.Comment(Record("a.jpg")), "");

    ex.ColumnClick(ListColumn::Comment);
    EXPECT_TRUE(ex.CommentsLoaded());
    // a.jpg keeps the first of its two comments; B.jpg finds nothing because the listed name is
    // lower case; c.jpg's comment is empty.
    EXPECT_EQ(ex.Comment(Record("a.jpg")), "first");
    EXPECT_EQ(ex.Comment(Record("B.jpg")), "");
    EXPECT_EQ(ex.Comment(Record("c.jpg")), "");

    // A renamed file loses its comment; a file that comes back finds it.
    ASSERT_TRUE(ex.RenameItem(Record("a.jpg"), "z.jpg"));
    EXPECT_EQ(ex.Comment(Record("z.jpg")), "");
    ASSERT_TRUE(ex.RenameItem(Record("z.jpg"), "a.jpg"));
    EXPECT_EQ(ex.Comment(Record("a.jpg")), "first");

    // Unreadable comments leave the column as it was.
    ::chmod((pics + "FILETEXT.CMX").c_str(), 0);
    // Checked only when the permission change really hides the file, which it does not for a user
    // who can read any file.
    if (::access((pics + "FILETEXT.CMX").c_str(), R_OK) != 0) {
        EXPECT_FALSE(ex.LoadComments());
        EXPECT_EQ(ex.Comment(Record("a.jpg")), "first");
    }
    ::chmod((pics + "FILETEXT.CMX").c_str(), 0600);

    MakeFolder("sub");
    ASSERT_TRUE(ex.ChangeFolder(pics + "sub"));
    // Changing folder forgets the loaded comments.
    EXPECT_FALSE(ex.CommentsLoaded());
    EXPECT_TRUE(ex.LoadComments()); // no comment files: nothing to show, no failure
}

TEST(ExplorerOptionsTest, ChangesSayWhatTheWindowMustRedo) {
    struct Case {
        const char* what;
        void (*change)(ExplorerSettings&);
        bool thumbnails, monitor, clicks, bars;
    };
    // Every case starts from size code 2. Codes 1 and 2 give the same picture size, so only a real
    // size change or a new background asks for new thumbnails, and UseViewer asks for nothing.
    const Case cases[] = {
        {"same picture size (codes 1 and 2)", [](ExplorerSettings& s) { s.ThumbSizeCode = 1; },
         false, false, false, false},
        {"bigger pictures", [](ExplorerSettings& s) { s.ThumbSizeCode = 5; }, true, false, false,
         false},
        {"background", [](ExplorerSettings& s) { s.ThumbColor = 0xFFFFFF; }, true, false, false,
         false},
        {"auto refresh", [](ExplorerSettings& s) { s.AutoRefresh = false; }, false, true, false,
         false},
        {"single click", [](ExplorerSettings& s) { s.ClickStyle = 1; }, false, false, true, false},
        {"folder tree", [](ExplorerSettings& s) { s.ShowFolderTree = false; }, false, false, false,
         true},
        {"use viewer (read when opening)", [](ExplorerSettings& s) { s.UseViewer = false; }, false,
         false, false, false},
    };
    for (const Case& c : cases) {
        ExplorerSettings before = ExplorerSettings::Defaults();
        before.ThumbSizeCode = 2;
        ExplorerSettings after = before;
        c.change(after);
        const ExplorerOptionChanges got = CompareExplorerOptions(before, after);
        EXPECT_EQ(got.thumbnails, c.thumbnails) << c.what;
        EXPECT_EQ(got.monitor, c.monitor) << c.what;
        EXPECT_EQ(got.clicks, c.clicks) << c.what;
        EXPECT_EQ(got.bars, c.bars) << c.what;
    }
}

TEST_F(ItemCommandsTest, ClickStyleDecidesSingleClickAndUnderline) {
    // Style 0 needs a double click, 1 opens on a single click, and 2 also underlines items.
    const std::pair<int, std::pair<bool, bool>> cases[] = {
        {0, {false, false}}, {1, {true, false}}, {2, {true, true}}};
    for (const auto& [style, expected] : cases) {
        settings.ClickStyle = style;
        EXPECT_EQ(ex.SingleClickOpens(), expected.first) << style;
        EXPECT_EQ(ex.UnderlineItems(), expected.second) << style;
    }
}

TEST_F(ItemCommandsTest, NetworkPlacesAreNetworkMountsAndDesktopShares) {
    const std::string gvfs = env.dir.Path() + "/gvfs/";
    ::mkdir(gvfs.c_str(), 0700);
    // Folders in the gvfs folder are places too: smb shares show as share on server, sftp as
    // user@host (sftp), and a name in neither form as it stands. They follow the mounts in the
    // order of their folder names.
    for (const char* entry :
         {"smb-share:server=nas,share=photos", "sftp:host=example.org,user=ann", "odd name"})
        ::mkdir((gvfs + entry).c_str(), 0700);
    // Only the cifs and nfs4 mounts count as network places, named by their path; the root ext4
    // and vfat mounts are left out, and the second /mnt/share/ is listed once.
    const std::vector<platform::MountedVolume> volumes = {{"/", "ext4", ""},
                                                          {"/mnt/share/", "cifs", ""},
                                                          {"/srv/nfs/", "nfs4", ""},
                                                          {"/media/usb/", "vfat", ""},
                                                          {"/mnt/share/", "cifs", ""}};
    std::vector<std::string> shown;
    for (const auto& p : NetworkPlaces(volumes, gvfs))
        shown.push_back(p.name + " = " + p.path);
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "/mnt/share/ = /mnt/share/", "/srv/nfs/ = /srv/nfs/",
                         "odd name = " + gvfs + "odd name/",
                         "ann@example.org (sftp) = " + gvfs + "sftp:host=example.org,user=ann/",
                         "photos on nas = " + gvfs + "smb-share:server=nas,share=photos/"}));
    // A missing gvfs folder and no network mount give an empty list.
    EXPECT_TRUE(NetworkPlaces({{"/", "ext4", ""}}, env.dir.Path() + "/none/").empty());
}

} // namespace
} // namespace lumora::test
