/*
 * Decodes the merged composite image of a layered-document stream into a 1-bit, 8-bit indexed,
 * 8-bit grey or 24-bit BGR raster. CanLoad only peeks at the fixed header and puts the position
 * back. ReadImageProperties checks the header, maps the colour mode to a colour scheme, fills
 * properties_, and then skips three length-prefixed sections to reach the compression word.
 * LoadFromStream calls ReadImageProperties, goes back to startPosition_, reads the header again,
 * and then walks the same sections, this time keeping the palette. It then reads the planes raw or
 * decodes them with UnpackBits, and converts them row by row.
 */
#include "image/PsdGraphic.h"

#include "image/ImageGuard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora {

namespace {

// Signature 4, version 2, six bytes that are never read, channels 2, height 4, width 4, depth 2,
// mode 2.
constexpr int HeaderSize = 26;

struct PsdHeader {
    char signature[4];
    uint16_t version;
    uint16_t channels;
    uint32_t height;
    uint32_t width;
    uint16_t depth;
    uint16_t mode;
};

// Multi-byte fields in the file are big-endian, so p[0] is the most significant byte.
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Fails only on a short read and does not check any field, so callers must validate the signature,
// version and sizes.
bool ReadHeader(TStream& stream, PsdHeader& h) {
    uint8_t b[HeaderSize];
    if (stream.Read(b, HeaderSize) != HeaderSize) return false;
    std::memcpy(h.signature, b, 4);
    h.version = Be16(b + 4);
    h.channels = Be16(b + 12);
    h.height = Be32(b + 14);
    h.width = Be32(b + 18);
    h.depth = Be16(b + 22);
    h.mode = Be16(b + 24);
    return true;
}

// Colour modes of the file.
enum : uint16_t { modeBitmap = 0, modeGray = 1, modeIndexed = 2, modeRGB = 3, modeCMYK = 4, modeMultichannel = 7,
                  modeDuotone = 8, modeLab = 9 };

// Skips a section preceded by its 32-bit length; a length past the end fails as a short read.
void SkipSection(TStream& stream) {
    uint32_t length = stream.ReadU32BE();
    // The length is checked against the remaining bytes before seeking, so a corrupt length cannot
    // move the position past the end.
    if (int64_t(length) > stream.Remaining()) throw EStreamError("Stream read error");
    stream.Seek(length, SeekOrigin::Current);
}

} // namespace

// Each control byte n selects an action: −128 does nothing; a negative n repeats the next byte 1 −
// n times (0xFE gives 3 copies); n ≥ 0 copies n + 1 literal bytes. Every run is clipped to the
// space left in the output and, for literals, to the input left. The caller pre-zeroes the output,
// so a row that decodes short keeps zeros.
size_t UnpackBits(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize) {
    size_t in = 0, out = 0;
    while (in < inputSize && out < outputSize) {
        int n = int8_t(input[in++]);
        if (n == -128) continue;
        if (n < 0) {
            if (in >= inputSize) break;
            size_t run = std::min<size_t>(size_t(1 - n), outputSize - out);
            std::memset(output + out, input[in++], run);
            out += run;
        } else {
            size_t run = std::min({size_t(n) + 1, outputSize - out, inputSize - in});
            std::memcpy(output + out, input + in, run);
            in += run;
            out += run;
        }
    }
    return out;
}

bool TPSDGraphic::CanLoad(TStream& stream) {
    int64_t position = stream.Position();
    bool ok = false;
    // HeaderSize + 1 means 27 bytes, so a file that is only a header is rejected.
    if (stream.Remaining() >= HeaderSize + 1) {
        PsdHeader h{};
        if (ReadHeader(stream, h)) {
            char sig[4];
            // The signature is compared after upper-casing, while ReadImageProperties compares it
            // exactly.
            for (int i = 0; i < 4; ++i) sig[i] = char(std::toupper(static_cast<unsigned char>(h.signature[i])));
            ok = std::memcmp(sig, "8BPS", 4) == 0 && h.version == 1;
        }
    }
    stream.SetPosition(position);
    return ok;
}

