#include "slideshow/EffectDraw.h"

#include "image/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace lumora {

namespace {

constexpr int MaxSteps = 1000;

std::unique_ptr<TDibGraphic> NewCanvas(int width, int height) {
    auto canvas = std::make_unique<TDibGraphic>();
    canvas->NewImage(width, height, ifRGB24);
    for (int y = 0; y < height; ++y)
        std::memset(canvas->ScanLine(y), 0, size_t(width) * 3);
    return canvas;
}

// previous in 24-bit colour (a copy when it already is).
std::unique_ptr<TDibGraphic> As24(const TDibGraphic& image) {
    if (image.ImageFormat() == ifRGB24) {
        auto copy = std::make_unique<TDibGraphic>();
        copy->Assign(&image);
        return copy;
    }
    auto canvas = NewCanvas(image.Width(), image.Height());
    DrawImage(image, nullptr, *canvas, TImageRect{0, 0, image.Width(), image.Height()});
    return canvas;
}

// Everything one transition reads: the two rasters as rows of 24-bit pixels.
struct Scene {
    const TDibGraphic& from;
    const TDibGraphic& to;
    TDibGraphic& out;
    int width;
    int height;
};

enum Motion { NewMoves = 1, OldMoves = 2 };

int StyleMotion(int style) {
    switch (style & 3) {
    case 0:
        return NewMoves | OldMoves; // push
    case 1:
        return OldMoves; // pull
    case 2:
        return NewMoves; // scroll over
    default:
        return 0; // reveal over
    }
}

// A wipe inside the columns [a, b) (vertical == false) or the rows [a, b):
// the new picture covers d of them, entering from the high end (right or
// bottom) or from the low end.
void WipeSegment(const Scene& s, bool vertical, int a, int b, int d, bool fromHigh, int motion) {
    const int length = b - a;
    d = std::clamp(d, 0, length);
    // For each position of the segment, where the pixels come from.
    const int newStart = fromHigh ? b - d : a;
    const int newSource = (motion & NewMoves) ? (fromHigh ? a : b - d) : newStart;
    const int oldStart = fromHigh ? a : a + d;
    const int oldSource = (motion & OldMoves) ? (fromHigh ? a + d : a) : oldStart;
    const int oldLength = length - d;
    if (!vertical) {
        for (int y = 0; y < s.height; ++y) {
            uint8_t* out = s.out.ScanLine(y);
            if (d > 0)
                std::memcpy(out + 3 * size_t(newStart), s.to.ScanLine(y) + 3 * size_t(newSource),
                            3 * size_t(d));
            if (oldLength > 0)
                std::memcpy(out + 3 * size_t(oldStart), s.from.ScanLine(y) + 3 * size_t(oldSource),
                            3 * size_t(oldLength));
        }
        return;
    }
    const size_t rowBytes = 3 * size_t(s.width);
    for (int i = 0; i < d; ++i)
        std::memcpy(s.out.ScanLine(newStart + i), s.to.ScanLine(newSource + i), rowBytes);
    for (int i = 0; i < oldLength; ++i)
        std::memcpy(s.out.ScanLine(oldStart + i), s.from.ScanLine(oldSource + i), rowBytes);
}

int Covered(double f, int length) {
    return int(std::lround(f * length));
}

void DrawWipe(const Scene& s, int direction, int style, double f) {
    const bool vertical = direction >= 2;
    const int length = vertical ? s.height : s.width;
    WipeSegment(s, vertical, 0, length, Covered(f, length), direction % 2 == 0, StyleMotion(style));
}

// Curtains: 0 open outwards with a vertical seam, 1 close inwards, 2 and 3
// the same with a horizontal seam. Each half is a wipe of its own.
void DrawCurtain(const Scene& s, int which, int style, double f) {
    const bool vertical = which >= 2;
    const bool outwards = which % 2 == 0;
    const int length = vertical ? s.height : s.width;
    const int mid = length / 2;
    const int motion = StyleMotion(style);
    WipeSegment(s, vertical, 0, mid, Covered(f, mid), outwards, motion);
    WipeSegment(s, vertical, mid, length, Covered(f, length - mid), !outwards, motion);
}

void DrawBlinds(const Scene& s, int direction, int style, int count, double f) {
    const bool vertical = direction >= 2;
    const int length = vertical ? s.height : s.width;
    count = std::clamp(count, 1, std::max(1, length));
    const int motion = StyleMotion(style);
    for (int i = 0; i < count; ++i) {
        const int a = int(int64_t(length) * i / count);
        const int b = int(int64_t(length) * (i + 1) / count);
        WipeSegment(s, vertical, a, b, Covered(f, b - a), direction % 2 == 0, motion);
    }
}

// Tiles switch from the old to the new picture in the order given; the frame
// keeps what earlier steps drew, so a step copies only the tiles it adds.
struct TileGrid {
    int side = 1;
    int columns = 0;
    int rows = 0;
    std::vector<int> order; // tile indices (row * columns + column)
    size_t done = 0;

