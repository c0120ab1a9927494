// One slide of an album as a fixed record of 136 bytes: the unit of the
// records file ("._d_") beside a script or catalog and of the album in
// memory, so that a million slides cost 136 MB and are addressed by number.
//
// The fields are laid out at their file offsets with no padding; the file
// form is still written and read field by field in little-endian order, so
// the bytes on disk never depend on the compiler or the machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

struct SlideRecord {
    // Counted strings: a length byte, then the characters.
    std::array<uint8_t, 25> thumbName{}; // thumbnail picture name, up to 24 characters
    std::array<uint8_t, 13> extension{}; // upper case with its dot, up to 12 characters
    int16_t flag = 1;
    int16_t iconIndex = 0;
    int16_t gap = 0;
    int32_t nameIndex = 0;      // into the names table
    int32_t directoryIndex = 0; // into the folders table (0 for CD slides)
    int32_t reserved52 = 0;
    uint32_t fileSize = 0;                    // low 32 bits; 0 for CD slides
    uint32_t dosDateTime = 0;                 // MS-DOS date in the high word, time in the low word
    int32_t timeOfDayMs = 0;                  // the same time of day in milliseconds
    int32_t sourceSequence = 0;               // position in the list or script the slide came from
    int32_t crc = -1;                         // CRC of the file; -1 until computed
    int32_t commentIndex = 0;                 // into the comments table; 0 = no caption
    std::array<uint8_t, 20> thumbFolderKey{}; // up to 16 characters, last 3 bytes zero
    int32_t userIndex = 0;
    int32_t extraIndex = 0;
    // Windows colour value 0x00BBGGRR; -1 not applicable, -2 none.
    int32_t colour = -2;
    // In the 16-bit properties -1 means not applicable, -2 automatic / not set.
    int16_t wait = 0;   // seconds
    int16_t effect = 0; // effect code; the track number for CD slides
    int16_t gamma = -2; // gamma × 100
    int16_t zoom = -2;  // percent
    int16_t posX = -2, posY = -2;
    int16_t panelW = -2, panelH = -2;
    int16_t rotation = -2;          // clockwise degrees
    uint16_t width = 0, height = 0; // 0 until measured
    int16_t reserved134 = 0;

    bool IsCd() const { return Extension() == ".CDA"; }
    std::string_view ThumbName() const { return Counted(thumbName.data(), 24); }
    std::string_view Extension() const { return Counted(extension.data(), 12); }
    std::string_view ThumbFolderKey() const { return Counted(thumbFolderKey.data(), 16); }
    // Longer text is cut to the field's capacity.
    void SetThumbName(std::string_view text) { SetCounted(thumbName.data(), 24, text); }
    void SetExtension(std::string_view text) { SetCounted(extension.data(), 12, text); }
    void SetThumbFolderKey(std::string_view text) { SetCounted(thumbFolderKey.data(), 16, text); }

    friend bool operator==(const SlideRecord&, const SlideRecord&) = default;

private:
    // A length byte larger than the field reads as the whole field.
    static std::string_view Counted(const uint8_t* field, size_t capacity) {
        const size_t length = field[0] < capacity ? field[0] : capacity;
        return std::string_view(reinterpret_cast<const char*>(field + 1), length);
    }
    static void SetCounted(uint8_t* field, size_t capacity, std::string_view text);
};

inline constexpr size_t SlideRecordSize = 136;
static_assert(sizeof(SlideRecord) == SlideRecordSize, "a slide record is 136 bytes");
static_assert(offsetof(SlideRecord, flag) == 38 && offsetof(SlideRecord, nameIndex) == 44 &&
              offsetof(SlideRecord, thumbFolderKey) == 80 && offsetof(SlideRecord, colour) == 108 &&
              offsetof(SlideRecord, wait) == 112 && offsetof(SlideRecord, reserved134) == 134);

// The record's 136 bytes in file order, little-endian.
void StoreSlideRecord(const SlideRecord& record, uint8_t* bytes);
SlideRecord LoadSlideRecord(const uint8_t* bytes);

} // namespace lumora
