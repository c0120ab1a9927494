// The viewer's open and save routes for programs without a window (the
// command-line tool): classification and header through ReadImageInfo,
// decoding through the open route, writing through the "Save as" writers,
// so that the tool and the viewer treat every file alike.
#pragma once

#include "image/DibGraphic.h"

#include <memory>

#include <string>

namespace lumora {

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
void HeadlessConvert(const std::string& input, const std::string& output,
                     const HeadlessSaveOptions& options);

} // namespace lumora
