/*
 * Keeps the explorer's item records as fixed-size byte records, side by side in one growable
 * block, and converts between them and FileEntry values. Strings are stored as a length byte
 * followed by their bytes, zero-padded to the field's size, and numbers as little-endian 16- and
 * 32-bit fields at the offsets in Offset. Add assigns record numbers in order as positions in the
 * block. The thumbnail state, gone mark and display name are read or written in place, without
 * decoding a whole record.
 */
#include "explorer/FileEntry.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

namespace lumora {

namespace {

// Text longer than maxLength is cut to maxLength, and the rest of the field is zeroed. For
// example, "abc" with maxLength 5 becomes 3,'a','b','c',0,0.
void PutString(uint8_t* at, size_t maxLength, const std::string& text) {
    size_t length = std::min(text.size(), maxLength);
    at[0] = uint8_t(length);
    std::memcpy(at + 1, text.data(), length);
    std::memset(at + 1 + length, 0, maxLength - length);
}

std::string GetString(const uint8_t* at, size_t maxLength) {
    // Clamping the length byte keeps a damaged record from reading past its field.
    size_t length = std::min<size_t>(at[0], maxLength);
    return std::string(reinterpret_cast<const char*>(at + 1), length);
}

// The low byte comes first. For example, -2 becomes 0xFE,0xFF, and Get16 restores -2 through the
// unsigned cast.
void Put16(uint8_t* at, int16_t v) {
    uint16_t u = uint16_t(v);
    at[0] = uint8_t(u);
    at[1] = uint8_t(u >> 8);
}

int16_t Get16(const uint8_t* at) {
    return int16_t(uint16_t(at[0] | (at[1] << 8)));
}

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
           (uint32_t(at[3]) << 24);
}

// Byte offsets inside one record; each field ends where the next one begins.
enum Offset : size_t {
    oDisplayName = 0,
    oSourcePath = 256,
    oExtSuffix = 298,
    oSortPrefix = 311,
    oThumbState = 314,
    oIconIndex = 316,
    oFileSizeHigh = 318,
    oReserved322 = 322,
    oFileSize = 324,
    oDosDateTime = 328,
    oTimeOfDayMs = 332,
    oGoneMark = 336,
    oReserved338 = 338,
};

} // namespace

void FileEntry::Encode(uint8_t* record) const {
    PutString(record + oDisplayName, MaxDisplayName, DisplayName);
    PutString(record + oSourcePath, MaxSourcePath, SourcePath);
    PutString(record + oExtSuffix, MaxExtSuffix, ExtSuffix);
    PutString(record + oSortPrefix, MaxSortPrefix, SortPrefix);
    Put16(record + oThumbState, ThumbState);
    Put16(record + oIconIndex, IconIndex);
    Put32(record + oFileSizeHigh, FileSizeHigh);
    // The reserved fields are always written as zero and are never decoded.
    Put16(record + oReserved322, 0);
    Put32(record + oFileSize, FileSize);
    Put32(record + oDosDateTime, DosDateTime);
    Put32(record + oTimeOfDayMs, TimeOfDayMs);
    Put16(record + oGoneMark, GoneMark);
    Put16(record + oReserved338, 0);
}

FileEntry FileEntry::Decode(const uint8_t* record) {
    FileEntry e;
    e.DisplayName = GetString(record + oDisplayName, MaxDisplayName);
    e.SourcePath = GetString(record + oSourcePath, MaxSourcePath);
    e.ExtSuffix = GetString(record + oExtSuffix, MaxExtSuffix);
    e.SortPrefix = GetString(record + oSortPrefix, MaxSortPrefix);
    e.ThumbState = Get16(record + oThumbState);
    e.IconIndex = Get16(record + oIconIndex);
    e.FileSizeHigh = Get32(record + oFileSizeHigh);
    e.FileSize = Get32(record + oFileSize);
    e.DosDateTime = Get32(record + oDosDateTime);
    e.TimeOfDayMs = Get32(record + oTimeOfDayMs);
    e.GoneMark = Get16(record + oGoneMark);
    return e;
}

