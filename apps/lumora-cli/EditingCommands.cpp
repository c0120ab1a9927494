/*
 * Runs "apply" and "analyze" on pictures. Apply gathers options and script lines from the command
 * line and an optional script file, checks every line before touching a file unless --lenient is
 * set, opens the input (cropped while reading when the first line allows it), runs each line on
 * one shared TBatchSession and saves the result. failedFile tracks which file an exception caught
 * in that sequence belongs to. Analyze opens one or two pictures through OpenPicture, prints each
 * report and, for two, a verdict line. RunEditingCommand dispatches between the two.
 */
#include "EditingCommands.h"

#include "CliSupport.h"
#include "LibraryCommands.h"
#include "common/ExtensionList.h"
#include "common/TextFormat.h"
#include "editing/ImageAnalysis.h"
#include "image/CodecRegistry.h"
#ifdef LUMORA_CLI_DRAWING
#include "platform/qt/QtDrawing.h"
#endif
#include "publish/BatchCommands.h"
#include "viewer/HeadlessRoutes.h"
#include "viewer/RecordedCommands.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace lumora::cli {

namespace {

// Pictures are decoded by the codecs the viewer's open route uses, straight
// from the codec registry (the route itself keeps further copies of the
// raster, which costs a third of the time on large pictures); files the
// registry cannot read go through the viewer's route, and files only the
// imaging library reads, or TIFF layouts the own reader refuses, through it.
std::unique_ptr<TDibGraphic> OpenPicture(const std::string& path) {
    // Files only the imaging library reads skip the codec registry entirely.
    if (OnlyLibraryReads(path)) return LoadInput(path, 1);
    try {
        return LoadImageFile(path);
    } catch (const std::exception&) {
        // The viewer's route is tried only for names in ImageExtensions, and its failure is
        // swallowed so the library still gets a turn.
        if (InExtensionList(path, ImageExtensions)) {
            try {
                return HeadlessOpen(path);
            } catch (const std::exception&) {
            }
        }
        // The bare throw rethrows the registry's exception, so when the library cannot read the
        // file either, the registry's reason is the one reported.
        if (!LibraryReads(path)) throw;
        return LoadInput(path, 1);
    }
}

// Base-10 strtoll must reach the end of the text: "12a" fails, and so does an empty text.
bool ParseNumber(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0';
}

// Wording for the check made before any file is read; every outcome other than Skipped and
// OutOfRange reads as not an editing command.
const char* LineProblem(TBatchOutcome outcome) {
    switch (outcome) {
    case TBatchOutcome::Skipped:
        return "the arguments are not integers";
    case TBatchOutcome::OutOfRange:
        return "an argument is out of range";
    default:
        return "not an editing command";
    }
}

// Wording for the warning printed while lines run; outcomes not listed give an empty text.
const char* OutcomeText(TBatchOutcome outcome) {
    switch (outcome) {
    case TBatchOutcome::Skipped:
        return "arguments are not integers, line skipped";
    case TBatchOutcome::OutOfRange:
        return "argument out of range, nothing done";
    case TBatchOutcome::Unknown:
        return "not an editing command, nothing done";
    default:
        return "";
    }
}

int Apply(const std::vector<std::string>& args,
          const std::function<int(const std::string&)>& misuse) {
    std::vector<std::string> positional;
    TImageSaveOptions options;
    bool seeded = false;
    bool lenient = false;
    long long seed = 0;
    std::string bufferFile;
    std::string scriptFile;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--seed 5" takes the next argument and advances i past it; "--seed=5" takes the text
        // after "="; a bare "--seed" at the end gives an empty text, which the caller's check
        // refuses.
        auto value = [&](const char* name) -> std::string {
            const std::string prefix = std::string(name) + "=";
            if (a == name) return i + 1 < args.size() ? args[++i] : std::string();
            return a.substr(prefix.size());
        };
        // Matches the exact name or the name followed by "=", so "--seedling" is not taken for
        // "--seed".
        auto is = [&](const char* name) {
            return a == name || a.rfind(std::string(name) + "=", 0) == 0;
        };
        if (is("--seed")) {
            if (!ParseNumber(value("--seed"), seed)) return misuse("--seed needs a number");
            seeded = true;
        } else if (is("--quality")) {
            long long q = 0;
            if (!ParseNumber(value("--quality"), q)) return misuse("--quality needs a number");
            // Clamped to ±1000000 before the int cast: 5000000000 becomes 1000000.
            options.quality = q < -1000000 ? -1000000 : q > 1000000 ? 1000000 : int(q);
        } else if (is("--compression")) {
            if (!ParseCompression(value("--compression"), options.tiffCompression))
                return misuse(std::string("--compression needs ") + CompressionNames);
        } else if (is("--buffer")) {
            bufferFile = value("--buffer");
            if (bufferFile.empty()) return misuse("--buffer needs a file");
        } else if (is("--script")) {
            scriptFile = value("--script");
            if (scriptFile.empty()) return misuse("--script needs a file");
        } else if (a == "--lenient") {
            lenient = true;
        } else if (IsOption(a)) {
            return misuse("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // The script file is read only once input and output are both present; otherwise the usage
    // error below is given first.
    if (!scriptFile.empty() && positional.size() >= 2) {
        // The script's lines come after those of the command line. Lines
        // that begin with ">" (RGB info's suggestions) and rules of dashes
        // are notes, not commands.
        std::vector<std::string> lines;
        try {
            lines = ReadScriptFile(scriptFile);
        } catch (const std::exception& e) {
            ReportFailure(scriptFile, e.what());
            return ExitFailure;
        }
        for (const std::string& line : lines) {
            // Lines made only of dashes are skipped too, and an empty line counts as one of them.
            if (line[0] == '>' || line.find_first_not_of('-') == std::string::npos) continue;
            positional.push_back(line);
        }
    }
    if (positional.size() < 2)
        return misuse("apply needs an input file, an output file and script lines");
    const std::string& input = positional[0];
    const std::string& output = positional[1];
    // Every line is checked before any file is read or written: a mistyped
    // command must not leave a half-edited picture behind.
    if (!lenient) {
        for (size_t k = 2; k < positional.size(); ++k) {
            const TBatchOutcome check = CheckEditingCommand(ParseBatchLine(positional[k]));
            if (check != TBatchOutcome::Done)
                return misuse(Format("script line %d \"%s\": %s (--lenient skips such lines)",
                                     int(k - 1), positional[k].c_str(), LineProblem(check)));
        }
    }
    // failedFile is moved along with each step so the exception handler names the file that step
    // was using: output, then input, then the buffer, back to input, and output again for the
    // save.
    std::string failedFile = output;
    try {
        // WriterFor is called on the output before anything is read, so an exception it throws is
        // reported against the output file.
        WriterFor(output);
        failedFile = input;
        CheckInputFile(input);
        TBatchSession session;
        if (!bufferFile.empty()) {
            // The compositing buffer of the mask and two-picture lines.
            failedFile = bufferFile;
            CheckInputFile(bufferFile);
            // The buffer is forced to RGB24 as soon as it is opened.
            session.State.Buffer = OpenPicture(bufferFile);
            ForceRGB24(*session.State.Buffer);
            failedFile = input;
        }
        // A first line that crops lets the reader read only the block it keeps.
        size_t firstLine = 2;
        std::unique_ptr<TDibGraphic> image;
        // When OpenCropped returns nothing, the first script line is run like any other; when it
        // returns a picture, that line counts as done and running starts at the next one.
        if (positional.size() > 2 && !OnlyLibraryReads(input))
            image = OpenCropped(input, positional[2], session);
        if (image)
            firstLine = 3;
        else
            image = OpenPicture(input);
        // The seed is set after the picture is open and before any line runs.
        if (seeded) session.State.SeedRandom(uint64_t(seed));
#ifdef LUMORA_CLI_DRAWING
        // Text marks need fonts: the drawing layer starts Qt only for them.
        std::unique_ptr<platform::QtDrawing> drawing;
        // Stops at the first line that carries a text mark, so at most one QtDrawing is created,
        // and none when no line needs fonts.
        for (size_t k = 2; k < positional.size() && !drawing; ++k)
            if (TextMarkCornerOf(ParseBatchLine(positional[k]).Command))
                drawing = std::make_unique<platform::QtDrawing>();
        session.Drawing = drawing.get();
#endif
        for (size_t k = firstLine; k < positional.size(); ++k) {
            const std::string& line = positional[k];
            const TBatchOutcome outcome = RunEditingLine(line, *image, session);
            // A Failed line aborts without saving anything; any other outcome that is not Done is
            // only a warning, and the next line runs.
            if (outcome == TBatchOutcome::Failed) {
                std::fprintf(stderr, "lumora-cli: \"%s\" could not be carried out\n", line.c_str());
                return ExitFailure;
            }
            if (outcome != TBatchOutcome::Done)
                std::fprintf(stderr, "lumora-cli: \"%s\": %s\n", line.c_str(),
                             OutcomeText(outcome));
        }
        failedFile = output;
        // The output is written only after every line has run.
        SaveImageFile(*image, output, options);
    } catch (const std::exception& e) {
        ReportFailure(failedFile, e.what());
        return ExitFailure;
    }
    return 0;
}

// The absolute path is split into a file name and a folder that ends in "/"; the file size is read
// through the path as given.
TAnalysisReport Report(const std::string& path, bool complexity) {
    namespace fs = std::filesystem;
    std::unique_ptr<TDibGraphic> image = OpenPicture(path);
    ForceRGB24(*image);
    TAnalysisInput input;
    const fs::path absolute = fs::absolute(path);
    input.FileName = absolute.filename().string();
    input.Folder = absolute.parent_path().string() + "/";
    input.FileSize = fs::file_size(path);
    input.Complexity = complexity;
    THistogramSet hist;
    return AnalyzeImage(*image, input, hist);
}

int Analyze(const std::vector<std::string>& args,
            const std::function<int(const std::string&)>& misuse) {
    std::vector<std::string> files;
    bool complexity = false;
    for (const auto& a : args) {
        if (a == "--complexity")
            complexity = true;
        else if (IsOption(a))
            return misuse("unknown option " + a);
        else
            files.push_back(a);
    }
    // One file gives a report; two give two reports and a comparison.
    if (files.empty() || files.size() > 2)
        return misuse("analyze needs one file, or two to compare");
    std::vector<TAnalysisReport> reports;
    for (size_t k = 0; k < files.size(); ++k) {
        try {
            CheckInputFile(files[k]);
            reports.push_back(Report(files[k], complexity));
        } catch (const std::exception& e) {
            ReportFailure(files[k], e.what());
            return ExitFailure;
        }
        // A blank line separates the second report from the first.
        if (k) std::puts("");
        for (const auto& line : reports.back().Lines)
            std::puts(line.c_str());
    }
    if (reports.size() == 2) {
        // A nonzero result is used as the 1-based index of the file named in the verdict; zero
        // prints no verdict.
        const int better = CompareReports(reports[0], reports[1]);
        if (better) {
            std::puts("");
            std::puts(
                VerdictLine(std::filesystem::path(files[size_t(better - 1)]).filename().string())
                    .c_str());
        }
    }
    return 0;
}

} // namespace

// Returns false without touching exitCode for any other command, so the caller can try other
// handlers.
bool RunEditingCommand(const std::string& command, const std::vector<std::string>& args,
                       const std::function<int(const std::string&)>& misuse, int& exitCode) {
    if (command == "apply")
        exitCode = Apply(args, misuse);
    else if (command == "analyze")
        exitCode = Analyze(args, misuse);
    else
        return false;
    return true;
}

} // namespace lumora::cli
