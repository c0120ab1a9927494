// "Save as": the format entries of the save dialog, their default
// extensions and options, the questions before writing, the writers, and the
// document's new state after a successful save.
#pragma once

#include "common/Stream.h"
#include "viewer/ViewerContext.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lumora {

enum SaveEntry : int {
    seBmp = 1,
    sePcx = 2,
    sePng = 3,
    seJpegGray = 4,
    seJpegColor = 5,
    seTga = 6,
    seTiff = 7,
    seTiffDeflate = 8,
    seTiffAdobeDeflate = 9,
    seTiffFax3 = 10,
    seTiffFax4 = 11,
    seTiffPackBits = 12,
};

// Moves the pixel data of a BMP written with a gap before it right behind
// the headers and palette, fixes the size fields and cuts the stream.
// Returns whether it changed anything.
bool RepairBmpStream(TMemoryStream& stream);

class TSaveRoute {
public:
    TSaveRoute(ViewerContext& context, platform::IgnorableConfirmation& confirmations)
        : c_(context), confirmations_(confirmations) {}

    // The "Save as" command; returns whether a file was written.
    bool mnuSaveClick();

    // The dialog's filter: nine entries, twelve for 1-bit pictures.
    static std::string Filter(bool oneBit);
    // "bmp", "pcx", "png", "jpg", "tga" or "tif".
    static std::string DefaultExtension(int entry);
    static platform::SaveControls ControlsFor(int entry);
    // The typed name with its extension replaced by the entry's (kept when equal).
    static std::string WithEntryExtension(const std::string& path, int entry);
    // Reacts to a format chosen in the dialog (the Adobe deflate warning).
    void SaveDialogTypeChange(int entry);

    // Writes image to path by entry through a temporary file; throws on failure.
    void WriteImage(const TDibGraphic& image, int entry, const std::string& path, int quality,
                    bool progressive);

    // Free bytes of the file system holding a folder (replaceable in tests).
    std::function<int64_t(const std::string& folder)> freeSpace;

private:
    std::string InitialFolder() const;

    ViewerContext& c_;
    platform::IgnorableConfirmation& confirmations_;
    int lastEntry_ = seBmp;
    int lastQuality_ = 75;
    bool lastProgressive_ = false;
};

} // namespace lumora
