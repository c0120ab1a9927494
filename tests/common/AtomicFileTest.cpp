// What a save does to the files around it: links, read-only files, folders,
// the permissions of new and replaced files, signals during a write, and the
// temporary files that dead processes left behind.
#include "common/AtomicFile.h"
#include "common/ExitCleanup.h"
#include "common/Stream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Returns the folder's names sorted, without . and .., and an empty list when the folder cannot be
// opened. The tests compare these lists exactly to catch stray temporary files.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Writes text through WriteFileAtomically, whose callback fills the stream; the tests then inspect
// the target and its neighbours.
void WriteText(const std::string& path, const std::string& text) {
    WriteFileAtomically(path, [&](TStream& out) { out.WriteBuffer(text.data(), text.size()); });
}

std::string Text(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Uses lstat, so a link reports S_IFLNK rather than its target's type; a path that cannot be
// examined gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// readlink adds no terminating NUL, so the string is built from the returned length. The result is
// "" when the path is not a link or cannot be read.
std::string LinkText(const std::string& path) {
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, size_t(n));
}

// The message of the exception a write throws ("" when it succeeds).
std::string FailureOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Forks a child that exits at once and reaps it, so the pid belongs to a process that has ended.
// The tests use it as the owner of abandoned temporary files.
pid_t DeadProcess() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// umask returns the previous mask, which the destructor puts back, so each case's mask lasts only
// for its scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

} // namespace

TEST(AtomicFile, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
    const std::string target = dir.File("real/photo.png");
    WriteFileBytes(target, {'o', 'l', 'd'});
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A relative link to a relative link: both are followed from their own folder.
    ASSERT_EQ(symlink("real/photo.png", dir.File("inner.png").c_str()), 0);
    ASSERT_EQ(symlink("inner.png", dir.File("outer.png").c_str()), 0);
    // outer.png's text, inner.png, is resolved from dir, and inner.png's own text, real/photo.png,
    // again from dir. The result is the file, not either link.
    EXPECT_EQ(ResolveWriteTarget(dir.File("outer.png")), dir.File("real/photo.png"));

    // Under umask 077 a new file would get 0600, so the 0640 checked below can only be the
    // replaced file's own mode.
    ScopedUmask mask(077);
    WriteText(dir.File("outer.png"), "new");
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(ModeOf(target), S_IFREG | 0640); // the target's own mode, not the umask's
    EXPECT_EQ(LinkText(dir.File("outer.png")), "inner.png");
    EXPECT_EQ(LinkText(dir.File("inner.png")), "real/photo.png");
    // Neither link changed, and no temporary file remains in either folder.
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"inner.png", "outer.png", "real"}));
    EXPECT_EQ(Entries(dir.File("real")), (std::vector<std::string>{"photo.png"}));

    // A link to a missing file creates that file, as a plain write does.
    ASSERT_EQ(symlink(dir.File("real/later.png").c_str(), dir.File("later.png").c_str()), 0);
    // The link points to an absolute path that does not yet exist; the write creates the file
    // there.
    WriteText(dir.File("later.png"), "made");
    EXPECT_EQ(Text(dir.File("real/later.png")), "made");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("later.png"))));
    // The new file gets 0666 without the umask's 077 bits, which is 0600.
    EXPECT_EQ(ModeOf(dir.File("real/later.png")), S_IFREG | 0600);

    // A loop of links is an error, not a hang.
    ASSERT_EQ(symlink("loop2", dir.File("loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.File("loop2").c_str()), 0);
    // The failure carries the system's message for a link loop, and loop1 is left as a link.
    EXPECT_NE(FailureOf([&] {
                  WriteText(dir.File("loop1"), "x");
              }).find("Too many levels of symbolic links"),
              std::string::npos);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("loop1"))));
}

