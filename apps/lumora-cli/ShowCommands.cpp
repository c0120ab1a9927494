/*
 * Plays a slideshow script without a window and writes each slide shown as a numbered PNG in an
 * output folder. Show parses the options, checks the script and creates the folder. It then gives
 * TSlideshowPlayer a headless host, scripted prompts, SilentMedia and, in drawing builds, Qt
 * drawing. The host's onSlideShown callback saves each frame and asks the player to stop at the
 * slide limit or after a failed save. StartScriptShow returns once the show ends. Any messages the
 * script raised are then written to standard error, and they make the exit code a failure.
 */
#include "ShowCommands.h"

#include "CliSupport.h"
#include "image/CodecRegistry.h"
#include "platform/ScriptedPrompts.h"
#include "slideshow/HeadlessShow.h"
#include "slideshow/SlideshowPlayer.h"

#ifdef LUMORA_CLI_DRAWING
#include "platform/qt/QtDrawing.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::cli {

namespace {

// Sound and video files play in no time and nothing is shown of them; there
// is no audio CD drive.
class SilentMedia : public platform::Media {
public:
    // A sound counts as played when its path is a regular file, and it finishes at once.
    bool PlaySound(const std::string& path) override { return Exists(path); }
    void StopSound() override {}
    // Any regular file opens with a default MediaSize, so a video has no real size. Other paths
    // fail to open.
    std::optional<platform::MediaSize> Open(const std::string& path) override {
        if (!Exists(path)) return std::nullopt;
        return platform::MediaSize{};
    }
    void Play(const platform::MediaRect&) override {}
    // Always reporting false means every video is already done.
    bool IsPlaying() override { return false; }
    void Stop() override {}
    void SetLooping(bool) override {}
    void Place(const platform::MediaRect&) override {}
    void SetPaused(bool) override {}
    bool CdAvailable() override { return false; }
    bool PlayCdTrack(int) override { return false; }
    void StopCd() override {}

private:
    static bool Exists(const std::string& path) {
        struct stat st {};
        // stat follows links. A folder, or a link to a missing file, is not accepted.
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
};

int Show(const std::vector<std::string>& args,
         const std::function<int(const std::string&)>& misuse) {
    std::vector<std::string> positional;
    std::string outdir;
    std::optional<uint64_t> seed;
    int width = 1920, height = 1080;
    std::optional<long long> slides;
    for (size_t i = 0; i < args.size(); ++i) {
        // In "--size=800x600" the option splits at its first '='. Arguments that do not start as
        // options keep any '=' they contain.
        const size_t equals = args[i].find('=');
        const bool joined = IsOption(args[i]) && equals != std::string::npos;
        const std::string a = joined ? args[i].substr(0, equals) : args[i];
        if (!IsOption(a)) {
            positional.push_back(a);
            continue;
        }
        if (a != "--frames" && a != "--seed" && a != "--size" && a != "--slides")
            return misuse("unknown option " + a);
        // Without '=' the value is the next argument, and i steps past it.
        if (!joined && i + 1 >= args.size()) return misuse(a + " needs a value");
        const std::string text = joined ? args[i].substr(equals + 1) : args[++i];
        if (a == "--frames") {
            outdir = text;
        } else if (a == "--seed") {
            // The seed may be any number from 0 to INT64_MAX.
            const auto v = Number(text, 0, INT64_MAX);
            if (!v) return misuse("--seed needs a number, not \"" + text + "\"");
            seed = uint64_t(*v);
        } else if (a == "--slides") {
            slides = Number(text, 1, 1000000);
            if (!slides)
                return misuse("--slides needs a number from 1 to 1000000, not \"" + text + "\"");
        } else {
            // The value splits at the first 'x', so "800x600" gives 800 and 600. "800" alone
            // fails, and each side must be 16 to 16384.
            const size_t x = text.find('x');
            const auto w =
                x == std::string::npos ? std::nullopt : Number(text.substr(0, x), 16, 16384);
            const auto h =
                x == std::string::npos ? std::nullopt : Number(text.substr(x + 1), 16, 16384);
            if (!w || !h) return misuse("--size needs WxH, each 16 to 16384, not \"" + text + "\"");
            width = int(*w);
            height = int(*h);
        }
    }
    if (positional.size() != 1) return misuse("show needs one SCRIPT");
    if (outdir.empty()) return misuse("show needs --frames OUTDIR");
    const std::string& script = positional[0];
    try {
        CheckInputFile(script);
    } catch (const std::exception& e) {
        ReportFailure(script, e.what());
        return ExitFailure;
    }
    std::error_code error;
    // The error is used only if the folder still does not exist afterwards. A folder that already
    // exists is fine.
    std::filesystem::create_directories(outdir, error);
    if (!std::filesystem::is_directory(outdir)) {
        ReportFailure(outdir,
                      "Cannot create the folder" + (error ? " (" + error.message() + ")" : ""));
        return ExitFailure;
    }

    // The marker of a headless show lives in a folder of its own, so that it
    // never keeps the screen saver from starting a real show.
    const std::filesystem::path markerFolder =
        std::filesystem::temp_directory_path() / ("lumora-cli-show-" + std::to_string(::getpid()));
    // The process id keeps the folder separate for each run. The folder is removed again once the
    // show returns.
    platform::RunningMarker marker(markerFolder.string());
    THeadlessShowHost host({width, height});
    platform::ScriptedPrompts prompts;
    SilentMedia media;
#ifdef LUMORA_CLI_DRAWING
    platform::QtDrawing qtDrawing;
    platform::Drawing* drawing = &qtDrawing;
#else
    platform::Drawing* drawing = nullptr;
#endif
    ShowOptions options;
    options.alwaysFullScreen = true;
    options.seed = seed;
    options.viewerBackground = 0;
    options.windowColour = 0xFFFFFF;
    TSlideshowPlayer player(ShowServices{host, prompts, media, marker, drawing}, options);

    int written = 0;
    // limit is 0 only until the header count replaces it below when --slides is absent.
    long long limit = slides.value_or(0);
    std::string failure;
    // Files are named slide-0001.png, slide-0002.png and so on, using written. A failed save keeps
    // its message, stops the player and does not advance written.
    host.onSlideShown = [&](const TDibGraphic& screen, int) {
        char name[32];
        std::snprintf(name, sizeof name, "slide-%04d.png", written + 1);
        const std::string path = (std::filesystem::path(outdir) / name).string();
        try {
            TDibGraphic copy;
            copy.Assign(&screen);
            SaveImageFile(copy, path);
            std::printf("%s\n", path.c_str());
            ++written;
        } catch (const std::exception& e) {
            failure = path + ": " + e.what();
            player.RequestStop();
        }
        // Stops after exactly limit saved slides. For example, --slides 3 stops after
        // slide-0003.png.
        if (written >= limit) player.RequestStop();
    };
    if (!slides) {
        // One round: the count from the script's header.
        std::FILE* f = std::fopen(script.c_str(), "rb");
        std::string head(65536, '\0');
        head.resize(f ? std::fread(head.data(), 1, head.size(), f) : 0);
        if (f) std::fclose(f);
        limit = std::max(1, DecodeSsqHeader(head).count);
    }
    player.StartScriptShow(script);
    std::error_code ignored;
    // The marker folder is removed whether the show ran well or not, and any error from the
    // removal is ignored.
    std::filesystem::remove_all(markerFolder, ignored);
    // Standard output is flushed first, so the paths already printed come before the messages on
    // standard error.
    std::fflush(stdout);
    for (const std::string& text : prompts.MessageTexts())
        std::fprintf(stderr, "%s: %s\n", script.c_str(), text.c_str());
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return ExitFailure;
    }
    // A script that raised any message fails even when every slide was written.
    return prompts.MessageTexts().empty() ? 0 : ExitFailure;
}

} // namespace

bool RunShowCommand(const std::string& command, const std::vector<std::string>& args,
                    const std::function<int(const std::string&)>& misuse, int& exitCode) {
    if (command != "show") return false;
    exitCode = Show(args, misuse);
    return true;
}

} // namespace lumora::cli

#ifdef LUMORA_CLI_DRAWING
// The font library Qt draws captions with keeps its configuration until the
// process ends; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
#endif
