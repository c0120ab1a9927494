#include "image/BoxShrink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace lumora;

namespace {

std::unique_ptr<TDibGraphic> Noise(int w, int h, unsigned seed) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifRGB24);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < image->ImageSize(); ++i)
        image->Bits()[i] = uint8_t(rng());
    return image;
}

// The rounded mean of channel c over the block of target pixel (x, y),
// computed the slow way.
int BlockMean(const TDibGraphic& image, int tw, int th, int x, int y, int c) {
    const int x0 = x * image.Width() / tw, x1 = (x + 1) * image.Width() / tw;
    const int y0 = y * image.Height() / th, y1 = (y + 1) * image.Height() / th;
    int sum = 0;
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i)
            sum += image.ScanLine(j)[3 * i + c];
    const int n = (x1 - x0) * (y1 - y0);
    return (2 * sum + n) / (2 * n);
}

} // namespace

TEST(BoxShrink, EachPixelIsItsBlockMean) {
    struct Case {
        int sw, sh, tw, th;
    };
    // Whole factors, uneven blocks, the same size, one pixel, one row.
    const Case cases[] = {
        {12, 8, 4, 2}, {37, 23, 10, 7}, {9, 5, 9, 5}, {9, 4, 1, 1}, {31, 1, 4, 1}};
    for (const Case& k : cases) {
        const auto noise = Noise(k.sw, k.sh, unsigned(k.sw * 100 + k.tw));
        const TDibGraphic& image = *noise;
        for (int bpp : {3, 4}) {
            // Rows padded past the pixels, which stay as they were.
            const ptrdiff_t stride = ptrdiff_t(k.tw) * bpp + 5;
            std::vector<uint8_t> one(size_t(stride) * size_t(k.th), 0xAB);
            ASSERT_TRUE(BoxShrink(image, {one.data(), k.tw, k.th, stride, bpp}, 1));
            for (int y = 0; y < k.th; ++y) {
                const uint8_t* row = one.data() + stride * y;
                for (int x = 0; x < k.tw; ++x) {
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(row[bpp * x + c], BlockMean(image, k.tw, k.th, x, y, c))
                            << k.sw << "x" << k.sh << " to " << k.tw << "x" << k.th << " at " << x
                            << "," << y;
                    // The fourth byte makes the 32-bit word an opaque colour.
                    ASSERT_EQ(bpp == 4 ? row[4 * x + 3] : 255, 255);
                }
                for (ptrdiff_t i = ptrdiff_t(k.tw) * bpp; i < stride; ++i)
                    ASSERT_EQ(row[i], 0xAB);
            }
            // Rows shared between threads give the same pixels.
            std::vector<uint8_t> three(one.size(), 0xAB);
            ASSERT_TRUE(BoxShrink(image, {three.data(), k.tw, k.th, stride, bpp}, 3));
            EXPECT_EQ(one, three);
        }
    }
}

TEST(BoxShrink, LargeReductionsKeepEachBlockItsOwn) {
    // Blocks far longer than the samples taken from them: each block is one
    // colour, so any sample outside its own block would show.
    const int tw = 3, th = 2, sw = 200, sh = 1500; // blocks 66/67 wide, 750 high
    TDibGraphic image;
    image.NewImage(sw, sh, ifRGB24);
    auto colour = [](int bx, int by) { return uint8_t(40 * bx + 120 * by + 7); };
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = colour(x * tw / sw, y * th / sh);
        }
    std::vector<uint8_t> out(size_t(tw) * th * 3);
    ASSERT_TRUE(BoxShrink(image, {out.data(), tw, th, tw * 3, 3}, 2));
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            EXPECT_EQ(out[size_t(3 * (y * tw + x))], colour(x, y)) << x << "," << y;
}

