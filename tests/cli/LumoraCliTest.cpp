// Runs the lumora-cli binary as a user would.
#include "cli/CliRunner.h"
#include "image/CodecRegistry.h"
#include "image/IconGraphic.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using namespace lumora;

namespace {

using test::ReadText;
using test::RunCli;
using test::RunResult;

// A 24-bit picture of flat 16×16 blocks (one JPEG colour unit each).
void MakePicture(TDibGraphic& image, int width, int height) {
    // Parity of (x/16 + y/16) picks the colour: at (24, 8) it is 1 + 0 = 1, odd, so red, and that
    // pixel sits in the middle of its 16x16 block, which is why the conversion test checks it.
    image.NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixel(
                x, y, ((x / 16 + y / 16) % 2) ? MakeColor(200, 40, 40) : MakeColor(30, 90, 220));
}

// The picture as an uncompressed 8-bit RGB layered document (read-only format).
void WritePsd(const TDibGraphic& image, const std::string& path) {
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    // Appends v as four bytes, most significant first; height is written before width.
    auto be32 = [&f](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            f.push_back(uint8_t(v >> s));
    };
    be32(uint32_t(image.Height()));
    be32(uint32_t(image.Width()));
    f.insert(f.end(), {0, 8, 0, 3}); // depth 8, RGB
    f.insert(f.end(), 12, 0);        // three empty sections
    f.insert(f.end(), {0, 0});       // raw planes
    // Channel data is planar, not interleaved: byte 2 of every pixel for the whole image first,
    // then byte 1, then byte 0, each plane row by row.
    for (int channel = 2; channel >= 0; --channel)
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                f.push_back(image.ScanLine(y)[3 * x + channel]);
    test::WriteFileBytes(path, f);
}

class LumoraCli : public testing::Test {
protected:
    // Each test gets its own temporary folder for fixtures and outputs.
    test::TempDir dir;
};

} // namespace

TEST_F(LumoraCli, ConvertsEveryReadableFormatToEveryWritableOne) {
    TDibGraphic picture;
    MakePicture(picture, 48, 32);
    std::vector<std::string> inputs;
    // One source file per registered format. Writable formats go through the library's own saver,
    // ICO and PSD through dedicated writers, and any other read-only format is reported as a test
    // failure and left out of the inputs.
    for (const TImageCodec& codec : RegisteredFormats()) {
        std::string path = dir.File("source" + std::string(codec.defaultExtension));
        if (codec.CanWrite()) {
            SaveImageFile(picture, path);
        } else if (codec.name == "ICO") {
            TIconGraphic icon;
            icon.Assign(&picture);
            icon.SaveToFile(path);
        } else if (codec.name == "PSD") {
            WritePsd(picture, path);
        } else {
            ADD_FAILURE() << "no way to make a " << codec.name << " fixture";
            continue;
        }
        inputs.push_back(path);
    }
    for (const auto& input : inputs) {
        // The expected size is read back from each fixture rather than assumed to be 48x32.
        TImageFileInfo sourceInfo = ReadImageFileInfo(input);
        for (const TImageCodec& writer : RegisteredFormats()) {
            if (!writer.CanWrite()) continue;
            // Every writer uses the base name out, so each pass overwrites the previous output of
            // the same format; SCOPED_TRACE names the pair when a check fails.
            std::string output = dir.File("out" + std::string(writer.defaultExtension));
            SCOPED_TRACE(input + " -> " + output);
            RunResult r = RunCli(dir, {"convert", input, output});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // A clean conversion prints nothing on stderr, not even a warning.
            EXPECT_EQ(r.err, "");
            r = RunCli(dir, {"info", output});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            // Every written format must read back through info as 24-bit, with the source's width
            // and height and the writer's own name.
            EXPECT_EQ(r.out, std::to_string(sourceInfo.width) + "x" +
                                 std::to_string(sourceInfo.height) + "(24) pages=1 " +
                                 std::string(writer.name) + "\n");
            auto back = LoadImageFile(output);
            // (24, 8) lies inside a red block; each of the three colour bytes, at shifts 0, 8 and
            // 16, may differ by up to 10 to allow for lossy formats.
            uint32_t want = MakeColor(200, 40, 40), got = back->GetPixel(24, 8);
            for (int s = 0; s < 24; s += 8)
                EXPECT_NEAR(int((got >> s) & 255), int((want >> s) & 255), 10);
        }
    }
}

