/*
 * Turns a slide's picture size and look into a plan of sizes, builds the 24-bit image to that
 * plan, and places images, videos, text panes and caption bands in the window, with clipped fills,
 * copies and crops of 24-bit rasters. PlanSlideImage comes first: SlideJpegScale picks a decode
 * reduction from its plan, and BuildSlideImage resamples the decoded picture to plan.resample,
 * then rotates, refits and applies the gamma. PlaceSlide then positions the result. The raster
 * helpers work on three bytes a pixel in blue, green, red order.
 */
#include "slideshow/SlideImage.h"

#include "editing/EditingState.h"
#include "editing/LookupTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora {

namespace {

int Round(double v) {
    return int(std::lround(v));
}

// Both sides are rounded and kept at least 1, so a tiny factor never gives an empty size.
ViewSize Scale(ViewSize size, double factor) {
    return {std::max(1, Round(size.Width * factor)), std::max(1, Round(size.Height * factor))};
}

// True when either side exceeds the box, so a picture that is too wide but short still counts as
// larger.
bool Larger(ViewSize size, ViewSize box) {
    return size.Width > box.Width || size.Height > box.Height;
}

// The clockwise rotation as the imaging calls take it (counter-clockwise
// hundredths of a degree).
int RotationAngle(int degrees) {
    // For example 90 gives 27000 and 0 gives 36000; both callers pass only non-negative degrees.
    return 36000 - (degrees % 360) * 100;
}

// The tables come from SetGammaLUT with gamma as given, while ApplyGamma above 100 gets a tenth of
// it. Each pixel's three bytes are looked up as blue, green and red, so the image must already be
// 24-bit.
void ApplyGammaBelow100(TDibGraphic& image, int gamma) {
    TEditingState st;
    for (int ch = 0; ch < 3; ++ch)
        SetGammaLUT(st, gamma, ch);
    const uint8_t* blue = st.Lut(chBlue);
    const uint8_t* green = st.Lut(chGreen);
    const uint8_t* red = st.Lut(chRed);
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x, p += 3) {
            p[0] = blue[p[0]];
            p[1] = green[p[1]];
            p[2] = red[p[2]];
        }
    }
}

std::unique_ptr<TDibGraphic> To24(std::unique_ptr<TDibGraphic> image) {
    // Rotation and the gamma passes work on three bytes a pixel, so any other format is widened.
    if (image->ImageFormat() == ifRGB24) return image;
    return IncreaseColors(*image, 24);
}

} // namespace

SlidePlan PlanSlideImage(ViewSize picture, const SlideLook& look, ViewSize client) {
    SlidePlan plan;
    // Zero or negative sides become 1, so the ratios below never divide by zero.
    picture = {std::max(1, picture.Width), std::max(1, picture.Height)};
    client = {std::max(1, client.Width), std::max(1, client.Height)};
    plan.shown = picture;
    // Only the width follows the aspect mode; the height stays the picture's.
    plan.shown.Width = std::max(1, AspectWidth(look.aspect, picture.Width, picture.Height));

    plan.scaled = plan.shown;
    // A panel counts only when it fits the window and is smaller on at least one side. A panel the
    // size of the whole window is treated as none, and the zoom is considered instead.
    const bool panel = look.script && look.panelW > 0 && look.panelH > 0 &&
                       look.panelW <= client.Width && look.panelH <= client.Height &&
                       (look.panelW < client.Width || look.panelH < client.Height);
    if (panel) {
        plan.scaled = FitRule({look.panelW, look.panelH}, plan.shown);
    } else if (look.script && look.zoom > 0 && look.zoom != 100) {
        // A zoom that would go past the largest picture stops there.
        const double most =
            std::sqrt(double(MaxSlidePixels) / (double(plan.shown.Width) * plan.shown.Height));
        plan.scaled = Scale(plan.shown, std::min(look.zoom / 100.0, std::max(most, 1.0)));
    }

    // Negative rotations are clamped to 0 and, like list shows, then use 36000, a full turn.
    const int angle = look.script ? RotationAngle(std::max(0, look.rotation)) : 36000;
    RotatedSize(plan.scaled.Width, plan.scaled.Height, angle, plan.rotated.Width,
                plan.rotated.Height);
    // final is fitted only when the rotated size exceeds the window. fit is then final.Width /
    // rotated.Width, and resample is scaled shrunk by it, so rotating the resampled image gives
    // the final size. Example: scaled 2000 by 1000, unrotated, in a 1000 by 800 window; if FitRule
    // gives 1000 wide, fit is 0.5 and resample is 1000 by 500.
    plan.final = Larger(plan.rotated, client) ? FitRule(client, plan.rotated) : plan.rotated;
    const double fit = double(plan.final.Width) / plan.rotated.Width;
    plan.resample = fit < 1.0 ? Scale(plan.scaled, fit) : plan.scaled;
    return plan;
}