// The date goes in the high 16 bits (years since 1980 from bit 9, month from bit 5, then day). The
// time goes in the low 16 bits (hour from bit 11, minute from bit 5, then seconds halved). For
// example, 13:45:30 gives (13<<11)|(45<<5)|15 = 28079. Years outside 1980..2099 give 0.
uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980 || year > 2099) return 0;
    uint32_t date = uint32_t(((year - 1980) << 9) | (month << 5) | day);
    uint32_t time = uint32_t((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

void LocalDosTime(int64_t seconds, int64_t nanoseconds, uint32_t& dosDateTime,
                  uint32_t& timeOfDayMs) {
    time_t t = time_t(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) {
        dosDateTime = 0;
        timeOfDayMs = 0;
        return;
    }
    // tm_sec can be 60 during a leap second; it is clamped to 59 so the halved seconds and the
    // millisecond count stay in range.
    dosDateTime = PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                  local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
    int64_t ms = nanoseconds / 1000000;
    if (ms < 0 || ms > 999) ms = 0;
    // Milliseconds since local midnight. For example, 13:45:30 with 250000000 ns gives
    // (13*3600+45*60+30)*1000+250 = 49530250.
    timeOfDayMs = uint32_t(
        (local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59)) * 1000 + ms);
}

FileEntryStore::FileEntryStore() {
    // Reserve rounds up to at least InitialCapacity records, so the first block holds that many.
    Reserve(InitialCapacity / 2);
}

void FileEntryStore::Reserve(size_t itemCount) {
    if (itemCount > MaxRecords) throw std::length_error("Too many items in one folder");
    if (capacity_ >= itemCount && block_) return;
    // The store grows to twice the requested count so that repeated Adds rarely reallocate. Add on
    // a full store of 5000 asks for 5001 and gets 10002 when that exceeds InitialCapacity.
    size_t wanted = std::max(itemCount * 2, InitialCapacity);
    // realloc keeps the records in use; pages past them stay untouched until
    // a record is written there.
    void* grown = std::realloc(block_.get(), wanted * RecordSize);
    if (!grown) throw std::bad_alloc();
    (void)block_.release();
    block_.reset(static_cast<uint8_t*>(grown));
    capacity_ = wanted;
}

uint8_t* FileEntryStore::At(size_t n) const {
    // The bound is count_, not capacity, so reserved but unwritten records cannot be reached.
    if (n >= count_) throw std::out_of_range("No item record " + std::to_string(n));
    return block_.get() + n * RecordSize;
}

uint32_t FileEntryStore::Add(const FileEntry& entry) {
    if (count_ >= capacity_) Reserve(count_ + 1);
    // This writes through block_ directly because At would reject index count_ before it is
    // incremented.
    entry.Encode(block_.get() + count_ * RecordSize);
    return uint32_t(count_++);
}

FileEntry FileEntryStore::Read(size_t n) const {
    return FileEntry::Decode(At(n));
}

void FileEntryStore::Write(size_t n, const FileEntry& entry) {
    entry.Encode(At(n));
}

int16_t FileEntryStore::GetThumbState(size_t n) const {
    return Get16(At(n) + oThumbState);
}

void FileEntryStore::SetThumbState(size_t n, int16_t state) {
    Put16(At(n) + oThumbState, state);
}

void FileEntryStore::SetGoneMark(size_t n, int16_t mark) {
    Put16(At(n) + oGoneMark, mark);
}

std::string_view FileEntryStore::DisplayNameOf(size_t n) const {
    const uint8_t* at = At(n);
    // The view points into the block and is not zero-terminated. An Add that grows the block may
    // move it, so the view must not be kept across an Add.
    return std::string_view(reinterpret_cast<const char*>(at + 1), at[0]);
}

const uint8_t* FileEntryStore::RecordBytes(size_t n) const {
    return At(n);
}

} // namespace lumora