    void CopyTile(const Scene& s, int index) const {
        const int x0 = (index % columns) * side, y0 = (index / columns) * side;
        const int x1 = std::min(x0 + side, s.width), y1 = std::min(y0 + side, s.height);
        for (int y = y0; y < y1; ++y)
            std::memcpy(s.out.ScanLine(y) + 3 * size_t(x0), s.to.ScanLine(y) + 3 * size_t(x0),
                        3 * size_t(x1 - x0));
    }
    void Advance(const Scene& s, double f) {
        const size_t target = size_t(std::llround(f * double(order.size())));
        for (; done < target && done < order.size(); ++done)
            CopyTile(s, order[done]);
    }
};

TileGrid MakeTiles(const Scene& s, int size, int direction, TShowRandom* random) {
    TileGrid grid;
    grid.side = std::clamp(4 * std::max(size, 1), 2, std::max({s.width, s.height, 2}));
    grid.columns = (s.width + grid.side - 1) / grid.side;
    grid.rows = (s.height + grid.side - 1) / grid.side;
    const int count = grid.columns * grid.rows;
    grid.order.resize(size_t(count));
    std::iota(grid.order.begin(), grid.order.end(), 0);
    if (random) {
        for (int i = count - 1; i > 0; --i)
            std::swap(grid.order[size_t(i)], grid.order[size_t(random->Below(i + 1))]);
        return grid;
    }
    // A sweep: whole columns (or rows) of tiles from the side named.
    auto key = [&](int index) {
        const int c = index % grid.columns, r = index / grid.columns;
        switch (direction) {
        case 0:
            return (grid.columns - 1 - c) * grid.rows + r;
        case 1:
            return c * grid.rows + r;
        case 2:
            return (grid.rows - 1 - r) * grid.columns + c;
        default:
            return r * grid.columns + c;
        }
    };
    std::sort(grid.order.begin(), grid.order.end(), [&](int x, int y) { return key(x) < key(y); });
    return grid;
}

// Random lines: rows (horizontal) or columns in a random order.
struct LineOrder {
    bool columns = false;
    std::vector<int> order;
    size_t done = 0;

