/*
 * Runs "fx render": draws a transition from FROM to TO and writes each frame as a numbered PNG in
 * OUTDIR. Options are parsed against a table of ranges, both pictures are loaded, and OUTDIR is
 * created. The EffectCall is then either built raw from --kind, --style and --param, or taken from
 * CODE resolved and translated the way a show draws it. DrawEffect calls back once per frame; the
 * callback saves the frame and prints its path, and records the first save error, which is
 * reported after drawing ends.
 */
#include "EffectRenderCommands.h"

#include "CliSupport.h"
#include "image/CodecRegistry.h"
#include "slideshow/EffectDraw.h"
#include "slideshow/EffectTable.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>

namespace lumora::cli {

namespace {

int Render(const std::vector<std::string>& args,
           const std::function<int(const std::string&)>& misuse) {
    std::vector<std::string> positional;
    EffectCall call;
    // These B2 and B3 defaults survive only on the --kind path; the translated path replaces the
    // whole call.
    call.B2 = 20;
    call.B3 = 255;
    bool kindGiven = false;
    std::optional<int> style, speed;
    std::optional<int32_t> param;
    TEffectOptions options;
    // The seed defaults to 1, so a render without --seed is repeatable.
    uint64_t seed = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        // "--name VALUE" or "--name=VALUE".
        const size_t equals = args[i].find('=');
        // Only options are split at "=", so a positional such as "a=b.png" is kept whole.
        const bool joined = IsOption(args[i]) && equals != std::string::npos;
        const std::string a = joined ? args[i].substr(0, equals) : args[i];
        if (!IsOption(a)) {
            positional.push_back(a);
            continue;
        }
        struct Limits {
            const char* name;
            long long low, high;
        };
        // --param spans the whole int32_t range and --seed 0..INT64_MAX, so the casts below cannot
        // overflow.
        static const Limits limits[] = {{"--frames", 1, 1000},    {"--kind", 0, 255},
                                        {"--style", 0, 255},      {"--param", INT32_MIN, INT32_MAX},
                                        {"--seed", 0, INT64_MAX}, {"--speed", 0, 3}};
        const Limits* limit = nullptr;
        for (const Limits& l : limits)
            if (a == l.name) limit = &l;
        if (!limit) return misuse("unknown option " + a);
        if (!joined && i + 1 >= args.size()) return misuse(a + " needs a value");
        // In the joined form the value is everything after the first "=".
        const std::string text = joined ? args[i].substr(equals + 1) : args[++i];
        const auto value = Number(text, limit->low, limit->high);
        if (!value)
            return misuse(a + " needs a number from " + std::to_string(limit->low) + " to " +
                          std::to_string(limit->high) + ", not \"" + text + "\"");
        // A repeated option overwrites the earlier value, so the last one wins.
        if (a == "--frames") options.steps = int(*value);
        if (a == "--kind") call.K = uint8_t(*value), kindGiven = true;
        if (a == "--style") style = int(*value);
        if (a == "--param") param = int32_t(*value);
        if (a == "--speed") speed = int(*value);
        if (a == "--seed") seed = uint64_t(*value);
    }
    if (positional.size() != 4) return misuse("fx render needs CODE FROM TO OUTDIR");
    // CODE is checked even with --kind, though only the translated path uses it.
    const auto code = Number(positional[0], 0, EffectTable::Slots - 1);
    if (!code)
        return misuse("CODE needs an effect code from 0 to 255, not \"" + positional[0] + "\"");
    // Speed only feeds TranslateEffect, which the --kind path never calls.
    if (kindGiven && speed) return misuse("--speed goes with an effect code, not with --kind");
    const std::string& from = positional[1];
    const std::string& to = positional[2];
    const std::filesystem::path outdir = positional[3];
    std::unique_ptr<TDibGraphic> previous, picture;
    for (const std::string* path : {&from, &to}) {
        try {
            CheckInputFile(*path);
            (path == &from ? previous : picture) = LoadImageFile(*path);
        } catch (const std::exception& e) {
            ReportFailure(*path, e.what());
            return ExitFailure;
        }
    }
    std::error_code error;
    // The error code is only read for the message; an existing folder passes the is_directory
    // check.
    std::filesystem::create_directories(outdir, error);
    if (!std::filesystem::is_directory(outdir)) {
        ReportFailure(outdir.string(),
                      "Cannot create the folder" + (error ? " (" + error.message() + ")" : ""));
        return ExitFailure;
    }
    TShowRandom random(seed);
    // Raw path: style and param default to 0, and no call line is printed.
    if (kindGiven) {
        call.S = uint8_t(style.value_or(0));
        call.P = param.value_or(0);
    } else {
        // The code as a show draws it: groups resolved with the seed, the
        // arguments translated for the speed, FROM's width as the screen's.
        EffectEntry entry = EffectTable().Entry(*code);
        // Only group entries are resolved with the seeded generator; --style and --param then
        // override the entry before translation, and speed defaults to 1.
        if (EffectTable::IsGroup(entry.kind))
            entry = EffectTable::Resolve(entry, NoPreviousKind, random);
        if (style) entry.style = uint8_t(*style);
        if (param) entry.parameter = *param;
        call = TranslateEffect(entry, previous->Width(), picture->Width(), picture->Height(),
                               speed.value_or(1));
        std::printf("K=%d S=%d P=%d B2=%d B3=%d\n", call.K, call.S, call.P, call.B2, call.B3);
    }
    TDibGraphic frame;
    int written = 0;
    std::string failure, failedPath;
    const bool drawn = DrawEffect(
        *previous, *picture, call,
        [&](const TDibGraphic& f) {
            // After the first save error, later frames are ignored, though drawing itself runs on.
            if (!failure.empty()) return;
            char name[32];
            // Frames are numbered from those already written: frame-0001.png, frame-0002.png and
            // so on.
            std::snprintf(name, sizeof name, "frame-%04d.png", written + 1);
            const std::string path = (outdir / name).string();
            try {
                frame.Assign(&f);
                SaveImageFile(frame, path);
                ++written;
                std::printf("%s\n", path.c_str());
                // Flushed so each path appears as soon as its frame is saved.
                std::fflush(stdout);
            } catch (const std::exception& e) {
                failure = e.what();
                failedPath = path;
            }
        },
        nullptr, random, options);
    // A save error is checked before the draw result, so it is the one reported when both happen.
    if (!failure.empty()) {
        ReportFailure(failedPath, failure);
        return ExitFailure;
    }
    // A failed draw is reported against FROM.
    if (!drawn) {
        ReportFailure(from, "Nothing to draw: a picture is empty");
        return ExitFailure;
    }
    return 0;
}

} // namespace

bool RunEffectRenderCommand(const std::string& command, const std::vector<std::string>& args,
                            const std::function<int(const std::string&)>& misuse, int& exitCode) {
    // Claims only "fx render"; every other verb is left to the effect table's handler.
    if (command != "fx" || args.empty() || args.front() != "render") return false;
    exitCode = Render(std::vector<std::string>(args.begin() + 1, args.end()), misuse);
    return true;
}

} // namespace lumora::cli
