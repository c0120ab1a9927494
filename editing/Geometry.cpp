/*
 * Geometric and colour edits of the picture: rotation, scaling, selection and zoom helpers, crop
 * and trim, borders, red eye, gray and colour reduction, and aspect modes. Planning functions such
 * as PlanScale and PlanReduce only compute sizes, flags and a command record string.
 * RotatePicture, ScalePicture and ReducePicture then do the work. They catch std::exception into
 * an optional error string and move the new pixels into the caller's object through Replace.
 * CropRecord packs a block into two integers, and CropBlockFromPacked unpacks them again.
 */
#include "editing/Geometry.h"

#include "editing/EditingState.h"
#include "image/ImageErrors.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace lumora {

namespace {

void SetError(std::string* error, const char* text) {
    // A null error pointer means the caller wants no message.
    if (error) *error = text;
}

// Replaces image by result, keeping the object (and its class) the viewer holds.
void Replace(TDibGraphic& image, std::unique_ptr<TDibGraphic> result) {
    // Moves the result's pixels into the existing object, so references the caller holds stay
    // valid.
    image.TakeImage(*result);
}

// 4-bit pixels put even x in the high nibble, and 1-bit pixels are packed most significant bit
// first. For x = 5 at 4 bits, the pixel is the low nibble of byte 2.
int IndexAt(const uint8_t* row, int x, int bits) {
    if (bits == 8) return row[x];
    if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void SetIndexAt(uint8_t* row, int x, int bits, int v) {
    if (bits == 8) {
        row[x] = uint8_t(v);
    } else if (bits == 4) {
        const int shift = (x & 1) ? 0 : 4;
        // Clears the target nibble or bit before OR-ing in v, so neighbouring pixels in the same
        // byte survive.
        row[x >> 1] = uint8_t((row[x >> 1] & ~(0x0F << shift)) | ((v & 0x0F) << shift));
    } else {
        const int shift = 7 - (x & 7);
        row[x >> 3] = uint8_t((row[x >> 3] & ~(1 << shift)) | ((v & 1) << shift));
    }
}

// Whether pixel x of row equals the reference pixel ref (raw bytes or index).
bool SamePixel(const uint8_t* row, int x, int bits, const uint8_t* ref, int refIndex) {
    // 24-bit pixels compare their three raw bytes. Indexed formats compare palette indices, never
    // colours.
    if (bits == 24) {
        const uint8_t* p = row + size_t(x) * 3;
        return p[0] == ref[0] && p[1] == ref[1] && p[2] == ref[2];
    }
    return IndexAt(row, x, bits) == refIndex;
}

} // namespace

// ---- Rotation ----

std::string RotateRecord(int libraryAngle) {
    // Converts hundredths to whole degrees with truncation and records 360 minus that. For example
    // 9000 gives "ROTATE=270".
    return "ROTATE=" + std::to_string(360 - libraryAngle / 100);
}

bool RotatePicture(TDibGraphic& image, int hundredths, uint32_t backgroundColorRef,
                   std::string* error) {
    if (image.Empty()) {
        SetError(error, "No picture");
        return false;
    }
    // The library takes its background with blue in the low byte.
    const uint32_t background =
        MakeColor(uint8_t(backgroundColorRef & 0xFF), uint8_t((backgroundColorRef >> 8) & 0xFF),
                  uint8_t((backgroundColorRef >> 16) & 0xFF));
    try {
        // If RotateImage throws, Replace never runs and the image stays as it was.
        Replace(image, RotateImage(image, LibraryAngle(hundredths), background));
        return true;
    } catch (const std::exception& e) {
        SetError(error, e.what());
        return false;
    }
}

TValueDialogSetup RotateDialogSetup(bool fine) {
    // Fine mode works in hundredths of a degree, so every value is 100 times the coarse one.
    if (fine)
        return {"Rotate image (deg.)", 1, 35999, 9000, 300, {3000, 4500, 6000, 9000, 18000, 27000}};
    return {"Rotate image (deg.)", 1, 359, 90, 3, {30, 45, 60, 90, 180, 270}};
}

// ---- Resize and resample ----

int CopyModeFlags(int copyMode) {
    // Modes 1 and 2 pass through as flags; any other mode becomes sfSmooth.
    return copyMode == 1 || copyMode == 2 ? copyMode : sfSmooth;
}

int InitialCopyMode(int bitsPerPixel) {
    return bitsPerPixel < 2 ? 1 : 0;
}

std::optional<TScalePlan> PlanScale(TSizeCommand command, int bitsPerPixel, int width, int height,
                                    int newWidth, int newHeight, int copyMode) {
    // Pictures below 8 bits cannot be resampled, so the command falls back to a plain resize.
    if (command == TSizeCommand::Resample && bitsPerPixel < 8) command = TSizeCommand::Resize;
    // −1 for both sides means no size was given.
    if (newWidth == -1 && newHeight == -1) return std::nullopt;
    if (newWidth < MinPictureSide || newWidth > MaxPictureSide || newHeight < MinPictureSide ||
        newHeight > MaxPictureSide)
        return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    // An unchanged size plans nothing and produces no record.
    if (newWidth == width && newHeight == height) return std::nullopt;
    // Resampling needs both new sides above 15.
    if (command == TSizeCommand::Resample && (newWidth <= 15 || newHeight <= 15))
        return std::nullopt;

    TScalePlan plan;
    plan.Command = command;
    plan.Flags = CopyModeFlags(copyMode);
    // Resize takes two steps only when it narrows the width and keeps the height. Resample takes
    // two steps whenever either side shrinks.
    const bool twoSteps = command == TSizeCommand::Resize ? newWidth < width && newHeight == height
                                                          : newWidth < width || newHeight < height;
    // The first step goes to twice the new size; it is left out when it would
    // hold more pixels than the picture itself, which only costs time and
    // memory (and could refuse a picture the single step scales).
    if (twoSteps && int64_t(4) * newWidth * newHeight <= int64_t(width) * height)
        plan.Steps.emplace_back(2 * newWidth, 2 * newHeight);
    plan.Steps.emplace_back(newWidth, newHeight);
    plan.Record = std::string(command == TSizeCommand::Resize ? "RESIZE=" : "RESAMPLE=") +
                  std::to_string(newWidth) + "," + std::to_string(newHeight);
    return plan;
}

bool ScalePicture(TDibGraphic& image, const TScalePlan& plan, std::string* error) {
    if (image.Empty()) {
        SetError(error, "No picture");
        return false;
    }
    try {
        std::unique_ptr<TDibGraphic> current;
        for (const auto& [w, h] : plan.Steps)
            current = ScaleImage(current ? *current : image, w, h, plan.Flags);
        // An empty plan leaves current null and fails without setting an error text.
        if (!current) return false;
        Replace(image, std::move(current));
        return true;
    } catch (const std::exception& e) {
        SetError(error, e.what());
        return false;
    }
}

// ---- Selection ----

TImageRect SelectedBlock(const TSelection& sel, int width, int height) {
    // A corner outside the image yields the default rectangle. Otherwise the extent is |X2 − X1|
    // by |Y2 − Y1| from (X1, Y1), clipped to the image's right and bottom edges.
    TImageRect r;
    if (sel.X1 < 0 || sel.Y1 < 0 || sel.X1 >= width || sel.Y1 >= height) return r;
    const int w = std::min(std::abs(sel.X2 - sel.X1), width - sel.X1);
    const int h = std::min(std::abs(sel.Y2 - sel.Y1), height - sel.Y1);
    r.left = sel.X1;
    r.top = sel.Y1;
    r.right = sel.X1 + w;
    r.bottom = sel.Y1 + h;
    return r;
}

bool SelectionInside(const TSelection& sel, int width, int height) {
    // Requires a positive extent, with the exclusive right and bottom edges no farther out than
    // the image.
    return sel.X1 >= 0 && sel.Y1 >= 0 && sel.X2 > sel.X1 && sel.Y2 > sel.Y1 && sel.X2 <= width &&
           sel.Y2 <= height;
}

TSelection SelectionFromDialog(int x, int y, int width, int height) {
    // The dialog's width and height are the block's, so the stored right and
    // bottom edges are one past it as the mouse tool stores them.
    return {x, y, x + width, y + height};
}

TZoomRegion ZoomRegion(const TImageRect& block, int clientWidth, int clientHeight,
                       int bitsPerPixel) {
    TZoomRegion z;
    const int64_t w = block.Width(), h = block.Height();
    // Uses 64-bit products so large blocks at 800 % cannot overflow.
    auto fits = [&](int zoom) {
        return w * zoom / 100 <= clientWidth && h * zoom / 100 <= clientHeight;
    };
    // Grows the zoom in steps of 25 up to 800 while the whole block still fits in the client area.
    while (z.Zoom < 800 && fits(z.Zoom + 25))
        z.Zoom += 25;
    // Scroll offsets are rounded down to whole bytes (8 pixels) for sub-byte formats, or to whole
    // zoomed pixels otherwise. At zoom 250 the step is 2, so left = 101 gives 252.
    const int step = bitsPerPixel < 8 ? 8 : std::max(1, z.Zoom / 100);
    const int64_t x = int64_t(block.left) * z.Zoom / 100;
    const int64_t y = int64_t(block.top) * z.Zoom / 100;
    z.ScrollX = int(x - x % step);
    z.ScrollY = int(y - y % step);
    return z;
}

// ---- Crop and trim ----

std::unique_ptr<TDibGraphic> CropPicture(const TDibGraphic& image, const TImageRect& block) {
    // Any block not fully inside the image returns null.
    if (image.Empty() || block.left < 0 || block.top < 0 || block.Width() <= 0 ||
        block.Height() <= 0 || block.right > image.Width() || block.bottom > image.Height())
        return nullptr;
    auto out = std::make_unique<TDibGraphic>();
    // Only palette formats carry a palette into the crop.
    const TPalette* palette = IsPaletteFormat(image.ImageFormat()) ? &image.Palette() : nullptr;
    out->NewImage(block.Width(), block.Height(), image.ImageFormat(), palette, image.XDpi(),
                  image.YDpi());
    out->SetPelsPerMeter(image.InfoHeader().biXPelsPerMeter, image.InfoHeader().biYPelsPerMeter);
    const int bits = image.BitCount();
    for (int y = 0; y < block.Height(); ++y) {
        const uint8_t* src = image.ScanLine(block.top + y);
        uint8_t* dst = out->ScanLine(y);
        if (bits >= 8) {
            const int bpp = bits / 8;
            const size_t used = size_t(block.Width()) * bpp;
            std::memcpy(dst, src + size_t(block.left) * bpp, used);
            std::memset(dst + used, 0, size_t(out->Stride()) - used); // no stale heap bytes saved
        } else {
            // Sub-byte rows are zeroed whole and rebuilt pixel by pixel, because block.left need
            // not fall on a byte boundary.
            std::memset(dst, 0, size_t(out->Stride()));
            for (int x = 0; x < block.Width(); ++x)
                SetIndexAt(dst, x, bits, IndexAt(src, block.left + x, bits));
        }
    }
    return out;
}

std::string CropRecord(const TImageRect& block) {
    // Each edge pair is packed as y × 65536 + x. For top = 20, left = 10 this gives 1310730.
    const int64_t a = int64_t(block.top) * 65536 + block.left;
    const int64_t b = int64_t(block.bottom) * 65536 + block.right;
    return "CROP=" + std::to_string(a) + "," + std::to_string(b);
}

std::optional<TImageRect> CropBlockFromPacked(int a, int b, int width, int height) {
    if (a < 0 || b < 0) return std::nullopt;
    // Inverse of CropRecord, exact while coordinates stay below 65536. The result is then checked
    // against the image size.
    TImageRect r{a % 65536, a / 65536, b % 65536, b / 65536};
    if (r.Width() <= 0 || r.Height() <= 0 || r.right > width || r.bottom > height)
        return std::nullopt;
    return r;
}

std::optional<TImageRect> TrimBox(const TDibGraphic& image, const TImageRect& block) {
    if (image.Empty() || block.Width() <= 0 || block.Height() <= 0 || block.left < 0 ||
        block.top < 0 || block.right > image.Width() || block.bottom > image.Height())
        return std::nullopt;
    const int bits = image.BitCount();
    const uint8_t* refRow = image.ScanLine(block.top);
    // The block's top-left pixel is the colour being trimmed away.
    uint8_t ref[3] = {0, 0, 0};
    int refIndex = 0;
    if (bits == 24)
        std::memcpy(ref, refRow + size_t(block.left) * 3, 3);
    else
        refIndex = IndexAt(refRow, block.left, bits);
    auto rowUniform = [&](int y, int left, int right) {
        const uint8_t* row = image.ScanLine(y);
        for (int x = left; x < right; ++x)
            if (!SamePixel(row, x, bits, ref, refIndex)) return false;
        return true;
    };
    auto columnUniform = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            if (!SamePixel(image.ScanLine(y), x, bits, ref, refIndex)) return false;
        return true;
    };
    TImageRect r = block;
    while (r.top < r.bottom && rowUniform(r.top, r.left, r.right))
        ++r.top;
    // A block made entirely of the reference colour has nothing to keep.
    if (r.top == r.bottom) return std::nullopt;
    while (r.bottom > r.top && rowUniform(r.bottom - 1, r.left, r.right))
        --r.bottom;
    // Columns are tested only over the rows that remain after trimming top and bottom.
    while (r.left < r.right && columnUniform(r.left, r.top, r.bottom))
        ++r.left;
    while (r.right > r.left && columnUniform(r.right - 1, r.top, r.bottom))
        --r.right;
    return r;
}

