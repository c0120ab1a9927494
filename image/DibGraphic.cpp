/*
 * Holds a device-independent bitmap in memory: a bitmap info header, a row buffer, a palette for
 * the indexed formats and a nearest-colour matcher built from that palette. NewImage allocates the
 * pixel buffer; Assign copies another object's image through it, and TakeImage moves the buffer
 * over instead. LoadFromStream either calls the format's LoadImageFromStream once or, for
 * multi-image streams, loads each image into its own frame object and shows a frame by assigning
 * it into this object. AnimationTick steps through those frames, and timerEnabled_ tracks whether
 * stepping should run.
 */
#include "image/DibGraphic.h"

#include "common/AtomicFile.h"
#include "common/TextFormat.h"
#include "image/ImageGuard.h"
#include "image/RgbToPaletteConverter.h"

#include <cmath>
#include <cstring>

namespace lumora {

// ---- format helpers ----

std::string ImageFormatText(int format) {
    switch (format) {
    case ifBW: return "B/W";
    case ifGray4: return "4bpp gray";
    case ifGray8: return "8bpp gray";
    case ifColor4: return "4bpp color";
    case ifColor8: return "8bpp color";
    case ifRGB24: return "24bpp color";
    default: return "";
    }
}

int FormatBitCount(int format) {
    // Masking with 0x7F ignores the top bit, so a value with that bit set gives the same count as
    // without it; values 1 and 3 share 4 bits, 2 and 4 share 8.
    switch (format & 0x7F) {
    case 0: return 1;
    case 1:
    case 3: return 4;
    case 2:
    case 4: return 8;
    case 5: return 24;
    default: throw EZudeveraError("Invalid image format");
    }
}

TImageFormat BitCountToFormat(int bitCount) {
    // Indexed bit counts map to the colour formats, never to the gray ones.
    switch (bitCount) {
    case 1: return ifBW;
    case 4: return ifColor4;
    case 8: return ifColor8;
    case 24: return ifRGB24;
    default: throw EZudeveraError("Unsupported bit count");
    }
}

TPalette TPalette::FromRgb(const uint8_t* rgb, int count) {
    TPalette p;
    // Clamped to 0..256; the source is read as red, green, blue triples and stored reversed as
    // blue, green, red.
    p.palNumEntries = uint16_t(count < 0 ? 0 : count > 256 ? 256 : count);
    for (int i = 0; i < p.palNumEntries; ++i)
        p.palPalEntry[i] = TRgbQuad{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    return p;
}

TPalette TPalette::Gray(int count) {
    TPalette p;
    p.palNumEntries = uint16_t(count < 1 ? 1 : count > 256 ? 256 : count);
    // Even spacing from 0: 16 entries give step 255/15 = 17 and a last entry of 255, but 3 entries
    // give step 127 and a last entry of 254.
    int step = p.palNumEntries > 1 ? 255 / (p.palNumEntries - 1) : 0;
    for (int i = 0; i < p.palNumEntries; ++i) {
        uint8_t v = uint8_t(i * step);
        p.palPalEntry[i] = TRgbQuad{v, v, v, 0};
    }
    return p;
}

namespace {

const uint8_t Color4Table[16][3] = {
    {0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 170, 0},  {0, 0, 170},    {170, 0, 170},
    {0, 85, 170},  {170, 170, 170}, {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
    {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
};

// Built once, on the first call to Defaults().
struct DefaultPalettes {
    TPalette bw, gray4, gray8, color4, color8;

    DefaultPalettes() {
        bw.palNumEntries = 2;
        bw.palPalEntry[1] = TRgbQuad{255, 255, 255, 0};
        gray4.palNumEntries = 16;
        for (int i = 0; i < 16; ++i) {
            // 15 * 17 = 255, so the 16 levels span 0..255.
            uint8_t v = uint8_t(i * 17);
            gray4.palPalEntry[i] = TRgbQuad{v, v, v, 0};
        }
        gray8.palNumEntries = 256;
        for (int i = 0; i < 256; ++i) gray8.palPalEntry[i] = TRgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        color4.palNumEntries = 16;
        for (int i = 0; i < 16; ++i)
            color4.palPalEntry[i] = TRgbQuad{Color4Table[i][2], Color4Table[i][1], Color4Table[i][0], 0};

        // The VGA default palette, stored as (blue, green, red).
        color8.palNumEntries = 256;
        // The first 16 entries repeat the 4-bit colour palette.
        for (int i = 0; i < 16; ++i) color8.palPalEntry[i] = color4.palPalEntry[i];
        static const uint8_t Ramp[16] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};
        for (int i = 0; i < 16; ++i) color8.palPalEntry[16 + i] = TRgbQuad{Ramp[i], Ramp[i], Ramp[i], 0};
        static const uint8_t Levels[9][5] = {
            {0, 65, 125, 190, 255}, {125, 158, 190, 223, 255}, {182, 199, 219, 235, 255},
            {0, 28, 56, 85, 113},   {56, 69, 85, 97, 113},     {81, 89, 97, 105, 113},
            {0, 16, 32, 48, 65},    {32, 40, 48, 56, 65},      {44, 48, 52, 60, 65},
        };
        // The cycle of level numbers; the triple is stored as (blue, green, red).
        static const uint8_t Cycle[24][3] = {
            {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
            {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
            {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
        };
        // 9 level rows times 24 cycle steps fill 216 entries, 32 through 247; the loop after this
        // one sets 248..255 to black.
        int entry = 32;
        for (const auto& level : Levels)
            for (const auto& c : Cycle) color8.palPalEntry[entry++] = TRgbQuad{level[c[0]], level[c[1]], level[c[2]], 0};
        for (; entry < 256; ++entry) color8.palPalEntry[entry] = TRgbQuad{0, 0, 0, 0};
    }
};

const DefaultPalettes& Defaults() {
    // A function-local static, so C++ initialises it once, and thread-safely, on first use.
    static const DefaultPalettes palettes;
    return palettes;
}

// Halves to even, as the resolution conversions require.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

} // namespace

// Only indexed formats have a default; 24-bit throws.
const TPalette& DefaultPalette(TImageFormat format) {
    const auto& d = Defaults();
    switch (format) {
    case ifBW: return d.bw;
    case ifGray4: return d.gray4;
    case ifGray8: return d.gray8;
    case ifColor4: return d.color4;
    case ifColor8: return d.color8;
    default: throw EZudeveraError("Invalid image format");
    }
}

int ScreenDpi() { return 96; }

// Converts through inches per meter: 96 dpi gives 3779.53, rounded to 3780.
int32_t DpiToPelsPerMeter(int dpi) { return RoundEven(double(dpi) * 39.370078740157480317); }

// 3780 * 0.0254 = 96.01, giving 96.
int PelsPerMeterToDpi(int32_t pelsPerMeter) { return RoundEven(double(pelsPerMeter) * 0.0254); }

// ---- TDibGraphic ----

TDibGraphic::TDibGraphic() = default;

TDibGraphic::~TDibGraphic() {
    timerEnabled_ = false;
    frames_.clear();
    FreeImage();
}

void TDibGraphic::SetWidth(int) { throw EZudeveraError("Dimensions must be changed with NewImage"); }
void TDibGraphic::SetHeight(int) { throw EZudeveraError("Dimensions must be changed with NewImage"); }

// Leaves format_ and the palette entry count as they were; only palette entry 0 is zeroed.
void TDibGraphic::FreeImage() {
    matcher_.reset();
    bits_.reset();
    header_ = TBitmapInfoHeader{};
    palette_.palPalEntry[0] = TRgbQuad{};
    stride_ = 0;
}

void TDibGraphic::NewImage(int width, int height, TImageFormat format, const TPalette* palette, int xDpi, int yDpi) {
    // Frees first, and the catch at the end frees again, so any throw below leaves the object
    // empty.
    FreeImage();
    try {
        format_ = format;
        // Checked before FormatBitCount, whose mask would otherwise fold out-of-range values onto
        // valid ones.
        if (int(format) > 5) throw EZudeveraError("Invalid image format");
        int bits = FormatBitCount(format);
        CheckImageSize(width, height, bits);
        TPalette pal{};
        if (format != ifRGB24) {
            pal = palette ? *palette : DefaultPalette(format);
            // A palette with 0 or more than 256 entries gets 2^bits entries instead, 16 for 4
            // bits.
            if (pal.palNumEntries == 0 || pal.palNumEntries > 256) pal.palNumEntries = uint16_t(1u << (bits > 8 ? 8 : bits));
            pal.palVersion = 0x300;
        }
        TBitmapInfoHeader h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = uint16_t(bits);
        h.biCompression = 0;
        int64_t stride = DibStride(width, bits);
        // Stride times height is computed in 64 bits before being narrowed into the header.
        h.biSizeImage = uint32_t(stride * height);
        h.biClrUsed = format == ifRGB24 ? 0 : pal.palNumEntries;
        h.biClrImportant = 0;
        h.biXPelsPerMeter = DpiToPelsPerMeter(xDpi ? xDpi : ScreenDpi());
        h.biYPelsPerMeter = DpiToPelsPerMeter(yDpi ? yDpi : ScreenDpi());

        size_t size = size_t(stride) * size_t(height);
        std::unique_ptr<uint8_t[]> bits_mem;
        try {
            // The buffer is left uninitialised, so a new image's pixels hold whatever the memory
            // held until written.
            bits_mem = std::make_unique_for_overwrite<uint8_t[]>(size);
        } catch (const std::bad_alloc&) {
            // Allocation failure is reported as an EZudeveraError like the other checks here.
            throw EZudeveraError("CreateDibSection failed");
        }
        // State is committed only after allocation succeeded.
        header_ = h;
        stride_ = int(stride);
        bits_ = std::move(bits_mem);
        palette_ = TPalette{};
        if (format != ifRGB24) {
            palette_ = pal;
            // The matcher is built from this object's own palette_ member.
            matcher_ = std::make_unique<TRgbToPaletteConverter>(palette_);
        }
    } catch (...) {
        FreeImage();
        throw;
    }
}

void TDibGraphic::SetPaletteEntries(const TPalette& palette) {
    // Ignored for 24-bit or empty images; otherwise the header count and the matcher follow the
    // new palette, so SetPixel uses it at once.
    if (format_ == ifRGB24 || Empty()) return;
    palette_ = palette;
    palette_.palVersion = 0x300;
    header_.biClrUsed = palette_.palNumEntries;
    matcher_ = std::make_unique<TRgbToPaletteConverter>(palette_);
}

void TDibGraphic::Assign(const TDibGraphic* source) {
    if (source == this) return;
    FreeImage();
    // An empty or zero-sized source leaves this object empty after FreeImage.
    if (source && !source->Empty() && source->Width() > 0 && source->Height() > 0) {
        NewImage(source->Width(), source->Height(), source->ImageFormat(),
                 source->ImageFormat() == ifRGB24 ? nullptr : &source->palette_, source->XDpi(), source->YDpi());
        // The exact pels-per-meter values are copied, since the DPI round trip can change them:
        // 3779 becomes 96 dpi, which returns as 3780.
        header_.biXPelsPerMeter = source->header_.biXPelsPerMeter;
        header_.biYPelsPerMeter = source->header_.biYPelsPerMeter;
        frameDelay_ = source->frameDelay_;
        std::memcpy(bits_.get(), source->bits_.get(), ImageSize());
    }
}

void TDibGraphic::TakeImage(TDibGraphic& source) {
    if (&source == this) return;
    FreeImage();
    format_ = source.format_;
    header_ = source.header_;
    stride_ = source.stride_;
    bits_ = std::move(source.bits_);
    palette_ = source.palette_;
    frameDelay_ = source.frameDelay_;
    // The colour matcher refers to the palette of its own object.
    if (bits_ && format_ != ifRGB24) matcher_ = std::make_unique<TRgbToPaletteConverter>(palette_);
    // Emptied only after its buffer has been moved out.
    source.FreeImage();
}

void TDibGraphic::LoadFromStream(TStream& stream) {
    // Animation is off while loading and is restored on every exit, exceptions included.
    struct AnimateRestore {
        TDibGraphic& g;
        bool saved;
        ~AnimateRestore() { g.SetAnimate(saved); }
    } restore{*this, animate_};
    SetAnimate(false);

    // Each frame is loaded from this same starting position.
    int64_t start = stream.Position();
    int count = 1;
    if (multiImage_) {
        count = GetImageCount(stream);
        // A single image turns multiImage_ off, so later loads take the single-image path.
        if (count == 1) multiImage_ = false;
    }
    if (multiImage_) {
        frames_.clear();
        currentFrame_ = -1;
        for (int i = 1; i <= count; ++i) {
            auto frame = NewInstance();
            stream.SetPosition(start);
            // Image numbers given to LoadImageFromStream count from 1.
            frame->LoadImageFromStream(stream, i);
            frames_.push_back(std::move(frame));
        }
        // currentFrame_ was set to -1, so this call is not skipped as already shown.
        ShowFrame(1);
    } else {
        LoadImageFromStream(stream, imageIndex_);
    }
}

void TDibGraphic::SaveToStream(TStream&) {}

void TDibGraphic::LoadFromFile(const std::string& path) {
    TFileStream file(path, FileMode::OpenRead);
    LoadFromStream(file);
}

void TDibGraphic::SaveToFile(const std::string& path) {
    // The bytes come from SaveToStream, written into the stream WriteFileAtomically supplies.
    WriteFileAtomically(path, [this](TStream& out) { SaveToStream(out); });
}

int TDibGraphic::GetImageCount(TStream&) { return 1; }

void TDibGraphic::LoadImageFromStream(TStream&, int) {}

void TDibGraphic::AppendToStream(TStream&) {
    throw EZudeveraError(Format("The %s format does not support multiple images", ClassName().c_str()));
}

uint32_t TDibGraphic::GetPixel(int x, int y) const {
    const uint8_t* row = ScanLine(y);
    if (format_ == ifRGB24) {
        const uint8_t* p = row + 3 * x;
        // Packs the three stored bytes first-lowest, the same order SetPixel writes them.
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    return QuadToColor(palette_.palPalEntry[GetPixelIndex(x, y)]);
}

void TDibGraphic::SetPixel(int x, int y, uint32_t color) {
    if (format_ == ifRGB24) {
        uint8_t* p = ScanLine(y) + 3 * x;
        p[0] = uint8_t(color);
        p[1] = uint8_t(color >> 8);
        p[2] = uint8_t(color >> 16);
        return;
    }
    // Indexed images store the index of the nearest palette entry; the top byte of color is
    // dropped.
    SetPixelIndex(x, y, matcher_->NearestIndex(color & 0xFFFFFF));
}

int TDibGraphic::GetPixelIndex(int x, int y) const {
    const uint8_t* row = ScanLine(y);
    switch (header_.biBitCount) {
    // The leftmost pixel is the most significant bit: x = 10 reads byte 1, bit 7 - 2 = 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even x sits in the high nibble and odd x in the low one.
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    default: throw EZudeveraError("The image does not have a palette");
    }
}

void TDibGraphic::SetPixelIndex(int x, int y, int index) {
    uint8_t* row = ScanLine(y);
    switch (header_.biBitCount) {
    case 1: {
        // Setting or clearing only this bit keeps the other seven pixels of the byte.
        uint8_t mask = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = (index & 1) ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
        break;
    case 8: row[x] = uint8_t(index); break;
    default: throw EZudeveraError("The image does not have a palette");
    }
}

void TDibGraphic::ShowFrame(int n) {
    // Showing the frame already displayed does nothing; frames count from 1.
    if (n == currentFrame_) return;
    if (n < 1 || n > FrameCount()) throw EZudeveraError(Format("Frame %d does not exist", n));
    // Assigning a frame must not drop the frame list.
    auto frames = std::move(frames_);
    Assign(frames[size_t(n - 1)].get());
    // The list is put back after Assign has copied the frame's image.
    frames_ = std::move(frames);
    currentFrame_ = n;
}

void TDibGraphic::SetAnimate(bool on) {
    animate_ = on;
    // Stepping is enabled only when there are frames to step through.
    timerEnabled_ = on && !frames_.empty();
}

void TDibGraphic::AnimationTick() {
    if (frames_.empty()) return;
    // Off while the frame is switched, then set back to follow animate_.
    timerEnabled_ = false;
    // Wraps to frame 1 after the last frame, or when nothing has been shown (-1): with 3 frames, 3
    // goes to 1.
    int next = currentFrame_ >= FrameCount() || currentFrame_ < 1 ? 1 : currentFrame_ + 1;
    ShowFrame(next);
    timerEnabled_ = animate_;
}

} // namespace lumora
