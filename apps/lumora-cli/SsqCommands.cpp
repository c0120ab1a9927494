/*
 * Implements the ssq verbs dump, album and write for slideshow scripts and slide catalogs. dump
 * decodes the script text directly with the header and slide decoders and prints one line per
 * slide. album loads the file as the slide list editor does, preferring the linked data files, and
 * prints its records in the same line form. write builds an album from a list of file paths and
 * saves it as a script or a catalog. Each verb reports failures against the file concerned and
 * returns ExitFailure. SsqCommand chooses the verb and checks its argument count.
 */
#include "SsqCommands.h"

#include "CliSupport.h"
#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "platform/AppFolders.h"
#include "platform/VolumeInfo.h"
#include "slideshow/SlideAlbum.h"
#include "slideshow/SsqScript.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace lumora::cli {

namespace {

// The whole file in one buffer of its size.
std::string ReadScript(const std::string& path) {
    CheckInputFile(path);
    // Opening at the end makes tellg give the size. A short read is trimmed to gcount, and an
    // empty file yields an empty string.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size < 0) throw std::runtime_error("Bad SSQ file.");
    std::string text(size_t(size), '\0');
    in.seekg(0);
    in.read(text.data(), size);
    text.resize(size_t(in.gcount()));
    if (in.bad()) throw std::runtime_error("Bad SSQ file.");
    return text;
}

// One line per slide, every value decoded with its default applied.
void PrintSlide(int k, const DecodedSlide& s) {
    std::string colour = "-";
    if (s.colour) {
        // Stored blue-green-red; shown red-green-blue.
        char rgb[8];
        // The lowest byte is printed first as red. A stored 0x0080FF therefore prints as "FF8000".
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", *s.colour & 0xFF, (*s.colour >> 8) & 0xFF,
                      (*s.colour >> 16) & 0xFF);
        colour = rgb;
    }
    // "-" is printed for a slide with no file, and "CD" for a CD slide.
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
        // One buffer of the file's size: the memory a script costs is its length.
        text = ReadScript(path);
    } catch (const std::exception& e) {
        ReportFailure(path, e.what());
        return ExitFailure;
    }
    // A negative cursor means no slide section was found. Both that and an invalid directory
    // reject the file.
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
    // A short script prints its slides and a warning but still returns 0.
    if (k <= header.count) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: the script ends after %d of its %d slides\n", path.c_str(), k - 1,
                     header.count);
    }
    return 0;
}

// The values an album holds for a slide, in the dump's form: -1 marks a
// value that does not apply to the slide's kind, -2 one that is not set.
void PrintRecord(int64_t k, const TSlideAlbum& album, const SlideRecord& r) {
    std::string colour = "-";
    // A negative colour means it is not set and prints as "-". Otherwise the byte order is the
    // same as in the dump.
    if (r.colour >= 0) {
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", r.colour & 0xFF, (r.colour >> 8) & 0xFF,
                      (r.colour >> 16) & 0xFF);
        colour = rgb;
    }
    // On a CD slide the effect value moves to X, and the folder and E print as 0. wait is in
    // seconds and prints in milliseconds, so 5 becomes W=5000.
    const bool cd = r.IsCd();
    const std::string file = cd ? "CD" : album.FileName(r);
    std::printf("k=%lld file=%s folder=%d B=%s E=%d X=%d W=%d Z=%d G=%d Y=%d P=%d,%d U=%d,%d "
                "S=%s\n",
                static_cast<long long>(k), file.c_str(), cd ? 0 : r.directoryIndex, colour.c_str(),
                cd ? 0 : r.effect, cd ? r.effect : 0, r.wait * 1000, r.zoom, r.gamma, r.rotation,
                r.posX, r.posY, r.panelW, r.panelH, album.Caption(r).c_str());
}

// Loads a script or catalog as the slide list editor opens it and prints
// the album: from the linked data files when they are there and sound,
// otherwise from the script text.
int Album(const std::string& path) {
    try {
        const std::string text = ReadScript(path);
        TAlbumLoadOptions options;
        const std::string absolute = std::filesystem::absolute(path).string();
        // This keeps the absolute folder with its trailing slash, so "/a/b/show.ssq" gives
        // "/a/b/".
        options.scriptFolder = absolute.substr(0, absolute.rfind('/') + 1);
        // Warns about each missing slide and returns true. The message states that this slide and
        // any later missing one are left out.
        options.missing = [&path](int64_t k, const std::string& file) {
            std::fprintf(stderr,
                         "%s: slide %lld is missing (%s); it and any later missing slide are "
                         "left out\n",
                         path.c_str(), static_cast<long long>(k), file.c_str());
            return true;
        };
        const TAlbumLoad load = LoadSsqAlbum(text, IsSlideCatalogPath(path), options);
        // An abandoned load is reported only as a bad file.
        if (load.status == TAlbumLoadStatus::Abandoned) throw ELumoraError("Bad SSQ file.");
        // A non-empty problem means the data files were set aside and the album came from the
        // script text.
        if (!load.dataFilesProblem.empty())
            std::fprintf(stderr,
                         "%s: the linked data files cannot be used (%s); the script is read\n",
                         path.c_str(), load.dataFilesProblem.c_str());
        const TSlideAlbum& album = load.album;
        std::printf("count=%zu source=%s\n", album.records.size(),
                    load.fromDataFiles ? "data" : "script");
        for (size_t i = 0; i < album.directories.Size(); ++i)
            std::printf("dir=%zu %.*s\n", i, int(album.directories[i].size()),
                        album.directories[i].data());
        for (size_t k = 0; k < album.records.size(); ++k)
            PrintRecord(int64_t(k + 1), album, album.records[k]);
    } catch (const std::exception& e) {
        // The lines already printed are flushed so they come before the error.
        std::fflush(stdout);
        ReportFailure(path, e.what());
        return ExitFailure;
    }
    return 0;
}

