// lumora-cli: the image library from the command line. `lumora-cli --help`
// (CliSupport.cpp) describes every command.
//
// Exit codes: 0 success, 1 a file could not be read or written, 2 misuse.
#include "CliSupport.h"
#include "DialogCommands.h"
#include "EditingCommands.h"
#include "EffectCommands.h"
#include "EffectRenderCommands.h"
#include "ShowCommands.h"
#include "LibraryCommands.h"
#include "SsqCommands.h"
#include "ExplorerCommands.h"
#include "RenameCommands.h"
#include "ThumbCommands.h"
#include "common/ExtensionList.h"
#include "image/CodecRegistry.h"
#include "viewer/HeadlessRoutes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

using namespace lumora;

namespace {

using cli::ExitFailure;

// Pictures are read as the viewer reads them; the codec registry answers for
// the formats the viewer does not open (and gives its own message when
// neither can read a file).
TImageFileInfo ViewerInfo(const std::string& file) {
    // A headless read that throws falls through to ReadImageFileInfo, which also handles every
    // file whose extension is not in ImageExtensions.
    if (InExtensionList(file, ImageExtensions)) {
        try {
            HeadlessImageInfo info = ReadHeadlessImageInfo(file);
            return {info.width, info.height, info.bitsPerPixel, info.pages};
        } catch (const std::exception&) {
        }
    }
    return ReadImageFileInfo(file);
}

std::unique_ptr<TDibGraphic> ViewerLoad(const TImageCodec& reader, const std::string& input,
                                        const TImageCodec& writer) {
    // As in ViewerInfo, a failed headless open is dropped and the codec reader tries the file.
    if (InExtensionList(input, ImageExtensions)) {
        try {
            return HeadlessOpen(input);
        } catch (const std::exception&) {
        }
    }
    // Readers that fill any raster decode straight into the writer's object.
    return reader.load(input, writer.newImage ? writer.newImage() : nullptr);
}

int Info(const std::vector<std::string>& files) {
    // All arguments are checked for options before any file is read, so a stray option gives a
    // usage error and no output.
    if (files.empty()) return cli::UsageError("info", "info needs at least one file");
    for (const auto& file : files)
        if (cli::IsOption(file)) return cli::UsageError("info", "unknown option " + file);
    // With several files every line says which file it describes.
    const bool named = files.size() > 1;
    // An unreadable file sets ExitFailure but the loop goes on, so each remaining file still gets
    // its line.
    int result = 0;
    for (const auto& file : files) {
        try {
            cli::CheckInputFile(file);
            std::string format;
            TImageFileInfo info;
            // Files only the imaging library reads skip the viewer. Otherwise the viewer supplies
            // the size, and the library, where it reads the file, supplies the page count.
            if (cli::OnlyLibraryReads(file)) {
                info = cli::LibraryFileInfo(file, format);
            } else {
                try {
                    info = ViewerInfo(file);
                    format = FindCodec(file)->name;
                    if (cli::LibraryReads(file)) info.pages = cli::FilePageCount(file);
                } catch (const std::exception&) {
                    // When the viewer path throws, the library gets a second try only for files it
                    // reads. Otherwise the error reaches the outer catch and is reported for this
                    // file.
                    if (!cli::LibraryReads(file)) throw;
                    info = cli::LibraryFileInfo(file, format);
                }
            }
            // With "a.png b.png" each line begins "a.png: " and then gives, for example,
            // 640x480(24) pages=1 and the format name. A single file prints no name.
            std::printf("%s%s%dx%d(%d) pages=%d %s\n", named ? file.c_str() : "", named ? ": " : "",
                        info.width, info.height, info.bitsPerPixel, info.pages, format.c_str());
        } catch (const std::exception& e) {
            cli::ReportFailure(file, e.what());
            result = ExitFailure;
        }
    }
    return result;
}

// Trailing text fails and leaves value unchanged. Values beyond ±1000000 are clamped rather than
// rejected, so "5000000" gives 1000000.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : int(v);
    return true;
}

// Takes the value of option name from "--name VALUE" or "--name=VALUE";
// false when args[i] is not that option.
bool TakeOption(const std::vector<std::string>& args, size_t& i, const char* name,
                std::string& value, bool& missing) {
    const std::string& a = args[i];
    const size_t length = std::char_traits<char>::length(name);
    missing = false;
    // A prefix match alone is not enough: "--pages" starts with "--page", but its next character
    // is not '=', so it returns false.
    if (a.compare(0, length, name) != 0) return false;
    if (a.size() == length) {
        missing = i + 1 >= args.size();
        // missing is true only for a bare name given as the last argument, and value is then
        // empty.
        value = missing ? std::string() : args[++i];
        return true;
    }
    if (a[length] != '=') return false;
    value = a.substr(length + 1);
    return true;
}

