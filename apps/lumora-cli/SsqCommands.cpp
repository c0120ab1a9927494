#include "SsqCommands.h"

#include "CliSupport.h"
#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "slideshow/SsqScript.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace lumora::cli {

namespace {

// One line per slide, every value decoded with its default applied.
void PrintSlide(int k, const DecodedSlide& s) {
    std::string colour = "-";
    if (s.colour) {
        // Stored blue-green-red; shown red-green-blue.
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", *s.colour & 0xFF, (*s.colour >> 8) & 0xFF,
                      (*s.colour >> 16) & 0xFF);
        colour = rgb;
    }
    const std::string file = !s.hasFile ? "-" : s.cd ? "CD" : s.fileName;
    std::printf(
        "k=%d file=%s folder=%d B=%s E=%d X=%d W=%lld Z=%d G=%d Y=%d P=%d,%d U=%d,%d S=%s\n", k,
        file.c_str(), s.folder, colour.c_str(), s.effect, s.legacyEffect,
        static_cast<long long>(s.waitMs), s.zoom, s.gamma, s.rotation, s.posX, s.posY, s.panelW,
        s.panelH, s.caption.c_str());
}

int Dump(const std::string& path) {
    std::string text;
    try {
        CheckInputFile(path);
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) throw std::runtime_error("Bad SSQ file.");
    } catch (const std::exception& e) {
        ReportFailure(path, e.what());
        return ExitFailure;
    }
    int64_t cursor = FindFirstSsqSlide(text);
    const SsqHeader header = DecodeSsqHeader(text);
    if (cursor < 0 || !header.directoryValid) {
        ReportFailure(path, "Bad SSQ file.");
        return ExitFailure;
    }
    std::printf("count=%d run=%d\n", header.count, header.run);
    for (size_t i = 0; i < header.directory.size(); ++i)
        std::printf("dir=%zu %s\n", i, header.directory[i].c_str());
    // Each section moves the cursor to the next "[", so a count larger than
    // the file holds stops where the text ends.
    int k = 1;
    for (; k <= header.count && size_t(cursor) < text.size(); ++k)
        PrintSlide(k, DecodeSsqSlide(text, cursor, k));
    if (k <= header.count) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: the script ends after %d of its %d slides\n", path.c_str(), k - 1,
                     header.count);
    }
    return 0;
}

// A script of the pictures named in list, one path per line, in that order:
// each folder is entered once, in order of first use; slides take every
// default. The script carries no linked data files.
int Write(const std::string& list, const std::string& output) {
    std::string failedFile = list;
    try {
        CheckInputFile(list);
        std::ifstream in(list, std::ios::binary);
        SsqScriptText script;
        std::map<std::string, int> folders;
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            if (line.empty()) continue;
            const std::string path = std::filesystem::absolute(line).lexically_normal().string();
            const size_t slash = path.rfind('/');
            const std::string folder = path.substr(0, slash + 1);
            const std::string name = path.substr(slash + 1);
            if (name.empty()) throw ELumoraError("\"" + line + "\" names a folder, not a file");
            auto [at, added] = folders.emplace(folder, int(script.directory.size()));
            if (added) script.directory.push_back(folder);
            SsqSlideEntry slide;
            slide.fileName = name;
            slide.folder = at->second;
            script.slides.push_back(std::move(slide));
        }
        if (in.bad()) throw ELumoraError("Cannot read the list");
        if (script.slides.empty()) throw ELumoraError("the list names no files");
        const std::string text = EncodeSsqScript(script);
        failedFile = output;
        WriteFileAtomically(output,
                            [&text](TStream& out) { out.WriteBuffer(text.data(), text.size()); });
    } catch (const std::exception& e) {
        ReportFailure(failedFile, e.what());
        return ExitFailure;
    }
    return 0;
}

} // namespace

int SsqCommand(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("ssq", "ssq needs a verb: dump or write");
    if (args[0] == "dump") {
        if (args.size() != 2 || IsOption(args[1]))
            return UsageError("ssq", "ssq dump needs one script file");
        return Dump(args[1]);
    }
    if (args[0] == "write") {
        if (args.size() != 3 || IsOption(args[1]) || IsOption(args[2]))
            return UsageError("ssq", "ssq write needs a list file and an output script");
        return Write(args[1], args[2]);
    }
    return UsageError("ssq", "unknown ssq verb " + args[0]);
}

} // namespace lumora::cli
