// Builders of small image files byte by byte, for the codec tests.
#pragma once

#include "common/Crc32.h"
#include "image/CodecRegistry.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace lumora::test {

// The bytes image is saved as into path (a BMP: header, palette, every row
// byte), so that two pictures can be compared whole.
inline std::vector<uint8_t> SavedBytes(TDibGraphic& image, const std::string& path) {
    SaveImageFile(image, path);
    return ReadFileBytes(path);
}

class Bytes {
public:
    Bytes& U8(unsigned v) {
        data_.push_back(uint8_t(v));
        return *this;
    }
    Bytes& U16(unsigned v) { return U8(v).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& U32BE(uint32_t v) { return U8(v >> 24).U8(v >> 16).U8(v >> 8).U8(v); }
    Bytes& Text(const std::string& s) {
        data_.insert(data_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Raw(const std::vector<uint8_t>& v) {
        data_.insert(data_.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& List(std::initializer_list<unsigned> v) {
        for (unsigned b : v)
            U8(b);
        return *this;
    }
    Bytes& Fill(size_t n, unsigned v) {
        data_.insert(data_.end(), n, uint8_t(v));
        return *this;
    }
    size_t Size() const { return data_.size(); }
    uint8_t& operator[](size_t i) { return data_[i]; }
    const std::vector<uint8_t>& Data() const { return data_; }
    operator std::vector<uint8_t>() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

// A BMP: file header, an info header of headerSize bytes (12 = the short
// form; otherwise the 40-byte fields, masks at 40 when the header reaches
// them, the rest zero), the colour table (BGR0 entries, or BGR with the
// short header) and the pixel bytes as given.
struct BmpLayout {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    int bits = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    int32_t xPelsPerMeter = 2835;
    int32_t yPelsPerMeter = 2835;
    std::vector<uint32_t> palette{}; // 0x00RRGGBB
    std::vector<uint32_t> masks{}; // red, green, blue; after a 40-byte header when compression is 3
    std::vector<uint8_t> pixels{};
};

inline std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
    Bytes info;
    if (s.headerSize == 12) {
        info.U32(12).U16(uint16_t(s.width)).U16(uint16_t(s.height)).U16(1).U16(uint16_t(s.bits));
    } else {
        Bytes full;
        full.U32(s.headerSize)
            .U32(uint32_t(s.width))
            .U32(uint32_t(s.height))
            .U16(1)
            .U16(uint16_t(s.bits));
        full.U32(s.compression).U32(uint32_t(s.pixels.size())).U32(uint32_t(s.xPelsPerMeter));
        full.U32(uint32_t(s.yPelsPerMeter)).U32(s.colorsUsed).U32(0);
        if (s.headerSize >= 52)
            for (uint32_t m : s.masks)
                full.U32(m);
        std::vector<uint8_t> v = full;
        v.resize(s.headerSize, 0);
        info.Raw(v);
        if (s.headerSize == 40 && s.compression == 3)
            for (uint32_t m : s.masks)
                info.U32(m);
    }
    Bytes table;
    for (uint32_t c : s.palette) {
        table.U8(c & 0xFF).U8((c >> 8) & 0xFF).U8((c >> 16) & 0xFF);
        if (s.headerSize != 12) table.U8(0);
    }
    uint32_t offset = uint32_t(14 + info.Size() + table.Size());
    Bytes file;
    file.Text("BM").U32(uint32_t(offset + s.pixels.size())).U32(0).U32(offset);
    file.Raw(info).Raw(table).Raw(s.pixels);
    return file;
}

// The pixel bytes of a BMP of that size and depth (height negative: top-down),
// rows padded to four bytes, every byte random, the padding included, so that
// a wrong row, column or bit shift shows, and so does padding taken from the file.
inline std::vector<uint8_t> RandomBmpRows(int width, int height, int bits, unsigned seed) {
    const size_t stride = size_t((int64_t(width) * bits + 31) / 32 * 4);
    std::vector<uint8_t> bytes(stride * size_t(height < 0 ? -height : height));
    std::mt19937 gen(seed);
    for (uint8_t& b : bytes)
        b = uint8_t(gen());
    return bytes;
}

// A whole BMP cut short, or something else under its name: every reader refuses these.
struct NamedBytes {
    const char* name;
    std::vector<uint8_t> bytes;
};
inline std::vector<NamedBytes> DamagedBmps(const std::vector<uint8_t>& good) {
    return {
        // The top row, stored last, lacks its last pixel.
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 5)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
        {"not a BMP", std::vector<uint8_t>(40, 'x')},
    };
}

// A PCX header of 128 bytes.
inline Bytes PcxHeader(int version, int bitsPerPlane, int planes, int width, int height,
                       int bytesPerLine) {
    Bytes h;
    h.U8(10).U8(unsigned(version)).U8(1).U8(unsigned(bitsPerPlane));
    h.U16(0).U16(0).U16(unsigned(width - 1)).U16(unsigned(height - 1)).U16(72).U16(72);
    h.Fill(48, 0).U8(0).U8(unsigned(planes)).U16(unsigned(bytesPerLine)).U16(1);
    h.Fill(128 - h.Size(), 0);
    return h;
}

// An 18-byte TGA header.
inline Bytes TgaHeader(int imageType, int mapType, int mapFirst, int mapLength, int mapBits,
                       int width, int height, int pixelBits, int descriptor = 0, int idLength = 0) {
    Bytes h;
    h.U8(unsigned(idLength)).U8(unsigned(mapType)).U8(unsigned(imageType));
    h.U16(unsigned(mapFirst)).U16(unsigned(mapLength)).U8(unsigned(mapBits));
    h.U16(0)
        .U16(0)
        .U16(unsigned(width))
        .U16(unsigned(height))
        .U8(unsigned(pixelBits))
        .U8(unsigned(descriptor));
    return h;
}

// A PNG of 8-bit RGBA pixels (row by row, 4 bytes each), deflated with
// stored blocks so that no compressor is needed. A declared size, when
// given, goes into the header in place of the real one.
inline std::vector<uint8_t> MakePngRgba(int width, int height, const std::vector<uint8_t>& rgba,
                                        uint32_t declaredWidth = 0, uint32_t declaredHeight = 0) {
    auto chunk = [](Bytes& out, const char* type, const std::vector<uint8_t>& body) {
        out.U32BE(uint32_t(body.size()));
        Bytes typed;
        typed.Text(type).Raw(body);
        out.Raw(typed);
        out.U32BE(~CrcUpdate(CrcPreset, typed.Data().data(), typed.Size()));
    };
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.U8(0);
        for (int i = 0; i < width * 4; ++i)
            raw.U8(rgba[size_t(y * width * 4 + i)]);
    }
    Bytes z;
    z.U8(0x78).U8(0x01);
    const auto& r = raw.Data();
    size_t pos = 0;
    do {
        size_t n = std::min<size_t>(r.size() - pos, 65535);
        bool last = pos + n == r.size();
        z.U8(last ? 1 : 0).U16(unsigned(n)).U16(unsigned(~n & 0xFFFF));
        for (size_t i = 0; i < n; ++i)
            z.U8(r[pos + i]);
        pos += n;
    } while (pos < r.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : r) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    z.U32BE((b << 16) | a);
    Bytes png;
    png.List({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    Bytes ihdr;
    ihdr.U32BE(declaredWidth ? declaredWidth : uint32_t(width))
        .U32BE(declaredHeight ? declaredHeight : uint32_t(height))
        .U8(8)
        .U8(6)
        .U8(0)
        .U8(0)
        .U8(0);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

} // namespace lumora::test