    void Advance(const Scene& s, double f) {
        const size_t target = size_t(std::llround(f * double(order.size())));
        if (target <= done) return;
        if (!columns) {
            for (; done < target; ++done) {
                const int y = order[done];
                std::memcpy(s.out.ScanLine(y), s.to.ScanLine(y), 3 * size_t(s.width));
            }
            return;
        }
        for (int y = 0; y < s.height; ++y) {
            uint8_t* out = s.out.ScanLine(y);
            const uint8_t* to = s.to.ScanLine(y);
            for (size_t i = done; i < target; ++i) {
                const size_t x = 3 * size_t(order[i]);
                out[x] = to[x];
                out[x + 1] = to[x + 1];
                out[x + 2] = to[x + 2];
            }
        }
        done = target;
    }
};

// Implode and explode: the new picture inside a shape growing from the
// centre (explode) or outside one shrinking into it (implode).
void DrawShape(const Scene& s, bool explode, int shape, double f) {
    const double cx = s.width / 2.0, cy = s.height / 2.0;
    // Half-extents at which the shape covers the whole frame.
    const double cover = shape == 6 ? 1.42 : shape == 5 ? 1.25 : 1.0;
    const double scale = explode ? f : 1.0 - f;
    const double rx = cx * cover * scale, ry = cy * cover * scale;
    const double radius = shape == 5 ? 0.3 * std::min(rx, ry) : 0.0;
    const size_t rowBytes = 3 * size_t(s.width);
    for (int y = 0; y < s.height; ++y) {
        const double dy = std::abs(y + 0.5 - cy);
        double half = -1; // half-width of the shape on this row; below 0: none
        if (dy < ry) {
            if (shape == 6) {
                half = rx * std::sqrt(1.0 - (dy * dy) / (ry * ry));
            } else if (shape == 5 && dy > ry - radius) {
                const double e = dy - (ry - radius);
                half = rx - radius + std::sqrt(std::max(0.0, radius * radius - e * e));
            } else {
                half = rx;
            }
        }
        // Columns whose centres lie inside: [x0, x1).
        int x0 = 0, x1 = 0;
        if (half > 0) {
            x0 = std::clamp(int(std::ceil(cx - half - 0.5)), 0, s.width);
            x1 = std::clamp(int(std::floor(cx + half - 0.5)) + 1, x0, s.width);
        }
        const uint8_t* inside = (explode ? s.to : s.from).ScanLine(y);
        const uint8_t* outside = (explode ? s.from : s.to).ScanLine(y);
        uint8_t* out = s.out.ScanLine(y);
        if (x1 <= x0) {
            std::memcpy(out, outside, rowBytes);
            continue;
        }
        std::memcpy(out, outside, 3 * size_t(x0));
        std::memcpy(out + 3 * size_t(x0), inside + 3 * size_t(x0), 3 * size_t(x1 - x0));
        std::memcpy(out + 3 * size_t(x1), outside + 3 * size_t(x1), 3 * size_t(s.width - x1));
    }
}

// A box blur of radius r along rows then columns, twice (close to a
// Gaussian), with running sums.
std::unique_ptr<TDibGraphic> Blurred(const TDibGraphic& image, int r) {
    const int w = image.Width(), h = image.Height();
    auto a = std::make_unique<TDibGraphic>();
    a->Assign(&image);
    auto b = NewCanvas(w, h);
    std::vector<int> sums(size_t(w) * 3);
    auto pass = [&](const TDibGraphic& src, TDibGraphic& dst) {
        const int span = 2 * r + 1;
        for (int y = 0; y < h; ++y) { // horizontal
            const uint8_t* in = src.ScanLine(y);
            uint8_t* out = dst.ScanLine(y);
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = -r; k <= r; ++k)
                    sum += in[3 * std::clamp(k, 0, w - 1) + c];
                for (int x = 0; x < w; ++x) {
                    out[3 * x + c] = uint8_t(sum / span);
                    sum += in[3 * std::min(x + r + 1, w - 1) + c] - in[3 * std::max(x - r, 0) + c];
                }
            }
        }
        // Vertical, in place on dst, one running sum per column and channel.
        std::fill(sums.begin(), sums.end(), 0);
        const size_t n = size_t(w) * 3;
        std::vector<uint8_t> result(size_t(h) * n);
        for (int k = -r; k <= r; ++k) {
            const uint8_t* row = dst.ScanLine(std::clamp(k, 0, h - 1));
            for (size_t i = 0; i < n; ++i)
                sums[i] += row[i];
        }
        for (int y = 0; y < h; ++y) {
            uint8_t* out = result.data() + size_t(y) * n;
            for (size_t i = 0; i < n; ++i)
                out[i] = uint8_t(sums[i] / span);
            const uint8_t* add = dst.ScanLine(std::min(y + r + 1, h - 1));
            const uint8_t* sub = dst.ScanLine(std::max(y - r, 0));
            for (size_t i = 0; i < n; ++i)
                sums[i] += add[i] - sub[i];
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(dst.ScanLine(y), result.data() + size_t(y) * n, n);
    };
    pass(*a, *b);
    pass(*b, *a);
    return a;
}