bool TPSDGraphic::ReadImageProperties(TStream& stream) {
    TGraphicX::ReadImageProperties(stream);
    PsdHeader h{};
    if (!ReadHeader(stream, h)) return false;
    if (std::memcmp(h.signature, "8BPS", 4) != 0 || h.version != 1) return false;
    // A channel count of 0 or above 56 is rejected before any size is derived from it.
    if (h.channels < 1 || h.channels > 56) return false;

    TColorScheme scheme;
    switch (h.mode) {
    case modeBitmap:
        if (h.depth != 1) return false;
        scheme = schemeIndexed;
        break;
    case modeGray:
    case modeDuotone: scheme = schemeGray; break;
    case modeIndexed: scheme = schemeIndexed; break;
    case modeRGB:
    case modeMultichannel:
        if (h.channels < 3) return false;
        // Three channels give RGB; any more give RGBA, and channels past the fourth are ignored.
        scheme = h.channels == 3 ? schemeRGB : schemeRGBA;
        break;
    case modeCMYK:
        if (h.channels < 4) return false;
        scheme = schemeCMYK;
        break;
    case modeLab:
        if (h.channels < 3) return false;
        scheme = schemeLab;
        break;
    default: return false;
    }
    // Bitmap mode was already limited to depth 1 above; every other mode must have depth 8 or 16.
    if (h.mode != modeBitmap && h.depth != 8 && h.depth != 16) return false;
    if (h.mode == modeIndexed && h.depth != 8) return false;

    properties_.options = 2;
    // Clamping keeps the int32 conversion non-negative for header values of 2^31 and above.
    properties_.width = int32_t(std::min<uint32_t>(h.width, 0x7FFFFFFF));
    properties_.height = int32_t(std::min<uint32_t>(h.height, 0x7FFFFFFF));
    properties_.bitsPerSample = uint8_t(h.depth);
    properties_.channels = uint8_t(h.channels);
    // For example, CMYK with one extra channel has 5 channels, giving 4 samples and 8 × 4 = 32
    // bits per pixel.
    properties_.samplesPerPixel = uint8_t(std::min<int>(h.channels, 4));
    properties_.bitsPerPixel = uint8_t(properties_.samplesPerPixel * h.depth);
    properties_.colorScheme = scheme;

    // A section running past the end of the file fails as a short read.
    SkipSection(stream); // colour mode data
    SkipSection(stream); // image resources
    SkipSection(stream); // layer and mask information
    // Compression word 1 (PackBits) is recorded as 3; any other value is recorded as 1.
    properties_.compression = stream.ReadU16BE() == 1 ? 3 : 1;
    return true;
}

