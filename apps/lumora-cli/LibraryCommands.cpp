/*
 * Reads pictures through the imaging library or the codec registry and runs the resize, rotate,
 * mirror and reduce commands on them. Ext and IsPcd pick the route. Photo CD files go through the
 * PCD calls and are handed to the library as a DIB. Other library files open with ImgOpenSolo and
 * select their page from 0. Every other file goes to LoadImageFile, and only as page 1.
 * RunPictureCommand parses its options and positional arguments and checks the operation's values
 * before any file is touched. It then loads the input with LoadInput, runs the operation
 * (RotateImage, or an Img call on a library image) and saves the output. Library and PCD failures
 * are thrown as ELumoraError carrying that layer's status text.
 */
#include "LibraryCommands.h"

#include "CliSupport.h"
#include "common/ExtensionList.h"
#include "common/TextFormat.h"
#include "image/DcxReader.h"
#include "image/ImageOps.h"
#include "image/ImagingLibrary.h"
#include "image/PhotoCd.h"
#include "image/TiffGraphic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace lumora::cli {

namespace {

// The extension is upper-cased, so ".tif", ".Tif" and ".TIF" all compare equal in the checks
// below.
std::string Ext(const std::string& path) {
    return UpperCase(ExtractFileExt(path));
}

bool IsPcd(const std::string& path) {
    return Ext(path) == ".PCD";
}

// Reads the status text of the most recent library call, so it must be called straight after the
// call that failed.
[[noreturn]] void LibraryFailure() {
    throw ELumoraError(ImgGetStatusText());
}

// The Photo CD counterpart of LibraryFailure: it throws with the status text of the last PCD call.
[[noreturn]] void PcdFailure() {
    throw ELumoraError(PCDgetStatusText());
}

// Opens a Photo CD image at the largest resolution this library decodes.
class PhotoCdFile {
public:
    // The resolution index is min(pcdBase, count - 1). A file that reports fewer levels than
    // pcdBase gets its highest index instead, so a count of 3 selects index 2.
    explicit PhotoCdFile(const std::string& path) {
        if (PCDopen(path, handle_) != pcdOk) PcdFailure();
        uint32_t mask = 0;
        int count = 0;
        if (PCDgetCount(handle_, mask, count) != pcdOk) PcdFailure();
        if (PCDsetResolution(handle_, std::min(int(pcdBase), count - 1)) != pcdOk) PcdFailure();
    }
    // Copying is deleted, so each opened handle has exactly one owner, and PCDclose runs once when
    // that owner goes out of scope.
    ~PhotoCdFile() { PCDclose(handle_); }
    PhotoCdFile(const PhotoCdFile&) = delete;
    PhotoCdFile& operator=(const PhotoCdFile&) = delete;
    PCDphotoHdl get() const { return handle_; }

private:
    PCDphotoHdl handle_ = 0;
};

// The page is 1-based. A Photo CD file has a single page and is decoded as 24-bit RGB into a DIB,
// which ImgFromDIB turns into a library image. The PhotoCdFile closes when this branch returns.
ImgHandle OpenPage(const std::string& path, int page) {
    if (IsPcd(path)) {
        if (page != 1) throw ELumoraError(Format("Page %d does not exist; the file has 1", page));
        PhotoCdFile photo(path);
        if (PCDsetFormat(photo.get(), pcdRgb24) != pcdOk) PcdFailure();
        TPcdBitmap bitmap;
        if (PCDloadImage(photo.get(), nullptr, bitmap) != pcdOk) PcdFailure();
        ImgHandle image = ImgFromDIB(bitmap.dib.data(), bitmap.dib.size());
        if (!image) LibraryFailure();
        return image;
    }
    ImgHandle image = ImgOpenSolo(path);
    if (!image) LibraryFailure();
    // Library pages count from 0, so page 3 asks for index 2. Page 1 skips the call and keeps the
    // page ImgOpenSolo opened.
    if (page != 1 && !ImgSetPage(image.get(), page - 1)) LibraryFailure();
    return image;
}

// Accepts only text that strtod consumes completely and whose value is finite. "2.5" passes, while
// "", "2.5x", "inf" and "nan" fail.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// Parsing goes through a double, so "3", "3.0" and "3e2" (300) are accepted, and "3.5" is
// rejected. Both bounds are inclusive.
bool ParseWhole(const std::string& text, int& value, int low, int high) {
    double v = 0;
    if (!ParseNumber(text, v) || v != std::floor(v) || v < low || v > high) return false;
    value = int(v);
    return true;
}

} // namespace

bool OnlyLibraryReads(const std::string& path) {
    const std::string ext = Ext(path);
    return ext == ".DCX" || ext == ".PCD";
}

bool LibraryReads(const std::string& path) {
    const std::string ext = Ext(path);
    return OnlyLibraryReads(path) || ext == ".TIF" || ext == ".TIFF";
}

