// The effect table and the transition engine together: every effect a show
// can pick, at every speed, is drawn as a real transition that ends on the
// new picture.
#include "slideshow/EffectDraw.h"
#include "slideshow/EffectTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace lumora {
namespace {

std::unique_ptr<TDibGraphic> Picture(int w, int h, uint8_t mark) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifRGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image->ScanLine(y) + 3 * x;
            p[0] = mark;
            p[1] = uint8_t(y);
            p[2] = uint8_t(x);
        }
    return image;
}

bool SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    return true;
}

TEST(EffectTableDraw, EveryCodeAtEverySpeedIsATransitionEndingOnThePicture) {
    const EffectTable table;
    const auto from = Picture(80, 72, 10);
    const auto to = Picture(80, 72, 200);
    const auto target = PrepareEffectTarget(*from, *to);
    TShowRandom random(5);
    TEffectOptions options;
    options.steps = 4; // the kind decides the frames; the count only the cost
    for (int code = 0; code < EffectTable::Count; ++code)
        for (int speed = SpeedFaster; speed <= SpeedSlowest; ++speed) {
            SCOPED_TRACE(testing::Message() << "code " << code << " speed " << speed);
            const EffectEntry entry = EffectTable::Resolve(table.Entry(code), 0, random);
            const EffectCall call = TranslateEffect(entry, 1024, 80, 72, speed);
            // Only "None" draws plainly; the engine knows every other call.
            EXPECT_EQ(EffectSteps(call, options) > 1, code != 0)
                << int(call.K) << " " << int(call.S) << " " << call.P;
            int frames = 0;
            bool lastIsTarget = false;
            ASSERT_TRUE(DrawEffect(
                *from, *to, call,
                [&](const TDibGraphic& frame) {
                    ++frames;
                    lastIsTarget = SamePixels(frame, *target);
                },
                nullptr, random, options));
            EXPECT_GE(frames, 1);
            EXPECT_TRUE(lastIsTarget);
        }
}

} // namespace
} // namespace lumora
