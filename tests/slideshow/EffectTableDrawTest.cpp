// The effect table and the transition engine together: every effect a show
// can pick, at every speed, is drawn as a real transition that ends on the
// new picture.
#include "TransitionPictures.h"
#include "slideshow/EffectDraw.h"
#include "slideshow/EffectTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace lumora {
namespace {

using test::Picture;
using test::SamePixels;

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
