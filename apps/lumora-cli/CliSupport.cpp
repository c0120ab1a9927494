/*
 * Holds the command-line tool's help table and the small helpers its commands share for usage
 * errors, failure messages, option detection, number parsing and TIFF compression names. The
 * Commands table is the single source both for the full help text, built once by HelpText, and for
 * the one-line synopsis shown by UsageError or Synopsis. Find looks commands up in it by exact
 * name. Messages go to stderr after stdout is flushed, so lines already printed come out before
 * them.
 */
#include "CliSupport.h"

#include "common/Stream.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lumora::cli {

namespace {

// One help entry: the command's name, its synopsis, and its --help detail lines, which already
// carry their own indentation and trailing newlines.
struct CommandHelp {
    const char* command;
    const char* synopsis; // after "lumora-cli "
    const char* details;  // indented lines for --help
};

// One entry per command; the synopsis names every option the command takes.
const CommandHelp Commands[] = {
    {"info", "info FILE...",
     "      One line per file: WIDTHxHEIGHT(BITS) pages=N FORMAT; with several files each\n"
     "      line starts with \"FILE: \". Unreadable files: \"FILE: reason\" on stderr, exit 1.\n"},
    {"convert",
     "convert INPUT OUTPUT [--quality N] [--progressive] [--gray] [--compression C] [--interlace]"
     " [--level N] [--page N] [--strict]",
     "      Writes INPUT in the format of OUTPUT's extension.\n"
     "      --quality N     JPEG quality 0..128 (other values give 50; default 75)\n"
     "      --progressive   progressive JPEG\n"
     "      --gray          8-bit grey JPEG\n"
     "      --compression C TIFF compression: none (default), packbits, deflate, adobe, g3, g3-2d, "
     "g4\n"
     "      --interlace     interlaced (Adam7) PNG\n"
     "      --level N       PNG compression: 0 fastest, 1 default, 2 smallest\n"
     "      --page N        read page N of a multi-page (TIFF, DCX) input\n"
     "      --strict        an input that is incomplete or damaged (a JPEG read with\n"
     "                      warnings) fails with exit 1 instead of a warning\n"},
    {"resize",
     "resize W H INPUT OUTPUT [--smooth|--fast] [--page N] [--quality N] [--compression C]",
     "      Scales to W x H pixels (smooth, the default: area-averaging or bilinear;\n"
     "      fast: nearest neighbour).\n"},
    {"rotate",
     "rotate DEGREES INPUT OUTPUT [--background RRGGBB] [--page N] [--quality N] [--compression C]",
     "      Turns clockwise by DEGREES (to a hundredth; negative turns the other way);\n"
     "      the corners get the background colour (default 000000).\n"},
    {"mirror", "mirror h|v INPUT OUTPUT [--page N] [--quality N] [--compression C]",
     "      Reverses left and right (h) or top and bottom (v).\n"},
    {"reduce", "reduce COLORS INPUT OUTPUT [--dither] [--page N] [--quality N] [--compression C]",
     "      Reduces to 2..256 colours on an optimal palette; --dither diffuses the error.\n"
     "      resize, rotate, mirror and reduce read page N with --page and write with\n"
     "      --quality and --compression as convert does.\n"},
    {"apply",
     "apply INPUT OUTPUT LINE... [--script SCRIPT] [--seed N] [--buffer FILE] [--quality N]"
     " [--compression C] [--lenient]",
     "      Runs batch script lines (\"GAMMA=120,120,120\" \"MEANREMOVAL=4\" \"AUTO_CONTRAST\")\n"
     "      in order on INPUT as true colour and writes OUTPUT. A line that is not an\n"
     "      editing command or has bad arguments stops the run before anything is read\n"
     "      or written (exit 2); --lenient skips such lines instead, as batch scripts do.\n"
     "      --seed N fixes the generator of \"RANDOM_NOISE=R,G,B\". --buffer FILE fills the\n"
     "      compositing buffer that masks and two-picture lines combine with. Geometry:\n"
     "      \"ROTATE=90\" \"RESAMPLE=800,600\" \"CROP=A,B\" \"BORDER=COLOR,X,Y\"\n"
     "      \"TEXTMARK_BOTTOMRIGHT=@@C 2026\" \"QUANTIZE256\" \"MASK_SHADOWS=100,99\".\n"
     "      --script SCRIPT adds the lines of a script file (Lumora's \"Recorded commands\");\n"
     "      its lines beginning with \">\" and its rules of dashes are notes.\n"},
    {"analyze", "analyze FILE [FILE2] [--complexity]",
     "      Prints the image-analysis report; with two files of the same size, the\n"
     "      verdict which is better. --complexity adds the complexity rating.\n"},
    {"ls", "ls DIR [--sort name|size|date|type|family] [--desc] [--dimensions]",
     "      Lists DIR as the explorer does (no hidden or empty files, none written in\n"
     "      the last 2 seconds; folders first by name): one line per item, NAME, size\n"
     "      in bytes (DIR for folders) and date, tab-separated; --dimensions adds\n"
     "      WIDTHxHEIGHT(BITS) of pictures from their headers, else the extension.\n"
     "      Names show control bytes as \\n, \\t, \\xHH and a backslash as \\\\.\n"
     "      --desc reverses the order (family always sorts ascending).\n"},
    {"dialog-record", "dialog-record KIND P1 P2 P3 [--start S1 S2 S3]",
     "      Prints the batch line the filter dialog of kind KIND records when Apply is\n"
     "      pressed with its sliders at P1 P2 P3 (started at S1 S2 S3; default the final\n"
     "      positions), or nothing for a kind whose command records itself.\n"},
    {"ssq", "ssq dump FILE | ssq album FILE | ssq write LIST OUTPUT [--test] [--screen WxH]",
     "      Decodes a slideshow script: \"count=N run=R\", one \"dir=I PATH\" line per\n"
     "      folder entry, then per slide \"k=K file=NAME folder=I B=RRGGBB|- E=E X=X W=MS\n"
     "      Z=Z G=G Y=Y P=X,Y U=W,H S=CAPTION\" (file=CD for audio CD tracks, file=- when the\n"
     "      section has no file). A file without \"[1]\" gives \"Bad SSQ file.\", exit 1.\n"
     "      album: the slides as the slide list editor loads them (from the linked data\n"
     "      files when they are there and sound): \"count=N source=data|script\", the\n"
     "      folders, one line per slide as above with the album's -1 / -2 markers.\n"
     "      write: a script (or, for OUTPUT *.bxc, a slide catalog) of the files in LIST\n"
     "      (one path per line) with every default and its five linked data files in the\n"
     "      data folder; --test writes a test script without them; --screen WxH is the\n"
     "      screen size recorded in the header (0x0 when not given).\n"},
    {"thumbs",
     "thumbs DIR [--size CODE] [--color RRGGBB] [--jobs N] | thumbs --key FILE [--size CODE]"
     " [--color RRGGBB]",
     "      Fills the explorer's thumbnail cache for the files of DIR and prints one line\n"
     "      per item, \"NAME state=STATE path=PICTURE [dims=WxH(BITS)] [reason=...]\", then\n"
     "      \"items=N folders=F done=D made=M too-large=T failed=X\" (exit 1 when one failed).\n"
     "      --key: the names of FILE's picture, \"config=NAME folder=KEY item=KEY path=PATH\".\n"
     "      --size CODE 1..8 (3 is 120 x 90) and --color RRGGBB (the background) default\n"
     "      to the explorer's settings; --jobs N makes pictures on N threads.\n"},
    {"rename", "rename FILE... --prefix P [--ext EXT] | --numeric | --add-ext EXT",
     "      The batch renamer: the files, in the order given, become P1, P2, ... with\n"
     "      their own extensions (or EXT), numbered with as many digits as the count\n"
     "      needs (pic01 .. pic12); --numeric makes 01~NAME, 02~NAME, ...; --add-ext\n"
     "      appends EXT to every name. Each file stays in its folder; nothing is ever\n"
     "      replaced: a name taken by a file outside the group fails that file alone.\n"
     "      Prints \"OLD -> NEW\" per file renamed, then \"renamed=N failed=F\" (exit 1\n"
     "      when one failed).\n"},
    {"fx",
     "fx list | fx call CODE --speed V --screen-width W --size WxH [--seed N] [--previous-kind K]"
     " | fx render CODE FROM TO OUTDIR [--speed V] [--kind K] [--style S] [--param P] [--frames N]",
     "      list: one line per transition effect, \"CODE NAME\".\n"
     "      call: the draw arguments of effect CODE (decimal, E=HEX as scripts store it, or\n"
     "      X=N for a legacy effect number) as \"K=k S=s P=p B2=b2 B3=b3\". V is the speed\n"
     "      0..3 (faster, normal, slower, slowest), W the screen width and WxH the picture\n"
     "      size. Random groups and legacy numbers draw from --seed N (default: random),\n"
     "      never repeating --previous-kind K.\n"
     "      render: draws effect CODE from FROM to TO (TO centred on FROM's size, FROM's\n"
     "      width as the screen's) at speed V (default 1), prints its \"K=.. S=..\" line and\n"
     "      writes the frames as OUTDIR/frame-0001.png ..., one path per line. --kind,\n"
     "      --style and --param give the effect directly instead (kinds 1-4 wipes, 5-8\n"
     "      curtains, 9 mosaic, 10-13 tiles, 14 blur, 16/17 implode/explode, 18-21 blinds,\n"
     "      32/33 random lines); --frames N sets the steps (1..1000; default B2, or 20);\n"
     "      --seed N the random draws.\n"},
    {"show", "show SCRIPT.ssq --frames OUTDIR [--seed N] [--size WxH] [--slides N]",
     "      Plays a slideshow script headless on a screen of WxH (default 1920x1080)\n"
     "      with a clock that moves only while the show waits, and writes each slide as\n"
     "      it stands after its transition and caption: OUTDIR/slide-0001.png ..., one\n"
     "      path per line. N slides are played (default: the script's slide count; a\n"
     "      script loops, so N may be larger). --seed N fixes the random effects. Sound\n"
     "      and video slides are passed over silently. A slide that cannot be shown\n"
     "      ends the show with the player's message on stderr and exit code 1.\n"},
};

// Linear exact-match search over the table; an unknown or empty name gives null.
const CommandHelp* Find(const std::string& command) {
    for (const CommandHelp& c : Commands)
        if (command == c.command) return &c;
    return nullptr;
}

// "info, convert, ...": every command of the table, in its order.
std::string CommandNames() {
    std::string names;
    for (const CommandHelp& c : Commands)
        names.append(names.empty() ? "" : ", ").append(c.command);
    return names;
}

} // namespace

