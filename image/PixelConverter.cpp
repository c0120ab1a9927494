/*
 * Converts rows of pixels from one colour scheme, sample depth and layout to another. The setters
 * only record a setting and raise changed_ when it differs; the next ConvertLine then runs
 * SelectConverter, which refreshes the coAlpha option bits from the two schemes and picks one
 * member converter for the pair. Each converter reads samples through SampleSource (interleaved or
 * planar, 8, 16 or packed bits) and writes them with PutRaw, and visits only the pixels the
 * rotating mask selects. The 256-entry gamma table filled by SetGamma is applied to 8-bit results
 * when coApplyGamma is set, and the two palette builders use the same settings.
 */
#include "image/PixelConverter.h"

#include <cmath>
#include <cstring>

namespace lumora {

namespace {

// Every scheme whose value lies from schemeIndexed to schemeGrayAlpha counts as indexed, so this
// depends on the order of the enum.
bool IsIndexedFamily(int scheme) { return scheme >= schemeIndexed && scheme <= schemeGrayAlpha; }
bool IsRgbOrder(int scheme) { return scheme == schemeRGB || scheme == schemeRGBA; }
bool IsBgrOrder(int scheme) { return scheme == schemeBGR || scheme == schemeBGRA; }
bool IsRgbFamily(int scheme) { return IsRgbOrder(scheme) || IsBgrOrder(scheme); }
bool SchemeHasAlpha(int scheme) {
    return scheme == schemeGrayAlpha || scheme == schemeRGBA || scheme == schemeBGRA;
}

// Both round down: Reduce16(257) is 1 and Reduce16(256) is 0, while Widen8(1) is 257 and
// Widen8(255) is 65535; neither product can overflow 32 bits.
inline uint32_t Reduce16(uint32_t v) { return v * 255u / 65535u; }
inline uint32_t Widen8(uint32_t v) { return v * 65535u / 255u; }
inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Reads sample k of pixel i from interleaved or planar sources of any depth.
struct SampleSource {
    // With planes above 1 each sample has its own plane; a sample k past the last plane is read
    // from the last plane.
    const uint8_t* plane[4] = {};
    int planes = 1;
    int bits = 8;
    int samples = 3;
    bool swap = false;

