// lumora-cli: the image library from the command line.
//
//   lumora-cli info FILE...
//   lumora-cli convert INPUT OUTPUT [--quality N] [--progressive] [--gray] [--interlace] [--level N]
//       [--compression none|packbits|deflate|adobe|g3|g3-2d|g4] [--page N]
//   lumora-cli resize W H | rotate DEGREES | mirror h|v | reduce COLORS  INPUT OUTPUT [options]
//   lumora-cli apply INPUT OUTPUT LINE... [--seed N]
//   lumora-cli analyze FILE [FILE2] [--complexity]
//
// Exit codes: 0 success, 1 a file could not be read or written, 2 misuse.
#include "EditingCommands.h"
#include "LibraryCommands.h"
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

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char* const Usage =
    "Usage:\n"
    "  lumora-cli info FILE...\n"
    "      One line per file: WIDTHxHEIGHT(BITS) pages=N FORMAT\n"
    "  lumora-cli convert INPUT OUTPUT [--quality N] [--progressive] [--gray] [--interlace] [--level N]\n"
    "      Writes INPUT in the format of OUTPUT's extension.\n"
    "      --quality N    JPEG quality 0..128 (other values give 50; default 75)\n"
    "      --progressive  progressive JPEG\n"
    "      --gray         8-bit grey JPEG\n"
    "      --compression C TIFF compression: none (default), packbits, deflate, adobe, g3, g3-2d, g4\n"
    "      --page N       read page N of a multi-page (TIFF, DCX) input\n"
    "      --interlace    interlaced (Adam7) PNG\n"
    "      --level N      PNG compression: 0 fastest, 1 default, 2 smallest\n"
    "  lumora-cli resize W H INPUT OUTPUT [--smooth|--fast]\n"
    "      Scales to W x H pixels (smooth, the default: area-averaging or bilinear;\n"
    "      fast: nearest neighbour).\n"
    "  lumora-cli rotate DEGREES INPUT OUTPUT [--background RRGGBB]\n"
    "      Turns clockwise by DEGREES (to a hundredth); the corners get the\n"
    "      background colour (default 000000).\n"
    "  lumora-cli mirror h|v INPUT OUTPUT\n"
    "      Reverses left and right (h) or top and bottom (v).\n"
    "  lumora-cli reduce COLORS INPUT OUTPUT [--dither]\n"
    "      Reduces to 2..256 colours on an optimal palette; --dither diffuses the error.\n"
    "      These four also take --page N and --quality N.\n"
    "  lumora-cli apply INPUT OUTPUT LINE... [--seed N] [--quality N] [--compression C]\n"
    "      Runs batch script lines (\"GAMMA=120,120,120\" \"MEANREMOVAL=4\" \"AUTO_CONTRAST\")\n"
    "      in order on INPUT as true colour and writes OUTPUT; --seed N fixes the\n"
    "      generator of \"RANDOM_NOISE=R,G,B\".\n"
    "  lumora-cli analyze FILE [FILE2] [--complexity]\n"
    "      Prints the image-analysis report; with two files of the same size, the\n"
    "      verdict which is better. --complexity adds the complexity rating.\n"
    "  lumora-cli --help\n"
    "Formats: JPEG (.jpg, .jpeg, ...), BMP (.bmp, .dib), PCX, TGA, PNG, TIFF (.tif, .tiff);\n"
    "ICO, PSD, DCX and Photo CD (.pcd) read only.\n";

int Misuse(const std::string& message) {
    std::fprintf(stderr, "lumora-cli: %s\n%s", message.c_str(), Usage);
    return ExitUsage;
}

// Pictures are read as the viewer reads them; the codec registry answers for
// the formats the viewer does not open (and gives its own message when
// neither can read a file).
TImageFileInfo ViewerInfo(const std::string& file) {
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
    if (files.empty()) return Misuse("info needs at least one file");
    int result = 0;
    for (const auto& file : files) {
        try {
            std::string format;
            TImageFileInfo info;
            if (cli::OnlyLibraryReads(file)) {
                info = cli::LibraryFileInfo(file, format);
            } else {
                try {
                    info = ViewerInfo(file);
                    format = FindCodec(file)->name;
                    if (cli::LibraryReads(file)) info.pages = cli::FilePageCount(file);
                } catch (const std::exception&) {
                    if (!cli::LibraryReads(file)) throw;
                    info = cli::LibraryFileInfo(file, format);
                }
            }
            std::printf("%dx%d(%d) pages=%d %s\n", info.width, info.height, info.bitsPerPixel, info.pages,
                        format.c_str());
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
            result = ExitFailure;
        }
    }
    return result;
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    value = v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : int(v);
    return true;
}

int Convert(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    TImageSaveOptions options;
    int page = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--compression" || a.rfind("--compression=", 0) == 0) {
            static const std::pair<const char*, int> Names[] = {{"none", 0}, {"packbits", 1}, {"g3", 2},
                                                                 {"g3-2d", 3}, {"g4", 4},      {"deflate", 5},
                                                                 {"adobe", 7}};
            std::string value = a == "--compression" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(14);
            auto named = std::find_if(std::begin(Names), std::end(Names), [&](auto& n) { return value == n.first; });
            if (named == std::end(Names))
                return Misuse("--compression needs none, packbits, deflate, adobe, g3, g3-2d or g4");
            options.tiffCompression = named->second;
        } else if (a == "--page" || a.rfind("--page=", 0) == 0) {
            std::string value = a == "--page" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(7);
            if (!ParseInt(value, page) || page < 1) return Misuse("--page needs a page number from 1");
        } else if (a == "--progressive") {
            options.progressive = true;
        } else if (a == "--gray" || a == "--grey") {
            options.gray = true;
        } else if (a == "--interlace") {
            options.interlace = true;
        } else if (a == "--level" || a.rfind("--level=", 0) == 0) {
            std::string value = a == "--level" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(8);
            if (value != "0" && value != "1" && value != "2") return Misuse("--level needs 0, 1 or 2");
            options.pngLevel = value[0] - '0';
        } else if (a == "--quality" || a.rfind("--quality=", 0) == 0) {
            std::string value;
            if (a == "--quality") {
                if (i + 1 >= args.size()) return Misuse("--quality needs a number");
                value = args[++i];
            } else {
                value = a.substr(10);
            }
            if (!ParseInt(value, options.quality)) return Misuse("--quality needs a number, not \"" + value + "\"");
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return Misuse("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Misuse("convert needs an input and an output file");
    const std::string& input = files[0];
    const std::string& output = files[1];
    // Errors name the file they concern; the output is only touched by the final rename.
    std::string failedFile = input;
    try {
        std::unique_ptr<TDibGraphic> image;
        if (cli::OnlyLibraryReads(input)) {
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
                image = page == 1 ? ViewerLoad(reader, input, writer) : LoadImageFilePage(input, page);
            } catch (const std::exception&) {
                // TIFF layouts the own reader refuses are read by the imaging library.
                if (!cli::LibraryReads(input)) throw;
                image = cli::LoadInput(input, page);
            }
        }
        failedFile = output;
        SaveImageFile(*image, output, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", failedFile.c_str(), e.what());
        return ExitFailure;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(Usage, stdout);
        return ExitUsage;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (command == "info") return Info(args);
    if (command == "convert") return Convert(args);
    int exitCode = 0;
    if (cli::RunPictureCommand(command, args, Misuse, exitCode)) return exitCode;
    if (cli::RunEditingCommand(command, args, Misuse, exitCode)) return exitCode;
    return Misuse("unknown command \"" + command + "\"");
}