// Listed in the order of convert's help text, not in the order of ParseCompression's codes.
const char* const CompressionNames = "none, packbits, deflate, adobe, g3, g3-2d or g4";

const char* HelpText() {
    // Function-local static: the text is assembled once, on the first call, and the returned
    // pointer stays valid for the rest of the program.
    static const std::string text = [] {
        std::string t = "Usage:\n";
        for (const CommandHelp& c : Commands)
            t.append("  lumora-cli ").append(c.synopsis).append("\n").append(c.details);
        // Closes with the bare --help form and the format and exit-code notes that every command
        // shares.
        t += "  lumora-cli --help\n"
             "Formats: JPEG (.jpg, .jpeg, ...), BMP (.bmp, .dib), PCX, TGA, PNG, TIFF (.tif, "
             ".tiff);\n"
             "ICO, PSD, DCX and Photo CD (.pcd) read only.\n"
             "Exit codes: 0 success, 1 a file could not be read or written, 2 misuse.\n";
        return t;
    }();
    return text.c_str();
}

std::string Synopsis(const std::string& command) {
    const CommandHelp* c = Find(command);
    // An unknown command gives an empty string rather than a failure.
    return c ? c->synopsis : "";
}

int UsageError(const std::string& command, const std::string& reason) {
    // Flushing stdout first keeps output already printed ahead of the error when both streams go
    // to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "lumora-cli: %s\n", reason.c_str());
    // A known command gets its own synopsis; an unknown one gets the list of all command names
    // instead.
    if (const CommandHelp* c = Find(command))
        std::fprintf(stderr, "Usage: lumora-cli %s\n", c->synopsis);
    else
        std::fprintf(stderr, "Commands: %s (lumora-cli --help describes them)\n",
                     CommandNames().c_str());
    // Always ExitUsage, so a caller can return this call's result directly.
    return ExitUsage;
}