    // Depths other than 8 and 16 are read most significant bit first at bit index times bits; for
    // example with 4 bits and 3 samples, pixel 1 sample 2 is index 5, bits 20 to 23, which is the
    // low nibble of byte 2.
    uint32_t Raw(int i, int k) const {
        const uint8_t* base;
        int64_t index;
        if (planes > 1) {
            base = plane[k < planes ? k : planes - 1];
            index = i;
        } else {
            base = plane[0];
            index = int64_t(i) * samples + k;
        }
        switch (bits) {
        case 8: return base[index];
        case 16: {
            uint16_t v;
            // memcpy reads the word in host order without needing alignment; coNeedByteSwap then
            // swaps its two bytes.
            std::memcpy(&v, base + 2 * index, 2);
            if (swap) v = uint16_t((v >> 8) | (v << 8));
            return v;
        }
        default: {
            int64_t bit = index * bits;
            uint32_t v = 0;
            for (int b = 0; b < bits; ++b) {
                int64_t at = bit + b;
                v = (v << 1) | ((base[at >> 3] >> (7 - (at & 7))) & 1u);
            }
            return v;
        }
        }
    }
    // The sample as 8 bits (16-bit samples reduced).
    uint32_t Get8(int i, int k) const {
        uint32_t v = Raw(i, k);
        return bits == 16 ? Reduce16(v) : v;
    }
    uint32_t Get16(int i, int k) const {
        uint32_t v = Raw(i, k);
        return bits == 16 ? v : Widen8(v);
    }
};

// Packed depths are written most significant bit first, and each bit is set or cleared on its own
// so that neighbouring samples in the same byte keep their bits. 16-bit words are stored in host
// order with no swap.
void PutRaw(uint8_t* target, int bits, int64_t index, uint32_t value) {
    switch (bits) {
    case 8: target[index] = uint8_t(value); break;
    case 16: {
        uint16_t v = uint16_t(value);
        std::memcpy(target + 2 * index, &v, 2);
        break;
    }
    default: {
        int64_t bit = index * bits;
        for (int b = bits - 1; b >= 0; --b, ++bit) {
            uint8_t m = uint8_t(0x80 >> (bit & 7));
            if ((value >> b) & 1u)
                target[bit >> 3] |= m;
            else
                target[bit >> 3] &= uint8_t(~m);
        }
    }
    }
}

// Tests bit 7 and rotates the mask right by one, so the pattern repeats every 8 pixels: 0xAA
// selects pixels 0, 2, 4, 6, 8 and so on. Pixels that are not selected leave the target untouched.
inline bool MaskBit(uint8_t& mask) {
    bool on = (mask & 0x80) != 0;
    mask = uint8_t((mask >> 1) | (mask << 7));
    return on;
}

} // namespace

TPixelConverter::TPixelConverter() {
    // The identity table, so gamma has no effect until SetGamma is called.
    for (int i = 0; i < 256; ++i) gamma_[i] = uint8_t(i);
}

void TPixelConverter::SetSourceBitsPerSample(int bits) {
    // Depths from 1 to 16 are accepted. A setter raises changed_ only when the value differs, so
    // setting the same value again does not force a new selection.
    if (bits == 0 || bits > 16 || bits < 0) throw EColorConversionError("Invalid color depth.");
    if (bits != sourceBits_) sourceBits_ = bits, changed_ = true;
}
void TPixelConverter::SetTargetBitsPerSample(int bits) {
    if (bits == 0 || bits > 16 || bits < 0) throw EColorConversionError("Invalid color depth.");
    if (bits != targetBits_) targetBits_ = bits, changed_ = true;
}
void TPixelConverter::SetSourceSamplesPerPixel(int samples) {
    if (samples == 0 || samples > 4 || samples < 0)
        throw EColorConversionError("Invalid pixel depth and target samples.");
    if (samples != sourceSamples_) sourceSamples_ = samples, changed_ = true;
}
void TPixelConverter::SetTargetSamplesPerPixel(int samples) {
    if (samples == 0 || samples > 4 || samples < 0)
        throw EColorConversionError("Invalid pixel depth and target samples.");
    if (samples != targetSamples_) targetSamples_ = samples, changed_ = true;
}
void TPixelConverter::SetSourceColorScheme(TColorScheme scheme) {
    if (scheme != sourceScheme_) sourceScheme_ = scheme, changed_ = true;
}
void TPixelConverter::SetTargetColorScheme(TColorScheme scheme) {
    if (scheme != targetScheme_) targetScheme_ = scheme, changed_ = true;
}
void TPixelConverter::SetSourceOptions(uint8_t options) {
    if (options != sourceOptions_) sourceOptions_ = options, changed_ = true;
}
void TPixelConverter::SetTargetOptions(uint8_t options) {
    if (options != targetOptions_) targetOptions_ = options, changed_ = true;
}
void TPixelConverter::SetSubsampling(int horizontal, int vertical) {
    if (horizontal != subsampleX_ || vertical != subsampleY_) {
        subsampleX_ = horizontal;
        subsampleY_ = vertical;
        changed_ = true;
    }
}

// Entry i becomes 255 × (i / 255)^(1 / gamma), rounded; with gamma 2.2, entry 128 becomes 186. A
// gamma of zero or less gives the identity. changed_ is not raised because the table is read at
// conversion time.
void TPixelConverter::SetGamma(double gamma) {
    if (gamma <= 0) gamma = 1.0;
    for (int i = 0; i < 256; ++i) gamma_[i] = Clamp255(int(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma))));
}

