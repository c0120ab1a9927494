/*
 * Computes the names in the thumbnail cache. A configuration folder is named from the background
 * colour and the picture byte size. Each listed folder gets a folder set named by a checksum of
 * its volume and upper-case path, and each file a picture named by a checksum that also covers its
 * size and modification time. ThumbCache keeps the current configuration folder and the selected
 * folder's volume, key and set; Configure and SelectFolder rebuild these names and the path
 * methods read them. PrepareCache and EnsureFolderSet create folders, while ReadFileStamp and
 * PicturePresent each make one stat call.
 */
#include "explorer/ThumbCache.h"

#include "common/Base32.h"
#include "common/Crc32.h"
#include "common/ExtensionList.h"
#include "platform/AppFolders.h"
#include "platform/VolumeInfo.h"

#include <cstdio>
#include <sys/stat.h>

namespace lumora {

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A path without "/" lies in the current folder, given as "./" so it ends with "/" like every
    // folder here.
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The type picture's name: the upper-case extension without its dot.
std::string TypePictureName(const std::string& fileName) {
    const std::string ext = UpperCase(ExtractFileExt(fileName));
    // The extension starts with its dot (substr(1) drops it), so a size below 2 means no extension
    // and the shared no-extension picture; "a.txt" gives "TXT".
    return ext.size() < 2 ? std::string(ThumbNoExtensionName) : ext.substr(1);
}

} // namespace

const char* ThumbStateName(int state) {
    switch (state) {
    case tsFolder:
        return "tsFolder";
    case tsPending:
        return "tsPending";
    case tsTooLarge:
        return "tsTooLarge";
    case tsFailed:
        return "tsFailed";
    case tsDone:
        return "tsDone";
    }
    return "?";
}

bool IsThumbnailed(std::string_view path) {
    return InExtensionList(path, ThumbnailedExtensions);
}

ThumbSize ThumbSizeFor(int code) {
    switch (code) {
    // Codes 1 and 2 share the smallest size; any code outside 1..7, zero and negatives included,
    // gets the largest.
    case 1:
    case 2:
        return {84, 63};
    case 3:
        return {120, 90};
    case 4:
        return {144, 108};
    case 5:
        return {168, 126};
    case 6:
        return {188, 141};
    case 7:
        return {208, 156};
    default:
        return {224, 168};
    }
}

ThumbRgb ThumbBackground(uint32_t color) {
    // A set high bit keeps the white default; otherwise the low byte is red, so 0x00332211 gives
    // red 0x11, green 0x22, blue 0x33.
    if (color & 0x80000000u) return {};
    return {uint8_t(color & 0xFF), uint8_t((color >> 8) & 0xFF), uint8_t((color >> 16) & 0xFF)};
}

uint32_t PictureFileBytes(int width, int height, int bits) {
    // Rows are padded to whole 4-byte words: 120 × 90 × 24 gives (2880 + 31) / 32 × 4 = 360 bytes
    // a row and 54 + 360 × 90 = 32454; at 8 bits the 256-entry table adds 1024.
    const uint32_t row = ((uint32_t(width) * uint32_t(bits) + 31) / 32) * 4;
    const uint32_t table = bits <= 8 ? (1u << bits) * 4 : 0;
    return 54 + table + row * uint32_t(height);
}

std::string ConfigFolderName(uint32_t thumbColor, uint32_t blankPictureBytes) {
    // The colour as at least six hex digits, its last three pairs read back in
    // reverse order: 0x00BBGGRR becomes 0xRRGGBB.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06X", unsigned(thumbColor));
    const std::string text(hex);
    // Reverses the first three pairs of the text: 0x00332211 prints as "332211" and becomes
    // 0x112233.
    const std::string swapped = text.substr(4, 2) + text.substr(2, 2) + text.substr(0, 2);
    const uint32_t c = uint32_t(std::stoul(swapped, nullptr, 16));
    const std::string colorText = Base32Text(c);
    const std::string sizeText = Base32Text(blankPictureBytes);
    // Five characters of the colour text from index 1, one of the size text at index 2, a dot,
    // then three of the size text from index 3.
    return colorText.substr(1, 5) + sizeText.substr(2, 1) + "." + sizeText.substr(3, 3);
}

std::string ConfigFolderName(const ThumbSettings& settings) {
    const ThumbSize size = settings.Size();
    return ConfigFolderName(settings.color,
                            PictureFileBytes(size.width, size.height, settings.PictureBits()));
}