void ReportFailure(const std::string& file, const std::string& reason) {
    // Same flushing as UsageError; the line is "FILE: reason", with no program name.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
}

bool IsOption(const std::string& argument) {
    // An option needs a leading '-' and at least one more character, so a lone "-" is an argument.
    if (argument.size() < 2 || argument[0] != '-') return false;
    const char next = argument[1];
    // A minus followed by a digit or a point is a negative number, so "-90" and "-.5" are
    // arguments while "--page" and "-x" are options.
    return !((next >= '0' && next <= '9') || next == '.');
}

void CheckInputFile(const std::string& path) {
    // Opening the file gives the reason in the words every reader uses.
    TFileStream file(path, FileMode::OpenRead);
}

// Parses the whole of text as an integer in base, within the inclusive range low..high; any
// failure gives an empty optional.
std::optional<long long> Number(const std::string& text, long long low, long long high, int base) {
    // Empty text, or text longer than 20 characters, is rejected before conversion; 20 characters
    // hold any 64-bit value with its sign.
    if (text.empty() || text.size() > 20) return {};
    const unsigned char first = static_cast<unsigned char>(text[0]);
    const bool digit = base == 16 ? std::isxdigit(first) != 0 : std::isdigit(first) != 0;
    // The first character must be a digit of the base, or a minus with more after it, which
    // rejects the leading blanks and plus sign strtoll would accept; a lone "-" fails here.
    if (!digit && !(first == '-' && text.size() > 1)) return {};
    char* end = nullptr;
    // strtoll only sets errno on failure, so it is cleared first and an ERANGE afterwards means
    // this call overflowed.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, base);
    // Trailing characters, overflow or a value outside low..high give no value: Number("12x", 0,
    // 100, 10) stops at 'x' and fails, and Number("150", 0, 100, 10) fails the range check.
    if (*end != '\0' || errno == ERANGE || value < low || value > high) return {};
    return value;
}

// Turns a compression name such as "deflate" into its code and reports whether the name was known.
bool ParseCompression(const std::string& name, int& code) {
    // Names are matched exactly and case-sensitively, and each code comes from this table, not
    // from the name's position in it.
    static const struct {
        std::string_view name;
        int code;
    } Names[] = {{"none", 0}, {"packbits", 1}, {"g3", 2},   {"g3-2d", 3},
                 {"g4", 4},   {"deflate", 5},  {"adobe", 7}};
    for (const auto& n : Names)
        if (name == n.name) {
            // code is written only on a match; an unknown name returns false and leaves code as it
            // was.
            code = n.code;
            return true;
        }
    return false;
}

} // namespace lumora::cli