// Indexed and gray sources may only go to indexed or gray targets, and the other schemes only to
// the rest. A pair that passes this test but has no converter (RGB to gray with alpha, or 4-bit
// gray to 16-bit) leaves converter_ null, and ConvertLine then throws.
void TPixelConverter::SelectConverter() {
    converter_ = nullptr;
    bool sourceIndexed = IsIndexedFamily(sourceScheme_);
    bool targetIndexed = targetScheme_ == schemeIndexed || targetScheme_ == schemeGray;
    if (sourceIndexed != targetIndexed)
        throw EColorConversionError("Indexed and non-indexed conversion not supported.");
    // The alpha option is not taken from the caller: it is forced on or off from whether each
    // scheme carries alpha.
    sourceOptions_ = uint8_t((sourceOptions_ & ~coAlpha) | (SchemeHasAlpha(sourceScheme_) ? coAlpha : 0));
    targetOptions_ = uint8_t((targetOptions_ & ~coAlpha) | (SchemeHasAlpha(targetScheme_) ? coAlpha : 0));

    bool either16 = sourceBits_ == 16 || targetBits_ == 16;
    bool both8or16 = (sourceBits_ == 8 || sourceBits_ == 16) && (targetBits_ == 8 || targetBits_ == 16);
    switch (sourceScheme_) {
    case schemeIndexed: converter_ = &TPixelConverter::IndexCopy; break;
    case schemeGray:
        if (!either16)
            converter_ = &TPixelConverter::IndexCopy;
        else if (sourceBits_ >= 8 && targetBits_ >= 8)
            converter_ = &TPixelConverter::GrayAlphaConvert;
        break;
    case schemeGrayAlpha:
        if (both8or16) converter_ = &TPixelConverter::GrayAlphaConvert;
        break;
    case schemeRGB:
    case schemeRGBA:
    case schemeBGR:
    case schemeBGRA:
        if (IsRgbFamily(targetScheme_) && both8or16) {
            converter_ = &TPixelConverter::RgbConvert;
            // Only RgbConvert reads reverseOrder_; it is true when exactly one side is in BGR
            // order.
            reverseOrder_ = IsRgbOrder(sourceScheme_) != IsRgbOrder(targetScheme_);
        }
        break;
    case schemeCMYK:
        if (IsRgbFamily(targetScheme_) && both8or16) converter_ = &TPixelConverter::CmykConvert;
        break;
    case schemeLab:
        if (IsRgbFamily(targetScheme_) && both8or16) converter_ = &TPixelConverter::LabConvert;
        break;
    default: break;
    }
    // Cleared even when no converter was found, so ConvertLine keeps throwing until a setter
    // changes something. A throw at the indexed check leaves changed_ raised, so the check runs
    // again on the next call.
    changed_ = false;
}

// Selection comes first, so an unsupported setup throws even for an empty row. sources holds one
// pointer per plane, and planes is held to the range 1 to 4.
void TPixelConverter::ConvertLine(const void* const* sources, void* target, int count, uint8_t mask, int planes) {
    if (changed_) SelectConverter();
    if (!converter_) throw EColorConversionError("Color conversion failed.");
    if (count <= 0 || !sources || !target) return;
    (this->*converter_)(sources, static_cast<uint8_t*>(target), count, mask, planes < 1 ? 1 : planes > 4 ? 4 : planes);
}

namespace {
SampleSource MakeSource(const void* const* sources, int planes, int bits, int samples, bool swap) {
    SampleSource s;
    s.planes = planes;
    for (int k = 0; k < planes; ++k) s.plane[k] = static_cast<const uint8_t*>(sources[k]);
    s.bits = bits;
    s.samples = samples;
    s.swap = swap;
    return s;
}
} // namespace

// One sample per pixel is read and written at pixel × target samples. Gray values are rescaled to
// the target depth (4-bit 7 becomes 7 × 255 / 15 = 119 at 8 bits), while palette indexes above the
// target range are clamped to its top. Gamma applies only to gray at an 8-bit target.
void TPixelConverter::IndexCopy(const void* const* sources, uint8_t* target, int count, uint8_t mask, int planes) {
    SampleSource src = MakeSource(sources, planes, sourceBits_, sourceSamples_, sourceOptions_ & coNeedByteSwap);
    bool gray = sourceScheme_ == schemeGray;
    uint32_t sourceMax = (1u << sourceBits_) - 1, targetMax = (1u << targetBits_) - 1;
    bool gamma = (targetOptions_ & coApplyGamma) && targetBits_ == 8;
    for (int i = 0; i < count; ++i) {
        if (!MaskBit(mask)) continue;
        uint32_t v = src.Raw(i, 0);
        if (gray && sourceMax != targetMax)
            v = v * targetMax / sourceMax;
        else if (v > targetMax)
            v = targetMax;
        if (gamma && gray) v = gamma_[v & 0xFF];
        PutRaw(target, targetBits_, int64_t(i) * targetSamples_, v);
    }
}