// Photo CD takes its size from PCDgetSize and reports fixed values of 24 bits and one page. Other
// files open page 1 and read the library's header, and "TIF" is reported as "TIFF". Planar depth
// is planes times bits, so 3 planes of 8 bits give 24. Any depth above 15, such as 16 or 32, is
// reported as 24.
TImageFileInfo LibraryFileInfo(const std::string& path, std::string& format) {
    if (IsPcd(path)) {
        format = "PCD";
        PhotoCdFile photo(path);
        TImageRect rect;
        if (PCDgetSize(photo.get(), rect) != pcdOk) PcdFailure();
        return {rect.Width(), rect.Height(), 24, 1};
    }
    ImgHandle image = OpenPage(path, 1);
    TBitmapInfoHeader info;
    TImgExtraInfo extra;
    if (!ImgGetInfoStruct(image.get(), info, &extra)) LibraryFailure();
    format = extra.fileType == "TIF" ? "TIFF" : extra.fileType;
    const int bits = info.biPlanes > 1 ? info.biPlanes * info.biBitCount : info.biBitCount;
    return {info.biWidth, info.biHeight, bits > 15 ? 24 : bits, extra.pageCount};
}

// Only DCX is counted from its page table. Every other file that is not .PCD is read through
// TTiffGraphic from the opened stream.
int FilePageCount(const std::string& path) {
    if (IsPcd(path)) return 1;
    TFileStream file(path, FileMode::OpenRead);
    if (Ext(path) == ".DCX") return int(ReadDcxPageTable(file).size());
    TTiffGraphic tiff;
    return tiff.GetImageCount(file);
}

// When a target is given the library writes into it; otherwise a new TDibGraphic is made.
std::unique_ptr<TDibGraphic> LoadInput(const std::string& path, int page,
                                       std::unique_ptr<TDibGraphic> target) {
    if (!LibraryReads(path)) {
        if (page != 1) throw ELumoraError(Format("Page %d does not exist; the file has 1", page));
        return LoadImageFile(path, std::move(target));
    }
    ImgHandle image = OpenPage(path, page);
    if (!target) target = std::make_unique<TDibGraphic>();
    if (!ImgGetImage(image.get(), *target)) LibraryFailure();
    return target;
}