ThumbFileStamp MakeFileStamp(uint64_t size, time_t seconds, long nanoseconds) {
    ThumbFileStamp stamp;
    // Only the low 32 bits of the size are kept, so sizes that differ by a multiple of 4 GiB give
    // the same stamp.
    stamp.fileSize = uint32_t(size & 0xFFFFFFFFu);
    // The listing's own packing, so its records and these stamps always agree.
    LocalDosTime(seconds, nanoseconds, stamp.dosDateTime, stamp.timeOfDayMs);
    return stamp;
}

bool ReadFileStamp(const std::string& path, ThumbFileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = MakeFileStamp(uint64_t(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

std::string FolderKey(const std::string& volume, const std::string& folder) {
    // The trailing "/" is added before upper-casing, so "/pics" and "/PICS/" share a key; the
    // volume text is used as it is.
    return Hex8(CrcOfLines({volume, UpperCase(WithSlash(folder))}));
}

std::string ItemKey(const std::string& volume, const std::string& fullPath,
                    const ThumbFileStamp& stamp) {
    size_t bytes = 0;
    const uint32_t crc =
        CrcOfLines({volume, UpperCase(fullPath), std::to_string(stamp.fileSize),
                    std::to_string(stamp.dosDateTime), std::to_string(stamp.timeOfDayMs)},
                   &bytes);
    // Below 32768 checksummed bytes the key is the checksum, a dot and three characters of the
    // count's Base32 text from index 3; otherwise sixteen hex digits, the capped count first, then
    // the checksum.
    if (bytes < 32768) return Hex8(crc) + "." + Base32Text(uint32_t(bytes)).substr(3, 3);
    // Paths are bounded by the file system, but be exact for any length.
    return Hex8(uint32_t(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes)) + Hex8(crc);
}

bool PicturePresent(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size > ThumbMinPictureBytes;
}

ThumbCache::ThumbCache(std::string base)
    : base_(WithSlash(base.empty() ? platform::AppFolders::DataFolder() : std::move(base))) {
    // Configure runs at once so configFolder_ is set before any path call; folder_ is still empty,
    // so no folder set is named yet.
    Configure(ThumbSettings{});
}

void ThumbCache::Configure(const ThumbSettings& settings) {
    settings_ = settings;
    configFolder_ = base_ + ConfigFolderName(settings) + "/";
    // A folder already selected has its set moved under the new configuration folder; the folder
    // key depends only on volume and folder, so it is kept.
    if (!folder_.empty()) folderSet_ = configFolder_ + folderKey_ + "/";
}

void ThumbCache::SelectFolder(const std::string& folder) {
    folder_ = WithSlash(folder);
    volume_ = platform::VolumeDescription(folder_);
    folderKey_ = FolderKey(volume_, folder_);
    folderSet_ = configFolder_ + folderKey_ + "/";
}

bool ThumbCache::PrepareCache(const std::string& folder) {
    SelectFolder(folder);
    // SelectFolder sets the names before the attempt, so they stay in place when creation fails.
    return platform::AppFolders::EnsureFolder(folderSet_);
}

bool ThumbCache::EnsureFolderSet() const {
    // Before any SelectFolder the set name is empty, and this returns false without creating
    // anything.
    return !folderSet_.empty() && platform::AppFolders::EnsureFolder(folderSet_);
}

std::string ThumbCache::PlaceholderPath(int number) const {
    return configFolder_ + Hex8(uint32_t(number));
}

std::string ThumbCache::ThumbPath(const std::string& fileName, const ThumbFileStamp& stamp) const {
    // Types that are not thumbnailed share one picture per extension in the configuration folder,
    // and the stamp is not used.
    if (!IsThumbnailed(fileName)) return configFolder_ + TypePictureName(fileName);
    return folderSet_ + ItemKey(volume_, folder_ + fileName, stamp);
}

std::string ThumbCache::ThumbPathOf(const std::string& fullPath,
                                    const ThumbFileStamp& stamp) const {
    if (!IsThumbnailed(fullPath)) return configFolder_ + TypePictureName(fullPath);
    const std::string folder = FolderOf(fullPath);
    // A file in the selected folder reuses its volume and set; any other folder costs a
    // VolumeDescription call and names a set that this call does not create.
    if (folder == folder_) return ThumbPath(NameOf(fullPath), stamp);
    const std::string volume = platform::VolumeDescription(folder);
    return configFolder_ + FolderKey(volume, folder) + "/" + ItemKey(volume, fullPath, stamp);
}

} // namespace lumora
