// An explorer core on a temporary folder, with scripted prompts, a manual
// clock, a recording opener and a host that writes down what it was asked.
#pragma once

#include "explorer/Explorer.h"
#include "platform/ManualScheduler.h"
#include "platform/PlatformTestEnv.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "viewer/ViewerSettings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace lumora::test {

// Stands in for the window around the explorer: each call is written to calls as one line of text,
// so tests can compare the exact order and arguments.
struct RecordingHost : ExplorerHost {
    std::vector<std::string> calls;
    // What BookmarkCount reports; tests set it to make the explorer see existing bookmarks.
    size_t bookmarkCount = 0;
    // Returned by OpenInViewer after the call is recorded.
    bool viewerOpens = true;
    void ShowViewer() override { calls.push_back("show viewer"); }
    bool OpenInViewer(const std::string& path) override {
        calls.push_back("viewer " + path);
        return viewerOpens;
    }
    size_t BookmarkCount() const override { return bookmarkCount; }
    // With clearFirst and no paths, the line is just "bookmarks clear".
    void AddToBookmarks(const std::vector<std::string>& paths, bool clearFirst) override {
        std::string text = clearFirst ? "bookmarks clear" : "bookmarks";
        for (const auto& p : paths)
            text += " " + p;
        calls.push_back(text);
    }
    void OpenSlideEditor(const std::string& path) override { calls.push_back("slides " + path); }
    void OpenBatchEditor(const std::string& path) override { calls.push_back("batch " + path); }
    void OpenZip(const std::string& path, bool add) override {
        calls.push_back(std::string(add ? "zip add " : "zip ") + path);
    }
    void BatchRename(const std::vector<std::string>& paths, bool addExtension) override {
        std::string text = addExtension ? "add extension" : "batch rename";
        for (const auto& p : paths)
            text += " " + p;
        calls.push_back(text);
    }
    void ShowJpegText(const std::string& path) override { calls.push_back("jpeg text " + path); }
};

// Accepts every folder and remembers only the last one; Unwatch empties it.
struct CountingWatch : FolderWatch {
    std::string watched;
    bool Watch(const std::string& folder) override {
        watched = folder;
        return true;
    }
    void Unwatch() override { watched.clear(); }
};

class ExplorerTestBase : public ::testing::Test {
protected:
    PlatformTestEnv env;
    // Declared after env because it reads env's folder; it points XDG_DATA_HOME into the temporary
    // folder so the trash used by deletions lands there.
    ScopedEnv trashHome{"XDG_DATA_HOME", env.dir.Path() + "/xdg"};
    platform::ScriptedPrompts prompts;
    platform::ManualScheduler scheduler;
    platform::RecordingOpener opener;
    RecordingHost host;
    CountingWatch watch;
    // Handed to ex at construction; the click-style test changes it afterwards and expects ex to
    // see the new value.
    ExplorerSettings settings = ExplorerSettings::Defaults();
    std::string home = env.dir.Path() + "/userhome/";
    std::string pics = env.dir.Path() + "/pics/";
    // Declared last, so every member it takes is built first; the prompts, host and settings it
    // gets are the fixture's own objects that tests script and inspect.
    TExplorer ex{
        {prompts, scheduler, opener, host, watch}, settings, env.dir.Path() + "/app/", home};

    // Runs after ex is built, so the home and pics folders exist only from here on.
    void SetUp() override {
        ::mkdir(home.c_str(), 0700);
        ::mkdir(pics.c_str(), 0700);
    }

    // A file of size bytes last written ageSeconds ago (negative: in the future).
    static void MakeFile(const std::string& path, size_t size, int ageSeconds = 60) {
        WriteFileBytes(path, std::vector<uint8_t>(size, 'x'));
        SetAge(path, ageSeconds);
    }
    static void SetAge(const std::string& path, int ageSeconds) {
        Moment now = CurrentMoment();
        // Both the access and modification times are set; AT_SYMLINK_NOFOLLOW sets a link's own
        // times rather than its target's.
        timespec t[2] = {{time_t(now.seconds - ageSeconds), 0},
                         {time_t(now.seconds - ageSeconds), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW);
    }
    void MakeFolder(const std::string& name) { ::mkdir((pics + name).c_str(), 0700); }

    // The listed names in list order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (uint32_t n : ex.Order())
            names.push_back(ex.Store().Read(n).RealName());
        return names;
    }
    // A missing name fails the check but still returns record 0, so the test goes on instead of
    // stopping.
    uint32_t Record(const std::string& name) const {
        int64_t n = ex.FindByName(name);
        EXPECT_GE(n, 0) << name;
        return uint32_t(n < 0 ? 0 : n);
    }
};

} // namespace lumora::test
