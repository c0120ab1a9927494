// ReadImageInfo: classifies a file by its extension and reads its size and
// depth without decoding pixels where the format allows.
#pragma once

#include "viewer/ImagingLibrary.h"
#include "viewer/ViewerDocument.h"

#include <cstdint>
#include <string>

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
};

// The classification alone, touching no document.
int16_t ClassifyImageFile(const std::string& path, ImagingLibrary& library,
                          const ImageInfoOptions& options, FileImageInfo& info);

// Fills ImageWidth, ImageHeight, ImageDepth, PageCount and MarkedForLibrary
// of doc when the result is iiImage; otherwise leaves them as they were. A
// file of no recognised type also sends CurrentFile back to PreviousFile.
int16_t ReadImageInfo(const std::string& path, TViewerDocument& doc, ImagingLibrary& library,
                      const ImageInfoOptions& options = {});

} // namespace lumora
