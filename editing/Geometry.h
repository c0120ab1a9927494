// Geometry of the viewer's picture: rotation angles, the resize and resample
// steps, crop, trim, borders, red eye, the selection rules and colour
// reduction choices. Plain functions of the picture and the numbers the
// window hands over; the imaging library does the scaling and turning.
#pragma once

#include "image/DibGraphic.h"
#include "image/ImageOps.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

// Sides the size dialog and the size batch lines accept.
inline constexpr int MinPictureSide = 1;
inline constexpr int MaxPictureSide = 16384;

// ---- Rotation ----

// The imaging library turns counter-clockwise; the viewer's angles
// (hundredths of a degree) turn clockwise.
inline int LibraryAngle(int hundredths) {
    return 36000 - hundredths;
}
// The batch line a rotation by libraryAngle records: "ROTATE=" + degrees,
// the clockwise angle rounded up to whole degrees.
std::string RotateRecord(int libraryAngle);
// Rotation of image clockwise by hundredths of a degree through the imaging
// library; background in 0x00BBGGRR. False (image unchanged) when the
// library refuses.
bool RotatePicture(TDibGraphic& image, int hundredths, uint32_t backgroundColorRef,
                   std::string* error = nullptr);

// The value dialogs of the two rotate items.
struct TValueDialogSetup {
    std::string Caption;
    int Min = 0;
    int Max = 0;
    int Start = 0;
    int LargeStep = 1;
    std::vector<int> Presets;
    std::string MinLabel{};
    std::string MaxLabel{};
};
// "&Normal" in whole degrees, "&Fine" in hundredths.
TValueDialogSetup RotateDialogSetup(bool fine);

// ---- Resize and resample ----

enum class TSizeCommand { Resize, Resample };

// What a resize or resample asks of the imaging library.
struct TScalePlan {
    TSizeCommand Command = TSizeCommand::Resize; // the command actually run
    // ImgCopy sizes in order (one or two steps).
    std::vector<std::pair<int, int>> Steps;
    int Flags = sfSmooth;
    std::string Record; // "RESIZE=w,h" or "RESAMPLE=w,h"
};

// Copy modes of the size dialog: 0 "Normal", 1 "Preserve Black", 2 "Preserve White".
int CopyModeFlags(int copyMode);
// The copy mode the size dialog starts with for a picture of this depth.
int InitialCopyMode(int bitsPerPixel);

// The steps for scaling a width × height picture of bitsPerPixel to
// newWidth × newHeight; nothing when no change is wanted (same size,
// cancelled with -1, a side outside 1..16384, or a resample to a side of 15
// or less). A resample below 8 bits per pixel is a resize.
std::optional<TScalePlan> PlanScale(TSizeCommand command, int bitsPerPixel, int width, int height,
                                    int newWidth, int newHeight, int copyMode);
// Carries a plan out; false (image unchanged) when the library refuses.
bool ScalePicture(TDibGraphic& image, const TScalePlan& plan, std::string* error = nullptr);

// ---- Selection ----

// A selection as the viewer stores it: x1, y1 the top-left pixel, x2, y2 one
// past the last column and row (the mouse tool's convention).
struct TSelection {
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    bool operator==(const TSelection&) const = default;
};

// The block a selection covers on a width × height picture: abs(x2 - x1)
// columns from x1, limited to the picture (likewise rows). Empty when the
// selection starts outside the picture or covers nothing.
TImageRect SelectedBlock(const TSelection& sel, int width, int height);
// Whether the selection lies inside the picture and covers something.
bool SelectionInside(const TSelection& sel, int width, int height);
// The stored selection for the numeric dialog's x, y, width and height.
TSelection SelectionFromDialog(int x, int y, int width, int height);

// Zoom onto a selection: the largest magnification (100 .. 800 in steps of
// 25) at which the block fits the client area, 100 when even that does not,
// and the scroll position that puts the block's top-left corner at the
// window's top-left.
struct TZoomRegion {
    int Zoom = 100;
    int ScrollX = 0;
    int ScrollY = 0;
};
TZoomRegion ZoomRegion(const TImageRect& block, int clientWidth, int clientHeight,
                       int bitsPerPixel);

// ---- Crop and trim ----

