// The imaging library's transition draw, with this program's engine installed.
#include "image/ImagingLibrary.h"
#include "slideshow/EffectDraw.h"
#include "slideshow/TransitionPictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

using test::Picture;
using test::SamePixels;

// A 24-bit screen whose pixels all differ from the picture's.
std::unique_ptr<TDibGraphic> Screen() {
    return Picture(64, 48, 200);
}

// The screen as the plain draw leaves it: the expected end of every transition.
std::unique_ptr<TDibGraphic> PlainlyDrawn(HIMG image, const TImageRect& rect) {
    auto screen = Screen();
    // A failed plain draw is recorded by EXPECT_TRUE but does not stop the helper, which still
    // returns the screen.
    EXPECT_TRUE(ImgDrawImage(image, *screen, rect));
    return screen;
}

// Compares 3 bytes per pixel, so both pictures must be 24-bit. It walks a's size, so b must be at
// least as large. The rectangle is half-open: right and bottom are outside it.
bool SameOutside(const TDibGraphic& a, const TDibGraphic& b, const TImageRect& rect) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if ((x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) &&
                std::memcmp(a.ScanLine(y) + 3 * x, b.ScanLine(y) + 3 * x, 3) != 0)
                return false;
    return true;
}

class ImgDrawImageFX_ : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp seeds the engine's random after installing it, so the random kinds (mosaic, random
        // lines) draw the same frames on every run.
        InstallEffectDraw();
        EffectDrawRandom().Seed(7);
    }
    // Reinstalling in TearDown undoes ImgSetEffectDrawer({}) in the failure test, so later tests
    // still find the engine.
    void TearDown() override { InstallEffectDraw(); }
    // A 16x12 picture drawn into the 32x24 rectangle below.
    ImgHandle image_ = ImgFromGraphic(*Picture(16, 12, 30));
    const TImageRect rect_{8, 8, 40, 32}; // the picture doubled
};

TEST_F(ImgDrawImageFX_, EveryKindStepsWithinItsAreaAndEndsOnThePicture) {
    const auto expected = PlainlyDrawn(image_.get(), rect_);
    const auto original = Screen();
    // Wipe, curtains, mosaic, blinds, explode, random lines.
    const struct {
        int K, S;
        int32_t P;
    } calls[] = {{1, 0, 0}, {6, 1, 0}, {9, 0, 2}, {19, 2, 4}, {17, 6, 0}, {32, 0, 0}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.K);
        auto screen = Screen();
        int frames = 0, paced = 0, between = 0;
        const int result = ImgDrawImageFX(
            image_.get(), *screen, rect_, nullptr, c.K, c.S, c.P,
            [&](int step, int steps, int delayMs) {
                EXPECT_EQ(steps, 10);
                EXPECT_EQ(delayMs, 3);
                // The frame callback counts before the pacer runs, so the pacer sees steps 1 to 9
                // in order.
                EXPECT_EQ(step, frames);
                ++paced;
                return 0;
            },
            3, 10,
            [&](const TDibGraphic& shown) {
                ++frames;
                EXPECT_TRUE(SameOutside(shown, *original, rect_));
                // Frame 5 of 10 is the middle, where the area must match neither the untouched
                // screen nor the finished draw.
                if (frames == 5 && !SamePixels(shown, *original) && !SamePixels(shown, *expected))
                    ++between;
            });
        EXPECT_EQ(result, 1) << ImgGetStatusText();
        EXPECT_EQ(frames, 10);
        // The pacer runs between frames, never after the last one: 10 frames give 9 pacing calls.
        EXPECT_EQ(paced, 9);
        EXPECT_EQ(between, 1); // half-way the area is neither picture
        EXPECT_TRUE(SamePixels(*screen, *expected));
    }
}

// A pacer that returns nonzero at step 2 ends the steps early. The target is still finished as the
// plain draw.
TEST_F(ImgDrawImageFX_, PacingCanFinishEarlyAndIsNotCalledFor255) {
    const auto expected = PlainlyDrawn(image_.get(), rect_);
    auto screen = Screen();
    int frames = 0;
    EXPECT_EQ(ImgDrawImageFX(
                  image_.get(), *screen, rect_, nullptr, 3, 0, 0,
                  [](int step, int, int) { return step == 2 ? 1 : 0; }, 0, 20,
                  [&](const TDibGraphic&) { ++frames; }),
              1);
    EXPECT_LT(frames, 5);
    EXPECT_TRUE(SamePixels(*screen, *expected));

    screen = Screen();
    bool called = false;
    EXPECT_EQ(ImgDrawImageFX(
                  image_.get(), *screen, rect_, nullptr, 3, 0, 0,
                  [&](int, int, int) { return called = true, 0; }, 255, 20),
              1);
    EXPECT_FALSE(called);
    EXPECT_TRUE(SamePixels(*screen, *expected));
}

// Each failing call must return 0, set ImgGetStatus to the listed error and leave every pixel of
// the screen unchanged.
TEST_F(ImgDrawImageFX_, FailuresLeaveTheTargetAsItWas) {
    const auto original = Screen();
    const auto none = [](int, int, int) { return 0; };
    const struct {
        const char* what;
        HIMG image;
        TImageRect rect;
        int K;
        int status;
    } cases[] = {
        {"no such image", 0, {8, 8, 40, 32}, 1, imgErrBadHandle},
        {"area past the right edge", image_.get(), {40, 8, 70, 32}, 1, imgErrParameter},
        {"empty area", image_.get(), {8, 8, 8, 32}, 1, imgErrParameter},
        {"kind beyond a byte", image_.get(), {8, 8, 40, 32}, 300, imgErrParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto screen = Screen();
        EXPECT_EQ(ImgDrawImageFX(c.image, *screen, c.rect, nullptr, c.K, 0, 0, none, 0, 10), 0);
        EXPECT_EQ(ImgGetStatus(), c.status);
        EXPECT_TRUE(SamePixels(*screen, *original));
    }

    // Without an engine installed a transition cannot be drawn, but the
    // plain draw (K = 0) still works.
    ImgSetEffectDrawer({});
    auto screen = Screen();
    EXPECT_EQ(ImgDrawImageFX(image_.get(), *screen, rect_, nullptr, 1, 0, 0, none, 0, 10), 0);
    EXPECT_EQ(ImgGetStatus(), imgErrNotAvailable);
    EXPECT_TRUE(SamePixels(*screen, *original));
    // K = 0 needs no engine, so the plain draw still succeeds and ends like PlainlyDrawn.
    EXPECT_EQ(ImgDrawImageFX(image_.get(), *screen, rect_, nullptr, 0, 0, 0, none, 0, 10), 1);
    EXPECT_TRUE(SamePixels(*screen, *PlainlyDrawn(image_.get(), rect_)));
}

} // namespace
} // namespace lumora
