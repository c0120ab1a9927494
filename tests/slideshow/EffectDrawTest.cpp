#include "slideshow/EffectDraw.h"
#include "TransitionPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace lumora {
namespace {

using test::Picture;
using test::SamePixels;

constexpr uint8_t OldMark = 10, NewMark = 200;

// Every frame as a grid of "is the new picture here" flags (blue mark).
using Mask = std::vector<std::vector<bool>>;

struct Capture {
    std::vector<std::unique_ptr<TDibGraphic>> frames;
    TFrameSink Sink() {
        return [this](const TDibGraphic& frame) {
            auto copy = std::make_unique<TDibGraphic>();
            copy->Assign(&frame);
            frames.push_back(std::move(copy));
        };
    }
    Mask MaskOf(size_t i) const {
        const TDibGraphic& f = *frames[i];
        Mask m(size_t(f.Height()), std::vector<bool>(size_t(f.Width())));
        for (int y = 0; y < f.Height(); ++y)
            for (int x = 0; x < f.Width(); ++x)
                m[size_t(y)][size_t(x)] = f.ScanLine(y)[3 * x] == NewMark;
        return m;
    }
};

Capture Render(const EffectCall& call, int w = 37, int h = 23, int steps = 7, uint64_t seed = 1) {
    const auto from = Picture(w, h, OldMark);
    const auto to = Picture(w, h, NewMark);
    TShowRandom random(seed);
    Capture capture;
    TEffectOptions options;
    options.steps = steps;
    EXPECT_TRUE(DrawEffect(*from, *to, call, capture.Sink(), nullptr, random, options));
    return capture;
}

EffectCall Call(int k, int s = 0, int p = 0) {
    EffectCall c;
    c.K = uint8_t(k);
    c.S = uint8_t(s);
    c.P = p;
    c.B2 = 20;
    c.B3 = 255;
    return c;
}

// One call of every family, kind, style and direction, with sizes from one
// pixel to larger than the picture.
std::vector<EffectCall> EveryKind() {
    std::vector<EffectCall> calls = {Call(0),
                                     Call(14, 1, 1),
                                     Call(32),
                                     Call(33),
                                     Call(9, 3, 37 + 65536),
                                     Call(9, 3, 23 * 65536 + 1),
                                     Call(15),
                                     Call(99)};
    for (int k = 1; k <= 8; ++k)
        for (int s = 0; s < 4; ++s)
            calls.push_back(Call(k, s));
    for (int size : {2, 8, 64}) {
        calls.push_back(Call(9, 0, size));
        calls.push_back(Call(9, 1, size));
        for (int k = 10; k <= 13; ++k)
            calls.push_back(Call(k, 1, size + 65536));
    }
    for (int k = 18; k <= 21; ++k)
        for (int s = 0; s < 4; ++s) {
            calls.push_back(Call(k, s, 4));
            calls.push_back(Call(k, s, 64 * 65536 + 1));
            calls.push_back(Call(k, 2, 1024 * 65536 + 6)); // a scroll-over wipe
        }
    for (int k : {16, 17})
        for (int s = 4; s <= 6; ++s)
            calls.push_back(Call(k, s));
    return calls;
}

TEST(EffectDraw, EveryKindAndStyleEndsOnExactlyTheNewPicture) {
    const auto to = Picture(37, 23, NewMark);
    for (const EffectCall& c : EveryKind()) {
        for (int steps : {1, 2, 7}) {
            SCOPED_TRACE(testing::Message() << "K=" << int(c.K) << " S=" << int(c.S) << " P=" << c.P
                                            << " steps=" << steps);
            const Capture cap = Render(c, 37, 23, steps);
            ASSERT_FALSE(cap.frames.empty());
            EXPECT_TRUE(SamePixels(*cap.frames.back(), *to));
            const bool plain = c.K == 0 || c.K == 15 || c.K == 99;
            EXPECT_EQ(cap.frames.size(), plain ? 1u : size_t(steps));
            if (!plain && steps == 7) {
                EXPECT_FALSE(SamePixels(*cap.frames.front(), *to));
            }
        }
    }
}

// What DrawEffectParts reports: every frame, and the parts said to change.
struct PartsCapture {
    std::vector<std::unique_ptr<TDibGraphic>> frames;
    std::vector<std::vector<TImageRect>> parts;
};

PartsCapture RenderParts(const TDibGraphic& from, const TDibGraphic& to, const EffectCall& call,
                         int steps, const TEffectPacing& pacing = nullptr) {
    PartsCapture cap;
    TShowRandom random(5);
    TEffectOptions options;
    options.steps = steps;
    EXPECT_TRUE(DrawEffectParts(
        from, to, call,
        [&](const TDibGraphic& frame, const std::vector<TImageRect>& changed) {
            auto copy = std::make_unique<TDibGraphic>();
            copy->Assign(&frame);
            cap.frames.push_back(std::move(copy));
            cap.parts.push_back(changed);
        },
        pacing, random, options));
    return cap;
}

// The pixels that differ between two frames and lie in none of the parts.
int ChangedOutside(const TDibGraphic& a, const TDibGraphic& b,
                   const std::vector<TImageRect>& parts) {
    int outside = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            if (std::memcmp(a.ScanLine(y) + 3 * x, b.ScanLine(y) + 3 * x, 3) == 0) continue;
            const bool inside = std::any_of(parts.begin(), parts.end(), [&](const TImageRect& r) {
                return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            });
            outside += !inside;
        }
    return outside;
}