TEST(AtomicFile, RefusesWhatAPlainWriteCouldNotReplaceAndLeavesItAlone) {
    TempDir dir;
    const std::string locked = dir.File("locked.png");
    WriteFileBytes(locked, {'k', 'e', 'e', 'p'});
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir.File("folder.png").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe.png").c_str(), 0666), 0);
    ASSERT_EQ(symlink("pipe.png", dir.File("to-pipe.png").c_str()), 0);
    ASSERT_EQ(symlink("locked.png", dir.File("to-locked.png").c_str()), 0);
    struct Case {
        std::string name;
        std::string reason;
    };
    // Each name is something the write must refuse: a read-only file, a link to one, a folder
    // (also with a trailing slash), a pipe and a link to a pipe.
    const Case cases[] = {
        {"locked.png", "Permission denied"},
        {"to-locked.png", "Permission denied"},
        {"folder.png", "It is a folder, not a file."},
        {"folder.png/", "It is a folder, not a file."},
        {"pipe.png", "It is not a regular file (a device, pipe or socket)."},
        {"to-pipe.png", "It is not a regular file (a device, pipe or socket)."},
    };
    const auto before = Entries(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // wrote must stay false, so each refusal happens before the callback can run.
        bool wrote = false;
        EXPECT_EQ(FailureOf([&] {
                      WriteFileAtomically(dir.File(c.name), [&](TStream&) { wrote = true; });
                  }),
                  "Cannot create file \"" + dir.File(c.name) + "\". " + c.reason);
        EXPECT_FALSE(wrote);
    }
    // The refusals created no file, and the locked file, pipe and folder are unchanged.
    EXPECT_EQ(Entries(dir.Path()), before);
    EXPECT_EQ(Text(locked), "keep");
    EXPECT_EQ(ModeOf(locked), S_IFREG | 0444);
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir.File("pipe.png"))));
    EXPECT_TRUE(Entries(dir.File("folder.png")).empty());
}

TEST(AtomicFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    TempDir dir;
    struct Case {
        mode_t umask;
        mode_t existing; // 0: a new file
        mode_t expected;
    };
    // New files get 0666 minus the umask: 022 gives 0644, 077 gives 0600 and 027 gives 0640. Files
    // that already exist keep their mode under any umask, as 0664 under 077 shows.
    const Case cases[] = {
        {022, 0, 0644},    {077, 0, 0600},  {027, 0, 0640},
        {077, 0664, 0664}, {0, 0600, 0600}, {022, 0606, 0606},
    };
    // Each case writes its own file, f0 to f5, so no case sees an earlier one's file.
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.File("f" + std::to_string(n++));
        SCOPED_TRACE(path);
        if (c.existing) {
            WriteFileBytes(path, {1});
            ASSERT_EQ(chmod(path.c_str(), c.existing), 0);
        }
        ScopedUmask mask(c.umask);
        WriteText(path, "data");
        EXPECT_EQ(ModeOf(path), S_IFREG | c.expected);
    }
}

TEST(AtomicFile, ReplacedFileKeepsItsOwnerAndGroup) {
    // Giving a file to another user needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const std::string path = dir.File("shared.png");
    WriteFileBytes(path, {1});
    // The file gets an owner and group other than root's, so keeping them after the write can be
    // observed.
    ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    WriteText(path, "new");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    // Owner, group and permission bits all survive the replacement.
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    // A user outside the file's group may replace a world-writable file; the
    // new file cannot keep that group, so it does not give the group's rights
    // to the user's own group either.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups are dropped and the gid set before setuid, because after setuid the process could
        // no longer change them. Exit 2 marks a failed switch and 3 a write that threw.
        if (setgroups(0, nullptr) != 0 || setgid(5555) != 0 || setuid(6666) != 0) _exit(2);
        try {
            WriteText(path, "other");
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(Text(path), "other");
    EXPECT_EQ(st.st_uid, 6666u);
    EXPECT_EQ(st.st_gid, 5555u);
    // The new file is the writer's own, and 0666 became 0606: the group bits are cleared, so group
    // 5555 gains none of the old group's rights.
    EXPECT_EQ(st.st_mode & 07777, 0606u);
}

TEST(AtomicFile, ExitSignalsDuringAWriteLeaveNoTemporaryFile) {
    // Each signal gets a fresh folder and a fresh target holding "old".
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string target = dir.File("big.png");
        WriteFileBytes(target, {'o', 'l', 'd'});
        int ready[2];
        // The pipe lets the child tell the parent when the temporary file exists and holds data.
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A freshly started program: the default action for each signal.
            std::signal(signal, SIG_DFL);
            close(ready[0]);
            // The callback writes 1 MiB, sends one byte on the pipe, then never returns, so the
            // child is stopped mid-write when the signal arrives.
            WriteFileAtomically(target, [&](TStream& out) {
                std::vector<char> chunk(1 << 20, 'x');
                out.WriteBuffer(chunk.data(), chunk.size());
                (void)!write(ready[1], "w", 1);
                for (;;)
                    pause(); // the rest of a long write
            });
            // Reached only if WriteFileAtomically returned, which the endless pause prevents.
            _exit(3);
        }
        close(ready[1]);
        char byte = 0;
        // Blocks until the child's byte arrives, so the folder is listed only once the write is
        // under way.
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // Mid-write: the hidden temporary file is there, named after the writer.
        auto during = Entries(dir.Path());
        // The two entries are the target and the temporary file. The temporary name begins with a
        // dot, which sorts before "big.png", so it is during[0].
        ASSERT_EQ(during.size(), 2u);
        // TemporaryFileOwner reads the writer's pid back out of the temporary name.
        EXPECT_EQ(TemporaryFileOwner(during[0]), child) << during[0];

        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child died by that same signal, not by an exit, and still its temporary file is gone
        // while the target keeps "old".
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"big.png"}));
        EXPECT_EQ(Text(target), "old");
    }
}