// ---- Borders ----

namespace {

void FillBand(TDibGraphic& image, int left, int top, int right, int bottom, uint32_t colorRef) {
    // Clips the band to the image, so negative or oversized edges are harmless and empty bands
    // write nothing.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.Width());
    bottom = std::min(bottom, image.Height());
    // Red comes from the low byte of colorRef and lands in the third byte of each pixel, the red
    // byte of the row's blue-green-red order.
    const uint8_t r = uint8_t(colorRef & 0xFF), g = uint8_t((colorRef >> 8) & 0xFF),
                  b = uint8_t((colorRef >> 16) & 0xFF);
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = image.ScanLine(y) + size_t(left) * 3;
        for (int x = left; x < right; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

} // namespace

void MergeBorder(TDibGraphic& image, uint32_t colorRef, int columns, int rows) {
    if (image.Empty() || image.ImageFormat() != ifRGB24) return;
    const int w = image.Width(), h = image.Height();
    // Negative counts become 0. Bands may overlap each other or cover the whole image.
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    FillBand(image, 0, 0, w, rows, colorRef);
    FillBand(image, 0, h - rows, w, h, colorRef);
    FillBand(image, 0, 0, columns, h, colorRef);
    FillBand(image, w - columns, 0, w, h, colorRef);
}

void MergeBorderTopBottom(TDibGraphic& image, uint32_t colorRef, int top, int bottom) {
    if (image.Empty() || image.ImageFormat() != ifRGB24) return;
    const int w = image.Width(), h = image.Height();
    FillBand(image, 0, 0, w, std::max(top, 0), colorRef);
    // Bottom counts larger than the height start the band above row 0, which FillBand clips.
    FillBand(image, 0, h - std::max(bottom, 0), w, h, colorRef);
}

std::string BorderRecord(uint32_t colorRef, int x, int y) {
    return "BORDER=" + std::to_string(colorRef) + "," + std::to_string(x) + "," + std::to_string(y);
}

// ---- Red eye ----

void RedEye(TDibGraphic& image, TSelection& sel) {
    // Changes the caller's selection before any format check, so the selection shrinks even when
    // the image is not 24-bit.
    if (sel.Y2 - sel.Y1 > 4) sel.Y2 -= 2;
    if (image.Empty() || image.ImageFormat() != ifRGB24) return;
    const int left = std::max(sel.X1, 0), right = std::min(sel.X2, image.Width());
    // The bottom edge is inclusive here and clamped to the last row, while the right edge stays
    // exclusive.
    const int top = std::max(sel.Y1, 0), bottom = std::min(sel.Y2, image.Height() - 1);
    for (int y = top; y <= bottom; ++y) {
        uint8_t* p = image.ScanLine(y) + size_t(left) * 3;
        for (int x = left; x < right; ++x, p += 3) {
            const int b = p[0], g = p[1], r = p[2];
            // Red counts as red eye only when it exceeds both green and blue by more than 8. It is
            // then lowered to the larger of those two.
            if (g + 8 < r && b + 8 < r) p[2] = uint8_t(std::max(g, b));
        }
    }
}

// ---- Colour reduction ----

void DoGray(TDibGraphic& image) {
    if (image.Empty() || image.ImageFormat() != ifRGB24) return;
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x, p += 3) {
            // Each weighted term truncates on its own, so white becomes 76 + 153 + 25 = 254.
            const int v = p[2] * 3 / 10 + p[1] * 6 / 10 + p[0] / 10;
            p[0] = p[1] = p[2] = uint8_t(v);
        }
    }
}