TEST(BoxShrink, RefusesWhatItCannotReduce) {
    const auto noise = Noise(8, 6, 3);
    const TDibGraphic& image = *noise;
    TDibGraphic grey;
    grey.NewImage(8, 6, ifGray8);
    std::vector<uint8_t> out(400, 0x5A);
    const std::vector<uint8_t> untouched = out;
    const TPixelTarget refused[] = {
        {out.data(), 9, 6, 40, 4}, // wider than the picture
        {out.data(), 8, 7, 40, 4}, // higher
        {out.data(), 4, 3, 11, 3}, // rows overlap
        {out.data(), 4, 3, 16, 2}, // no such pixel size
        {out.data(), 0, 3, 16, 4}, // empty
        {nullptr, 4, 3, 16, 4},    // nowhere to go
    };
    for (const TPixelTarget& t : refused)
        EXPECT_FALSE(BoxShrink(image, t));
    EXPECT_FALSE(BoxShrink(grey, {out.data(), 4, 3, 16, 4}));
    EXPECT_FALSE(BoxShrink(TDibGraphic(), {out.data(), 4, 3, 16, 4}));
    EXPECT_EQ(out, untouched);
}

TEST(BoxShrink, FollowingAWriterGivesTheSamePixels) {
    const auto noise = Noise(97, 64, 11);
    const TDibGraphic& picture = *noise;
    std::vector<uint8_t> whole(size_t(20) * 13 * 4);
    ASSERT_TRUE(BoxShrink(picture, {whole.data(), 20, 13, 80, 4}));

    // The writer fills the rows top first and says so row by row; the
    // reader must never use a row before it is finished.
    TDibGraphic written;
    written.NewImage(97, 64, ifRGB24);
    std::memset(written.Bits(), 0, written.ImageSize());
    TRowProgress progress;
    std::vector<uint8_t> followed(whole.size());
    bool made = false;
    std::thread reader([&] {
        made = BoxShrinkFollowing(written, {followed.data(), 20, 13, 80, 4}, progress);
    });
    for (int y = 0; y < 64; ++y) {
        std::memcpy(written.ScanLine(y), picture.ScanLine(y), 97 * 3);
        progress.Done(y + 1);
    }
    reader.join();
    EXPECT_TRUE(made);
    EXPECT_EQ(followed, whole);

    // A writer that gives up releases the reader.
    TRowProgress abandoned;
    abandoned.Done(10);
    std::thread waiting([&] {
        made = BoxShrinkFollowing(written, {followed.data(), 20, 13, 80, 4}, abandoned);
    });
    abandoned.Abandon();
    waiting.join();
    EXPECT_FALSE(made);
}

// Rows handed over by their writer: each is written exactly once (also when
// the reduction is refused), and the copy is the one a finished picture gives,
// on one thread and on several.
TEST(BoxShrink, WritingTheRowsItselfGivesTheSamePixels) {
    const struct {
        int w, h, tw, th;
        bool made;
    } cases[] = {
        {97, 64, 20, 13, true},     // small: one thread
        {2100, 1000, 333, 77, true}, // large: bands on every core
        {97, 64, 98, 13, false},    // wider than the picture: refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.tw << "x" << c.th);
        const auto noise = Noise(c.w, c.h, 5);
        const TDibGraphic& picture = *noise;
        std::vector<uint8_t> whole(size_t(c.tw) * c.th * 4, 0x5A);
        EXPECT_EQ(BoxShrink(picture, {whole.data(), c.tw, c.th, ptrdiff_t(c.tw) * 4, 4}), c.made);

        TDibGraphic written;
        written.NewImage(c.w, c.h, ifRGB24);
        std::memset(written.Bits(), 0, written.ImageSize());
        std::vector<std::atomic<int>> writes(size_t(c.h));
        std::vector<uint8_t> copy(whole.size(), 0x5A);
        const bool made = BoxShrinkWriting(
            written, {copy.data(), c.tw, c.th, ptrdiff_t(c.tw) * 4, 4}, 4, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    std::memcpy(written.ScanLine(y), picture.ScanLine(y), size_t(c.w) * 3);
                    ++writes[size_t(y)];
                }
            });
        EXPECT_EQ(made, c.made);
        for (int y = 0; y < c.h; ++y) {
            ASSERT_EQ(writes[size_t(y)].load(), 1) << "row " << y;
            ASSERT_EQ(0, std::memcmp(written.ScanLine(y), picture.ScanLine(y), size_t(c.w) * 3));
        }
        EXPECT_EQ(copy, whole);
    }
}
