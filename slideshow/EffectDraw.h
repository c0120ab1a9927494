// The transition engine: draws the change from the frame on screen to a new
// picture in steps, handing every frame to a sink (the player paints it, the
// tests and lumora-cli capture it).
//
// Kinds understood (K, with S and P of the EffectCall):
//   0           the picture plainly, one frame
//   1-4         wipes from right, left, bottom, top; S 0 push, 1 pull,
//               2 scroll over, 3 reveal over
//   5-8         curtains out/in vertical, out/in horizontal; S as for wipes
//   9           mosaic: tiles of side 4 x (P & 0xFF) in random order
//               (with S = 3: random lines, see below)
//   10-13       tiles of side 4 x (P & 0xFF) sweeping from right, left,
//               bottom, top
//   14          blur intro: fade to a blurred picture, then sharpen it
//   16, 17      implode, explode; S 4 rectangle, 5 rounded rectangle,
//               6 ellipse
//   18-21       blinds of count P (or P >> 16 when P >= 65536) from right,
//               left, bottom, top; S as for wipes. With S = 2 and P's low
//               word not 1 the call is a scroll-over wipe of kind K - 17.
//   32, 33      random horizontal lines (rows), random vertical lines
//               (columns); also K = 9 with S = 3, vertical when P's high
//               word is above 3 (the translated form)
// Any other kind draws the picture plainly.
#pragma once

#include "image/DibGraphic.h"
#include "image/ImageOps.h"
#include "slideshow/EffectCall.h"
#include "slideshow/Random.h"

#include <functional>
#include <vector>

namespace lumora {

// Receives each frame; the frame is only valid during the call.
using TFrameSink = std::function<void(const TDibGraphic& frame)>;
// The same with the parts of the frame that differ from the frame before
// (the first frame: from the previous picture). Pixels outside them are
// unchanged; the parts may overlap and may cover unchanged pixels.
using TFramePartsSink =
    std::function<void(const TDibGraphic& frame, const std::vector<TImageRect>& changed)>;
// Called between steps with the step just drawn (1-based), the number of
// steps and the delay wished in milliseconds (B3, 0 for 255). A non-zero
// result ends the transition at once on the new picture.
using TEffectPacing = std::function<int(int step, int steps, int delayMs)>;

struct TEffectOptions {
    // Number of steps; 0 takes B2 (20 when B2 is below 8).
    int steps = 0;
};

// The number of steps a call draws in (1 for plain drawing).
int EffectSteps(const EffectCall& call, const TEffectOptions& options = {});

// How a call is timed on a display that shows a new frame every frameMs
// (0: unknown): the steps to draw, and the time from the first to the last
// (0: as fast as the frames go). Steps the call wants further apart than
// the display's frames become more steps over the same time.
struct TEffectTiming {
    int steps = 1;
    double durationMs = 0;
};
TEffectTiming EffectTiming(const EffectCall& call, double frameMs,
                           const TEffectOptions& options = {});

// Draws the transition from previous to picture. The frames have previous's
// size in 24-bit colour; picture is converted and centred (scaled down to
// fit when larger) on black when it differs. The last frame handed to the
// sink is always exactly that prepared picture. Returns false (and draws
// nothing) when either raster is empty.
bool DrawEffect(const TDibGraphic& previous, const TDibGraphic& picture, const EffectCall& call,
                const TFrameSink& sink, const TEffectPacing& pacing, TShowRandom& random,
                const TEffectOptions& options = {});
// DrawEffect that also tells the sink which parts of each frame changed.
bool DrawEffectParts(const TDibGraphic& previous, const TDibGraphic& picture,
                     const EffectCall& call, const TFramePartsSink& sink,
                     const TEffectPacing& pacing, TShowRandom& random,
                     const TEffectOptions& options = {});

// The generator of the transitions drawn through ImgDrawImageFX (one show
// at a time); seed it to replay a show.
TShowRandom& EffectDrawRandom();
// Makes the imaging library's ImgDrawImageFX draw with this engine. A kind
// or style outside 0..255 fails the draw.
void InstallEffectDraw();

// previous's size in 24-bit colour with picture centred on black, as the
// transition ends; exposed so callers and tests can compare.
std::unique_ptr<TDibGraphic> PrepareEffectTarget(const TDibGraphic& previous,
                                                 const TDibGraphic& picture);

} // namespace lumora
