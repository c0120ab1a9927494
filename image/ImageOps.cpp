// Mirror, gamma, colour increase, drawing one raster into another, BMP output.
#include "image/ImageOps.h"

#include "image/BmpGraphic.h"
#include "image/ImageGuard.h"
#include "image/ImageOpsRows.h"
#include "image/RgbToPaletteConverter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumora {

using namespace ops;

namespace {

// Replaces the palette of an image in place. The setter is protected; a
// member pointer taken through a derived class reaches it legally.
struct TPaletteAccess : TDibGraphic {
    // Naming SetPaletteEntries through this derived class passes the protected access check; the
    // member pointer is then applied to any TDibGraphic.
    static void Set(TDibGraphic& image, const TPalette& palette) {
        (image.*(&TPaletteAccess::SetPaletteEntries))(palette);
    }
};

} // namespace

namespace ops {

// Returns source itself when it is already 24-bit or plain 8-bit gray; otherwise returns *holder,
// which lives only as long as holder.
const TDibGraphic& AsDirect(const TDibGraphic& source, std::unique_ptr<TDibGraphic>& holder) {
    if (source.ImageFormat() == ifRGB24 || IsPlainGray8(source)) return source;
    const bool gray = HandledAsGray(source);
    // Checked before NewLike allocates the copy.
    CheckImageSize(source.Width(), source.Height(), gray ? 8 : 24);
    holder = NewLike(source, source.Width(), source.Height(), gray ? ifGray8 : ifRGB24, nullptr);
    const TPaletteLut lut(source.Palette());
    for (int y = 0; y < source.Height(); ++y) {
        if (gray)
            ExpandRowGray(source, lut, y, 0, source.Width(), holder->ScanLine(y));
        else
            ExpandRowBgr(source, lut, y, 0, source.Width(), holder->ScanLine(y));
    }
    return *holder;
}

} // namespace ops

// Returns a new 24-bit image even when source already is one; any other bit count throws.
std::unique_ptr<TDibGraphic> IncreaseColors(const TDibGraphic& source, int bitsPerPixel) {
    CheckNotEmpty(source);
    if (bitsPerPixel != 24) throw EZudeveraError("Unsupported bit count");
    CheckImageSize(source.Width(), source.Height(), 24);
    auto target = NewLike(source, source.Width(), source.Height(), ifRGB24, nullptr);
    const TPaletteLut lut(source.Palette());
    for (int y = 0; y < source.Height(); ++y)
        ExpandRowBgr(source, lut, y, 0, source.Width(), target->ScanLine(y));
    return target;
}

void MirrorImage(TDibGraphic& image, bool horizontal, bool vertical) {
    CheckNotEmpty(image);
    const int w = image.Width(), h = image.Height(), bits = image.BitCount();
    if (horizontal) {
        std::vector<uint8_t> copy(size_t(image.Stride()));
        for (int y = 0; y < h; ++y) {
            uint8_t* row = image.ScanLine(y);
            if (bits == 24) {
                // Swaps 3-byte pixels from both ends inward; an odd middle pixel stays.
                for (int a = 0, b = w - 1; a < b; ++a, --b)
                    for (int c = 0; c < 3; ++c)
                        std::swap(row[3 * a + c], row[3 * b + c]);
            } else if (bits == 8) {
                std::reverse(row, row + w);
            } else {
                // Packed indices read from an untouched copy because writing a pixel changes bytes
                // that later reads still need.
                std::memcpy(copy.data(), row, copy.size());
                for (int x = 0; x < w; ++x)
                    SetIndex(row, x, bits, GetIndex(copy.data(), w - 1 - x, bits));
            }
        }
    }
    if (vertical) {
        const size_t stride = size_t(image.Stride());
        std::vector<uint8_t> swap(stride);
        // Whole strides are swapped, padding included.
        for (int a = 0, b = h - 1; a < b; ++a, --b) {
            std::memcpy(swap.data(), image.ScanLine(a), stride);
            std::memcpy(image.ScanLine(a), image.ScanLine(b), stride);
            std::memcpy(image.ScanLine(b), swap.data(), stride);
        }
    }
}

void ApplyGamma(TDibGraphic& image, int gammaTimes10) {
    CheckNotEmpty(image);
    if (gammaTimes10 <= 0) throw EZudeveraError("Invalid gamma value");
    uint8_t table[256];
    // E.g. gammaTimes10 = 20 gives exponent 0.5, so 64 maps to round(255 × √(64 / 255)) = 128.
    const double exponent = 10.0 / gammaTimes10;
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(std::lround(255.0 * std::pow(v / 255.0, exponent)));
    // Every colour byte of a row is mapped; the padding is left alone.
    if (image.ImageFormat() == ifRGB24) {
        const size_t n = size_t(image.Width()) * 3;
        for (int y = 0; y < image.Height(); ++y) {
            uint8_t* row = image.ScanLine(y);
            for (size_t i = 0; i < n; ++i)
                row[i] = table[row[i]];
        }
        return;
    }
    // For palette images only the palette changes; pixel indices stay.
    TPalette palette = image.Palette();
    for (int i = 0; i < palette.palNumEntries; ++i) {
        TRgbQuad& q = palette.palPalEntry[i];
        q.rgbRed = table[q.rgbRed], q.rgbGreen = table[q.rgbGreen], q.rgbBlue = table[q.rgbBlue];
    }
    TPaletteAccess::Set(image, palette);
}

