// The text a JPEG file carries: the tags of its EXIF block with readable
// names and values, and the text of its comment segments, as the "JPEG Text"
// window shows them. Reading only; the file is never changed here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

inline constexpr const char* JpegTextCaption = "JPEG Text";
inline constexpr const char* BadJpegMarkersText = "File has bad JPEG markers.";
inline constexpr const char* MacHeaderWarning = "Warning: Mac header found!";

struct JpegText {
    bool ok = true;     // false: the markers are inconsistent (BadJpegMarkersText)
    bool found = false; // an EXIF block or a comment was found
    // One line per shown tag ("Make = Acme"), after any Mac header warning.
    std::vector<std::string> lines;
    std::string comments; // the comment segments' text, joined
    // What the window's text area shows: the lines, then a line break and the
    // comments when there are any.
    std::string Text() const;
};

// Reads the EXIF block and the comments before it from a JPEG file's bytes.
// Every offset and count is checked against the data: a block that points
// outside it gives ok = false, never a read past the end.
JpegText ReadJpegText(const std::vector<uint8_t>& data);

// Only ".JPG" and ".JPEG" files are read (ok and nothing found for others); a
// file that cannot be read gives ok = false. Files are read up to a size
// large enough for every metadata layout (the image data after it is not
// needed).
JpegText ReadJpegInfo(const std::string& path);

// The window's status label: "Size: N bytes", "Date: ...", and "View: W x H
// (B bpp)" when the size is known (width 0: left out).
std::string JpegTextStatus(uint64_t fileSize, const std::string& date, int width, int height,
                           int bitsPerPixel);
// The status label for a file: its size, its local last-write time, and the
// picture's size from its header when that can be read.
std::string JpegTextStatusOf(const std::string& path);

} // namespace lumora