// Alpha is copied only when both sides carry it with at least two samples; otherwise the target
// alpha slot is left as it was. A 16-bit target gets no gamma.
void TPixelConverter::GrayAlphaConvert(const void* const* sources, uint8_t* target, int count, uint8_t mask,
                                       int planes) {
    SampleSource src = MakeSource(sources, planes, sourceBits_, sourceSamples_, sourceOptions_ & coNeedByteSwap);
    bool sourceAlpha = (sourceOptions_ & coAlpha) && sourceSamples_ > 1;
    bool targetAlpha = (targetOptions_ & coAlpha) && targetSamples_ > 1;
    bool gamma = (targetOptions_ & coApplyGamma) && targetBits_ == 8;
    for (int i = 0; i < count; ++i) {
        if (!MaskBit(mask)) continue;
        int64_t at = int64_t(i) * targetSamples_;
        if (targetBits_ == 16) {
            PutRaw(target, 16, at, src.Get16(i, 0));
            if (targetAlpha && sourceAlpha) PutRaw(target, 16, at + 1, src.Get16(i, 1));
        } else {
            uint32_t g = src.Get8(i, 0);
            PutRaw(target, 8, at, gamma ? gamma_[g] : g);
            if (targetAlpha && sourceAlpha) PutRaw(target, 8, at + 1, src.Get8(i, 1));
        }
    }
}

void TPixelConverter::RgbConvert(const void* const* sources, uint8_t* target, int count, uint8_t mask, int planes) {
    bool sourceAlpha = (sourceOptions_ & coAlpha) != 0;
    bool targetAlpha = (targetOptions_ & coAlpha) != 0;
    bool gamma = (targetOptions_ & coApplyGamma) && targetBits_ == 8;
    // The common case: 8-bit interleaved, every pixel, no gamma.
    if (planes == 1 && mask == 0xFF && sourceBits_ == 8 && targetBits_ == 8 && !gamma) {
        const uint8_t* s = static_cast<const uint8_t*>(sources[0]);
        int ss = sourceSamples_, ts = targetSamples_;
        for (int i = 0; i < count; ++i, s += ss, target += ts) {
            if (reverseOrder_) {
                target[0] = s[2];
                target[1] = s[1];
                target[2] = s[0];
            } else {
                target[0] = s[0];
                target[1] = s[1];
                target[2] = s[2];
            }
            if (targetAlpha && sourceAlpha && ts > 3 && ss > 3) target[3] = s[3];
        }
        return;
    }
    SampleSource src = MakeSource(sources, planes, sourceBits_, sourceSamples_, sourceOptions_ & coNeedByteSwap);
    for (int i = 0; i < count; ++i) {
        if (!MaskBit(mask)) continue;
        int64_t at = int64_t(i) * targetSamples_;
        for (int k = 0; k < 3; ++k) {
            int from = reverseOrder_ ? 2 - k : k;
            if (targetBits_ == 16) {
                PutRaw(target, 16, at + k, src.Get16(i, from));
            } else {
                uint32_t v = src.Get8(i, from);
                PutRaw(target, 8, at + k, gamma ? gamma_[v] : v);
            }
        }
        // Alpha needs four samples on both sides; a target alpha slot without a source alpha is
        // left as it was.
        if (targetAlpha && sourceAlpha && targetSamples_ > 3 && sourceSamples_ > 3)
            PutRaw(target, targetBits_, at + 3, targetBits_ == 16 ? src.Get16(i, 3) : src.Get8(i, 3));
    }
}

