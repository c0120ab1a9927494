/*
 * Turns an EffectCall into frames of a picture change. PlanOf maps the kind, style and parameter
 * to a family of drawing routines; DrawEffectParts converts both pictures to 24-bit at the old
 * picture's size, builds any family state (tile grid, line order, blurred copy) once, then draws
 * steps 1 to n into one output image, handing each frame with its changed rectangles to the sink
 * and calling pacing between steps. DrawEffect adapts a frame-only sink, and InstallEffectDraw
 * registers it with the imaging library. EffectSteps sets the frame count; EffectTiming derives a
 * duration and finer count from the delay byte.
 */
#include "slideshow/EffectDraw.h"

#include "slideshow/EffectFamilies.h"

#include "image/ImageOps.h"
#include "image/ImagingLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace lumora {

using namespace effects;

namespace {

// Caps a step count from options and the refined count of EffectTiming.
constexpr int MaxSteps = 1000;

// previous in 24-bit colour (a copy when it already is).
std::unique_ptr<TDibGraphic> As24(const TDibGraphic& image) {
    if (image.ImageFormat() == ifRGB24) {
        auto copy = std::make_unique<TDibGraphic>();
        copy->Assign(&image);
        return copy;
    }
    auto canvas = NewCanvas(image.Width(), image.Height());
    // Drawing onto a fresh 24-bit canvas of the same size converts any other format.
    DrawImage(image, nullptr, *canvas, TImageRect{0, 0, image.Width(), image.Height()});
    return canvas;
}

// Which family draws a call, with its direction, style and size.
enum class Family { Plain, Wipe, Curtain, Mosaic, Tiles, Blur, Shape, Blinds, Lines };

struct Plan {
    Family family = Family::Plain;
    int direction = 0; // or curtain kind, or shape
    int style = 0;
    int size = 0; // tile size or blind count
    bool columns = false;
};

// low and high are the unsigned 16-bit halves of P, e.g. P 0x00030002 gives high 3, low 2. Kinds
// not listed (0, 15, 22 to 31, above 33) stay Plain.
Plan PlanOf(const EffectCall& c) {
    Plan p;
    const int low = int(uint32_t(c.P) & 0xFFFF), high = int(uint32_t(c.P) >> 16);
    switch (c.K) {
    case 1:
    case 2:
    case 3:
    case 4:
        p = {Family::Wipe, c.K - 1, c.S & 3};
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        p = {Family::Curtain, c.K - 5, c.S & 3};
        break;
    case 9:
        // Style 3 of kind 9 draws lines, by columns when high exceeds 3; any other style is a
        // mosaic whose tile size is P's low byte.
        if (c.S == 3)
            p = {Family::Lines, 0, 0, 0, high > 3};
        else
            p = {Family::Mosaic, 0, 0, int(uint32_t(c.P) & 0xFF)};
        break;
    case 10:
    case 11:
    case 12:
    case 13:
        p = {Family::Tiles, c.K - 10, 0, int(uint32_t(c.P) & 0xFF)};
        break;
    case 14:
        p = {Family::Blur};
        break;
    case 16:
    case 17:
        // Styles 4 to 6 pick the shape, any other gives 4; kind 17 sets style 1.
        p = {Family::Shape, c.S >= 4 && c.S <= 6 ? c.S : 4, c.K == 17 ? 1 : 0};
        break;
    case 18:
    case 19:
    case 20:
    case 21:
        // Style 2 with a non-zero high half and a low half other than 1 becomes a plain wipe.
        // Otherwise blinds: count is high when P is at least 65536, else P itself but at least 1,
        // so P 0x00050000 gives 5 and a negative P gives 1.
        if (c.S == 2 && high > 0 && low != 1)
            p = {Family::Wipe, c.K - 18, 2};
        else
            p = {Family::Blinds, c.K - 18, c.S & 3, c.P >= 65536 ? high : std::max(c.P, 1)};
        break;
    case 32:
    case 33:
        p = {Family::Lines, 0, 0, 0, c.K == 33};
        break;
    default:
        break;
    }
    return p;
}

} // namespace