TReducePlan PlanReduce(TReduceItem item, int quality, bool paletteDisplay, int bitsPerPixel) {
    TReducePlan plan;
    // Palette displays reserve 20 entries, leaving 236 colours.
    const int colors256 = paletteDisplay ? 236 : 256;
    // Quality selects the flag set and is forced into 0..2.
    quality = std::clamp(quality, 0, 2);
    static constexpr int ColorFlags[3] = {20, 36, 68};
    static constexpr int BwFlags[3] = {1, 2, 4};
    switch (item) {
    case TReduceItem::Poster16:
        plan.Colors = 16;
        plan.Flags = rfMedianCutPalette;
        plan.Record = "QUANTIZE16";
        break;
    case TReduceItem::Poster256:
        plan.Colors = colors256;
        plan.Flags = rfMedianCutPalette;
        plan.Record = "QUANTIZE256";
        break;
    case TReduceItem::Colors256:
        plan.AskMethod = true;
        plan.Colors = colors256;
        plan.Flags = ColorFlags[quality];
        break;
    case TReduceItem::Gray256:
        plan.AskMethod = true;
        plan.Colors = colors256;
        plan.Flags = ColorFlags[quality] + rfGrayPalette;
        break;
    case TReduceItem::Colors16:
        plan.AskMethod = true;
        plan.Colors = 16;
        plan.Flags = ColorFlags[quality];
        break;
    case TReduceItem::BlackWhite:
        plan.AskMethod = true;
        plan.Colors = 2;
        plan.Flags = BwFlags[quality];
        break;
    case TReduceItem::GrayShades:
        plan.Record = "GRAYSCALE";
        // Only non-palette displays gray the pixels in place. Otherwise the library reduces to a
        // gray palette.
        plan.InPlaceGray = !paletteDisplay;
        // Pictures below 8 bits get 16 gray shades, others 256.
        plan.Colors = bitsPerPixel < 8 ? 16 : 256;
        plan.Flags = rfGrayPalette;
        break;
    }
    return plan;
}