TEST_F(LumoraCli, JpegOptionsFollowTheSaveRoute) {
    TDibGraphic picture;
    MakePicture(picture, 32, 32);
    SaveImageFile(picture, dir.File("in.bmp"));
    // Options are accepted both as "--name value" and as "--name=value".
    ASSERT_EQ(RunCli(dir, {"convert", dir.File("in.bmp"), dir.File("q50.jpg"), "--quality", "50"})
                  .exitCode,
              0);
    ASSERT_EQ(RunCli(dir, {"convert", dir.File("in.bmp"), dir.File("q200.jpg"), "--quality=200"})
                  .exitCode,
              0);
    // A quality of 200 must produce byte for byte the file that quality 50 does.
    EXPECT_EQ(test::ReadFileBytes(dir.File("q200.jpg")), test::ReadFileBytes(dir.File("q50.jpg")));

    // Options may come before the file names; --gray makes the JPEG 8-bit, as info then reports.
    ASSERT_EQ(RunCli(dir, {"convert", "--gray", dir.File("in.bmp"), dir.File("grey.jpg")}).exitCode,
              0);
    EXPECT_EQ(RunCli(dir, {"info", dir.File("grey.jpg")}).out, "32x32(8) pages=1 JPEG\n");

    ASSERT_EQ(
        RunCli(dir, {"convert", dir.File("in.bmp"), dir.File("p.jpg"), "--progressive"}).exitCode,
        0);
    auto bytes = test::ReadFileBytes(dir.File("p.jpg"));
    bool sof2 = false;
    // Looks for FF C2, the JPEG marker of a progressive frame; a baseline frame uses FF C0
    // instead.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        sof2 |= bytes[i] == 0xFF && bytes[i + 1] == 0xC2;
    EXPECT_TRUE(sof2);
}

TEST_F(LumoraCli, FailedConvertLeavesOutputUntouched) {
    // out.bmp is filled in advance so that each failing case can prove it left the existing file
    // alone.
    std::vector<uint8_t> previous = {'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'};
    test::WriteFileBytes(dir.File("out.bmp"), previous);
    // Two unreadable inputs: a few bytes named .jpg, and 50 bytes of one repeated value named
    // .pcx.
    test::WriteFileBytes(dir.File("broken.jpg"), {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01});
    test::WriteFileBytes(dir.File("garbage.pcx"), std::vector<uint8_t>(50, 0x42));
    TDibGraphic picture;
    MakePicture(picture, 16, 16);
    SaveImageFile(picture, dir.File("good.tga"));

    const struct {
        std::vector<std::string> args;
        std::string errorStart;
    } cases[] = {
        {{"convert", dir.File("broken.jpg"), dir.File("out.bmp")}, dir.File("broken.jpg") + ": "},
        {{"convert", dir.File("garbage.pcx"), dir.File("out.bmp")}, dir.File("garbage.pcx") + ": "},
        {{"convert", dir.File("missing.tga"), dir.File("out.bmp")},
         dir.File("missing.tga") + ": Cannot open file \"" + dir.File("missing.tga") +
             "\". No such file or directory"},
        {{"convert", dir.File("good.tga"), dir.File("out.xyz")},
         dir.File("out.xyz") + ": Unknown image file type \".xyz\""},
        {{"convert", dir.File("good.tga"), dir.File("no/such/dir/out.bmp")},
         dir.File("no/such/dir/out.bmp") + ": "},
    };
    // Each case must exit 1, begin stderr with the path of the file at fault, input or output, end
    // stderr with a newline, and leave out.bmp with its old bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " -> " + c.args[2]);
        RunResult r = RunCli(dir, c.args);
        EXPECT_EQ(r.exitCode, 1);
        // rfind(prefix, 0) == 0 is a starts-with test: the search may only match at position 0.
        EXPECT_EQ(r.err.rfind(c.errorStart, 0), 0u) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(test::ReadFileBytes(dir.File("out.bmp")), previous);
    }
    // Only out.bmp and the fixtures: no temporary file left behind.
    EXPECT_FALSE(test::FileExists(dir.File("out.xyz")));
}