namespace effects {

std::unique_ptr<TDibGraphic> NewCanvas(int width, int height) {
    auto canvas = std::make_unique<TDibGraphic>();
    canvas->NewImage(width, height, ifRGB24);
    // Every row is cleared, so the canvas starts black.
    for (int y = 0; y < height; ++y)
        std::memset(canvas->ScanLine(y), 0, size_t(width) * 3);
    return canvas;
}

// Only the last part is compared: r joins it when they share rows and touch at a side, or share
// columns and touch at top or bottom. Once Limit parts exist, a new one collapses all parts and r
// into one bounding box.
void ChangedParts::Add(const TImageRect& r) {
    if (!parts_.empty()) {
        TImageRect& last = parts_.back();
        const bool sameRows = r.top == last.top && r.bottom == last.bottom;
        const bool sameColumns = r.left == last.left && r.right == last.right;
        if (sameRows && (r.left == last.right || r.right == last.left)) {
            last.left = std::min(last.left, r.left);
            last.right = std::max(last.right, r.right);
            return;
        }
        if (sameColumns && (r.top == last.bottom || r.bottom == last.top)) {
            last.top = std::min(last.top, r.top);
            last.bottom = std::max(last.bottom, r.bottom);
            return;
        }
    }
    if (parts_.size() < Limit) {
        parts_.push_back(r);
        return;
    }
    TImageRect box = r;
    for (const TImageRect& p : parts_) {
        box.left = std::min(box.left, p.left);
        box.top = std::min(box.top, p.top);
        box.right = std::max(box.right, p.right);
        box.bottom = std::max(box.bottom, p.bottom);
    }
    parts_.assign(1, box);
}

} // namespace effects

// Plain always takes one step; a positive option count wins up to MaxSteps; else B2 when at least
// 8, otherwise 20, so B2 5 gives 20.
int EffectSteps(const EffectCall& call, const TEffectOptions& options) {
    if (PlanOf(call).family == Family::Plain) return 1;
    if (options.steps > 0) return std::min(options.steps, MaxSteps);
    return call.B2 >= 8 ? call.B2 : 20;
}

// A same-sized picture is only converted. Otherwise it is centred on a black canvas of previous's
// size, shrunk to fit with its proportions but never enlarged: into 800×600, a 1600×800 picture
// gets k 0.5, becomes 800×400 and sits 100 rows down.
std::unique_ptr<TDibGraphic> PrepareEffectTarget(const TDibGraphic& previous,
                                                 const TDibGraphic& picture) {
    const int w = previous.Width(), h = previous.Height();
    if (picture.Width() == w && picture.Height() == h) return As24(picture);
    auto canvas = NewCanvas(w, h);
    int pw = picture.Width(), ph = picture.Height();
    if (pw > w || ph > h) { // fit inside, keeping the proportions
        const double k = std::min(double(w) / pw, double(h) / ph);
        pw = std::max(1, int(pw * k));
        ph = std::max(1, int(ph * k));
    }
    const int left = (w - pw) / 2, top = (h - ph) / 2;
    DrawImage(picture, nullptr, *canvas, TImageRect{left, top, left + pw, top + ph});
    return canvas;
}

TEffectTiming EffectTiming(const EffectCall& call, double frameMs, const TEffectOptions& options) {
    TEffectTiming timing;
    timing.steps = EffectSteps(call, options);
    const int delay = call.B3 == 255 ? 0 : call.B3;
    if (timing.steps < 2 || delay <= 0) return timing;
    timing.durationMs = double(delay) * (timing.steps - 1);
    // Steps further apart than the display's frames become more, finer
    // steps over the same time: the motion keeps its speed and gets smooth.
    if (frameMs > 0 && delay > frameMs)
        timing.steps = std::min(MaxSteps, 1 + int(std::ceil(timing.durationMs / frameMs)));
    return timing;
}

bool DrawEffect(const TDibGraphic& previous, const TDibGraphic& picture, const EffectCall& call,
                const TFrameSink& sink, const TEffectPacing& pacing, TShowRandom& random,
                const TEffectOptions& options) {
    TFramePartsSink parts;
    // An empty sink stays empty, which turns off change tracking in DrawEffectParts.
    if (sink)
        parts = [&sink](const TDibGraphic& frame, const std::vector<TImageRect>&) { sink(frame); };
    return DrawEffectParts(previous, picture, call, parts, pacing, random, options);
}