void TPSDGraphic::LoadFromStream(TStream& stream) {
    FreeImage();
    startPosition_ = stream.Position();
    if (!ReadImageProperties(stream)) throw EInvalidGraphic("Invalid image format");
    // The properties record does not keep the colour mode, so the header is read again to get the
    // mode and depth.
    stream.SetPosition(startPosition_);
    PsdHeader h{};
    ReadHeader(stream, h);
    if (propertiesOnly_) return;

    const int width = properties_.width, height = properties_.height;
    const int depth = h.depth;
    const bool bitmap = h.mode == modeBitmap;
    const TColorScheme scheme = TColorScheme(properties_.colorScheme);
    // Bitmap depth 1 is checked as 8 bits, so the check never sees a depth below 8.
    CheckImageSize(width, height, std::max(8, depth));

    // Colour mode data: the palette of indexed files.
    uint32_t colorDataLength = stream.ReadU32BE();
    if (int64_t(colorDataLength) > stream.Remaining()) throw EStreamError("Stream read error");
    std::vector<uint8_t> colorData;
    // Only non-bitmap indexed files need the palette; for every other mode the section is skipped.
    if (scheme == schemeIndexed && !bitmap) {
        colorData.resize(colorDataLength);
        stream.ReadBuffer(colorData.data(), colorData.size());
    } else {
        stream.Seek(colorDataLength, SeekOrigin::Current);
    }
    SkipSection(stream);
    SkipSection(stream);
    uint16_t compression = stream.ReadU16BE();
    // Only raw (0) and PackBits (1) are decoded.
    if (compression > 1) throw EInvalidGraphic("Unsupported compression");

    int planesUsed = 1;
    if (scheme == schemeRGB || scheme == schemeLab) planesUsed = 3;
    if (scheme == schemeRGBA || scheme == schemeCMYK) planesUsed = 4;
    // For example, width 10 gives 2 bytes per row in bitmap mode and 20 bytes per row at depth 16.
    const size_t rowBytes = bitmap ? (size_t(width) + 7) / 8 : size_t(width) * size_t(depth / 8);
    const size_t planeSize = rowBytes * size_t(height);
    const size_t channels = h.channels;

    // The planes are held beside the raster until every row is converted.
    const auto checkMemory = [&] {
        CheckImageMemory(width, height, int64_t(planeSize) * planesUsed + DibStride(width, 24) * height);
    };

    // Every plane that is used, one after the other.
    std::vector<uint8_t> planes;
    if (compression == 1) {
        // The row-length table holds 2 bytes for every row of every channel, including channels
        // that are not decoded. For example, 100 rows × 5 channels = 1000 bytes.
        int64_t tableBytes = int64_t(height) * int64_t(channels) * 2;
        if (tableBytes > stream.Remaining()) throw EStreamError("Stream read error");
        std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
        stream.ReadBuffer(table.data(), table.size());
        size_t usedRows = size_t(height) * size_t(planesUsed);
        int64_t packedBytes = 0;
        // Channels are stored one after another, so the first height × planesUsed entries cover
        // exactly the planes that are used.
        for (size_t i = 0; i < usedRows; ++i) packedBytes += Be16(&table[2 * i]);
        if (packedBytes > stream.Remaining()) throw EStreamError("Stream read error");
        // PackBits turns 2 bytes into at most 128.
        CheckImageData(width, height, std::max(8, depth), int64_t(planeSize) * planesUsed,
                       {packedBytes, 64});
        checkMemory();
        std::vector<uint8_t> packed(static_cast<size_t>(packedBytes));
        stream.ReadBuffer(packed.data(), packed.size());
        // Zero-filled so that rows where UnpackBits returns less than rowBytes stay defined.
        planes.assign(planeSize * size_t(planesUsed), 0);
        size_t offset = 0;
        for (size_t i = 0; i < usedRows; ++i) {
            size_t count = Be16(&table[2 * i]);
            // Entry i is row i mod height of plane i / height, and i × rowBytes is exactly that
            // row's place in the plane layout.
            UnpackBits(packed.data() + offset, count, planes.data() + i * rowBytes, rowBytes);
            offset += count;
        }
    } else {
        // Raw data uses the same layout: the used planes back to back, each of them height ×
        // rowBytes bytes.
        int64_t rawBytes = int64_t(planeSize) * planesUsed;
        if (rawBytes > stream.Remaining()) throw EStreamError("Stream read error");
        checkMemory();
        planes.resize(size_t(rawBytes));
        stream.ReadBuffer(planes.data(), planes.size());
    }

    TPixelConverter& converter = Converter();
    if (bitmap) {
        // Set bits are black.
        TPalette palette;
        palette.palNumEntries = 2;
        palette.palPalEntry[0] = TRgbQuad{255, 255, 255, 0};
        palette.palPalEntry[1] = TRgbQuad{0, 0, 0, 0};
        NewImage(width, height, ifBW, &palette);
        // Rows are copied bit for bit, so a set bit becomes palette index 1, which is black.
        for (int y = 0; y < height; ++y) std::memcpy(ScanLine(y), &planes[size_t(y) * rowBytes], rowBytes);
        return;
    }
    if (scheme == schemeIndexed) {
        converter.SetSourceBitsPerSample(8);
        converter.SetTargetBitsPerSample(8);
        // The colour data is planar: all reds, then all greens, then all blues, each plane entries
        // bytes long. The usual 768 bytes give 256 entries.
        size_t entries = colorData.size() / 3;
        TPalette palette = entries > 0 ? converter.MakeIndexedPalette(colorData.data(), int(std::min<size_t>(entries, 256)),
                                                                      TColorMapLayout::Planar8)
                                       : DefaultPalette(ifColor8);
        // MakeIndexedPalette sees only 256 entries, so it would take the green and blue planes
        // from the wrong offsets. Here each entry instead takes byte i from the planes that start
        // at 0, entries and 2 × entries.
        if (entries > 256) {
            // Planes are entries apart even when more than 256 are stored.
            for (int i = 0; i < 256; ++i)
                palette.palPalEntry[i] = TRgbQuad{colorData[2 * entries + size_t(i)], colorData[entries + size_t(i)],
                                                  colorData[size_t(i)], 0};
        }
        NewImage(width, height, ifColor8, &palette);
        // At depth 8, rowBytes equals width, so copying width bytes takes the whole row.
        for (int y = 0; y < height; ++y) std::memcpy(ScanLine(y), &planes[size_t(y) * rowBytes], size_t(width));
        return;
    }

    // Samples are big-endian in the file.
    converter.SetSourceOptions(coNeedByteSwap);
    converter.SetTargetOptions(0);
    converter.SetSourceBitsPerSample(depth);
    converter.SetTargetBitsPerSample(8);
    if (scheme == schemeGray) {
        converter.SetSourceSamplesPerPixel(1);
        converter.SetTargetSamplesPerPixel(1);
        converter.SetSourceColorScheme(schemeGray);
        converter.SetTargetColorScheme(schemeGray);
        TPalette palette = converter.MakeGrayPalette(false);
        NewImage(width, height, ifGray8, &palette);
        for (int y = 0; y < height; ++y) {
            const void* source[1] = {&planes[size_t(y) * rowBytes]};
            converter.ConvertLine(source, ScanLine(y), width, 0xFF, 1);
        }
        return;
    }

    if (scheme == schemeCMYK)
        for (auto& b : planes) b = uint8_t(~b);
    converter.SetSourceSamplesPerPixel(planesUsed);
    converter.SetTargetSamplesPerPixel(3);
    converter.SetSourceColorScheme(scheme);
    converter.SetTargetColorScheme(schemeBGR);
    // These Lab options replace the source options set above and keep the byte swap.
    if (scheme == schemeLab) converter.SetSourceOptions(coNeedByteSwap | coLabByteRange | coLabChromaOffset);
    NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y) {
        const void* sources[4];
        // Source pointer k points to row y of plane k, at k × planeSize + y × rowBytes.
        for (int k = 0; k < planesUsed; ++k) sources[k] = &planes[size_t(k) * planeSize + size_t(y) * rowBytes];
        converter.ConvertLine(sources, ScanLine(y), width, 0xFF, planesUsed);
    }
}

} // namespace lumora