int SlideJpegScale(ViewSize picture, const SlidePlan& plan) {
    if (picture.Width <= 0 || picture.Height <= 0) return 1;
    // The resample width is in shown pixels, which differ from the picture's by the aspect, so it
    // is converted back to picture pixels; heights are not changed by the aspect.
    const double needX = double(plan.resample.Width) * picture.Width / plan.shown.Width;
    const double needY = double(plan.resample.Height);
    // The strongest reduction is tried first. Example: a 4000 by 3000 picture needing 800 by 600;
    // 8 gives 500 by 375, which is too small, and 4 gives 1000 by 750, so the result is 4.
    for (int s : {8, 4, 2}) {
        // libjpeg rounds reduced sides up.
        const int w = (picture.Width + s - 1) / s, h = (picture.Height + s - 1) / s;
        if (w >= needX && h >= needY) return s;
    }
    return 1;
}

std::unique_ptr<TDibGraphic> BuildSlideImage(std::unique_ptr<TDibGraphic> decoded,
                                             const SlidePlan& plan, const SlideLook& look,
                                             ViewSize client) {
    std::unique_ptr<TDibGraphic> image = std::move(decoded);
    // A decode that already has the resample size is kept as it is.
    if (image->Width() != plan.resample.Width || image->Height() != plan.resample.Height) {
        // Pictures below 4 bits scale fast, the others smoothly.
        const int flags = image->BitCount() < 4 ? sfFast : sfSmooth;
        image = ScaleImage(*image, plan.resample.Width, plan.resample.Height, flags);
    }
    image = To24(std::move(image));
    // Non-positive rotations and multiples of 360 are skipped; the corners a rotation uncovers get
    // look.background.
    if (look.script && look.rotation > 0 && look.rotation % 360 != 0)
        image = RotateImage(std::move(image), RotationAngle(look.rotation), look.background);
    const ViewSize now{image->Width(), image->Height()};
    // Whatever still exceeds the window after the rotation is fitted once more, smoothly.
    if (Larger(now, client)) {
        const ViewSize fit = FitRule(client, now);
        image = ScaleImage(*image, std::max(1, fit.Width), std::max(1, fit.Height), sfSmooth);
    }
    // Gamma above 100 goes to ApplyGamma in tenths (150 gives 15), 1 to 99 goes through the lookup
    // tables, and 100 or non-positive values leave the image as it is.
    if (look.gamma > 100)
        ApplyGamma(*image, look.gamma / 10);
    else if (look.gamma > 0 && look.gamma < 100)
        ApplyGammaBelow100(*image, look.gamma);
    return image;
}

TImageRect PlaceSlide(ViewSize image, const SlideLook& look, ViewSize client) {
    // The image is centred first; a given position is used only when the whole image fits from it.
    int x = (client.Width - image.Width) / 2, y = (client.Height - image.Height) / 2;
    const bool given = look.script && look.posX >= 0 && look.posY >= 0;
    if (given && look.posX + image.Width <= client.Width &&
        look.posY + image.Height <= client.Height) {
        x = look.posX;
        y = look.posY;
    }
    // On an axis where the image is at least the window's size it starts at 0, so a larger image
    // is cut at the right or bottom only.
    if (image.Width >= client.Width) x = 0;
    if (image.Height >= client.Height) y = 0;
    return {x, y, x + image.Width, y + image.Height};
}

platform::MediaRect PlaceVideo(ViewSize video, const SlideLook& look, ViewSize client,
                               bool autoSizeVideo) {
    ViewSize size = video;
    const bool larger = Larger(video, client);
    const bool panel = look.script && look.panelW > 0 && look.panelH > 0 &&
                       look.panelW <= client.Width && look.panelH <= client.Height &&
                       (look.panelW < client.Width || look.panelH < client.Height);
    // Scripts, auto-size and videos too large for the window are fitted to the window first. A
    // panel then takes its place, or else a zoom of the video's own size when that zoom still
    // fits.
    if (look.script || autoSizeVideo || larger) {
        size = FitRule(client, video);
        if (panel) {
            size = FitRule({look.panelW, look.panelH}, video);
        } else if (look.script && look.zoom > 0 && look.zoom != 100) {
            const ViewSize zoomed = Scale(video, look.zoom / 100.0);
            if (!Larger(zoomed, client)) size = zoomed;
        }
    } else {
        // Otherwise a video that fits is enlarged by the largest of 8, 4 or 2 that stays strictly
        // inside the window, or else shown at its own size. For example, 320 by 240 in 1920 by
        // 1080 becomes 1280 by 960.
        for (int n : {8, 4, 2}) {
            const ViewSize big{video.Width * n, video.Height * n};
            if (big.Width < client.Width && big.Height < client.Height) {
                size = big;
                break;
            }
        }
    }
    int x = (client.Width - size.Width) / 2, y = (client.Height - size.Height) / 2;
    if (look.script && look.posX >= 0 && look.posY >= 0 && look.posX + size.Width <= client.Width &&
        look.posY + size.Height <= client.Height) {
        x = look.posX;
        y = look.posY;
    }
    // A media rect holds the width and height, not the right and bottom, and its origin is kept
    // non-negative.
    return {std::max(0, x), std::max(0, y), size.Width, size.Height};
}

