// What lumora-cli does to the files a user names as output: links, read-only
// files, folders, and an interrupted convert.
#include "image/CodecRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lumora;

// The process environment, handed on unchanged to the spawned program.
extern char** environ;

namespace {

// Returns the folder's entry names sorted, without . and ..; a folder that cannot be opened gives
// an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const std::string& path) {
    auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Starts lumora-cli with stderr to a file and the exit signals at their
// default action, as from a terminal.
pid_t StartCli(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<std::string> all = {LUMORA_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Each pointer refers into all, which must stay alive until posix_spawn returns.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // stdout is discarded; stderr is created or truncated, so each run's messages stand alone.
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, s);
    // Ignored dispositions and blocked signals would otherwise pass from the test runner to the
    // child, and the kill in the interrupt test might not end it.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // Returns -1 when the program could not be started.
    if (posix_spawn(&pid, LUMORA_CLI, &files, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Returns the raw wait status, for the WIFEXITED and WIFSIGNALED macros.
int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void WriteBigPicture(const std::string& path) {
    TDibGraphic image;
    image.NewImage(2400, 2400, ifRGB24);
    // A linear congruential step per byte; the top byte of each value becomes one sample, 2400 x
    // 2400 x 3 = 17,280,000 in all.
    uint32_t seed = 12345;
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < 3 * image.Width(); ++x) {
            seed = seed * 1664525u + 1013904223u; // noise compresses slowly
            row[x] = uint8_t(seed >> 24);
        }
    }
    SaveImageFile(image, path);
}

} // namespace

TEST(LumoraCliSaves, RefusedOutputsAreNamedWithTheReasonAndLeftAlone) {
    test::TempDir dir;
    TDibGraphic picture;
    picture.NewImage(8, 8, ifRGB24);
    const std::string input = dir.File("in.bmp");
    SaveImageFile(picture, input);
    // A read-only file, a folder named like a PNG, and real/kept.png with mode 0640 reached
    // through the relative link link.png.
    test::WriteFileBytes(dir.File("locked.png"), {'o', 'l', 'd'});
    ASSERT_EQ(chmod(dir.File("locked.png").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir.File("album.png").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
    test::WriteFileBytes(dir.File("real/kept.png"), {'o', 'l', 'd'});
    ASSERT_EQ(chmod(dir.File("real/kept.png").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real/kept.png", dir.File("link.png").c_str()), 0);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Each case gives the convert arguments, the expected exit code and the exact stderr.
    const Case cases[] = {
        {{input, dir.File("locked.png")},
         1,
         dir.File("locked.png") + ": Cannot create file \"" + dir.File("locked.png") +
             "\". Permission denied\n"},
        {{input, dir.File("album.png")},
         1,
         dir.File("album.png") + ": Cannot create file \"" + dir.File("album.png") +
             "\". It is a folder, not a file.\n"},
        {{dir.File("album.png"), dir.File("out.bmp")},
         1,
         dir.File("album.png") + ": Cannot open file \"" + dir.File("album.png") +
             "\". It is a folder, not a file.\n"},
        {{input, dir.File("link.png")}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const int status = Wait(StartCli(args, dir.File("err.txt")));
        // The program must have exited normally, and with the expected code.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        EXPECT_EQ(Text(dir.File("err.txt")), c.err);
    }
    // The read-only file keeps its old bytes and the folder stays empty.
    EXPECT_EQ(Text(dir.File("locked.png")), "old");
    EXPECT_TRUE(Entries(dir.File("album.png")).empty());
    // The link stays a link; the file it points to is the new picture, mode kept.
    struct stat st {};
    ASSERT_EQ(lstat(dir.File("link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.File("real/kept.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(LoadImageFile(dir.File("real/kept.png"))->Width(), 8);
    // real holds only kept.png, so no stray file is left beside the link target.
    EXPECT_EQ(Entries(dir.File("real")), (std::vector<std::string>{"kept.png"}));
}

TEST(LumoraCliSaves, AnInterruptedConvertLeavesNoTemporaryFile) {
    test::TempDir source;
    const std::string input = source.File("big.bmp");
    WriteBigPicture(input);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir dir;
        const std::string output = dir.File("out.png");
        test::WriteFileBytes(output, {'o', 'l', 'd'});
        // stderr goes to the source folder, so the output folder holds only out.png and whatever
        // convert creates.
        const pid_t cli = StartCli({"convert", input, output, "--level", "2"}, source.File("e"));
        ASSERT_GT(cli, 0);
        // Wait for the hidden temporary file, then interrupt the write.
        bool writing = false;
        // Polls every millisecond, up to 20000 times, until a second entry appears beside out.png.
        for (int i = 0; i < 20000 && !writing; ++i) {
            writing = Entries(dir.Path()).size() == 2;
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The signal is sent and the child reaped before the writing check, so it never outlives a
        // failed test.
        kill(cli, signal);
        const int status = Wait(cli);
        ASSERT_TRUE(writing) << "the convert ended before it could be interrupted";
        // The program must die by that very signal, leaving only out.png with its old bytes.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"out.png"}));
        EXPECT_EQ(Text(output), "old");
    }
}