TEST(EffectDraw, EveryPixelThatChangesLiesInTheReportedParts) {
    const auto from = Picture(37, 23, OldMark), to = Picture(37, 23, NewMark);
    // Many steps give steps in which an edge does not move at all.
    for (const EffectCall& c : EveryKind())
        for (int steps : {1, 7, 60}) {
            SCOPED_TRACE(testing::Message() << "K=" << int(c.K) << " S=" << int(c.S) << " P=" << c.P
                                            << " steps=" << steps);
            const PartsCapture cap = RenderParts(*from, *to, c, steps);
            const TDibGraphic* before = from.get();
            for (size_t i = 0; i < cap.frames.size(); ++i) {
                EXPECT_EQ(ChangedOutside(*before, *cap.frames[i], cap.parts[i]), 0)
                    << "frame " << i;
                before = cap.frames[i].get();
            }
        }
    // A stop ends on the new picture, all of it reported.
    const PartsCapture stopped =
        RenderParts(*from, *to, Call(2, 3), 10, [](int step, int, int) { return step == 2; });
    ASSERT_EQ(stopped.frames.size(), 3u);
    EXPECT_EQ(ChangedOutside(*stopped.frames[1], *stopped.frames[2], stopped.parts[2]), 0);
}

TEST(EffectDraw, TransitionsThatChangeLittlePerStepReportLittle) {
    // Over a whole transition these report about one frame's area in all,
    // where whole frames would be the steps times as much.
    const int w = 120, h = 80, steps = 20;
    const auto from = Picture(w, h, OldMark), to = Picture(w, h, NewMark);
    for (const EffectCall& c :
         {Call(2, 3), Call(6, 3), Call(19, 3, 4 * 65536 + 1), Call(21, 3, 3),
          Call(10, 1, 2 + 65536), Call(9, 1, 8), Call(32), Call(33), Call(17, 6), Call(16, 5)}) {
        SCOPED_TRACE(testing::Message() << "K=" << int(c.K) << " S=" << int(c.S));
        const PartsCapture cap = RenderParts(*from, *to, c, steps);
        int64_t area = 0;
        for (const auto& parts : cap.parts)
            for (const TImageRect& r : parts)
                area += int64_t(r.Width()) * r.Height();
        EXPECT_LE(area, 3 * w * h);
    }
}

TEST(EffectDraw, StepsFurtherApartThanTheDisplaysFramesBecomeFinerStepsOverTheSameTime) {
    struct Case {
        EffectCall call;
        double frameMs;
        int steps;
        double durationMs;
    };
    EffectCall blinds = Call(18, 0, 4 * 65536 + 1);
    blinds.B2 = 200, blinds.B3 = 25;
    EffectCall close = blinds;
    close.B2 = 50, close.B3 = 12;
    EffectCall slowest = blinds;
    slowest.B3 = 50;
    const Case cases[] = {
        {Call(1, 0), 16.7, 20, 0},    // unpaced: as fast as the frames go
        {Call(0), 16.7, 1, 0},        // plain
        {blinds, 0, 200, 199 * 25.0}, // display unknown: as asked
        {blinds, 25, 200, 199 * 25.0},
        {blinds, 1000.0 / 60, 300, 199 * 25.0}, // 4975 ms in frames of 16.7 ms
        {close, 1000.0 / 60, 50, 49 * 12.0},    // closer than frames: kept
        {slowest, 1, 1000, 199 * 50.0},         // never past the step limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "K=" << int(c.call.K) << " B3=" << int(c.call.B3)
                                        << " frame " << c.frameMs);
        const TEffectTiming t = EffectTiming(c.call, c.frameMs);
        EXPECT_EQ(t.steps, c.steps);
        EXPECT_DOUBLE_EQ(t.durationMs, c.durationMs);
    }
}

// The columns showing the new picture, per frame, for a horizontal effect
// (every row must agree).
std::vector<bool> NewColumns(const Mask& m) {
    std::vector<bool> columns = m[0];
    for (const auto& row : m)
        EXPECT_EQ(row, columns);
    return columns;
}

