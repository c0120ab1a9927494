/*
 * Converts slide records to and from their 136-byte file form and fills the counted-string fields.
 * StoreSlideRecord and LoadSlideRecord walk the fields in the same order with a moving
 * little-endian writer and reader. Each must keep the other's order and widths for a record to
 * survive a round trip, and both need 136 bytes at the pointer.
 */
#include "slideshow/SlideRecord.h"

#include <algorithm>
#include <cstring>

namespace lumora {

// The length byte holds the cut length and the bytes after the text are zeroed, so equal text
// gives equal arrays for the record's ==. Only capacity + 1 bytes are touched; for thumbFolderKey,
// with 16 in a 20-byte array, the last 3 bytes keep what they held.
void SlideRecord::SetCounted(uint8_t* field, size_t capacity, std::string_view text) {
    const size_t length = std::min(text.size(), capacity);
    field[0] = uint8_t(length);
    std::memcpy(field + 1, text.data(), length);
    std::memset(field + 1 + length, 0, capacity - length);
}

namespace {

// Writes the fields one after another at a moving position.
class RecordWriter {
public:
    explicit RecordWriter(uint8_t* bytes) : p_(bytes) {}
    template <size_t N> void Bytes(const std::array<uint8_t, N>& field) {
        std::memcpy(p_, field.data(), N);
        p_ += N;
    }
    // The low byte goes first whatever the machine's byte order.
    void U16(uint16_t v) {
        p_[0] = uint8_t(v);
        p_[1] = uint8_t(v >> 8);
        p_ += 2;
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p_[i] = uint8_t(v >> (8 * i));
        p_ += 4;
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void I32(int32_t v) { U32(uint32_t(v)); }

private:
    uint8_t* p_;
};

class RecordReader {
public:
    explicit RecordReader(const uint8_t* bytes) : p_(bytes) {}
    template <size_t N> void Bytes(std::array<uint8_t, N>& field) {
        std::memcpy(field.data(), p_, N);
        p_ += N;
    }
    uint16_t U16() {
        // The bytes promote to int before shifting, and the cast keeps just the two bytes.
        const uint16_t v = uint16_t(p_[0] | (p_[1] << 8));
        p_ += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t v =
            uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        return v;
    }
    // Signed fields are read as unsigned and converted, mirroring I16 and I32 in the writer.
    int16_t I16() { return int16_t(U16()); }
    int32_t I32() { return int32_t(U32()); }

private:
    const uint8_t* p_;
};

} // namespace

void StoreSlideRecord(const SlideRecord& r, uint8_t* bytes) {
    RecordWriter w(bytes);
    w.Bytes(r.thumbName);
    w.Bytes(r.extension);
    // The 25 + 13 bytes of names put flag at offset 38, and the three 16-bit fields bring
    // nameIndex to 44, as the header's static_assert requires.
    w.I16(r.flag);
    w.I16(r.iconIndex);
    w.I16(r.gap);
    w.I32(r.nameIndex);
    w.I32(r.directoryIndex);
    w.I32(r.reserved52);
    w.U32(r.fileSize);
    w.U32(r.dosDateTime);
    w.I32(r.timeOfDayMs);
    w.I32(r.sourceSequence);
    w.I32(r.crc);
    w.I32(r.commentIndex);
    w.Bytes(r.thumbFolderKey);
    w.I32(r.userIndex);
    w.I32(r.extraIndex);
    w.I32(r.colour);
    // The nine 16-bit properties run from wait at offset 112 to rotation; width, height and
    // reserved134 then end the record at 136.
    for (int16_t v :
         {r.wait, r.effect, r.gamma, r.zoom, r.posX, r.posY, r.panelW, r.panelH, r.rotation})
        w.I16(v);
    w.U16(r.width);
    w.U16(r.height);
    w.I16(r.reserved134);
}

SlideRecord LoadSlideRecord(const uint8_t* bytes) {
    SlideRecord r;
    RecordReader in(bytes);
    in.Bytes(r.thumbName);
    in.Bytes(r.extension);
    r.flag = in.I16();
    r.iconIndex = in.I16();
    r.gap = in.I16();
    r.nameIndex = in.I32();
    r.directoryIndex = in.I32();
    r.reserved52 = in.I32();
    r.fileSize = in.U32();
    r.dosDateTime = in.U32();
    r.timeOfDayMs = in.I32();
    r.sourceSequence = in.I32();
    r.crc = in.I32();
    r.commentIndex = in.I32();
    in.Bytes(r.thumbFolderKey);
    r.userIndex = in.I32();
    r.extraIndex = in.I32();
    r.colour = in.I32();
    // Pointers let this use the writer's field list, in the same order.
    for (int16_t* v : {&r.wait, &r.effect, &r.gamma, &r.zoom, &r.posX, &r.posY, &r.panelW,
                       &r.panelH, &r.rotation})
        *v = in.I16();
    r.width = in.U16();
    r.height = in.U16();
    r.reserved134 = in.I16();
    return r;
}

} // namespace lumora