// The file is registered for removal in the parent. The child inherits that registration through
// fork, yet its death by SIGTERM must not remove the file.
TEST(ExitCleanup, AForkedChildEndedBySignalLeavesItsParentsFiles) {
    TempDir dir;
    const std::string path = dir.File("parent.tmp");
    WriteFileBytes(path, {1});
    // Registered() must be true here, or the test would prove nothing about the child.
    ExitCleanupEntry entry(path);
    ASSERT_TRUE(entry.Registered());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        raise(SIGTERM);
        // Not reached, since the default action of SIGTERM ends the child.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(FileExists(path));
}

TEST(ExitCleanup, AQuickExitRemovesTheRegisteredFilesUnlessOneWasNotCovered) {
    // Runs once with every registered path covered and once with an extra oversized registration.
    for (bool uncovered : {false, true}) {
        SCOPED_TRACE(uncovered ? "a path was not covered" : "every path covered");
        TempDir dir;
        const std::string kept = dir.File("kept.tmp"), temp = dir.File("temp.tmp");
        WriteFileBytes(kept, {1});
        WriteFileBytes(temp, {2});
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Owners that are never destroyed, as at a quick exit.
            auto* entry = new ExitCleanupEntry(temp);
            // This entry is unregistered before the exit, so kept must survive either way.
            auto* released = new ExitCleanupEntry(kept);
            released->Unregister();
            // With this 5000-character path registered, RemoveRegisteredFilesAndExit returns
            // instead of exiting, and the child ends with 6.
            if (uncovered) new ExitCleanupEntry(std::string(5000, 'x'));
            // entry is still registered, so the exit code asked for is 4.
            RemoveRegisteredFilesAndExit(entry->Registered() ? 4 : 5);
            _exit(6);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), uncovered ? 6 : 4);
        EXPECT_EQ(FileExists(temp), uncovered);
        EXPECT_TRUE(FileExists(kept));
    }
}

