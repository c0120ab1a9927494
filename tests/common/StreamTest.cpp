/*
 * Exercises the stream layer on real files and memory. It covers atomic replacement that leaves
 * nothing behind on a failed write and keeps the old file's permissions, and endian reads that
 * throw when bytes run out. It also covers sub-streams that count positions from their own start,
 * and file opening that refuses folders, pipes and missing paths with a reason.
 */
#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace lumora;
using namespace lumora::test;

TEST(AtomicFile, FailedWriteLeavesTargetAndNoTemporaryFile) {
    TempDir dir;
    std::string target = dir.File("photo.bmp");
    WriteFileBytes(target, {1, 2, 3});
    chmod(target.c_str(), 0640);

    EXPECT_THROW(WriteFileAtomically(target,
                                     [](TStream& out) {
                                         out.WriteBuffer("partial", 7);
                                         throw EStreamError("disk full");
                                     }),
                 EStreamError);
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    // Only one entry is in the folder, the target itself, so the temporary file the writer used is
    // gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    WriteFileAtomically(target, [](TStream& out) { out.WriteBuffer("new", 3); });
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    struct stat st {};
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file keeps its permissions

    // A folder that does not exist: a clear error, nothing created.
    EXPECT_THROW(WriteFileAtomically(dir.File("missing/x.bmp"), [](TStream&) {}), EFOpenError);
}

TEST(Streams, ShortReadsFailAndSubStreamsStartAtZero) {
    TMemoryStream m(std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50});
    // Bytes 0x10, 0x20 read little-endian give 0x2010; the next two, read big-endian, give 0x3040;
    // only one byte is left, too few for four.
    EXPECT_EQ(m.ReadU16LE(), 0x2010);
    EXPECT_EQ(m.ReadU16BE(), 0x3040);
    EXPECT_THROW(m.ReadU32LE(), EStreamError);

    // The sub-stream covers bytes 2..4 of m, so sub position 2 is the 0x50.
    TSubStream sub(m, 2, 3);
    EXPECT_EQ(sub.Size(), 3);
    EXPECT_EQ(sub.ReadU8(), 0x30);
    sub.SetPosition(2);
    EXPECT_EQ(sub.ReadU8(), 0x50);
    uint8_t b;
    // Reading at the end returns a count of 0 rather than throwing, unlike the ReadU calls.
    EXPECT_EQ(sub.Read(&b, 1), 0u);
    EXPECT_THROW(m.Seek(-1, SeekOrigin::Begin), EStreamError);
    EXPECT_THROW(TFileStream("/nonexistent/x", FileMode::OpenRead), EFOpenError);
}

TEST(FileStream, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("album.png").c_str(), 0755), 0);
    // Opening a FIFO for reading would block until a writer appears, so the stream has to reject
    // it before opening.
    ASSERT_EQ(mkfifo(dir.File("pipe.png").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("album.png"), "It is a folder, not a file."},
        {dir.File("pipe.png"), "It is not a regular file (a device, pipe or socket)."},
        {dir.File("missing.png"), "No such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            TFileStream stream(path, FileMode::OpenRead);
            ADD_FAILURE() << path << " opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". " + reason);
        }
    }
}
