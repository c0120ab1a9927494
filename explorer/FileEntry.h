// The explorer's per-item records: one fixed 340-byte record per listed item,
// all of a folder back to back in one block and addressed by record number.
// The list view carries record numbers, so sorting moves no records.
//
// Layout (little-endian; strings are a length byte followed by the bytes):
//   0 DisplayName (1 + 255)   256 SourcePath (1 + 41)   298 ExtSuffix (1 + 12)
//   311 SortPrefix (1 + 2)    314 ThumbState (int16)     316 IconIndex (int16)
//   318 FileSizeHigh (uint32, the high half of the size; 0 for smaller files)
//   322 reserved (2)          324 FileSize (uint32, low half)
//   328 DosDateTime (uint32)  332 TimeOfDayMs (uint32)   336 GoneMark (int16)
//   338 reserved (2)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace lumora {

enum ThumbState : int16_t {
    tsFolder = 0,
    tsPending = 1,
    tsTooLarge = 2,
    tsFailed = 3,
    tsDone = 100,
};

struct FileEntry {
    static constexpr size_t RecordSize = 340;
    static constexpr size_t MaxDisplayName = 255;
    static constexpr size_t MaxSourcePath = 41;
    static constexpr size_t MaxExtSuffix = 12;
    static constexpr size_t MaxSortPrefix = 2;

    std::string DisplayName;
    std::string SourcePath;
    std::string ExtSuffix;
    std::string SortPrefix;
    int16_t ThumbState = tsPending;
    int16_t IconIndex = 0;
    uint32_t FileSize = 0;     // low 32 bits of the size
    uint32_t FileSizeHigh = 0; // high 32 bits, so sizes above 4 GB show right
    uint32_t DosDateTime = 0;
    uint32_t TimeOfDayMs = 0;
    int16_t GoneMark = 0;

    // The file's name in its folder.
    std::string RealName() const { return DisplayName + ExtSuffix; }
    bool IsFolder() const { return ThumbState == tsFolder; }
    uint64_t Size() const { return (uint64_t(FileSizeHigh) << 32) | FileSize; }
    void SetSize(uint64_t size) {
        FileSize = uint32_t(size);
        FileSizeHigh = uint32_t(size >> 32);
    }

    // The record bytes; strings longer than their field are cut to it.
    void Encode(uint8_t* record) const;
    static FileEntry Decode(const uint8_t* record);
};

// Packs a local time into a DOS date-time (date in the high half, time in the
// low half, seconds in steps of two); 0 outside the years 1980 to 2099.
uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second);
// The DOS date-time and milliseconds since midnight of a moment (seconds and
// nanoseconds since the epoch), in local time.
void LocalDosTime(int64_t seconds, int64_t nanoseconds, uint32_t& dosDateTime,
                  uint32_t& timeOfDayMs);

// The records of one folder. Capacity starts at 2048 records; a folder with
// more items grows it to twice the count needed. Space beyond the records in
// use is reserved but never touched, so the memory the process really uses
// follows the item count (100 000 items: 34 MB).
class FileEntryStore {
public:
    static constexpr size_t InitialCapacity = 2048;
    static constexpr size_t RecordSize = FileEntry::RecordSize;
    // The most records a store holds; beyond it Add throws std::length_error.
    static constexpr size_t MaxRecords = 16 * 1024 * 1024;

    FileEntryStore();

    size_t Count() const { return count_; }
    size_t Capacity() const { return capacity_; }
    // Empties the store (capacity stays).
    void Clear() { count_ = 0; }
    // Makes room for itemCount records: when the capacity is smaller it
    // becomes twice itemCount.
    void Reserve(size_t itemCount);

    // Appends a record and returns its number.
    uint32_t Add(const FileEntry& entry);
    // Throws std::out_of_range for a number beyond Count().
    FileEntry Read(size_t n) const;
    void Write(size_t n, const FileEntry& entry);

    // Direct field access without decoding the whole record.
    int16_t GetThumbState(size_t n) const;
    void SetThumbState(size_t n, int16_t state);
    void SetGoneMark(size_t n, int16_t mark);
    std::string_view DisplayNameOf(size_t n) const;
    bool IsFolder(size_t n) const { return GetThumbState(n) == tsFolder; }
    const uint8_t* RecordBytes(size_t n) const;

private:
    uint8_t* At(size_t n) const;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> block_;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

} // namespace lumora