// Returns false only for an unknown command, and then leaves exitCode untouched. Every other path
// returns true, with exitCode taken from misuse, set to ExitFailure or set to 0. The variable
// parameters counts the command's own arguments, which come before the input and output files.
bool RunPictureCommand(const std::string& command, const std::vector<std::string>& args,
                       const std::function<int(const std::string&)>& misuse, int& exitCode) {
    int parameters = 0;
    if (command == "resize")
        parameters = 2;
    else if (command == "rotate" || command == "mirror" || command == "reduce")
        parameters = 1;
    else
        return false;

    std::vector<std::string> positional;
    TImageSaveOptions options;
    int page = 1;
    int scaleFlags = sfSmooth;
    bool dither = false;
    uint32_t background = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--name VALUE" or "--name=VALUE".
        std::string optionValue;
        bool missing = false;
        // Matches "--name VALUE" by stepping i past the value, or "--name=VALUE" by a prefix test.
        // If the option comes last, missing is set and the value stays empty.
        auto is = [&](const char* name) {
            const std::string n = name;
            if (a == n) {
                missing = i + 1 >= args.size();
                optionValue = missing ? std::string() : args[++i];
                return true;
            }
            if (a.rfind(n + "=", 0) != 0) return false;
            optionValue = a.substr(n.size() + 1);
            return true;
        };
        const std::string& v = optionValue;
        // The comma expression stores misuse's exit code and returns true, telling the caller the
        // command was handled.
        auto needsValue = [&] { return exitCode = misuse(a + " needs a value"), true; };
        if (is("--page")) {
            if (missing) return needsValue();
            if (!ParseWhole(v, page, 1, 65535))
                return exitCode = misuse("--page needs a page number from 1, not \"" + v + "\""),
                       true;
        } else if (is("--quality")) {
            if (missing) return needsValue();
            // Any whole number from -1000000 to 1000000 is accepted here and stored straight into
            // the save options.
            if (!ParseWhole(v, options.quality, -1000000, 1000000))
                return exitCode = misuse("--quality needs a number, not \"" + v + "\""), true;
        } else if (is("--compression")) {
            if (missing) return needsValue();
            if (!ParseCompression(v, options.tiffCompression))
                return exitCode = misuse(std::string("--compression needs ") + CompressionNames),
                       true;
        } else if (a == "--smooth" && command == "resize") {
            scaleFlags = sfSmooth;
        } else if (a == "--fast" && command == "resize") {
            scaleFlags = sfFast;
        } else if (a == "--dither" && command == "reduce") {
            dither = true;
        } else if (command == "rotate" && is("--background")) {
            if (missing) return needsValue();
            // Exactly six hex digits are required. "FF8000" gives 0xFF8000, which splits into red
            // 0xFF, green 0x80 and blue 0x00.
            const bool hex = v.size() == 6 && std::all_of(v.begin(), v.end(), [](char ch) {
                                 return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
                             });
            const unsigned long rgb = hex ? std::strtoul(v.c_str(), nullptr, 16) : 0;
            if (!hex)
                return exitCode = misuse("--background needs a colour RRGGBB, not \"" + v + "\""),
                       true;
            background = MakeColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        } else if (IsOption(a)) {
            return exitCode = misuse("unknown option " + a), true;
        } else {
            positional.push_back(a);
        }
    }
    // Arguments are counted as the parameters plus an input and an output. For example, resize
    // needs 4: width, height, input and output.
    if (int(positional.size()) != parameters + 2)
        return exitCode = misuse(Format("%s needs %d argument%s, an input and an output file",
                                        command.c_str(), parameters, parameters == 1 ? "" : "s")),
               true;

    // The operation, checked before any file is touched.
    std::function<ImgHandle(ImgHandle&)> operation;
    // Only rotate sets turn. For rotate, operation stays empty, and turn selects the RotateImage
    // branch instead.
    std::optional<int> turn; // rotate: hundredths of a degree counter-clockwise
    if (command == "resize") {
        int width = 0, height = 0;
        if (!ParseWhole(positional[0], width, 1, 65535))
            return exitCode = misuse("bad width \"" + positional[0] +
                                     "\": resize needs a width and a height from 1 to 65535"),
                   true;
        if (!ParseWhole(positional[1], height, 1, 65535))
            return exitCode = misuse("bad height \"" + positional[1] +
                                     "\": resize needs a width and a height from 1 to 65535"),
                   true;
        operation = [=](ImgHandle& h) {
            return ImgCopy(h.get(), width, height, nullptr, scaleFlags);
        };
    } else if (command == "rotate") {
        double degrees = 0;
        // Angles above a million degrees in size are refused, which keeps degrees * 100 well
        // within the range of long.
        if (!ParseNumber(positional[0], degrees) || std::fabs(degrees) > 1e6)
            return exitCode = misuse("bad angle \"" + positional[0] +
                                     "\": rotate needs an angle in degrees"),
                   true;
        // The library turns counter-clockwise in hundredths of a degree.
        long hundredths = std::lround(degrees * 100.0) % 36000;
        // This maps the angle onto 0 to 35999 hundredths, counter-clockwise. 90 gives 9000 and
        // then 27000. -90 gives -9000 and then 9000. 450 gives 9000 after the first modulo and
        // then 27000. 360 gives 0.
        int angle = int((36000 - hundredths) % 36000);
        turn = angle;
    } else if (command == "mirror") {
        const std::string& axis = positional[0];
        if (axis != "h" && axis != "v")
            return exitCode = misuse("bad direction \"" + axis + "\": mirror needs h or v"), true;
        const bool horizontal = axis == "h";
        // The mirrored source is returned moved out. On failure an empty handle is returned, which
        // the caller turns into LibraryFailure.
        operation = [=](ImgHandle& source) {
            // Mirroring works in place.
            if (!ImgMirror(source.get(), horizontal, !horizontal)) return ImgHandle();
            return std::move(source);
        };
    } else {
        int colors = 0;
        if (!ParseWhole(positional[0], colors, 2, 256))
            return exitCode = misuse("bad number of colours \"" + positional[0] +
                                     "\": reduce needs 2 to 256"),
                   true;
        // The palette is always optimal; --dither only picks diffusion dithering over none.
        const int flags = rfOptimalPalette | (dither ? rfDiffusionDither : rfNoDither);
        operation = [=](ImgHandle& h) { return ImgReduceColors(h.get(), colors, flags); };
    }

    const std::string& input = positional[size_t(parameters)];
    const std::string& output = positional[size_t(parameters) + 1];
    // failedFile always names the file that the next step works on, so a thrown error is reported
    // against that file.
    std::string failedFile = input;
    try {
        failedFile = output;
        // Called first with failedFile set to the output, so an exception from it names the output
        // before the input is even read.
        WriterFor(output);
        failedFile = input;
        CheckInputFile(input);
        std::unique_ptr<TDibGraphic> picture = LoadInput(input, page);
        if (turn) {
            // The loaded picture is used up while it is turned, so a large
            // picture and its turned copy are not both held whole.
            picture = RotateImage(std::move(picture), *turn, background);
        } else {
            // The loaded picture is moved into the library image, leaving picture empty until it
            // is rebuilt from the result.
            ImgHandle source = ImgFromGraphic(std::move(picture));
            if (!source) LibraryFailure();
            ImgHandle result = operation(source);
            if (!result) LibraryFailure();
            source = ImgHandle(); // given back before the result is copied out
            picture = std::make_unique<TDibGraphic>();
            if (!ImgGetImage(result.get(), *picture)) LibraryFailure();
        }
        failedFile = output;
        SaveImageFile(*picture, output, options);
    } catch (const std::exception& e) {
        ReportFailure(failedFile, e.what());
        exitCode = ExitFailure;
        return true;
    }
    // Success is reached only after the output has been saved.
    exitCode = 0;
    return true;
}

} // namespace lumora::cli