TEST(EffectDraw, WipesMoveTheirEdgeMonotonicallyAndCarryThePixelsAsTheStyleSays) {
    // Reveal over, from left: the new columns are a growing prefix and both
    // pictures stay in place.
    Capture reveal = Render(Call(2, 3), 37, 23, 9);
    size_t last = 0;
    for (size_t i = 0; i < reveal.frames.size(); ++i) {
        const std::vector<bool> cols = NewColumns(reveal.MaskOf(i));
        size_t count = 0;
        while (count < cols.size() && cols[count])
            ++count;
        for (size_t x = count; x < cols.size(); ++x)
            EXPECT_FALSE(cols[x]) << "frame " << i << " x " << x;
        EXPECT_GE(count, last);
        last = count;
        for (int x = 0; x < 37; ++x)
            EXPECT_EQ(reveal.frames[i]->ScanLine(5)[3 * x + 2], x);
    }
    // Push from right: the new picture enters at the right edge with its own
    // left edge first, the old one is shifted left by the same amount.
    Capture push = Render(Call(1, 0), 40, 10, 4);
    const uint8_t* row = push.frames[0]->ScanLine(3); // 10 columns covered
    EXPECT_EQ(row[2], 10);                            // old column 10 now at 0
    EXPECT_EQ(row[3 * 29], OldMark);
    EXPECT_EQ(row[3 * 30], NewMark);
    EXPECT_EQ(row[3 * 30 + 2], 0); // new column 0 at 30
    // From bottom, scroll over: new rows come up from the bottom, the old
    // picture stays.
    Capture up = Render(Call(3, 2), 10, 40, 4);
    EXPECT_EQ(up.frames[0]->ScanLine(29)[0], OldMark);
    EXPECT_EQ(up.frames[0]->ScanLine(29)[1], 29);
    EXPECT_EQ(up.frames[0]->ScanLine(30)[0], NewMark);
    EXPECT_EQ(up.frames[0]->ScanLine(30)[1], 0);
}