TEST(AtomicFile, RemovesOnlyStaleTemporaryFilesOfDeadProcesses) {
    const std::string dead = std::to_string(DeadProcess());
    const std::string self = std::to_string(getpid());
    struct Name {
        std::string name;
        std::optional<pid_t> owner;
    };
    // An accepted name is a dot, a name, ".lumora-", a decimal pid without a leading zero, "-" and
    // six letters or digits. The third name shows that the name part may contain ".lumora-"
    // itself. Rejected are a five-character or underscored tail, a leading zero, an empty pid, an
    // empty name, a missing leading dot, an eleven-digit pid and another naming scheme.
    const Name names[] = {
        {".photo.png.lumora-" + dead + "-Ab12Cd", pid_t(std::stol(dead))},
        {".a.lumora-1-zzzzzz", 1},
        {".x.lumora-.lumora-" + self + "-000000", pid_t(std::stol(self))},
        {".photo.png.lumora-" + dead + "-Ab12C", std::nullopt},  // short random part
        {".photo.png.lumora-" + dead + "-Ab1_Cd", std::nullopt}, // not alphanumeric
        {".photo.png.lumora-0" + dead + "-Ab12Cd", std::nullopt},
        {".photo.png.lumora--Ab12Cd", std::nullopt},
        {".lumora-" + dead + "-Ab12Cd", std::nullopt}, // no name
        {"photo.png.lumora-" + dead + "-Ab12Cd", std::nullopt},
        {".photo.png.lumora-99999999999-Ab12Cd", std::nullopt},
        {"settings.conf.tmp-" + dead, std::nullopt},
    };
    for (const Name& n : names)
        EXPECT_EQ(TemporaryFileOwner(n.name), n.owner) << n.name;

    TempDir dir;
    const std::string stale = ".photo.png.lumora-" + dead + "-Ab12Cd";
    const std::string fresh = ".fresh.png.lumora-" + dead + "-Ab12Cd";
    const std::string alive = ".a.lumora-1-zzzzzz"; // pid 1 always runs
    const std::string other = "settings.conf.tmp-" + dead;
    // All of these are plain files; photo.png is an ordinary file that does not match the pattern.
    for (const std::string& name : {stale, fresh, alive, other, std::string("photo.png")})
        WriteFileBytes(dir.File(name), {1});
    // A folder whose name matches the pattern of a dead writer.
    ASSERT_EQ(mkdir(dir.File(".dir.lumora-" + dead + "-Ab12Cd").c_str(), 0755), 0);
    // Only stale, alive and other are aged an hour; fresh keeps the current time.
    const struct timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const std::string& name : {stale, alive, other})
        ASSERT_EQ(utimes(dir.File(name).c_str(), old), 0);

    // The first save into the folder clears it.
    WriteText(dir.File("new.png"), "n");
    // Only stale is removed, since its owner is dead and it is an hour old. fresh has the same
    // dead owner but a current time, alive's owner, pid 1, runs, and other does not match the
    // pattern. The matching folder stays too.
    EXPECT_EQ(Entries(dir.Path()),
              (std::vector<std::string>{".a.lumora-1-zzzzzz", ".dir.lumora-" + dead + "-Ab12Cd",
                                        fresh, "new.png", "photo.png", other}));
}

TEST(AtomicFile, RefusedDataEndsWithTheSystemsReason) {
    // ": " and the system's text for the error number are appended, unless the message already
    // ends with them, so applying the function twice adds nothing.
    EXPECT_EQ(WithSystemReason("Stream write error", ENOSPC),
              "Stream write error: No space left on device");
    EXPECT_EQ(WithSystemReason("Stream write error: No space left on device", ENOSPC),
              "Stream write error: No space left on device");

    // A file size limit makes the disk refuse data the way a full disk does.
    TempDir dir;
    const std::string target = dir.File("out.bmp");
    WriteFileBytes(target, {'o', 'l', 'd'});
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes an over-limit write fail with "File too large" instead of ending
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 4096-byte limit is well below the 10000 bytes each writer sends.
        const struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string messages;
        std::vector<char> data(10000, 'x');
        // A writer that checks its writes, and one that ignores a short write.
        messages += FailureOf([&] {
            WriteFileAtomically(target,
                                [&](TStream& out) { out.WriteBuffer(data.data(), data.size()); });
        });
        messages += "|";
        // This callback ignores the short write, yet the same message is expected, so the failure
        // is reported either way.
        messages += FailureOf([&] {
            WriteFileAtomically(target, [&](TStream& out) { out.Write(data.data(), data.size()); });
        });
        (void)!write(report[1], messages.data(), messages.size());
        _exit(0);
    }
    close(report[1]);
    std::string messages;
    char buffer[512];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        messages.append(buffer, size_t(n));
    close(report[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(messages, "Stream write error: File too large|Stream write error: File too large");
    // Both failed writes left the old content and no temporary file behind.
    EXPECT_EQ(Text(target), "old");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"out.bmp"}));
}
