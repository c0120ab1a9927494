// The Somnia program itself, without a screen: every path ends with exit code
// 0, messages reach stderr instead of waiting in an unseen window, and a show
// on screen stops a run.
#include "platform/RunningMarker.h"
#include "screensaver/ScriptSetting.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifdef SOMNIA_PROGRAM

namespace {

struct Result {
    int code;
    std::string output;
};

// Runs Somnia on Qt's offscreen platform, or with environment in its place.
Result RunProgram(const std::string& args,
                  const std::string& environment = "QT_QPA_PLATFORM=offscreen") {
    // A window waiting unseen would hang the test; timeout turns that into a failure.
    const std::string command = "timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                environment + " '" + std::string(SOMNIA_PROGRAM) + "' " + args +
                                " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace

TEST(SomniaProgram, EveryPathEndsWithZeroWithoutAScreen) {
    lumora::test::TempDir dir;
    const std::string script = dir.File("show.ssq");
    lumora::test::WriteFileBytes(script, {'N', '=', '0'});
    const std::string missing = dir.File("gone.ssq");
    const struct {
        std::string args;
        std::string output;
    } cases[] = {
        {"--help", "Usage: Somnia"},
        {"/s", "Somnia 1.1: Missing SSQ script.\nConfigure with new script.\n\n"
               "Somnia 1.1: no display for the dialog; store a script with \"Somnia --config "
               "SCRIPT\".\n"},
        {"", "Somnia 1.1: no display for the dialog"},
        {"/p 1234", ""},
        {"--bogus", "Somnia: unknown option --bogus\nUsage: Somnia"},
        {"--config '" + missing + "'", "Somnia 1.1: Missing SSQ script.\n" + missing + "\n"},
        {"--config '" + script + "'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result result = RunProgram(c.args);
        EXPECT_EQ(result.code, 0);
        if (c.output.empty()) {
            EXPECT_EQ(result.output, "");
        } else {
            EXPECT_EQ(result.output.substr(0, c.output.size()), c.output);
        }
    }
    EXPECT_EQ(somnia::ScriptSetting().Read(), script);

    // A display that nobody serves: Qt would end the program; Somnia tells on stderr.
    const std::string unusedX = ":" + std::to_string(60000 + ::getpid() % 5000);
    const Result configure = RunProgram("--config", "DISPLAY=" + unusedX);
    EXPECT_EQ(configure.code, 0);
    EXPECT_EQ(configure.output.rfind("Somnia 1.1: no display for the dialog", 0), 0u)
        << configure.output;

    // With a show on screen (this test process owns the marker), a run does nothing.
    lumora::platform::RunningMarker marker;
    marker.Create();
    const Result run = RunProgram("/s");
    marker.Delete();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, "");
}

#endif