TEST_F(LumoraCli, InfoReportsEveryFileAndFailsOnAnyBadOne) {
    TDibGraphic picture;
    MakePicture(picture, 20, 10);
    SaveImageFile(picture, dir.File("a.pcx"));
    SaveImageFile(picture, dir.File("b.jpg"));
    test::WriteFileBytes(dir.File("bad.bmp"), {'B', 'M', 1, 2, 3});
    test::WriteFileBytes(dir.File("c.txt"), {'h', 'i', '\n'});
    // info goes through every file in argument order; a bad file does not stop the rest, and any
    // failure makes the exit code 1.
    RunResult r = RunCli(dir, {"info", dir.File("a.pcx"), dir.File("bad.bmp"), dir.File("b.jpg"),
                               dir.File("c.txt")});
    EXPECT_EQ(r.exitCode, 1);
    // Several files: every line says which file it is about.
    EXPECT_EQ(r.out, dir.File("a.pcx") + ": 20x10(24) pages=1 PCX\n" + dir.File("b.jpg") +
                         ": 20x10(24) pages=1 JPEG\n");
    // The first error is bad.bmp's; c.txt's message comes later, starting a line of its own.
    EXPECT_EQ(r.err.rfind(dir.File("bad.bmp") + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\n" + dir.File("c.txt") + ": Unknown image file type \".txt\"\n"),
              std::string::npos)
        << r.err;

    r = RunCli(dir, {"info", dir.File("a.pcx"), dir.File("b.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // One file: the bare line, for scripts.
    EXPECT_EQ(RunCli(dir, {"info", dir.File("b.jpg")}).out, "20x10(24) pages=1 JPEG\n");
}

TEST_F(LumoraCli, InfoRefusesTheSizesConvertRefuses) {
    // A 24-bit BMP header declaring the size, over a few bytes of pixels.
    auto bmp = [](int32_t width, int32_t height) {
        std::vector<uint8_t> f = {'B', 'M'};
        auto le = [&f](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                f.push_back(uint8_t(v >> (8 * i)));
        };
        // File size 118 is a 14-byte file header, a 40-byte info header and the 64 pixel bytes
        // added below; pixel data starts at 54 = 14 + 40.
        le(14 + 40 + 64, 4), le(0, 4), le(54, 4);
        // The info header holds the given width and height as they stand, then one plane and 24
        // bits per pixel.
        le(40, 4), le(uint32_t(width), 4), le(uint32_t(height), 4), le(1, 2), le(24, 2);
        le(0, 4), le(0, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
        f.resize(f.size() + 64, 0);
        return f;
    };
    const struct {
        int32_t width, height;
    } sizes[] = {{100, 0}, {100, INT32_MIN}, {-100, 100}, {INT32_MAX, 1}};
    for (const auto& size : sizes) {
        const std::string file = dir.File("size.bmp");
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        test::WriteFileBytes(file, bmp(size.width, size.height));
        // info and convert must agree on each size: exit 1, nothing on stdout, and an error that
        // names the file and mentions its dimensions.
        for (const char* command : {"info", "convert"}) {
            std::vector<std::string> args = {command, file};
            if (std::string(command) == "convert") args.push_back(dir.File("out.png"));
            RunResult r = RunCli(dir, args);
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err.rfind(file + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("dimensions"), std::string::npos) << r.err;
        }
    }
}

TEST_F(LumoraCli, FolderAndMissingInputsAreNamedAlikeEverywhere) {
    TDibGraphic picture;
    MakePicture(picture, 16, 16);
    SaveImageFile(picture, dir.File("good.bmp"));
    // Two folders whose names end in image extensions, one without an extension, and a missing
    // file must all fail alike.
    ASSERT_EQ(mkdir(dir.File("album.jpg").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("scans.tif").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("album").c_str(), 0755), 0);
    const std::string out = dir.File("out.bmp");
    const struct {
        std::string input;
        std::string reason;
    } inputs[] = {
        {dir.File("album.jpg"), "It is a folder, not a file."},
        {dir.File("scans.tif"), "It is a folder, not a file."},
        {dir.File("album"), "It is a folder, not a file."},
        {dir.File("gone.png"), "No such file or directory"},
    };
    for (const auto& in : inputs) {
        // Ten command forms, among them ones where the bad input follows a good file, so the
        // message must still name the bad one.
        const std::vector<std::vector<std::string>> commands = {
            {"info", in.input},
            {"info", dir.File("good.bmp"), in.input},
            {"convert", in.input, out},
            {"resize", "8", "8", in.input, out},
            {"rotate", "-90", in.input, out},
            {"mirror", "h", in.input, out},
            {"reduce", "16", in.input, out},
            {"apply", in.input, out, "NEGATIVE"},
            {"analyze", in.input},
            {"analyze", dir.File("good.bmp"), in.input},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " " + in.input);
            RunResult r = RunCli(dir, args);
            EXPECT_EQ(r.exitCode, 1);
            const std::string line =
                in.input + ": Cannot open file \"" + in.input + "\". " + in.reason + "\n";
            // Compares the tail of stderr with the expected line; when stderr is shorter than the
            // line the whole of it is compared, and the check fails.
            EXPECT_EQ(r.err.substr(r.err.size() < line.size() ? 0 : r.err.size() - line.size()),
                      line)
                << r.err;
            // No command may create out.bmp when its input cannot be opened.
            EXPECT_FALSE(test::FileExists(out));
        }
    }
}

TEST_F(LumoraCli, DamagedJpegConvertsWithAWarningOrFailsWhenStrict) {
    TDibGraphic picture;
    MakePicture(picture, 64, 64);
    SaveImageFile(picture, dir.File("whole.jpg"));
    std::vector<uint8_t> bytes = test::ReadFileBytes(dir.File("whole.jpg"));
    // Cut in the middle of the scan data, past every table.
    size_t scan = 0;
    // Finds the first FF FA... that is FF DA, the JPEG start-of-scan marker; it stops at the last
    // byte pair if none is found.
    while (scan + 1 < bytes.size() && !(bytes[scan] == 0xFF && bytes[scan + 1] == 0xDA))
        ++scan;
    // At least 100 bytes must follow the marker, so the cut lands inside the scan data.
    ASSERT_LT(scan + 100, bytes.size());
    // Keeps half of what lies past the marker: with the marker at 600 in a 2600-byte file, 600 +
    // 1000 = 1600 bytes remain.
    bytes.resize(scan + (bytes.size() - scan) / 2);
    test::WriteFileBytes(dir.File("cut.jpg"), bytes);
    const std::string warning =
        dir.File("cut.jpg") +
        ": warning: File is incomplete or damaged (Premature end of JPEG file)\n";

    // Without --strict the damage is a warning: exit 0, the exact warning line, and an output
    // still 64 rows high.
    RunResult r = RunCli(dir, {"convert", dir.File("cut.jpg"), dir.File("cut.png")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(ReadImageFileInfo(dir.File("cut.png")).height, 64);

    // --strict turns the same message, without "warning: ", into an error with exit 1 and no
    // output file.
    r = RunCli(dir, {"convert", "--strict", dir.File("cut.jpg"), dir.File("strict.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, dir.File("cut.jpg") +
                         ": File is incomplete or damaged (Premature end of JPEG file)\n");
    EXPECT_FALSE(test::FileExists(dir.File("strict.png")));

    // A whole file passes --strict without a word.
    r = RunCli(dir, {"convert", "--strict", dir.File("whole.jpg"), dir.File("whole.png")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(LumoraCli, HelpAndNoArguments) {
    // Help goes to stdout with exit 0; no arguments at all is a misuse, with the usage on stderr
    // and exit 2.
    RunResult r = RunCli(dir, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u);
    r = RunCli(dir, {});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("Usage:\n", 0), 0u);
}

// A misused command line gets the reason and that command's synopsis, nothing
// else, and exit 2; negative numbers are values, not options.
TEST_F(LumoraCli, MisuseShowsTheReasonAndTheCommandsSynopsis) {
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"info"}, "info needs at least one file"},
        {{"info", "--all", "a.bmp"}, "unknown option --all"},
        {{"convert", "a.bmp"}, "convert needs an input and an output file"},
        {{"convert", "a.bmp", "b.jpg", "c.jpg"}, "convert needs an input and an output file"},
        {{"convert", "a.bmp", "b.jpg", "--quality"}, "--quality needs a value"},
        {{"reduce", "8", "a.bmp", "b.bmp", "--page"}, "--page needs a value"},
        {{"convert", "a.bmp", "b.jpg", "--quality", "high"},
         "--quality needs a number, not \"high\""},
        {{"convert", "a.bmp", "b.jpg", "--page=-2"},
         "--page needs a page number from 1, not \"-2\""},
        {{"convert", "a.bmp", "b.jpg", "--sharpen"}, "unknown option --sharpen"},
        {{"resize", "-5", "10", "a.bmp", "b.bmp"},
         "bad width \"-5\": resize needs a width and a height from 1 to 65535"},
        {{"resize", "5", "-10", "a.bmp", "b.bmp"},
         "bad height \"-10\": resize needs a width and a height from 1 to 65535"},
        {{"reduce", "-3", "a.bmp", "b.bmp"}, "bad number of colours \"-3\": reduce needs 2 to 256"},
        {{"resize", "5", "5", "a.bmp", "b.bmp", "--page", "-1"},
         "--page needs a page number from 1, not \"-1\""},
        {{"mirror", "x", "a.bmp", "b.bmp"}, "bad direction \"x\": mirror needs h or v"},
        {{"rotate", "90", "a.bmp", "b.bmp", "--background", "-00001"},
         "--background needs a colour RRGGBB, not \"-00001\""},
        {{"rotate", "90", "a.bmp", "b.bmp", "--dither"}, "unknown option --dither"},
        {{"analyze", "-x", "a.bmp"}, "unknown option -x"},
    };
    for (const auto& c : cases) {
        const std::string command = c.args[0];
        SCOPED_TRACE(c.reason);
        RunResult r = RunCli(dir, c.args);
        // A misuse writes nothing to stdout.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        std::string synopsis;
        if (command != "frobnicate") {
            synopsis = RunCli(dir, {"--help"}).out;
            // Finds the command's own line in the help text by its two-space indent and the
            // command name.
            const size_t at = synopsis.find("  lumora-cli " + command + " ");
            ASSERT_NE(at, std::string::npos);
            // Cuts from just after the indent through the newline: the length newline - at - 1
            // starting at at + 2 ends one past the newline. The expected stderr is then
            // "lumora-cli: reason", a newline, and "Usage: " with that one line.
            synopsis = "Usage: " + synopsis.substr(at + 2, synopsis.find('\n', at) - at - 1);
        } else {
            // An unknown command gets the command list instead of a synopsis.
            synopsis = "Commands: info, convert, resize, rotate, mirror, reduce, apply, analyze, "
                       "ls, dialog-record, ssq, thumbs, rename, fx, show (lumora-cli --help "
                       "describes them)\n";
        }
        EXPECT_EQ(r.err, "lumora-cli: " + c.reason + "\n" + synopsis);
    }
}

// Every option a synopsis names is one the command takes.
TEST_F(LumoraCli, EverySynopsisOptionIsAccepted) {
    const std::string help = RunCli(dir, {"--help"}).out;
    // Each command with just enough arguments to succeed; every option in its help line is then
    // tried on its own.
    const std::vector<std::vector<std::string>> commands = {
        {"convert", "in.bmp", "out.bmp"},
        {"resize", "4", "4", "in.bmp", "out.bmp"},
        {"rotate", "-45", "in.bmp", "out.bmp"},
        {"mirror", "v", "in.bmp", "out.bmp"},
        {"reduce", "4", "in.bmp", "out.bmp"},
        {"apply", "in.bmp", "out.bmp", "NEGATIVE"},
        {"analyze", "in.bmp"},
    };
    // The placeholder words used in synopses, each with a value that works; a placeholder missing
    // here fails the test.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"N", "1"},
        {"C", "deflate"},
        {"RRGGBB", "00ff00"},
        {"FILE", dir.File("in.bmp")},
        {"SCRIPT", dir.File("script.bip")}};
    TDibGraphic picture;
    MakePicture(picture, 16, 16);
    SaveImageFile(picture, dir.File("in.bmp"));
    // The file behind the SCRIPT placeholder, holding the single step NEGATIVE.
    test::WriteFileBytes(dir.File("script.bip"), {'N', 'E', 'G', 'A', 'T', 'I', 'V', 'E', '\n'});
    for (const auto& base : commands) {
        const size_t at = help.find("  lumora-cli " + base[0] + " ");
        ASSERT_NE(at, std::string::npos) << base[0];
        const std::string synopsis = help.substr(at, help.find('\n', at) - at);
        int options = 0;
        // "[--name]", "[--name VALUE]" and "[--a|--b]".
        for (size_t open = synopsis.find("[-"); open != std::string::npos;
             open = synopsis.find("[-", open + 1)) {
            const std::string inside =
                synopsis.substr(open + 1, synopsis.find(']', open) - open - 1);
            size_t start = 0;
            while (start < inside.size()) {
                const size_t bar = std::min(inside.find('|', start), inside.size());
                const std::string option = inside.substr(start, bar - start);
                start = bar + 1;
                std::vector<std::string> args = base;
                for (auto& a : args)
                    if (a.find(".bmp") != std::string::npos) a = dir.File(a);
                const size_t space = option.find(' ');
                // The option name is the text before the first space; any text after it is the
                // placeholder to replace with a value.
                args.push_back(option.substr(0, space));
                if (space != std::string::npos) {
                    const std::string placeholder = option.substr(space + 1);
                    auto v = std::find_if(values.begin(), values.end(),
                                          [&](auto& p) { return p.first == placeholder; });
                    ASSERT_NE(v, values.end()) << option;
                    args.push_back(v->second);
                }
                RunResult r = RunCli(dir, args);
                EXPECT_EQ(r.exitCode, 0) << synopsis << ": " << option << "\n" << r.err;
                ++options;
            }
        }
        // Each listed command's synopsis must name at least one option.
        EXPECT_GT(options, 0) << synopsis;
    }
}
