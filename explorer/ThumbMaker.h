// Making one thumbnail picture: decode the file as cheaply as its format
// allows, lay it onto a picture of the configured size and write the picture
// into the cache.
//
// JPEG files are decoded at the first DCT scale (1, 1/2, 1/4, 1/8) at which
// they fit twice the picture size. Other formats are read by their readers,
// after a header query that keeps pictures wider and higher than 5120 pixels
// from being decoded at all. A JPEG counts as too large only when its scaled
// decode would be: a 48-megapixel photo decodes at 1/8 to 1000 × 750 and gets
// its thumbnail like any other.
//
// A file that no reader can read (a program, a shortcut, a damaged picture)
// gets its file-type icon instead and counts as done; a JPEG that cannot be
// decoded, or a picture that cannot be drawn or written, counts as failed.
//
// One ThumbMaker may be used from one thread at a time; each worker of a pass
// has its own.
#pragma once

#include "explorer/ThumbCache.h"
#include "explorer/ThumbIcons.h"
#include "image/DibGraphic.h"

#include <memory>
#include <string>

namespace lumora {

struct ThumbOutcome {
    ThumbState state = tsPending;
    // "1600x1200(24)": the full image size and depth; empty when an icon was drawn.
    std::string dimensions{};
    // Why the picture is missing (tsFailed, tsTooLarge); empty otherwise.
    std::string reason{};
};

// The picture of a file before it is stored, and what made it.
struct ThumbDecoded {
    ThumbState state = tsPending;
    std::string dimensions{};
    std::string reason{};
    std::unique_ptr<TDibGraphic> picture{}; // the 24-bit W × H picture when state is tsDone
};

// The dimensions text "WxH(BITS)".
std::string ThumbDimensionsText(int width, int height, int bits);

class ThumbMaker {
public:
    // icons: nullptr for the built-in set. The icons object must outlive the maker.
    explicit ThumbMaker(const ThumbSettings& settings, ThumbIcons* icons = nullptr);

    const ThumbSettings& Settings() const { return settings_; }

    // The picture of the file at sourcePath (not written anywhere).
    ThumbDecoded Decode(const std::string& sourcePath);
    // Decode, then write the picture to picturePath through a temporary file
    // renamed into place. Never throws: every failure is an outcome.
    ThumbOutcome Make(const std::string& sourcePath, const std::string& picturePath);

    // Writes the four placeholder pictures into the configuration folder of
    // cache (the folder must exist). False when one could not be written.
    bool WritePlaceholders(const ThumbCache& cache);
    // The picture of a placeholder number (tpFolder..tpFailed).
    std::unique_ptr<TDibGraphic> PlaceholderPicture(int number);

    // Writes picture in the stored format of the settings to path.
    void WritePicture(std::unique_ptr<TDibGraphic> picture, const std::string& path) const;

private:
    ThumbDecoded DecodeJpeg(const std::string& path);
    ThumbDecoded DecodeOther(const std::string& path);
    ThumbDecoded IconInstead(const std::string& path);

    ThumbSettings settings_;
    ThumbSize size_;
    ThumbRgb background_;
    BuiltInThumbIcons builtIn_;
    ThumbIcons* icons_;
};

} // namespace lumora
