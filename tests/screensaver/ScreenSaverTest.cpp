// Somnia's command line and its run and configure paths, with a scripted desktop.
#include "screensaver/ScreenSaver.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace somnia;
using lumora::test::TempDir;

namespace {

// Scripted Desktop that records each call in log as a prefixed string, so a test can compare the
// whole call sequence at once. The fields choice, running and opens set what the dialog, the
// running check and the opener return.
struct FakeDesktop : Desktop {
    std::vector<std::string> log; // every call, in order
    std::optional<std::string> choice;
    bool running = false;
    bool opens = true;

    void Warn(const std::string& text) override { log.push_back("warn:" + text); }
    std::optional<std::string> ChooseScript(const std::string& current) override {
        log.push_back("dialog:" + current);
        return choice;
    }
    // This check is not logged, so a run stopped by a show on screen leaves the log empty.
    bool ShowRunning() override { return running; }
    bool OpenScript(const std::string& path) override {
        log.push_back("open:" + path);
        return opens;
    }
    void Print(const std::string& text, bool error) override {
        // Only the first line of printed text is kept, so help and error checks compare just the
        // usage line or the error line.
        log.push_back(std::string(error ? "stderr:" : "stdout:") + text.substr(0, text.find('\n')));
    }
};

// Each test gets a fresh temp dir with the settings in its "config" folder, and SetUp creates the
// script file so the run paths find it.
struct SomniaTest : ::testing::Test {
    TempDir dir;
    ScriptSetting setting{dir.File("config")};
    FakeDesktop desktop;
    std::string script = dir.File("show.ssq");

    void SetUp() override { lumora::test::WriteFileBytes(script, {'x'}); }
    // Every path must return 0. The log accumulates across calls, so tests clear it between runs
    // when they compare a single run.
    std::vector<std::string> Run(std::vector<std::string> args) {
        EXPECT_EQ(RunSomnia(args, setting, desktop), 0);
        return desktop.log;
    }
};

using Log = std::vector<std::string>;

} // namespace

// A "--" option is matched by its whole name. Any other argument has its first character dropped,
// and the next letter picks the mode regardless of case: C configures even with a ":n" suffix, P
// previews only when it stands alone, and anything else runs. With no arguments the program
// configures. Only --config takes a file, either as the next argument or after its first '='.
TEST(SomniaCommandLine, SwitchesFollowTheFirstArgument) {
    const struct {
        std::vector<std::string> args;
        Mode mode;
        const char* file;
    } cases[] = {
        {{}, Mode::Configure, ""},
        {{"/c"}, Mode::Configure, ""},
        {{"/c:8912"}, Mode::Configure, ""},
        {{"-C"}, Mode::Configure, ""},
        {{"/config", "/x.ssq"}, Mode::Configure, ""}, // only --config takes a file
        {{"/p", "8912"}, Mode::Preview, ""},
        {{"-P"}, Mode::Preview, ""},
        {{"/p:8912"}, Mode::Run, ""}, // preview is exactly "P"
        {{"/s"}, Mode::Run, ""},
        {{"-S"}, Mode::Run, ""},
        {{"/a"}, Mode::Run, ""},
        {{"/"}, Mode::Run, ""},
        {{""}, Mode::Run, ""},
        {{"s"}, Mode::Run, ""},
        {{"xc"}, Mode::Configure, ""}, // the first character is dropped, whatever it is
        {{"--run"}, Mode::Run, ""},
        {{"--preview", "5"}, Mode::Preview, ""},
        {{"--help"}, Mode::Help, ""},
        {{"--config"}, Mode::Configure, ""},
        {{"--config", "a b.ssq", "more"}, Mode::Configure, "a b.ssq"},
        {{"--config=/x=y.ssq"}, Mode::Configure, "/x=y.ssq"},
        {{"--cfg"}, Mode::BadOption, ""},
        {{"--"}, Mode::BadOption, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        const Command command = ParseCommandLine(c.args);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.file, c.file);
    }
}

// Each of the four run switches opens the stored script once and logs nothing else.
TEST_F(SomniaTest, RunOpensTheStoredScriptExactlyOnce) {
    ASSERT_EQ(setting.Write(script), "");
    for (const char* s : {"/s", "/a", "--run", "-S"}) {
        desktop.log.clear();
        EXPECT_EQ(Run({s}), Log{"open:" + script}) << s;
    }
}