// A new picture of block's size and the picture's depth (1, 4, 8 or 24 bits,
// palette kept) holding that block; nullptr for an empty block or one not
// inside the picture.
std::unique_ptr<TDibGraphic> CropPicture(const TDibGraphic& image, const TImageRect& block);
// The batch line of a crop: "CROP=" + (y1 × 65536 + x1) "," (y2 × 65536 + x2).
std::string CropRecord(const TImageRect& block);
// The block of a CROP line's two packed corners; nothing when it is empty or
// reaches past the picture.
std::optional<TImageRect> CropBlockFromPacked(int a, int b, int width, int height);

// The part of block left after cutting its margins of the colour of the
// block's top-left pixel: top rows, bottom rows, then left and right columns
// of the rows left. Nothing when every pixel of the block has that colour.
std::optional<TImageRect> TrimBox(const TDibGraphic& image, const TImageRect& block);

// ---- Borders ----

// Fills bands of color (0x00BBGGRR) on a 24-bit picture: top and bottom
// rows rows high across the width, left and right columns wide across the
// height. Bands wider than the picture cover all of it.
void MergeBorder(TDibGraphic& image, uint32_t colorRef, int columns, int rows);
// Only the top (top rows) and bottom (bottom rows) bands.
void MergeBorderTopBottom(TDibGraphic& image, uint32_t colorRef, int top, int bottom);
// The border dialog's starting width and height from the menu tag (each at
// most 127), and the tag the chosen values are kept in.
inline int BorderTagWidth(int tag) {
    return std::min(tag / 256, 127);
}
inline int BorderTagHeight(int tag) {
    return std::min(tag % 128, 127);
}
inline int BorderTag(int x, int y) {
    return x * 256 + (y % 128);
}
inline constexpr int InitialBorderTag = 257;
std::string BorderRecord(uint32_t colorRef, int x, int y);

// ---- Red eye ----

// Moves the stored bottom edge up by 2 when the selection is more than 4
// rows high, then lowers the red of every pixel in columns x1 .. x2 - 1 and
// rows y1 .. y2 (within the 24-bit picture) whose red exceeds green and blue
// by more than 8 to the larger of the two.
void RedEye(TDibGraphic& image, TSelection& sel);

// ---- Colour reduction ----

// Grey shades in place on a 24-bit picture: each channel ← R × 3 div 10 +
// G × 6 div 10 + B div 10.
void DoGray(TDibGraphic& image);

// The reduction items of the Image menu.
enum class TReduceItem {
    Poster16,   // "1&6 colors (poster)"
    Poster256,  // "2&56 colors (poster)"
    Colors256,  // tag 8
    Gray256,    // "256 grays (dither)"
    Colors16,   // tag 4
    BlackWhite, // "&B/W", tag 1
    GrayShades, // "Gra&y shades"
};

struct TReducePlan {
    bool AskMethod = false;   // "Color reduction method" first
    bool InPlaceGray = false; // DoGray instead of the library
    int Colors = 256;
    int Flags = 0;
    std::string Record; // "" when nothing is recorded
};
// quality: the method chosen (0 "Standard" .. 2 "Optimal"); paletteDisplay: the
// screen shows 256 colours; bitsPerPixel: the picture's.
TReducePlan PlanReduce(TReduceItem item, int quality, bool paletteDisplay, int bitsPerPixel);
// Runs a plan's reduction; false (image unchanged) when the library refuses.
bool ReducePicture(TDibGraphic& image, const TReducePlan& plan, std::string* error = nullptr);

// ---- Aspect modes and half-resolution JPEG ----

enum class TAspectMode { Monitor = 0, BestFit = 1, Tv = 4, Cinema = 7, Wide = 9 };
// The question asked before a mode is taken ("" for Best fit, which asks none).
std::string AspectQuestion(TAspectMode mode);
inline constexpr const char* MultipageAspectText = "Multipage documents cannot use this feature.";
// The width a picture of height is shown at in a mode (its own width for
// Monitor and Best fit).
int AspectWidth(TAspectMode mode, int width, int height);
inline constexpr const char* HalfJpegQuestion =
    "All JPEG images will be loaded with half resolution (50%).\n\n[Ignore] avoids this dialog "
    "(for experts).";

} // namespace lumora