bool ReducePicture(TDibGraphic& image, const TReducePlan& plan, std::string* error) {
    if (image.Empty()) {
        SetError(error, "No picture");
        return false;
    }
    try {
        if (plan.InPlaceGray) {
            // Converts to 24 bits first, because DoGray leaves other formats untouched.
            ForceRGB24(image);
            DoGray(image);
            return true;
        }
        Replace(image, ReduceColors(image, plan.Colors, plan.Flags));
        return true;
    } catch (const std::exception& e) {
        SetError(error, e.what());
        return false;
    }
}

// ---- Aspect modes ----

std::string AspectQuestion(TAspectMode mode) {
    static constexpr const char* Fixes =
        "\nThis fixes raw, fullscreen DVD image captures (landscape).\nNormal 1:1 images will be "
        "distorted; video is not modified.";
    const std::string lead = "All images will be ";
    switch (mode) {
    case TAspectMode::Tv:
        return lead + "resized to 4:3 TV aspect." + Fixes;
    case TAspectMode::Cinema:
        return lead + "resized to 2.35:1 cinema (anamorphic) aspect." + Fixes;
    case TAspectMode::Wide:
        return lead + "resized to 16:9 widescreen aspect." + Fixes;
    case TAspectMode::Monitor:
        return lead + "unchanged.";
    case TAspectMode::BestFit:
        break;
    }
    // BestFit, and any value not listed, asks nothing and returns an empty string.
    return {};
}

int AspectWidth(TAspectMode mode, int width, int height) {
    switch (mode) {
    case TAspectMode::Tv:
        return int(int64_t(height) * 4 / 3);
    case TAspectMode::Cinema:
        // Cinema uses 7:3 for the width. For a height of 480, Tv gives 640, Cinema 1120 and Wide
        // 853.
        return int(int64_t(height) * 7 / 3);
    case TAspectMode::Wide:
        return int(int64_t(height) * 16 / 9);
    default:
        return width;
    }
}

} // namespace lumora