// A script or catalog of the files named in list, one path per line, in
// that order: each folder is entered once, in order of first use; slides take
// every default. The five linked data files go to the data folder, except for
// a test script.
int Write(const std::string& list, const std::string& output, bool testScript, int screenW,
          int screenH) {
    std::string failedFile = list;
    try {
        CheckInputFile(list);
        std::ifstream in(list, std::ios::binary);
        TSlideAlbum album;
        std::map<std::string, int> folders;
        std::string line;
        while (std::getline(in, line)) {
            // Trailing CR and LF are stripped so lists with CRLF endings work. Blank lines are
            // skipped.
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            if (line.empty()) continue;
            // A relative line is made absolute, normalised and split at the last '/'. For example,
            // "pics/a.jpg" run from /home/u gives folder "/home/u/pics/" and name "a.jpg". A path
            // ending in '/' leaves an empty name and is refused.
            const std::string path = std::filesystem::absolute(line).lexically_normal().string();
            const size_t slash = path.rfind('/');
            const std::string folder = path.substr(0, slash + 1);
            const std::string name = path.substr(slash + 1);
            if (name.empty()) throw ELumoraError("\"" + line + "\" names a folder, not a file");
            // emplace keeps the first index for a folder. A folder used again therefore reuses its
            // index, and only new folders are appended, in order of first use.
            auto [at, added] = folders.emplace(folder, int(album.directories.Size()));
            if (added) album.directories.Add(folder);
            DecodedSlide slide;
            slide.found = slide.hasFile = true;
            slide.fileName = name;
            slide.folder = at->second;
            TSlideFileFacts facts;
            struct stat st {};
            // If stat fails or the path is not a regular file, the facts stay at their defaults
            // and the slide is still added.
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                facts.size = uint64_t(st.st_size);
                facts.modified = int64_t(st.st_mtime);
            }
            // The slide's index is the record count before it is added, so slides are numbered
            // from 0 in list order.
            AddDecodedSlide(album, slide, facts, int32_t(album.records.size()));
        }
        if (in.bad()) throw ELumoraError("Cannot read the list");
        if (album.records.empty()) throw ELumoraError("the list names no files");
        for (size_t i = 0; i < album.directories.Size(); ++i)
            album.volumes.Add(platform::VolumeDescription(std::string(album.directories[i])));
        failedFile = output;
        TAlbumSaveOptions options;
        options.catalog = IsSlideCatalogPath(output);
        options.testScript = testScript;
        options.screenW = screenW;
        options.screenH = screenH;
        options.dataFolder = platform::AppFolders::DataFolder();
        // The output path is made absolute and normalised before saving.
        SaveSsqAlbum(std::filesystem::absolute(output).lexically_normal().string(), album, options);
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
    if (args[0] == "album") {
        if (args.size() != 2 || IsOption(args[1]))
            return UsageError("ssq", "ssq album needs one script or catalog file");
        return Album(args[1]);
    }
    if (args[0] == "write") {
        std::vector<std::string> positional;
        bool testScript = false;
        // The size stays 0 by 0 when --screen is not given, and is passed on as is.
        int screenW = 0, screenH = 0;
        for (size_t i = 1; i < args.size(); ++i) {
            const size_t equals = args[i].find('=');
            const bool joined = IsOption(args[i]) && equals != std::string::npos;
            const std::string a = joined ? args[i].substr(0, equals) : args[i];
            if (!IsOption(a)) {
                positional.push_back(a);
            } else if (a == "--test" && !joined) {
                testScript = true;
            } else if (a == "--screen") {
                if (!joined && i + 1 >= args.size()) return UsageError("ssq", "--screen needs WxH");
                const std::string text = joined ? args[i].substr(equals + 1) : args[++i];
                unsigned w = 0, h = 0;
                char x = 0, rest = 0;
                // sscanf returns 3 only when nothing follows the height. "1024x768" passes,
                // "1024x768p" returns 4, "1024*768" fails the 'x' test, and "0x10" fails the
                // minimum. %5u reads at most five digits per side.
                if (std::sscanf(text.c_str(), "%5u%c%5u%c", &w, &x, &h, &rest) != 3 || x != 'x' ||
                    w < 1 || h < 1 || w > 65535 || h > 65535)
                    return UsageError("ssq", "--screen needs WxH in pixels, not \"" + text + "\"");
                screenW = int(w);
                screenH = int(h);
            } else {
                return UsageError("ssq", "unknown option " + a);
            }
        }
        if (positional.size() != 2)
            return UsageError("ssq", "ssq write needs a list file and an output script");
        return Write(positional[0], positional[1], testScript, screenW, screenH);
    }
    return UsageError("ssq", "unknown ssq verb " + args[0]);
}

} // namespace lumora::cli
