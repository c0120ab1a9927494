/*
 * Reads a folder with readdir and fstatat, decides which items the listing takes, and turns each
 * item into a FileEntry with an icon number and a DOS time. It also formats the Size, Date and
 * Dimensions column texts. IconCatalog holds state for the whole run: each new extension gets the
 * next number and keeps it, so records made at different times agree. Path helpers add or strip
 * trailing slashes and split off names and parents.
 */
#include "explorer/FolderListing.h"

#include "common/ExtensionList.h"
#include "image/CodecRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

Moment CurrentMoment() {
    timespec ts{};
    // CLOCK_REALTIME counts from the same epoch as file times, so WrittenJustNow can compare the
    // two directly.
    clock_gettime(CLOCK_REALTIME, &ts);
    return {int64_t(ts.tv_sec), int64_t(ts.tv_nsec)};
}

namespace {

struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir) closedir(dir);
    }
};

} // namespace

bool EnumerateFolder(const std::string& folder, std::vector<ListedItem>& items,
                     std::string* error) {
    items.clear();
    // An empty folder path means the root.
    DirCloser d{opendir(folder.empty() ? "/" : folder.c_str())};
    if (!d.dir) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // Holding the directory's fd lets fstatat resolve each bare name inside it without building
    // full paths.
    const int fd = dirfd(d.dir);
    for (;;) {
        // errno is cleared so that a null readdir can be told apart as end or error. An error
        // stops the loop but the call still returns true, with the items read so far and the
        // reason in error.
        errno = 0;
        dirent* e = readdir(d.dir);
        if (!e) {
            if (errno != 0 && error) *error = std::strerror(errno);
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        size_t length = std::strlen(name);
        // Names longer than 255 bytes would not fit a record's DisplayName.
        if (length > FileEntry::MaxDisplayName) continue;
        struct stat st {};
        // Flag 0 makes fstatat follow symbolic links.
        if (fstatat(fd, name, &st, 0) != 0) continue; // vanished, dangling or looping link
        // The list stops at the store's record limit.
        if (items.size() >= FileEntryStore::MaxRecords) break;
        ListedItem item;
        item.name.assign(name, length);
        item.isFolder = S_ISDIR(st.st_mode);
        item.hidden = name[0] == '.';
        item.system = !item.isFolder && !S_ISREG(st.st_mode);
        // Read-only means no write bit for anyone; who owns the file is not considered.
        item.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        item.size = item.isFolder ? 0 : uint64_t(st.st_size);
        item.mtimeSeconds = int64_t(st.st_mtim.tv_sec);
        item.mtimeNanoseconds = int64_t(st.st_mtim.tv_nsec);
        items.push_back(std::move(item));
    }
    return true;
}

bool WrittenJustNow(const ListedItem& item, Moment now) {
    // For example, with now at 100 s + 200 000 000 ns and mtime at 99 s + 900 000 000 ns, age =
    // 1000 + (-700) = 300 ms, so the item counts as written just now.
    int64_t ageMs = (now.seconds - item.mtimeSeconds) * 1000 +
                    (now.nanoseconds - item.mtimeNanoseconds) / 1000000;
    return ageMs >= 0 && ageMs < 2000;
}

Take TakeInListing(const ListedItem& item, Moment now) {
    // Hidden and system items are excluded even when they are folders; empty files are refused
    // before the age check.
    if (item.hidden || item.system) return Take::No;
    if (item.isFolder) return Take::Yes;
    if (item.size == 0) return Take::No;
    if (WrittenJustNow(item, now)) return Take::TooYoung;
    return Take::Yes;
}

int16_t IconCatalog::IndexOf(const std::string& fileName, bool isFolder) {
    if (isFolder) return FolderIcon;
    std::string ext = UpperCase(ExtractFileExt(fileName));
    // Extensions shorter than two characters share the plain-file icon.
    if (ext.size() < 2) return PlainFileIcon;
    auto found = byExtension_.find(ext);
    if (found != byExtension_.end()) return found->second;
    // The cap keeps every index, at most 32001, within int16_t.
    if (extensions_.size() >= 32000) return PlainFileIcon;
    // Indexes 0 and 1 are taken, so the first new extension gets 2, the next 3, and so on.
    int16_t index = int16_t(extensions_.size() + 2);
    byExtension_.emplace(ext, index);
    extensions_.push_back(ext);
    return index;
}

std::string IconCatalog::ExtensionOf(int16_t index) const {
    // Returns empty for 0, 1, negative numbers and numbers never handed out.
    if (index < 2 || size_t(index - 2) >= extensions_.size()) return {};
    return extensions_[size_t(index - 2)];
}

FileEntry EntryForItem(const ListedItem& item, IconCatalog& icons) {
    FileEntry e;
    e.DisplayName = item.name;
    if (item.isFolder) {
        // Folders get a single blank as SortPrefix and no size; files keep an empty prefix.
        e.SortPrefix = " ";
        e.ThumbState = tsFolder;
    } else {
        e.ThumbState = tsPending;
        e.SetSize(item.size);
    }
    e.IconIndex = icons.IndexOf(item.name, item.isFolder);
    LocalDosTime(item.mtimeSeconds, item.mtimeNanoseconds, e.DosDateTime, e.TimeOfDayMs);
    return e;
}

std::string SizeText(const FileEntry& entry) {
    if (entry.IsFolder()) return {};
    // For example, a size of 1234 gives 13 blanks + "1234" (17 characters), cut to 12 blanks +
    // "1234", so the column stays 16 wide.
    std::string text = std::string(13, ' ') + std::to_string(entry.Size());
    return text.size() > 16 ? text.substr(text.size() - 16) : text;
}

std::string DateText(const FileEntry& entry) {
    uint32_t d = entry.DosDateTime;
    if (d == 0) return {};
    // The date half holds years since 1980 in bits 9–15, the month in bits 5–8 and the day in bits
    // 0–4. The time comes from TimeOfDayMs, not the two-second DOS field: 45 296 000 ms gives
    // 12:34:56.
    unsigned date = d >> 16;
    // The modulo keeps the hour below 24 whatever the stored value.
    unsigned ms = entry.TimeOfDayMs % 86400000u;
    unsigned seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                  (date >> 5) & 15, date & 31, seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

std::string DimensionsText(const std::string& folder, const FileEntry& entry) {
    if (entry.IsFolder()) return "DIR";
    const std::string name = entry.RealName();
    std::string ext = UpperCase(ExtractFileExt(name));
    std::string plain = ext.empty() ? std::string() : ext.substr(1);
    // Files that are not of the image types show only the extension text.
    if (!InExtensionList(name, ImageExtensions)) return plain;
    try {
        TImageFileInfo info = ReadImageFileInfo(folder + name);
        if (info.width <= 0 || info.height <= 0) return plain;
        return std::to_string(info.width) + "x" + std::to_string(info.height) + "(" +
               std::to_string(info.bitsPerPixel) + ")";
    } catch (const std::exception&) {
        return plain;
    }
}

std::string WithTrailingSlash(const std::string& folder) {
    // An empty path stands for the root.
    if (folder.empty()) return "/";
    return folder.back() == '/' ? folder : folder + "/";
}

std::string WithoutTrailingSlash(const std::string& folder) {
    std::string f = folder;
    // The loop stops at one character, so "/" stays the root.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f;
}

std::string FolderName(const std::string& folder) {
    std::string f = WithoutTrailingSlash(folder);
    if (f == "/" || f.empty()) return "/";
    size_t slash = f.find_last_of('/');
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

std::string ParentFolder(const std::string& folder) {
    std::string f = WithoutTrailingSlash(folder);
    size_t slash = f.find_last_of('/');
    // "/a" gives "/", and "/a/b/" gives "/a/". A name without any slash also gives "/".
    if (slash == std::string::npos || slash == 0) return "/";
    return f.substr(0, slash + 1);
}

} // namespace lumora
