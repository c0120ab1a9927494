// The picture of one slide: its size through aspect, panel or zoom,
// rotation and the fit to the window; the image built to that plan; where it
// goes on the screen; and where videos, text panes and captions go.
#pragma once

#include "editing/Geometry.h"
#include "image/DibGraphic.h"
#include "image/ImageOps.h"
#include "platform/Media.h"
#include "viewer/ViewGeometry.h"

#include <cstdint>
#include <memory>

namespace lumora {

// What shapes a slide's picture. List shows use only aspect and gamma.
struct SlideLook {
    bool script = true;
    int zoom = 100;   // percent; 0 or 100: none
    int gamma = 100;  // ×100; 100: none
    int rotation = 0; // clockwise degrees
    int posX = -1;    // −1: centred
    int posY = -1;
    int panelW = 0; // 0: no panel
    int panelH = 0;
    TAspectMode aspect = TAspectMode::Monitor; // the width from the height
    uint32_t background = 0;                   // MakeColor layout: the corners of a rotation
};

// The sizes a picture goes through.
struct SlidePlan {
    ViewSize shown{};   // after the aspect
    ViewSize scaled{};  // after the panel or the zoom
    ViewSize rotated{}; // after the rotation
    ViewSize final{};   // fitted into the window when larger
    // What the picture is resampled to before it is rotated, so that the
    // rotation gives the final size without a second resampling.
    ViewSize resample{};
};

// Pictures whose sides multiply past this are refused before decoding.
inline constexpr int64_t MaxSlidePixels = 400'000'000;

SlidePlan PlanSlideImage(ViewSize picture, const SlideLook& look, ViewSize client);

// The JPEG decode reduction (1, 2, 4 or 8) that still gives at least the
// pixels the plan resamples to.
int SlideJpegScale(ViewSize picture, const SlidePlan& plan);

// Builds the slide's image from decoded (which may be a reduced decode of
// the picture) to plan: resampling, rotation over the background, a final
// fit and the gamma. The result is 24-bit.
std::unique_ptr<TDibGraphic> BuildSlideImage(std::unique_ptr<TDibGraphic> decoded,
                                             const SlidePlan& plan, const SlideLook& look,
                                             ViewSize client);

// Where the image goes: the slide's position when it has one and the image
// fits there, otherwise centred; on an axis where the image is not smaller
// than the window it starts at 0.
TImageRect PlaceSlide(ViewSize image, const SlideLook& look, ViewSize client);

// Where a video is shown (see the rules in SlideImage.cpp).
platform::MediaRect PlaceVideo(ViewSize video, const SlideLook& look, ViewSize client,
                               bool autoSizeVideo);

// The pane of a text slide; textPosition 1 top, 2 bottom, else placed by the slide.
TImageRect PlaceTextPane(const SlideLook& look, ViewSize client, int textPosition);

// The caption band: the full width, CaptionBandHeight high, at the top for
// textPosition 1, otherwise at the bottom.
inline constexpr int CaptionBandHeight = 24;
inline constexpr int TextBandHeight = 48;
TImageRect CaptionBand(ViewSize client, int textPosition);

// A colour value of a script (0x00BBGGRR) in MakeColor layout.
inline uint32_t ColorRefToColor(uint32_t colorRef) {
    return MakeColor(uint8_t(colorRef & 0xFF), uint8_t((colorRef >> 8) & 0xFF),
                     uint8_t((colorRef >> 16) & 0xFF));
}

// Fills rect of a 24-bit raster with colour (MakeColor layout), clipped.
void FillRect24(TDibGraphic& image, const TImageRect& rect, uint32_t color);
// Copies source (24-bit) into target (24-bit) with its top left at (x, y), clipped.
void CopyInto24(const TDibGraphic& source, TDibGraphic& target, int x, int y);
// The same for the part of source (in source's coordinates) only.
void CopyPartInto24(const TDibGraphic& source, const TImageRect& part, TDibGraphic& target, int x,
                    int y);
// The part rect of a 24-bit raster as a new raster (clipped to it).
std::unique_ptr<TDibGraphic> CropFrom24(const TDibGraphic& source, const TImageRect& rect);

} // namespace lumora
