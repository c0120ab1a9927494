#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace lumora::test {

namespace {

// Every test program runs with its per-user folders in a fresh temporary
// folder, removed at exit: nothing a test (or a library under it, such as
// Qt's dialogs keeping their state under ~/.config) writes reaches the real
// home folder, whether the program runs under CTest or on its own.
class PrivateHome {
public:
    PrivateHome() {
        static const struct {
            const char* variable;
            const char* folder;
        } Folders[] = {{"HOME", "home"},
                       {"XDG_CONFIG_HOME", "config"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_CACHE_HOME", "cache"},
                       {"XDG_STATE_HOME", "state"},
                       {"XDG_RUNTIME_DIR", "run"},
                       {"LUMORA_HOME", "lumora"}};
        for (const auto& f : Folders) {
            const std::string path = dir_.File(f.folder);
            ::mkdir(path.c_str(), 0700);
            ::setenv(f.variable, path.c_str(), 1);
        }
    }

private:
    TempDir dir_;
};

const PrivateHome privateHome;

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumora-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace lumora::test
