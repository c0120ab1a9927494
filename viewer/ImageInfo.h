// ReadImageInfo: classifies a file by its extension and reads its size and
// depth without decoding pixels where the format allows.
#pragma once

#include "viewer/ImagingLibrary.h"
#include "viewer/ViewerDocument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

enum ImageInfoResult : int16_t {
    iiImage = 1,       // a picture; its information was read
    iiMedia = 2,       // audio or video, played by the media player
    iiJpegRetry = 0,   // a JPEG whose header failed while running: open it the general way
    iiUnreadable = -1, // unreadable or unsupported
    iiText = -10,      // shown as text
    iiVector = -11,    // a vector picture
};

inline constexpr const char* AudioVideoExtensions =
    ".AVI.MPG.M1V.MPE.MPEG.MPV.QT.MOV.M2V.RM.WMV.DAT.ASF.WAV.MP2.MP3.MPA.AIF.AIFF.AIFX.MID.RMI.AU."
    "SND.RA.WMA";
inline constexpr const char* OwnCodecExtensions = ".BMP.PNG.TIF.TGA.PCX.DIB.PSD";
inline constexpr const char* LibraryMultiPageExtensions = ".DCX.FPX";
inline constexpr const char* TextExtensions = ".RTF.TXT";
inline constexpr const char* VectorExtensions = ".WMF.EMF";

struct ImageInfoOptions {
    // The Photo CD resolution step of the settings.
    int photoCdStep = 3;
    // Before the first activation (and not the delayed open of a command-line
    // file): a JPEG whose header fails is simply unreadable.
    bool startingUp = false;
};

// What ReadImageInfo learns about a file.
struct FileImageInfo {
    int64_t width = 0;
    int64_t height = 0;
    int bits = 0; // as read; ReadImageInfo stores values above 15 as 24
    int pages = 1;
    bool marked = false; // a TIFF for the imaging library
    // Why the file cannot be opened, in words a user can act on ("" when it can).
    std::string error;
};

// Whether the viewer opens path as a picture: an image type it has a reader
// for (FlashPix only when the imaging library reads it, Photo CD only in the
// image folder of a Photo CD). Decides what folder walking visits.
bool ViewerOpensPicture(const std::string& path, const ImagingLibrary& library);

// The picture extensions the viewer opens, upper-cased with their dots, in
// the order the Open dialog lists them.
std::vector<std::string> ViewerPictureExtensions(const ImagingLibrary& library);

// The Open dialog's filter: every picture extension in lower and upper case
// first, then scripts, audio and video, and all files.
std::string ViewerOpenFilter(const ImagingLibrary& library);

// Why path cannot be opened at all (missing, a folder, not a regular file,
// empty, or a type the viewer does not read); "" when none of these holds.
std::string UnopenableReason(const std::string& path, const ImagingLibrary& library);

// The classification alone, touching no document. info.error tells why a
// picture is unreadable.
int16_t ClassifyImageFile(const std::string& path, ImagingLibrary& library,
                          const ImageInfoOptions& options, FileImageInfo& info);

// Fills ImageWidth, ImageHeight, ImageDepth, PageCount and MarkedForLibrary
// of doc when the result is iiImage; otherwise leaves them as they were. A
// file of no recognised type also sends CurrentFile back to PreviousFile.
int16_t ReadImageInfo(const std::string& path, TViewerDocument& doc, ImagingLibrary& library,
                      const ImageInfoOptions& options = {});

} // namespace lumora
