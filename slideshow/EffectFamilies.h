// What the transition families share: the scene a transition draws in and
// one drawing function (or step state) per family. Private to the slideshow
// library; EffectDraw.cpp drives them.
#pragma once

#include "image/DibGraphic.h"
#include "image/ImageOps.h"
#include "slideshow/Random.h"

#include <memory>
#include <vector>

namespace lumora::effects {

// A black 24-bit raster.
std::unique_ptr<TDibGraphic> NewCanvas(int width, int height);

// The parts of out a step changed, merged as they come in: a part that
// continues the last one into a larger rectangle joins it, and past Limit
// parts everything becomes their bounding box (sending many tiny parts to
// the screen costs more than one large one).
class ChangedParts {
public:
    static constexpr size_t Limit = 256;

    void Add(const TImageRect& r);
    void Clear() { parts_.clear(); }
    const std::vector<TImageRect>& Parts() const { return parts_; }

private:
    std::vector<TImageRect> parts_;
};

// Everything one transition reads: the two rasters as rows of 24-bit pixels,
// and where each step notes what it changed (none: not noted).
struct Scene {
    const TDibGraphic& from;
    const TDibGraphic& to;
    TDibGraphic& out;
    int width;
    int height;
    ChangedParts* changed = nullptr;

    void Changed(int left, int top, int right, int bottom) const {
        if (changed && right > left && bottom > top) changed->Add({left, top, right, bottom});
    }
};

enum Motion { NewMoves = 1, OldMoves = 2 };

// How a style moves the pictures: 0 push, 1 pull, 2 scroll over, 3 reveal.
int StyleMotion(int style);

// A wipe inside the columns [a, b) (vertical == false) or the rows [a, b):
// the new picture covers d of them, entering from the high end (right or
// bottom) or from the low end. It covered before of them in the frame
// before, which tells what changed.
void WipeSegment(const Scene& s, bool vertical, int a, int b, int d, int before, bool fromHigh,
                 int motion);

// The part of length covered at progress f (0..1).
int Covered(double f, int length);

// Each draws the whole frame for progress f (the frame before had progress
// before); f = 1 gives the new picture.
void DrawWipe(const Scene& s, int direction, int style, double f, double before);
void DrawCurtain(const Scene& s, int which, int style, double f, double before);
void DrawBlinds(const Scene& s, int direction, int style, int count, double f, double before);
void DrawShape(const Scene& s, bool explode, int shape, double f, double before);

// Tiles switch from the old to the new picture in the order given; the frame
// keeps what earlier steps drew, so a step copies only the tiles it adds.
struct TileGrid {
    int side = 1;
    int columns = 0;
    int rows = 0;
    std::vector<int> order; // tile indices (row * columns + column)
    size_t done = 0;

    void CopyTile(const Scene& s, int index) const;
    void Advance(const Scene& s, double f);
};

// Tiles of side 4 x size sweeping from direction (0 right, 1 left, 2 bottom,
// 3 top), or in random order when random is given (the mosaic).
TileGrid MakeTiles(const Scene& s, int size, int direction, TShowRandom* random);

// Random lines: rows (horizontal) or columns in a random order.
struct LineOrder {
    bool columns = false;
    std::vector<int> order;
    size_t done = 0;

    void Advance(const Scene& s, double f);
};
LineOrder MakeLines(const Scene& s, bool columns, TShowRandom& random);

// A box blur of radius r along rows then columns, twice (close to a
// Gaussian), with running sums.
std::unique_ptr<TDibGraphic> Blurred(const TDibGraphic& image, int r);

// out = a + (b - a) × weight / 256; weight 256 gives b exactly.
void Blend(const Scene& s, const TDibGraphic& a, const TDibGraphic& b, int weight);

} // namespace lumora::effects