TEST(EffectDraw, CurtainsAndBlindsOpenEachPartFromItsOwnEdge) {
    // Out vertical, reveal over: the new picture is a centred band.
    Capture out = Render(Call(5, 3), 40, 6, 4);
    const std::vector<bool> band = NewColumns(out.MaskOf(0));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(band[size_t(x)], x >= 15 && x < 25) << x;
    // Four blinds from left: each quarter fills from its own left edge.
    Capture blinds = Render(Call(19, 3, 4 * 65536 + 1), 40, 6, 2);
    const std::vector<bool> cols = NewColumns(blinds.MaskOf(0));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(cols[size_t(x)], x % 10 < 5) << x;
    // Blinds from top in horizontal bands; rows agree across the width.
    Capture rows = Render(Call(21, 3, 2), 6, 40, 2);
    const Mask m = rows.MaskOf(0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(m[size_t(y)][size_t(x)], y % 20 < 10) << y;
}

TEST(EffectDraw, ExplodeGrowsFromTheCentreAndImplodeClosesOnIt) {
    for (int shape = 4; shape <= 6; ++shape) {
        Capture ex = Render(Call(17, shape), 41, 31, 6);
        Capture im = Render(Call(16, shape), 41, 31, 6);
        for (size_t i = 0; i + 1 < ex.frames.size(); ++i) {
            const Mask e = ex.MaskOf(i), n = im.MaskOf(i), e2 = ex.MaskOf(i + 1),
                       n2 = im.MaskOf(i + 1);
            SCOPED_TRACE(testing::Message() << "shape " << shape << " frame " << i);
            EXPECT_TRUE(e[15][20]); // centre first
            EXPECT_FALSE(e[0][0]);  // corner last
            EXPECT_TRUE(n[0][0]);   // implode: edges first
            EXPECT_FALSE(n[15][20]);
            for (size_t y = 0; y < e.size(); ++y)
                for (size_t x = 0; x < e[y].size(); ++x) {
                    EXPECT_TRUE(!e[y][x] || e2[y][x]); // what is new stays new
                    EXPECT_TRUE(!n[y][x] || n2[y][x]);
                }
        }
    }
}

TEST(EffectDraw, RandomLinesSwitchWholeLinesAndReplayWithTheSeed) {
    for (const EffectCall& c :
         {Call(32), Call(33), Call(9, 3, 37 + 3 * 65536), Call(9, 3, 23 * 65536 + 2)}) {
        const bool vertical = c.K == 33 || (c.K == 9 && (c.P >> 16) > 3);
        SCOPED_TRACE(testing::Message() << "K=" << int(c.K) << " P=" << c.P);
        Capture a = Render(c, 37, 23, 5, 7), b = Render(c, 37, 23, 5, 7),
                other = Render(c, 37, 23, 5, 8);
        size_t previous = 0;
        for (size_t i = 0; i < a.frames.size(); ++i) {
            EXPECT_TRUE(SamePixels(*a.frames[i], *b.frames[i]));
            const Mask m = a.MaskOf(i);
            size_t lines = 0;
            if (vertical) {
                for (int x = 0; x < 37; ++x) {
                    for (int y = 1; y < 23; ++y)
                        EXPECT_EQ(m[size_t(y)][size_t(x)], m[0][size_t(x)]);
                    lines += m[0][size_t(x)];
                }
            } else {
                for (int y = 0; y < 23; ++y) {
                    lines += m[size_t(y)][0];
                    EXPECT_EQ(m[size_t(y)], std::vector<bool>(37, m[size_t(y)][0]));
                }
            }
            EXPECT_GT(lines, previous);
            previous = lines;
        }
        EXPECT_FALSE(SamePixels(*a.frames[1], *other.frames[1]));
    }
}

TEST(EffectDraw, TilesSweepFromTheirSideAndTheMosaicReplaysWithTheSeed) {
    // Tiles of 8 pixels from the right: after half the steps the right half
    // is new, the left half old.
    Capture tiles = Render(Call(10, 1, 2 + 65536), 64, 16, 2);
    const Mask m = tiles.MaskOf(0);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(m[3][size_t(x)], x >= 32) << x;
    Capture a = Render(Call(9, 1, 2), 64, 16, 4, 3), b = Render(Call(9, 1, 2), 64, 16, 4, 3);
    for (size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_TRUE(SamePixels(*a.frames[i], *b.frames[i]));
}

TEST(EffectDraw, PacingGetsTheDelayAndAStopEndsOnTheNewPictureAtOnce) {
    const auto from = Picture(30, 20, OldMark), to = Picture(30, 20, NewMark);
    EffectCall c = Call(1, 3);
    c.B3 = 25;
    TShowRandom random(1);
    Capture cap;
    std::vector<int> delays;
    TEffectOptions options;
    options.steps = 10;
    ASSERT_TRUE(DrawEffect(
        *from, *to, c, cap.Sink(),
        [&](int step, int steps, int delay) {
            EXPECT_EQ(steps, 10);
            delays.push_back(delay);
            return step == 3 ? 1 : 0;
        },
        random, options));
    EXPECT_EQ(delays, std::vector<int>({25, 25, 25}));
    ASSERT_EQ(cap.frames.size(), 4u);
    EXPECT_TRUE(SamePixels(*cap.frames.back(), *to));
    // No pacing between steps of an unpaced run is asked for by the caller;
    // empty rasters draw nothing.
    TDibGraphic empty;
    EXPECT_FALSE(DrawEffect(empty, *to, c, cap.Sink(), nullptr, random));
    EXPECT_FALSE(DrawEffect(*from, empty, c, cap.Sink(), nullptr, random));
}

TEST(EffectDraw, APictureOfAnotherSizeOrFormatIsCentredOnBlack) {
    const auto from = Picture(40, 30, OldMark);
    const auto small = Picture(10, 6, NewMark);
    const auto target = PrepareEffectTarget(*from, *small);
    ASSERT_EQ(target->Width(), 40);
    ASSERT_EQ(target->Height(), 30);
    EXPECT_EQ(target->ScanLine(0)[0], 0);
    EXPECT_EQ(target->ScanLine(12)[3 * 15], NewMark);
    EXPECT_EQ(target->ScanLine(12)[3 * 15 + 2], 0); // the picture's own left column
    EXPECT_EQ(target->ScanLine(12)[3 * 14], 0);
    Capture cap;
    TShowRandom random(1);
    ASSERT_TRUE(DrawEffect(*from, *small, Call(17, 6), cap.Sink(), nullptr, random));
    EXPECT_TRUE(SamePixels(*cap.frames.back(), *target));
    // A grey previous frame is drawn from as true colour.
    TDibGraphic grey;
    grey.NewImage(40, 30, ifGray8);
    for (int y = 0; y < 30; ++y)
        std::memset(grey.ScanLine(y), 77, 40);
    Capture fromGrey;
    ASSERT_TRUE(DrawEffect(grey, *small, Call(2, 3), fromGrey.Sink(), nullptr, random));
    EXPECT_EQ(fromGrey.frames.front()->ImageFormat(), ifRGB24);
    EXPECT_EQ(fromGrey.frames.front()->ScanLine(10)[3 * 39 + 1], 77);
    EXPECT_TRUE(SamePixels(*fromGrey.frames.back(), *target));
    // A larger picture is scaled down to fit, not cut.
    const auto big = Picture(80, 30, NewMark);
    const auto fitted = PrepareEffectTarget(*from, *big);
    EXPECT_EQ(fitted->ScanLine(15)[0], NewMark);
    EXPECT_EQ(fitted->ScanLine(0)[0], 0);
}

} // namespace
} // namespace lumora