int Convert(const std::vector<std::string>& args) {
    auto misuse = [](const std::string& reason) { return cli::UsageError("convert", reason); };
    std::vector<std::string> files;
    TImageSaveOptions options;
    int page = 1;
    bool strict = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        bool missing = false;
        if (TakeOption(args, i, "--compression", value, missing)) {
            // a still names the option argument, because it was bound before TakeOption moved i on
            // to the value.
            if (missing) return misuse(a + " needs a value");
            if (!cli::ParseCompression(value, options.tiffCompression))
                return misuse(std::string("--compression needs ") + cli::CompressionNames);
        } else if (TakeOption(args, i, "--page", value, missing)) {
            if (missing) return misuse(a + " needs a value");
            if (!ParseInt(value, page) || page < 1)
                return misuse("--page needs a page number from 1, not \"" + value + "\"");
        } else if (TakeOption(args, i, "--level", value, missing)) {
            if (missing) return misuse(a + " needs a value");
            if (value != "0" && value != "1" && value != "2")
                return misuse("--level needs 0, 1 or 2, not \"" + value + "\"");
            // The three accepted strings are single digits, so value[0] - '0' gives 0, 1 or 2.
            options.pngLevel = value[0] - '0';
        } else if (TakeOption(args, i, "--quality", value, missing)) {
            if (missing) return misuse(a + " needs a value");
            if (!ParseInt(value, options.quality))
                return misuse("--quality needs a number, not \"" + value + "\"");
        } else if (a == "--progressive") {
            options.progressive = true;
        } else if (a == "--gray" || a == "--grey") {
            options.gray = true;
        } else if (a == "--interlace") {
            options.interlace = true;
        } else if (a == "--strict") {
            strict = true;
        } else if (cli::IsOption(a)) {
            return misuse("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    // Exactly two non-option arguments are needed: the first is read and the second is written.
    if (files.size() != 2) return misuse("convert needs an input and an output file");
    const std::string& input = files[0];
    const std::string& output = files[1];
    // Errors name the file they concern; the output is only touched by the final rename.
    std::string failedFile = input;
    try {
        cli::CheckInputFile(input);
        std::unique_ptr<TDibGraphic> image;
        // What the reader read past: a truncated or damaged JPEG still gives a picture.
        std::string damage;
        if (cli::OnlyLibraryReads(input)) {
            // The writer is looked up with failedFile set to the output before the input is
            // loaded, so an error from WriterFor names the output file. On this path the returned
            // codec is not kept.
            failedFile = output;
            WriterFor(output);
            failedFile = input;
            image = cli::LoadInput(input, page);
        } else {
            const TImageCodec& reader = ReaderFor(input);
            failedFile = output;
            const TImageCodec& writer = WriterFor(output);
            failedFile = input;
            try {
                // Only page 1 of a JPEG goes through the reporting loader, which can return a
                // picture while filling damage. Other pages use LoadImageFilePage, and page 1 of
                // other formats uses ViewerLoad.
                if (page == 1 && reader.name == "JPEG")
                    image = LoadImageFileReporting(input, damage,
                                                   writer.newImage ? writer.newImage() : nullptr);
                else
                    image = page == 1 ? ViewerLoad(reader, input, writer)
                                      : LoadImageFilePage(input, page);
            } catch (const std::exception&) {
                // TIFF layouts the own reader refuses are read by the imaging library.
                if (!cli::LibraryReads(input)) throw;
                image = cli::LoadInput(input, page);
            }
        }
        // With --strict, damage becomes an error and nothing is saved. Without it, the warning is
        // reported, the picture is still saved and the command returns 0.
        if (!damage.empty()) {
            const std::string reason = "File is incomplete or damaged (" + damage + ")";
            if (strict) throw ELumoraError(reason);
            cli::ReportFailure(input, "warning: " + reason);
        }
        // From here on, any error is reported against the output.
        failedFile = output;
        SaveImageFile(*image, output, options);
    } catch (const std::exception& e) {
        cli::ReportFailure(failedFile, e.what());
        return ExitFailure;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Argument 0 is the program name and is skipped. The first remaining argument is the command,
    // and it is removed before the rest is handed on.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // No arguments prints the help to stderr with ExitUsage, while asking for help prints it
        // to stdout with 0.
        std::fputs(cli::HelpText(), stderr);
        return cli::ExitUsage;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(cli::HelpText(), stdout);
        return 0;
    }
    // Commands with their own parsers are matched by name first. Anything else goes to the grouped
    // runners below.
    if (command == "info") return Info(args);
    if (command == "convert") return Convert(args);
    if (command == "ssq") return cli::SsqCommand(args);
    if (command == "ls") return cli::LsCommand(args);
    if (command == "thumbs") return cli::ThumbsCommand(args);
    if (command == "rename") return cli::RenameCommand(args);
    if (command == "dialog-record") return cli::DialogRecord(args);
    auto misuse = [&command](const std::string& reason) {
        return cli::UsageError(command, reason);
    };
    int exitCode = 0;
    // Each runner returns true when it owns the command and then sets exitCode, and the first one
    // that does ends the search. misuse reports errors under the command's name.
    if (cli::RunPictureCommand(command, args, misuse, exitCode)) return exitCode;
    if (cli::RunEditingCommand(command, args, misuse, exitCode)) return exitCode;
    if (cli::RunEffectCommand(command, args, misuse, exitCode)) return exitCode;
    if (cli::RunEffectRenderCommand(command, args, misuse, exitCode)) return exitCode;
    if (cli::RunShowCommand(command, args, misuse, exitCode)) return exitCode;
    // A name that no runner claims is a usage error.
    return cli::UsageError(command, "unknown command \"" + command + "\"");
}
