// A viewer context for tests: scripted prompts that fail on any unexpected
// question, default settings, a stand-in imaging library, and helpers that
// write small pictures with the program's own writers.
#pragma once

#include "image/BmpGraphic.h"
#include "image/JpegImage.h"
#include "image/PcxGraphic.h"
#include "image/TgaGraphic.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"
#include "viewer/ViewerContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lumora::test {

// An imaging library that can be told what to answer, and counts calls.
class FakeImagingLibrary : public ImagingLibrary {
public:
    // QueryFile returns this same value for every path, so while it is empty every query finds
    // nothing.
    std::optional<LibraryImageInfo> fileInfo;
    int pageWidth = 0; // 0: LoadPage fails
    int pageHeight = 0;
    bool showWorks = false;
    // pagesLoaded, faxQualities and queried record each call's arguments in call order, so tests
    // can check which pages, fax qualities and paths were asked for.
    std::vector<int> pagesLoaded;
    std::vector<std::string> queried;
    // Counts Restart calls.
    int restarts = 0;

    bool Initialise() override { return true; }
    void Restart() override { ++restarts; }
    std::optional<LibraryImageInfo> QueryFile(const std::string& path) override {
        queried.push_back(path);
        return fileInfo;
    }
    std::optional<LibraryImageInfo> QueryPhotoCd(const std::string&, int) override {
        return std::nullopt;
    }
    std::vector<int> faxQualities;
    std::unique_ptr<TDibGraphic> LoadPage(const std::string&, int page, int faxQuality) override {
        pagesLoaded.push_back(page);
        faxQualities.push_back(faxQuality);
        if (pageWidth == 0) return nullptr;
        auto image = std::make_unique<TDibGraphic>();
        // Each page is pageWidth + page pixels wide and every byte holds the page number cut to a
        // byte, so the raster shows which page came back: page 2 with pageWidth 10 gives a
        // 12-pixel-wide gray image filled with 2.
        image->NewImage(pageWidth + page, pageHeight, ifGray8);
        std::fill_n(image->Bits(), image->ImageSize(), uint8_t(page));
        return image;
    }
    std::unique_ptr<TDibGraphic> LoadPhotoCd(const std::string&, int) override { return nullptr; }
    // Returns a copy assigned from the given picture only when showWorks is set, and null
    // otherwise.
    std::unique_ptr<TDibGraphic> Show(const TDibGraphic& picture) override {
        if (!showWorks) return nullptr;
        auto image = std::make_unique<TDibGraphic>();
        image->Assign(&picture);
        return image;
    }
    std::string LastError() const override { return "fake"; }
};

// Byte i of row y is (7i + 13y) mod 256; for example i=2, y=1 gives 27. Because the value depends
// on both row and column, shifted or swapped rows give different bytes.
inline int PatternByte(int i, int y) {
    return (i * 7 + y * 13) & 0xFF;
}

// A picture with a recognisable pattern.
inline void FillPattern(TDibGraphic& image, int width, int height, TImageFormat format) {
    image.NewImage(width, height, format);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.ScanLine(y);
        // Every byte up to Stride is filled, row padding included, so the stored bytes depend on
        // the stride and not only on the width.
        for (int i = 0; i < image.Stride(); ++i)
            row[i] = uint8_t(PatternByte(i, y));
    }
}

// Codec must offer NewImage, ScanLine, Stride and SaveToFile. The codec object itself is filled
// and saved, and the path is returned.
template <typename Codec>
std::string WritePicture(const TempDir& dir, const std::string& name, int width, int height,
                         TImageFormat format) {
    Codec codec;
    FillPattern(codec, width, height, format);
    std::string path = dir.File(name);
    codec.SaveToFile(path);
    return path;
}

// Unlike WritePicture, the pattern goes into a separate TDibGraphic, which TJpegImage then
// compresses to the file.
inline std::string WriteJpeg(const TempDir& dir, const std::string& name, int width, int height,
                             TImageFormat format = ifRGB24) {
    TDibGraphic image;
    FillPattern(image, width, height, format);
    TJpegImage jpeg;
    std::string path = dir.File(name);
    jpeg.CompressToFile(image, path);
    return path;
}

struct ViewerFixture {
    TempDir dir;
    platform::ScriptedPrompts prompts{platform::ScriptedPrompts::EmptyQueue::Fail};
    TViewerDocument doc;
    ProgramSettings settings{24};
    FakeImagingLibrary library;
    RecordingViewerServices services;
    platform::HeadlessCursor cursor;
    // Members are initialised in declaration order, and context takes all the members above it. It
    // therefore has to stay last, so that everything it is given is already built.
    ViewerContext context{doc, settings, prompts, library, services, cursor};

    // Replaces the viewer part of settings with Defaults(24) once every member exists, so each
    // test starts from the default viewer record.
    ViewerFixture() { settings.Viewer = ViewerSettings::Defaults(24); }

    // Turns each prompt the scripted queue displayed into one text line through
    // platform::Describe, in display order.
    std::vector<std::string> Shown() const {
        std::vector<std::string> lines;
        for (const auto& p : prompts.Shown())
            lines.push_back(platform::Describe(p));
        return lines;
    }
};

} // namespace lumora::test
