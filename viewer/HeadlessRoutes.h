// The viewer's open and save routes for programs without a window (the
// command-line tool): classification and header through ReadImageInfo,
// decoding through the open route, writing through the "Save as" writers,
// so that the tool and the viewer treat every file alike.
#pragma once

#include "viewer/ImagingLibrary.h"

#include <string>

namespace lumora {

// Stands in for the imaging library where no picture is displayed: a
// picture handed over for display is the picture itself, and the files the
// own codecs read (BMP, PCX, every TIFF page) are opened by them. Formats
// only the library reads (DCX, FPX, Photo CD) still fail.
class HeadlessImagingLibrary : public UnavailableImagingLibrary {
public:
    bool Initialise() override { return true; }
    std::optional<LibraryImageInfo> QueryFile(const std::string& path) override;
    std::unique_ptr<TDibGraphic> LoadPage(const std::string& path, int page, int faxQuality) override;
    std::unique_ptr<TDibGraphic> Show(const TDibGraphic& picture) override;
};

struct HeadlessImageInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // above 15 given as 24
    int pages = 1;
};

// Header information as the viewer reads it; throws EZudeveraError naming
// the file when it is not a readable picture.
HeadlessImageInfo ReadHeadlessImageInfo(const std::string& path);

// Decodes a file as the viewer's open route does (full size); throws
// EZudeveraError when the viewer cannot open it.
std::unique_ptr<TDibGraphic> HeadlessOpen(const std::string& path);

struct HeadlessSaveOptions {
    int quality = 75; // outside 0..128: 50
    bool progressive = false;
    bool gray = false; // JPEG: the 8-bit grey entry
};

// The "Save as" entry an output name selects (1..9); 0 for none.
int SaveEntryForName(const std::string& path, bool gray);

// Opens input as the viewer does and writes it to output with the entry of
// its extension. Throws ELumoraError on failure; output is only replaced by a
// complete file.
void HeadlessConvert(const std::string& input, const std::string& output, const HeadlessSaveOptions& options);

} // namespace lumora
