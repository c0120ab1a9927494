// Reading a folder into item records: the enumeration, which items a listing
// takes, how a record is filled, and the texts of the list's columns.
#pragma once

#include "explorer/FileEntry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumora {

// One folder entry as the file system reports it (symbolic links followed).
struct ListedItem {
    std::string name;
    bool isFolder = false;
    bool hidden = false;   // the name begins with "."
    bool system = false;   // neither a regular file nor a folder (device, pipe, socket)
    bool readOnly = false; // no write permission for anyone
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
};

// A moment as seconds and nanoseconds since the epoch.
struct Moment {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
};
Moment CurrentMoment();

// Reads the entries of folder. Entries that vanish while they are read, links
// that lead nowhere or into a loop, and names too long for a record are passed
// over. Returns false (with the system's reason in error) when the folder
// itself cannot be read.
bool EnumerateFolder(const std::string& folder, std::vector<ListedItem>& items,
                     std::string* error = nullptr);

// Whether the item was written less than 2 seconds before now (a file still
// being written). A time in the future does not count: such a file would
// otherwise never be listed.
bool WrittenJustNow(const ListedItem& item, Moment now);

// The full listing takes folders and files that are neither hidden nor system;
// files must also have data and not be written just now.
enum class Take { Yes, No, TooYoung };
Take TakeInListing(const ListedItem& item, Moment now);

// Icon numbers by extension for the run: 0 for folders, 1 for files without
// extension, then one number per upper-case extension in order of first use.
class IconCatalog {
public:
    static constexpr int16_t FolderIcon = 0;
    static constexpr int16_t PlainFileIcon = 1;
    int16_t IndexOf(const std::string& fileName, bool isFolder);
    // The upper-case extension an index stands for ("" for 0 and 1).
    std::string ExtensionOf(int16_t index) const;

private:
    std::map<std::string, int16_t> byExtension_;
    std::vector<std::string> extensions_;
};

// The record the listing writes for an item.
FileEntry EntryForItem(const ListedItem& item, IconCatalog& icons);

// "Size": 13 blanks and the size in decimal, of which the last 16 characters
// are kept; empty for folders.
std::string SizeText(const FileEntry& entry);
// "Date": the last-write time in local time, "YYYY-MM-DD HH:MM:SS"; empty when
// the time lies outside the years 1980 to 2099.
std::string DateText(const FileEntry& entry);
// "Dimensions": "DIR" for folders; for images of the thumbnail types their
// header as "1600x1200(24)", else (and when the header cannot be read) the
// upper-case extension without its dot. folder ends with "/".
std::string DimensionsText(const std::string& folder, const FileEntry& entry);

// Folder paths: with a trailing "/" (the root stays "/").
std::string WithTrailingSlash(const std::string& folder);
std::string WithoutTrailingSlash(const std::string& folder);
// The last component of a folder path ("/" for the root).
std::string FolderName(const std::string& folder);
// The folder above ("/" for the root itself), with a trailing "/".
std::string ParentFolder(const std::string& folder);

} // namespace lumora
