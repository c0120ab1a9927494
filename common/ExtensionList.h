// Extension lists: upper-cased extensions with their dots run together into
// one text. A file belongs to a list when its upper-cased extension, dot
// included, occurs anywhere in the text.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

inline constexpr std::string_view ImageExtensions = ".JPG.JPEG.PNG.DCX.PCX.BMP.DIB.TIF.TGA.PCD.PSD.FPX";
inline constexpr std::string_view RecognisedExtensions =
    ".JPG.JPEG.PNG.DCX.PCX.BMP.DIB.TIF.TGA.PCD.PSD.FPX.AVI.MPG.M1V.MPE.MPEG.MPV.QT.MOV.M2V.RM.WMV.DAT.ASF."
    "WAV.MP2.MP3.MPA.AIF.AIFF.AIFX.MID.RMI.AU.SND.RA.WMA.SSQ";

// The extension of the file name in path, dot included ("" when there is none).
// A dot in a folder name does not count.
std::string ExtractFileExt(std::string_view path);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// True when the upper-cased extension of path, dot included, occurs in list.
// A file without extension belongs to no list.
bool InExtensionList(std::string_view path, std::string_view list);

// True for the JPEG family: any extension containing ".JP".
bool IsJpegName(std::string_view path);

} // namespace lumora