// Any alpha slot in the target is left as it was. Unlike RgbConvert, gamma is applied here
// whatever the target depth, before widening to 16 bits.
void TPixelConverter::CmykConvert(const void* const* sources, uint8_t* target, int count, uint8_t mask, int planes) {
    SampleSource src = MakeSource(sources, planes, sourceBits_, sourceSamples_, sourceOptions_ & coNeedByteSwap);
    bool bgr = IsBgrOrder(targetScheme_);
    bool gamma = (targetOptions_ & coApplyGamma) != 0;
    for (int i = 0; i < count; ++i) {
        if (!MaskBit(mask)) continue;
        uint8_t rgb[3];
        if (sourceBits_ == 16) {
            uint32_t k = src.Raw(i, 3);
            for (int c = 0; c < 3; ++c) {
                uint32_t v = src.Raw(i, c);
                // The combined ink of a colour and black; for v and k both 32768 it is 49152,
                // giving 255 − 191 = 64.
                int64_t inked = int64_t(v) + k - int64_t(v) * k / 65535;
                rgb[c] = Clamp255(int(255 - inked * 255 / 65535));
            }
        } else {
            int k = int(src.Raw(i, 3));
            for (int c = 0; c < 3; ++c) {
                int v = int(src.Raw(i, c));
                // The integer form of 255 − v − k + v × k / 255; for v 128 and k 64 it gives 32 −
                // 64 − 128 + 255 = 95.
                rgb[c] = Clamp255(v * k / 255 - k - v + 255);
            }
        }
        int64_t at = int64_t(i) * targetSamples_;
        for (int c = 0; c < 3; ++c) {
            uint8_t v = rgb[bgr ? 2 - c : c];
            if (gamma) v = gamma_[v];
            PutRaw(target, targetBits_, at + c, targetBits_ == 16 ? Widen8(v) : v);
        }
    }
}

// Every Lab component is first brought to 8 bits, so 16-bit input loses precision. As a trace,
// with L 50 and a and b 0, fy is about 0.569 and X, Y and Z are about 0.184, so each channel is
// about 47, a mid gray.
void TPixelConverter::LabConvert(const void* const* sources, uint8_t* target, int count, uint8_t mask, int planes) {
    SampleSource src = MakeSource(sources, planes, sourceBits_, sourceSamples_, sourceOptions_ & coNeedByteSwap);
    bool bgr = IsBgrOrder(targetScheme_);
    bool gamma = (targetOptions_ & coApplyGamma) != 0;
    bool byteRange = (sourceOptions_ & coLabByteRange) != 0;
    bool offset = (sourceOptions_ & coLabChromaOffset) != 0;
    for (int i = 0; i < count; ++i) {
        if (!MaskBit(mask)) continue;
        double storedL = src.Get8(i, 0);
        uint32_t sa = src.Get8(i, 1), sb = src.Get8(i, 2);
        // coLabByteRange takes L as 0 to 255 and scales it to 0 to 100; without it the stored
        // value is used as L.
        double L = byteRange ? storedL * 0.39215686274509803922 : storedL;
        // With coLabChromaOffset a and b are stored with 128 added; without it they are signed
        // bytes, so 200 reads as −56.
        double a = offset ? double(int(sa) - 128) : double(int8_t(uint8_t(sa)));
        double b = offset ? double(int(sb) - 128) : double(int8_t(uint8_t(sb)));
        double X, Y, Z;
        if (L < 7.9996) {
            Y = L * 0.0011070519;
            X = Y + a * 0.0002568383;
            Z = Y - b * 0.0006420958;
        } else {
            double fy = (L + 16) * 0.008620689655172413793;
            double fx = fy + a * 0.002, fz = fy - b * 0.005;
            X = fx * fx * fx;
            Y = fy * fy * fy;
            Z = fz * fz * fz;
        }
        double channel[3] = {
            255 * (2.998 * X - 1.458 * Y - 0.541 * Z),
            255 * (-0.952 * X + 1.893 * Y + 0.059 * Z),
            255 * (0.099 * X - 0.198 * Y + 1.099 * Z),
        };
        int64_t at = int64_t(i) * targetSamples_;
        for (int c = 0; c < 3; ++c) {
            double d = channel[bgr ? 2 - c : c];
            // Channels are clamped to 0 to 255 before rounding, so out-of-gamut colours saturate.
            uint8_t v = d <= 0 ? 0 : d >= 255 ? 255 : uint8_t(std::nearbyint(d));
            if (gamma) v = gamma_[v];
            PutRaw(target, targetBits_, at + c, targetBits_ == 16 ? Widen8(v) : v);
        }
    }
}