bool DrawEffectParts(const TDibGraphic& previous, const TDibGraphic& picture,
                     const EffectCall& call, const TFramePartsSink& sink,
                     const TEffectPacing& pacing, TShowRandom& random,
                     const TEffectOptions& options) {
    // Only empty inputs fail; differing sizes and formats are handled below.
    if (previous.Empty() || picture.Empty() || previous.Width() <= 0 || previous.Height() <= 0)
        return false;
    const auto from = As24(previous);
    const auto to = PrepareEffectTarget(previous, picture);
    const Plan plan = PlanOf(call);
    const int steps = EffectSteps(call, options);
    const std::vector<TImageRect> whole{{0, 0, from->Width(), from->Height()}};
    if (plan.family == Family::Plain) {
        if (sink) sink(*to, whole);
        return true;
    }
    auto out = std::make_unique<TDibGraphic>();
    out->Assign(from.get());
    ChangedParts changed;
    // changed is tracked only when a sink will read it; Scene refers to from, to and out, which
    // live until the function returns.
    const Scene s{*from, *to, *out, from->Width(), from->Height(), sink ? &changed : nullptr};

    TileGrid tiles;
    LineOrder lines;
    std::unique_ptr<TDibGraphic> blurred;
    if (plan.family == Family::Mosaic || plan.family == Family::Tiles)
        tiles = MakeTiles(s, plan.size, plan.direction,
                          plan.family == Family::Mosaic ? &random : nullptr);
    if (plan.family == Family::Lines) {
        lines = MakeLines(s, plan.columns, random);
    }
    if (plan.family == Family::Blur)
        blurred = Blurred(*to, std::clamp(std::max(s.width, s.height) / 80, 1, 32));

    const int delay = call.B3 == 255 ? 0 : call.B3;
    for (int step = 1; step <= steps; ++step) {
        // f is the fraction done after this step, before the fraction after the previous one; 4
        // steps at step 2 give 0.5 and 0.25.
        const double f = double(step) / steps, before = double(step - 1) / steps;
        // Cleared each step so the parts describe only this frame's changes.
        changed.Clear();
        switch (plan.family) {
        case Family::Wipe:
            DrawWipe(s, plan.direction, plan.style, f, before);
            break;
        case Family::Curtain:
            DrawCurtain(s, plan.direction, plan.style, f, before);
            break;
        case Family::Blinds:
            DrawBlinds(s, plan.direction, plan.style, plan.size, f, before);
            break;
        case Family::Mosaic:
        case Family::Tiles:
            tiles.Advance(s, f);
            break;
        case Family::Lines:
            lines.Advance(s, f);
            break;
        case Family::Shape:
            DrawShape(s, plan.style == 1, plan.direction, f, before);
            // The first shape need not cover every corner: the frame before
            // it was the old picture, whole.
            if (step == 1) changed.Add(whole.front());
            break;
        case Family::Blur: {
            // First half: into the blurred picture; second half: sharpen.
            const int weight = int(std::lround(f * 512));
            if (weight <= 256)
                Blend(s, *from, *blurred, weight);
            else
                Blend(s, *blurred, *to, weight - 256);
            changed.Add(whole.front());
            break;
        }
        case Family::Plain:
            break;
        }
        if (sink) sink(*out, changed.Parts());
        // Pacing runs between steps, never after the last; a non-zero answer ends the effect
        // early, showing the finished picture whole.
        if (step < steps && pacing && pacing(step, steps, delay) != 0) {
            if (sink) sink(*to, whole);
            return true;
        }
    }
    return true;
}

TShowRandom& EffectDrawRandom() {
    // One generator, created on first use, serves every call made through InstallEffectDraw.
    static TShowRandom random;
    return random;
}

void InstallEffectDraw() {
    ImgSetEffectDrawer([](const TDibGraphic& previous, const TDibGraphic& picture,
                          const TImgEffect& effect, const TImgFrameSink& frame,
                          const TImgEffectPacing& pacing) {
        // The library fields are ints; any outside 0..255 rejects the call rather than being cut
        // to a byte.
        const auto byte = [](int v) { return v >= 0 && v <= 255; };
        if (!byte(effect.K) || !byte(effect.S) || !byte(effect.B2) || !byte(effect.B3))
            return false;
        const EffectCall call{uint8_t(effect.K), uint8_t(effect.S), effect.P, uint8_t(effect.B2),
                              uint8_t(effect.B3)};
        return DrawEffect(previous, picture, call, frame, pacing, EffectDrawRandom());
    });
}

} // namespace lumora
