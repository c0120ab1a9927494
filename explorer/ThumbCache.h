// The persistent thumbnail cache: where each picture lives and what it is
// called.
//
// The cache is content-addressed. Under the cache base ("data" in the
// application folder) every combination of background colour and picture
// byte size has its own configuration folder ("FVVVV0.VM6"); inside it sit
// the four placeholder pictures ("00000001".."00000004"), one type picture per
// extension that is not thumbnailed ("TXT", "MP3"), and one folder set per
// listed folder, named by the folder key. A file's picture is named by its
// item key, a checksum over the volume, the upper-case path, the size and the
// modification time, so a changed, moved or renamed file gets a new name and
// an unchanged one finds its old picture without an index.
//
// Everything here computes names or asks the file system single questions; it
// keeps no state about items and is safe to use from any thread once
// configured (PrepareCache excepted).
#pragma once

#include "explorer/FileEntry.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace lumora {

// "tsDone", "tsFailed", ...
const char* ThumbStateName(int state);

// Pictures wider and higher than this are not decoded.
constexpr int ThumbMaxSide = 5120;

// A cache file of this size or less counts as missing.
constexpr int64_t ThumbMinPictureBytes = 256;

// Extensions that get a picture per file; an extension belongs when its
// upper-case form, dot included, occurs in the text.
inline constexpr std::string_view ThumbnailedExtensions =
    ".JPG.JPEG.PNG.DCX.PCX.BMP.DIB.TIF.TGA.PCD.PSD.FPX.LNK.EXE.ICO.CUR";
bool IsThumbnailed(std::string_view path);

// The placeholder pictures, named by their number in eight hex digits.
enum TThumbPlaceholder : int {
    tpFolder = 1,   // the folder icon
    tpDocument = 2, // the plain document icon
    tpTooLarge = 3, // the program's own icon
    tpFailed = 4,   // the warning icon
};

struct ThumbSize {
    int width = 120;
    int height = 90;
    friend bool operator==(const ThumbSize&, const ThumbSize&) = default;
};

// Picture size of a "Thumb si&ze" code (the radio index plus 2).
ThumbSize ThumbSizeFor(int thumbSizeCode);

// A colour setting whose high bit is set names a system colour; every other
// value is 0x00BBGGRR.
constexpr uint32_t ThumbSystemColorWindow = 0x80000005u;

// What a pass is configured from: the settings and the screen's depth.
struct ThumbSettings {
    int sizeCode = 3;                        // ThumbSizeCode
    uint32_t color = ThumbSystemColorWindow; // ThumbColor
    bool dither = false;                     // DitherThumbs (palette displays)
    int displayBits = 24;                    // 8 is a palette display

    ThumbSize Size() const { return ThumbSizeFor(sizeCode); }
    bool PaletteDisplay() const { return displayBits == 8; }
    // Bits per pixel of the picture files.
    int PictureBits() const { return PaletteDisplay() ? 8 : 24; }
};

// The background as red, green and blue; system colours resolve to white,
// the window background of the desktop themes we draw on.
struct ThumbRgb {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
};
ThumbRgb ThumbBackground(uint32_t color);

// Byte size of a picture file of width × height at bits (24, or 8 with a
// 256-entry colour table): 32454 for 120 × 90 × 24.
uint32_t PictureFileBytes(int width, int height, int bits);

// The configuration folder name for a colour setting and a blank picture's
// byte size: white and 32454 give "FVVVV0.VM6".
std::string ConfigFolderName(uint32_t thumbColor, uint32_t blankPictureBytes);
std::string ConfigFolderName(const ThumbSettings& settings);

// Size and modification time of a file as the item records keep them.
struct ThumbFileStamp {
    uint32_t fileSize = 0;    // low 32 bits of the size
    uint32_t dosDateTime = 0; // local time packed as a DOS date-time; 0 outside 1980..2099
    uint32_t timeOfDayMs = 0; // milliseconds since local midnight
    friend bool operator==(const ThumbFileStamp&, const ThumbFileStamp&) = default;
};

// The stamp of a size and a modification time (seconds and nanoseconds).
ThumbFileStamp MakeFileStamp(uint64_t size, time_t seconds, long nanoseconds);
// The stamp of the file at path (following links); false when it cannot be asked.
bool ReadFileStamp(const std::string& path, ThumbFileStamp& stamp);

// The folder key: checksum over the volume description and the folder (with
// a trailing "/") in upper case.
std::string FolderKey(const std::string& volume, const std::string& folder);
// The item key of a file: checksum over the volume description, its upper-case
// full path and the stamp's three numbers, with the count of checksummed
// bytes ("1A2B3C4D.1G0"; a long path gives the count and the checksum as
// sixteen hex digits).
std::string ItemKey(const std::string& volume, const std::string& fullPath,
                    const ThumbFileStamp& stamp);

// Whether a picture file exists and holds more than ThumbMinPictureBytes.
// One file query; the file is not opened.
bool PicturePresent(const std::string& path);

// Folder names and picture paths of one configuration. Configure, then
// PrepareCache for each listed folder; the path calls only compute names.
class ThumbCache {
public:
    // base: the cache base folder (with or without a trailing "/"); empty
    // means "data" in the application folder.
    explicit ThumbCache(std::string base = {});

    void Configure(const ThumbSettings& settings);
    const ThumbSettings& Settings() const { return settings_; }

    // Creates the cache base and the configuration folder when missing, takes
    // the volume description and folder key of folder and creates its folder
    // set. False when a folder cannot be created (the names are set anyway,
    // so a later attempt can create them).
    bool PrepareCache(const std::string& folder);
    // Takes the names of folder (volume, key, folder set) without creating anything.
    void SelectFolder(const std::string& folder);
    // Creates the folder set again (it may have been deleted during a pass).
    bool EnsureFolderSet() const;

    const std::string& Base() const { return base_; }
    const std::string& ConfigFolder() const { return configFolder_; }
    const std::string& FolderSet() const { return folderSet_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Volume() const { return volume_; }
    const std::string& FolderKeyText() const { return folderKey_; }

    // "CONFIG/0000000K" for a placeholder.
    std::string PlaceholderPath(int number) const;
    // The picture of the file name in the prepared folder: the type picture
    // ("CONFIG/TXT") when its extension is not thumbnailed (files without
    // extension share "CONFIG/" + ThumbNoExtensionName), else the item
    // picture in the folder set.
    std::string ThumbPath(const std::string& fileName, const ThumbFileStamp& stamp) const;
    // The same for a file anywhere (its own folder's volume and folder set).
    std::string ThumbPathOf(const std::string& fullPath, const ThumbFileStamp& stamp) const;

private:
    std::string base_;
    ThumbSettings settings_;
    std::string configFolder_;
    std::string folder_;
    std::string volume_;
    std::string folderKey_;
    std::string folderSet_;
};

// The shared picture of files without an extension.
// No extension holds a dot, so this name never meets a real type picture.
inline constexpr const char* ThumbNoExtensionName = "NO.EXT";

} // namespace lumora