void DrawImage(const TDibGraphic& source, const TImageRect* sourceRect, TDibGraphic& target,
               const TImageRect& targetRect) {
    CheckNotEmpty(source);
    CheckNotEmpty(target);
    TImageRect src{0, 0, source.Width(), source.Height()};
    if (sourceRect) {
        src = *sourceRect;
        if (src.left < 0 || src.top < 0 || src.right > source.Width() ||
            src.bottom > source.Height() || src.Width() < 1 || src.Height() < 1)
            throw EZudeveraError("Source rectangle outside the image");
    }
    if (targetRect.Width() < 1 || targetRect.Height() < 1)
        throw EZudeveraError("Invalid image size");
    // The visible part of the target rectangle.
    const int cx0 = std::max(targetRect.left, 0), cy0 = std::max(targetRect.top, 0);
    const int cx1 = std::min(targetRect.right, target.Width()),
              cy1 = std::min(targetRect.bottom, target.Height());
    // A rectangle wholly outside the target draws nothing.
    if (cx0 >= cx1 || cy0 >= cy1) return;

    // Shrinking is area-averaged first, so that nothing is lost between samples.
    std::unique_ptr<TDibGraphic> shrunk;
    const TDibGraphic* from = &source;
    // On either axis shrinking, the source part is first scaled to at most the target size, e.g. a
    // 400 × 100 part into 200 × 200 becomes 200 × 100.
    if (targetRect.Width() < src.Width() || targetRect.Height() < src.Height()) {
        shrunk = ScaleImage(source, std::min(targetRect.Width(), src.Width()),
                            std::min(targetRect.Height(), src.Height()), sfSmooth, &src);
        from = shrunk.get();
        // The shrunk copy already holds only the chosen part.
        src = TImageRect{0, 0, shrunk->Width(), shrunk->Height()};
    }

    const int64_t tw = targetRect.Width(), th = targetRect.Height();
    std::vector<int> xs(size_t(cx1 - cx0));
    for (int x = cx0; x < cx1; ++x)
        xs[size_t(x - cx0)] =
            src.left + int(((2 * int64_t(x - targetRect.left) + 1) * src.Width()) / (2 * tw));

    const TPaletteLut lut(from->Palette());
    // With equal palettes, indices are copied directly, with no colour matching.
    const bool sameIndices = from->ImageFormat() != ifRGB24 && target.ImageFormat() != ifRGB24 &&
                             from->Palette().palNumEntries == target.Palette().palNumEntries &&
                             std::equal(from->Palette().palPalEntry,
                                        from->Palette().palPalEntry + from->Palette().palNumEntries,
                                        target.Palette().palPalEntry);
    std::unique_ptr<TRgbToPaletteConverter> matcher;
    // Palette targets with a different palette map each colour to the nearest target entry.
    if (target.ImageFormat() != ifRGB24 && !sameIndices)
        matcher = std::make_unique<TRgbToPaletteConverter>(target.Palette());
    std::vector<uint8_t> bgr(size_t(src.Width()) * 3);
    const int fromBits = from->BitCount(), targetBits = target.BitCount();
    for (int y = cy0; y < cy1; ++y) {
        const int sy =
            src.top + int(((2 * int64_t(y - targetRect.top) + 1) * src.Height()) / (2 * th));
        uint8_t* out = target.ScanLine(y);
        if (sameIndices) {
            const uint8_t* in = from->ScanLine(sy);
            for (int x = cx0; x < cx1; ++x)
                SetIndex(out, x, targetBits, GetIndex(in, xs[size_t(x - cx0)], fromBits));
            continue;
        }
        // Expands the sampled source row's visible span to blue, green, red bytes once; xs then
        // picks from it.
        ExpandRowBgr(*from, lut, sy, src.left, src.Width(), bgr.data());
        for (int x = cx0; x < cx1; ++x) {
            const uint8_t* p = bgr.data() + 3 * size_t(xs[size_t(x - cx0)] - src.left);
            if (targetBits == 24) {
                uint8_t* q = out + 3 * size_t(x);
                q[0] = p[0], q[1] = p[1], q[2] = p[2];
            } else {
                // bgr holds blue, green, red, so the bytes are passed in reverse order.
                SetIndex(out, x, targetBits, matcher->NearestIndex(MakeColor(p[2], p[1], p[0])));
            }
        }
    }
}

void WriteImageBmp(const TDibGraphic& image, const std::string& path) {
    CheckNotEmpty(image);
    TBmpGraphic bmp;
    // Copies the image into a TBmpGraphic so its own file writer does the output.
    bmp.Assign(&image);
    bmp.SaveToFile(path);
}

} // namespace lumora
