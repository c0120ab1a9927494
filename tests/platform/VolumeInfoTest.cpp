/*
 * Checks the volume helpers. VolumeDescription gives "label.SERIAL" for the file system that holds
 * a path. VolumeLabel finds a device number among the links in a labels folder. FreeDiskSpace
 * reports -1 for a bad path. MountedVolumes reads a file in mountinfo format and keeps only real,
 * distinct file systems.
 */
#include "platform/VolumeInfo.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::platform;

TEST(VolumeInfo, DescriptionIsStableAndWellFormed) {
    test::TempDir dir;
    std::string tmp = VolumeDescription("/tmp");
    // "label.SERIAL" with eight upper-case hexadecimal digits.
    ASSERT_GE(tmp.size(), 9u) << tmp;
    EXPECT_EQ(tmp[tmp.size() - 9], '.') << tmp;
    EXPECT_EQ(tmp.find_first_not_of("0123456789ABCDEF", tmp.size() - 8), std::string::npos) << tmp;
    // Repeated calls, and a path with a trailing slash, give the same text.
    EXPECT_EQ(VolumeDescription("/tmp"), tmp);
    EXPECT_EQ(VolumeDescription("/tmp/"), tmp);
    // Every folder of one file system has its description.
    EXPECT_EQ(VolumeDescription(dir.Path()), VolumeDescription(dir.Path() + "/.."));

    // An empty or missing path gives an empty description.
    for (const char* missing : {"", "/no/such/folder/at/all", "/tmp/\x01missing"})
        EXPECT_EQ(VolumeDescription(missing), "") << missing;
}

TEST(VolumeInfo, LabelComesFromTheLinkToTheBlockDevice) {
    struct stat device {};
    const char* devices[] = {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"};
    const char* found = nullptr;
    for (const char* d : devices)
        if (stat(d, &device) == 0 && S_ISBLK(device.st_mode)) {
            found = d;
            break;
        }
    if (!found) GTEST_SKIP() << "no block device to link to";
    test::TempDir labels;
    ASSERT_EQ(symlink("/etc/hostname", labels.File("NotADevice").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere", labels.File("Dangling").c_str()), 0);
    // The link name carries escapes: \x20 decodes to a space and \x2f to a slash. The link to a
    // regular file and the dangling link are passed over.
    ASSERT_EQ(symlink(found, labels.File("Holiday\\x20Photos\\x2f2003").c_str()), 0);
    EXPECT_EQ(VolumeLabel(device.st_rdev, labels.Path()), "Holiday Photos/2003");
    // A device number that no link points to, or a labels folder that does not exist, gives "".
    EXPECT_EQ(VolumeLabel(device.st_rdev + 1000, labels.Path()), "");
    EXPECT_EQ(VolumeLabel(device.st_rdev, labels.File("missing")), "");
}

TEST(VolumeInfo, FreeSpace) {
    EXPECT_GT(FreeDiskSpace("/tmp"), 0);
    EXPECT_EQ(FreeDiskSpace("/no/such/folder"), -1);
    EXPECT_EQ(FreeDiskSpace(""), -1);
}

TEST(VolumeInfo, MountedVolumesKeepRealFileSystemsOnly) {
    test::TempDir dir;
    // Kept: "/", the vfat and exfat removable mounts, and one /home. Dropped: proc and tmpfs,
    // /run/docker even though it is ext4, the second /home line as a duplicate, and the two
    // malformed lines.
    const std::string info = "22 1 0:21 / /proc rw - proc proc rw\n"
                             "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "30 25 8:17 / /media/My\\040Photos rw shared:5 - vfat /dev/sdb1 rw\n"
                             "31 25 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                             "32 25 8:33 / /run/media/anna/CARD rw - exfat /dev/sdc1 rw\n"
                             "33 25 8:34 / /run/docker rw - ext4 /dev/sdc2 rw\n"
                             "34 25 0:50 / /home rw - btrfs /dev/sda2 rw\n"
                             "35 25 0:50 / /home rw - btrfs /dev/sda2 rw\n"
                             "garbage line without fields\n"
                             "36 25 0:51 / /mnt/x rw no-dash-here ext4\n";
    test::WriteFileBytes(dir.File("mountinfo"), std::vector<uint8_t>(info.begin(), info.end()));
    std::vector<platform::MountedVolume> volumes = platform::MountedVolumes(dir.File("mountinfo"));
    std::vector<std::string> points;
    for (const auto& v : volumes)
        points.push_back(v.mountPoint);
    // \040 is decoded to a space, and every mount point gets a trailing slash.
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/My Photos/", "/run/media/anna/CARD/",
                                                "/home/"}));
    EXPECT_EQ(volumes[1].fileSystem, "vfat");
    // A missing file still gives exactly one volume rather than none.
    EXPECT_EQ(platform::MountedVolumes(dir.File("missing")).size(), 1u);
}