TImageRect PlaceTextPane(const SlideLook& look, ViewSize client, int textPosition) {
    // Top and bottom panes are full-width bands TextBandHeight high, cut to the window's height.
    if (textPosition == 1) return {0, 0, client.Width, std::min(TextBandHeight, client.Height)};
    if (textPosition == 2)
        return {0, std::max(0, client.Height - TextBandHeight), client.Width, client.Height};
    ViewSize size = client;
    // Here a panel needs only positive sides and applies without look.script; a zoom scales the
    // window, not a picture, and either size is then cut to the window.
    if (look.panelW >= 1 && look.panelH >= 1)
        size = {look.panelW, look.panelH};
    else if (look.zoom > 0 && look.zoom != 100)
        size = Scale(client, look.zoom / 100.0);
    size = {std::min(size.Width, client.Width), std::min(size.Height, client.Height)};
    int x = look.posX, y = look.posY;
    // posX -1, or any position that would push the pane past the window, centres it.
    if (look.posX == -1 || x < 0 || y < 0 || x + size.Width > client.Width ||
        y + size.Height > client.Height) {
        x = (client.Width - size.Width) / 2;
        y = (client.Height - size.Height) / 2;
    }
    return {x, y, x + size.Width, y + size.Height};
}

TImageRect CaptionBand(ViewSize client, int textPosition) {
    const int h = std::min(CaptionBandHeight, client.Height);
    if (textPosition == 1) return {0, 0, client.Width, h};
    return {0, client.Height - h, client.Width, client.Height};
}

void FillRect24(TDibGraphic& image, const TImageRect& rect, uint32_t color) {
    const int left = std::max(0, rect.left), right = std::min(image.Width(), rect.right);
    const int top = std::max(0, rect.top), bottom = std::min(image.Height(), rect.bottom);
    if (left >= right || top >= bottom) return;
    // The colour's low byte is blue, then green, then red, matching the raster's byte order.
    const uint8_t b = uint8_t(color & 0xFF), g = uint8_t((color >> 8) & 0xFF),
                  r = uint8_t((color >> 16) & 0xFF);
    // Only the first row is filled pixel by pixel; each later row copies it.
    uint8_t* first = image.ScanLine(top) + size_t(left) * 3;
    for (int x = 0; x < right - left; ++x) {
        first[x * 3] = b;
        first[x * 3 + 1] = g;
        first[x * 3 + 2] = r;
    }
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(image.ScanLine(y) + size_t(left) * 3, first, size_t(right - left) * 3);
}

void CopyInto24(const TDibGraphic& source, TDibGraphic& target, int x, int y) {
    CopyPartInto24(source, {0, 0, source.Width(), source.Height()}, target, x, y);
}

void CopyPartInto24(const TDibGraphic& source, const TImageRect& part, TDibGraphic& target, int x,
                    int y) {
    // Source pixel (sx, sy) lands at (x + sx, y + sy). The bounds are the intersection of the
    // target, the part moved by (x, y) and the whole source moved likewise, so a part reaching
    // outside the source is clipped as well.
    const int left = std::max({0, x + part.left, x}),
              right = std::min({target.Width(), x + part.right, x + source.Width()});
    const int top = std::max({0, y + part.top, y}),
              bottom = std::min({target.Height(), y + part.bottom, y + source.Height()});
    if (left >= right || top >= bottom) return;
    for (int row = top; row < bottom; ++row)
        std::memcpy(target.ScanLine(row) + size_t(left) * 3,
                    source.ScanLine(row - y) + size_t(left - x) * 3, size_t(right - left) * 3);
}

std::unique_ptr<TDibGraphic> CropFrom24(const TDibGraphic& source, const TImageRect& rect) {
    const int left = std::clamp(rect.left, 0, source.Width());
    // right and bottom are clamped to no less than left and top, so a reversed rect becomes empty.
    const int right = std::clamp(rect.right, left, source.Width());
    const int top = std::clamp(rect.top, 0, source.Height());
    const int bottom = std::clamp(rect.bottom, top, source.Height());
    auto part = std::make_unique<TDibGraphic>();
    // An empty result is a TDibGraphic on which NewImage was never called.
    if (right <= left || bottom <= top) return part;
    part->NewImage(right - left, bottom - top, ifRGB24);
    for (int row = top; row < bottom; ++row)
        std::memcpy(part->ScanLine(row - top), source.ScanLine(row) + size_t(left) * 3,
                    size_t(right - left) * 3);
    return part;
}

} // namespace lumora