// With a show on screen, a run returns before opening anything or warning.
TEST_F(SomniaTest, RunDoesNothingWhileAShowIsOnScreen) {
    ASSERT_EQ(setting.Write(script), "");
    desktop.running = true;
    EXPECT_EQ(Run({"/s"}), Log{});
}

TEST_F(SomniaTest, RunSaysSoWhenNothingCanOpenTheScript) {
    ASSERT_EQ(setting.Write(script), "");
    desktop.opens = false;
    EXPECT_EQ(Run({"/s"}), (Log{"open:" + script, "warn:LUMORA not found."}));
}

TEST_F(SomniaTest, AMissingScriptIsReportedThenChosenAnew) {
    const std::string gone = dir.File("deleted.ssq");
    const std::string chosen = dir.File("chosen.ssq");
    // Unset, deleted, or naming a folder: the warning names what was read.
    for (const std::string& stored : {std::string(), gone, dir.Path()}) {
        SCOPED_TRACE(stored);
        if (!stored.empty()) {
            ASSERT_EQ(setting.Write(stored), "");
        }
        desktop.log.clear();
        desktop.choice = std::nullopt;
        // The warning ends with the stored value exactly as read (empty when unset), and the
        // dialog starts from that same value.
        EXPECT_EQ(Run({"/s"}),
                  (Log{"warn:Missing SSQ script.\nConfigure with new script.\n" + stored,
                       "dialog:" + stored}));
        EXPECT_EQ(setting.Read(), stored) << "a cancelled dialog changes nothing";
    }
    desktop.log.clear();
    desktop.choice = chosen;
    Run({"/s"});
    EXPECT_EQ(setting.Read(), chosen);
    EXPECT_EQ(desktop.log.size(), 2u) << "the show is not started after configuring";
}

// Configure with no arguments, "/c:8912" or "/C" shows the dialog with the stored script. Preview
// logs nothing. A choice made in the dialog replaces the stored script.
TEST_F(SomniaTest, ConfigureAndPreview) {
    ASSERT_EQ(setting.Write(script), "");
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"/c:8912"}, {"/C"}}) {
        desktop.log.clear();
        EXPECT_EQ(Run(args), Log{"dialog:" + script});
    }
    desktop.log.clear();
    EXPECT_EQ(Run({"/p", "8912"}), Log{});
    EXPECT_EQ(Run({"--preview"}), Log{});
    desktop.choice = dir.File("other.ssq");
    Run({"-c"});
    EXPECT_EQ(setting.Read(), dir.File("other.ssq"));
}

TEST_F(SomniaTest, ConfigFileStoresWithoutTheDialog) {
    // The working directory changes so "./show.ssq" resolves to script, and it is restored before
    // any expectation is checked.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    Run({"--config", "./show.ssq"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(setting.Read(), script) << "a relative path is stored in full";
    EXPECT_EQ(desktop.log, Log{});

    // A --config path that does not exist only warns with that path and keeps the previously
    // stored script.
    Run({"--config=" + dir.File("missing.ssq")});
    EXPECT_EQ(desktop.log, Log{"warn:Missing SSQ script.\n" + dir.File("missing.ssq")});
    EXPECT_EQ(setting.Read(), script);
}

TEST_F(SomniaTest, AFailedStoreIsReported) {
    ::mkdir(dir.File("config").c_str(), 0700);
    ::mkdir(setting.FilePath().c_str(), 0700); // a folder where the file belongs
    // A folder stands at the settings file's path, so storing the chosen script fails. The log
    // then holds the dialog followed by a warning that starts with the not-stored text.
    desktop.choice = script;
    const Log log = Run({"/c"});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].rfind("warn:The script was not stored.\n", 0), 0u) << log[1];
}

// Help and unknown long options print only, to stdout or stderr, without the dialog or the opener.
TEST_F(SomniaTest, HelpAndUnknownLongOptionsOnlyPrint) {
    ASSERT_EQ(setting.Write(script), "");
    EXPECT_EQ(Run({"--help"}),
              Log{"stdout:Usage: Somnia [--run | --config [SCRIPT] | --preview | --help]"});
    desktop.log.clear();
    EXPECT_EQ(Run({"--start"}), Log{"stderr:Somnia: unknown option --start"});
}