TPalette TPixelConverter::MakeIndexedPalette(const void* colorMap, int entryCount, TColorMapLayout layout) {
    TPalette pal;
    // At most 256 entries are read. With a null map every entry stays black. The planar layouts
    // step by the entryCount given, not by the clamped count.
    int n = entryCount < 0 ? 0 : entryCount > 256 ? 256 : entryCount;
    const uint8_t* map = static_cast<const uint8_t*>(colorMap);
    bool swap = (sourceOptions_ & coNeedByteSwap) != 0;
    bool gamma = (targetOptions_ & coApplyGamma) != 0;
    auto word = [&](int64_t index) {
        uint16_t v;
        std::memcpy(&v, map + 2 * index, 2);
        if (swap) v = uint16_t((v >> 8) | (v << 8));
        return uint8_t(Reduce16(v));
    };
    uint8_t r[256] = {}, g[256] = {}, b[256] = {};
    for (int i = 0; i < n && map; ++i) {
        switch (layout) {
        case TColorMapLayout::Interleaved8x3: r[i] = map[3 * i], g[i] = map[3 * i + 1], b[i] = map[3 * i + 2]; break;
        case TColorMapLayout::Interleaved8x4: r[i] = map[4 * i], g[i] = map[4 * i + 1], b[i] = map[4 * i + 2]; break;
        case TColorMapLayout::Interleaved16x3: r[i] = word(3 * i), g[i] = word(3 * i + 1), b[i] = word(3 * i + 2); break;
        case TColorMapLayout::Planar8: r[i] = map[i], g[i] = map[entryCount + i], b[i] = map[2 * entryCount + i]; break;
        case TColorMapLayout::Planar16: r[i] = word(i), g[i] = word(entryCount + i), b[i] = word(2 * entryCount + i); break;
        }
        if (gamma) r[i] = gamma_[r[i]], g[i] = gamma_[g[i]], b[i] = gamma_[b[i]];
    }
    pal.palNumEntries = uint16_t(n);
    // TRgbQuad holds blue, green, red and a zero byte in that order.
    for (int i = 0; i < n; ++i) pal.palPalEntry[i] = TRgbQuad{b[i], g[i], r[i], 0};

    // When the source depth, taken as at most 8 bits, differs from the target depth, the palette
    // is resampled to one entry per target value, entry i taking entry i × sourceMax / targetMax.
    // From 8 to 4 bits, entry 1 takes entry 17; any index at or past n gives black.
    if (targetBits_ <= 8) {
        int sourceMax = (1 << (sourceBits_ > 8 ? 8 : sourceBits_)) - 1;
        int targetMax = (1 << targetBits_) - 1;
        if (sourceMax != targetMax) {
            TPalette resampled;
            resampled.palNumEntries = uint16_t(targetMax + 1);
            for (int i = 0; i <= targetMax; ++i) {
                int from = i * sourceMax / targetMax;
                resampled.palPalEntry[i] = from < n ? pal.palPalEntry[from] : TRgbQuad{};
            }
            return resampled;
        }
    }
    // An empty palette still reports one entry.
    if (pal.palNumEntries == 0) pal.palNumEntries = 1;
    return pal;
}

// The depth is target bits times samples, capped at 8. The step rounds down, so a 3-bit palette
// runs 0, 36, … 252 rather than reaching 255; minIsWhite writes the ramp in reverse.
TPalette TPixelConverter::MakeGrayPalette(bool minIsWhite) {
    int bits = targetBits_ * targetSamples_;
    if (bits > 8) bits = 8;
    int entries = 1 << bits;
    int step = 255 / (entries - 1);
    bool gamma = (targetOptions_ & coApplyGamma) != 0;
    TPalette pal;
    pal.palNumEntries = uint16_t(entries);
    for (int i = 0; i < entries; ++i) {
        uint8_t v = uint8_t(i * step);
        if (gamma) v = gamma_[v];
        pal.palPalEntry[minIsWhite ? entries - 1 - i : i] = TRgbQuad{v, v, v, 0};
    }
    return pal;
}

} // namespace lumora
