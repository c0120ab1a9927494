// Runs the built lumora-cli as a user would, with its output captured.
#pragma once

#include "support/TestSupport.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lumora::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string ReadText(const std::string& path) {
    auto bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs lumora-cli with ARGS; stdout and stderr are kept in files of DIR.
inline RunResult RunCli(const test::TempDir& dir, const std::vector<std::string>& args) {
    std::string command = Quote(LUMORA_CLI);
    for (const auto& a : args)
        command += " " + Quote(a);
    command += " >" + Quote(dir.File("stdout.txt")) + " 2>" + Quote(dir.File("stderr.txt"));
    int status = std::system(command.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(dir.File("stdout.txt"));
    r.err = ReadText(dir.File("stderr.txt"));
    return r;
}

} // namespace lumora::test