// out = a + (b - a) × weight / 256; weight 256 gives b exactly.
void Blend(const Scene& s, const TDibGraphic& a, const TDibGraphic& b, int weight) {
    const size_t n = 3 * size_t(s.width);
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* pa = a.ScanLine(y);
        const uint8_t* pb = b.ScanLine(y);
        uint8_t* out = s.out.ScanLine(y);
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(pa[i] + (((int(pb[i]) - int(pa[i])) * weight) >> 8));
    }
}

enum class Family { Plain, Wipe, Curtain, Mosaic, Tiles, Blur, Shape, Blinds, Lines };

struct Plan {
    Family family = Family::Plain;
    int direction = 0; // or curtain kind, or shape
    int style = 0;
    int size = 0; // tile size or blind count
    bool columns = false;
};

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
        p = {Family::Shape, c.S >= 4 && c.S <= 6 ? c.S : 4, c.K == 17 ? 1 : 0};
        break;
    case 18:
    case 19:
    case 20:
    case 21:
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

int EffectSteps(const EffectCall& call, const TEffectOptions& options) {
    if (PlanOf(call).family == Family::Plain) return 1;
    if (options.steps > 0) return std::min(options.steps, MaxSteps);
    return call.B2 >= 8 ? call.B2 : 20;
}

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

bool DrawEffect(const TDibGraphic& previous, const TDibGraphic& picture, const EffectCall& call,
                const TFrameSink& sink, const TEffectPacing& pacing, TShowRandom& random,
                const TEffectOptions& options) {
    if (previous.Empty() || picture.Empty() || previous.Width() <= 0 || previous.Height() <= 0)
        return false;
    const auto from = As24(previous);
    const auto to = PrepareEffectTarget(previous, picture);
    const Plan plan = PlanOf(call);
    const int steps = EffectSteps(call, options);
    if (plan.family == Family::Plain) {
        if (sink) sink(*to);
        return true;
    }
    auto out = std::make_unique<TDibGraphic>();
    out->Assign(from.get());
    const Scene s{*from, *to, *out, from->Width(), from->Height()};

    TileGrid tiles;
    LineOrder lines;
    std::unique_ptr<TDibGraphic> blurred;
    if (plan.family == Family::Mosaic || plan.family == Family::Tiles)
        tiles = MakeTiles(s, plan.size, plan.direction,
                          plan.family == Family::Mosaic ? &random : nullptr);
    if (plan.family == Family::Lines) {
        lines.columns = plan.columns;
        lines.order.resize(size_t(plan.columns ? s.width : s.height));
        std::iota(lines.order.begin(), lines.order.end(), 0);
        for (int i = int(lines.order.size()) - 1; i > 0; --i)
            std::swap(lines.order[size_t(i)], lines.order[size_t(random.Below(i + 1))]);
    }
    if (plan.family == Family::Blur)
        blurred = Blurred(*to, std::clamp(std::max(s.width, s.height) / 80, 1, 32));

    const int delay = call.B3 == 255 ? 0 : call.B3;
    for (int step = 1; step <= steps; ++step) {
        const double f = double(step) / steps;
        switch (plan.family) {
        case Family::Wipe:
            DrawWipe(s, plan.direction, plan.style, f);
            break;
        case Family::Curtain:
            DrawCurtain(s, plan.direction, plan.style, f);
            break;
        case Family::Blinds:
            DrawBlinds(s, plan.direction, plan.style, plan.size, f);
            break;
        case Family::Mosaic:
        case Family::Tiles:
            tiles.Advance(s, f);
            break;
        case Family::Lines:
            lines.Advance(s, f);
            break;
        case Family::Shape:
            DrawShape(s, plan.style == 1, plan.direction, f);
            break;
        case Family::Blur: {
            // First half: into the blurred picture; second half: sharpen.
            const int weight = int(std::lround(f * 512));
            if (weight <= 256)
                Blend(s, *from, *blurred, weight);
            else
                Blend(s, *blurred, *to, weight - 256);
            break;
        }
        case Family::Plain:
            break;
        }
        if (sink) sink(*out);
        if (step < steps && pacing && pacing(step, steps, delay) != 0) {
            if (sink) sink(*to);
            return true;
        }
    }
    return true;
}

} // namespace lumora
