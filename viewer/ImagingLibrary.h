// The few calls the viewer makes into the external imaging library: opening
// the formats only it reads (DCX, FPX, TIFF variants, Photo CD), showing
// pictures of 8 bits or fewer, and restarting it after a memory failure.
//
// LumoraImagingLibrary (LibraryImaging.h) carries the calls out with the
// program's imaging library. UnavailableImagingLibrary fails every call, so
// the routes that need a library fail exactly as a failed open does (for
// builds and tests without one).
#pragma once

#include "image/DibGraphic.h"
#include "platform/Prompts.h"

#include <memory>
#include <optional>
#include <string>

namespace lumora {

struct LibraryImageInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // planes × bits
    int pages = 1;
};

class ImagingLibrary {
public:
    virtual ~ImagingLibrary() = default;

    // Once per program run before the first call; false when unavailable.
    virtual bool Initialise() = 0;
    // Shuts the library down and starts it again (memory recovery).
    virtual void Restart() = 0;

    // Page count and header of a file only the library reads.
    virtual std::optional<LibraryImageInfo> QueryFile(const std::string& path) = 0;
    // Header of a Photo CD image at a resolution step; nullopt on failure.
    virtual std::optional<LibraryImageInfo> QueryPhotoCd(const std::string& path, int step) = 0;

    // Opens page (0-based) of a file and renders it as the viewer image.
    // faxQuality reduces 1-bit pages (0 full size .. 3 a quarter).
    virtual std::unique_ptr<TDibGraphic> LoadPage(const std::string& path, int page,
                                                  int faxQuality) = 0;
    // Opens a Photo CD image at a resolution step.
    virtual std::unique_ptr<TDibGraphic> LoadPhotoCd(const std::string& path, int step) = 0;
    // Takes over a picture an own codec decoded (8 bits or fewer) and renders
    // it for display.
    virtual std::unique_ptr<TDibGraphic> Show(const TDibGraphic& picture) = 0;

    // The library's last error text for its error box.
    virtual std::string LastError() const = 0;
    // Shows the library's error box for the last failed call.
    virtual void ShowErrorBox(platform::Prompts& prompts) const {
        prompts.Error(LastError(), "Imaging library");
    }
    // Whether FlashPix files can be read; only then are they offered.
    virtual bool ReadsFlashPix() const { return false; }
};

class UnavailableImagingLibrary : public ImagingLibrary {
public:
    bool Initialise() override { return false; }
    void Restart() override {}
    std::optional<LibraryImageInfo> QueryFile(const std::string&) override { return std::nullopt; }
    std::optional<LibraryImageInfo> QueryPhotoCd(const std::string&, int) override {
        return std::nullopt;
    }
    std::unique_ptr<TDibGraphic> LoadPage(const std::string&, int, int) override { return nullptr; }
    std::unique_ptr<TDibGraphic> LoadPhotoCd(const std::string&, int) override { return nullptr; }
    std::unique_ptr<TDibGraphic> Show(const TDibGraphic&) override { return nullptr; }
    std::string LastError() const override { return "The imaging library is not available."; }
};

} // namespace lumora
