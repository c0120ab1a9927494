// Scaling a picture handed over in bands of rows must give, byte for byte,
// what scaling the whole picture gives, while holding only a band at a time.
#include "image/ImageOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace lumora;

namespace {

std::unique_ptr<TDibGraphic> RandomPicture(int w, int h, unsigned seed) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifRGB24, nullptr, 0, 0);
    image->SetPelsPerMeter(3780, 2835);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < image->ImageSize(); ++i)
        image->Bits()[i] = uint8_t(rng());
    return image;
}

// Rows y0..y1 of picture as a picture of their own, with its resolution.
std::unique_ptr<TDibGraphic> Rows(const TDibGraphic& picture, int y0, int y1) {
    auto band = std::make_unique<TDibGraphic>();
    band->NewImage(picture.Width(), y1 - y0, ifRGB24, nullptr, 0, 0);
    band->SetPelsPerMeter(picture.InfoHeader().biXPelsPerMeter,
                          picture.InfoHeader().biYPelsPerMeter);
    for (int y = y0; y < y1; ++y)
        std::memcpy(band->ScanLine(y - y0), picture.ScanLine(y), size_t(picture.Width()) * 3);
    return band;
}

void ExpectSamePicture(const TDibGraphic& a, const TDibGraphic& b) {
    ASSERT_EQ(a.ImageFormat(), b.ImageFormat());
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_EQ(a.InfoHeader().biXPelsPerMeter, b.InfoHeader().biXPelsPerMeter);
    EXPECT_EQ(a.InfoHeader().biYPelsPerMeter, b.InfoHeader().biYPelsPerMeter);
    for (int y = 0; y < a.Height(); ++y)
        ASSERT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3), 0)
            << "row " << y;
}

TEST(ScaleRowBands, SameBytesAsScalingTheWholePicture) {
    // Wide pictures make bands of few rows (about half a megabyte each), so
    // these cross many band edges; odd sizes leave row padding and uneven
    // weights. The 6000-wide one shrinks so far that a target row takes more
    // rows than a band holds.
    const struct {
        int w, h, tw, th;
    } cases[] = {
        {2001, 301, 533, 80},   // shrink both ways, three rows a target row
        {2001, 301, 1001, 151}, // about half
        {2001, 301, 3000, 451}, // enlarge (bilinear)
        {2001, 301, 700, 603},  // narrower and taller
        {1999, 97, 1999, 41},   // height only
        {6000, 200, 40, 3},     // 67 rows a target row
        {31, 17, 7, 5},         // one band
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " +
                     std::to_string(c.tw) + "x" + std::to_string(c.th));
        const auto picture = RandomPicture(c.w, c.h, unsigned(c.w * 7 + c.th));
        std::vector<std::pair<int, int>> asked;
        const auto banded = ScaleRowBands(c.w, c.h, c.tw, c.th, [&](int y0, int y1) {
            asked.emplace_back(y0, y1);
            return Rows(*picture, y0, y1);
        });
        ExpectSamePicture(*banded, *ScaleImage(*picture, c.tw, c.th, sfSmooth));

        // Top to bottom, every row read, bands overlapping by no more than
        // the rows one target row takes.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().first, 0);
        EXPECT_EQ(asked.back().second, c.h);
        int64_t rowsRead = 0;
        for (size_t k = 0; k < asked.size(); ++k) {
            EXPECT_LT(asked[k].first, asked[k].second);
            if (k) {
                EXPECT_LE(asked[k - 1].first, asked[k].first);
                EXPECT_LE(asked[k].first, asked[k - 1].second);
            }
            rowsRead += asked[k].second - asked[k].first;
        }
        EXPECT_LE(rowsRead, int64_t(c.h) * 2);
        if (c.h >= 200) {
            EXPECT_GT(asked.size(), 2u) << "the picture came whole";
        }
    }
}

TEST(ScaleRowBands, BadBandsAndSizesThrow) {
    const auto picture = RandomPicture(2001, 301, 3);
    const auto scale = [&](const TRowBandReader& read) {
        return ScaleRowBands(2001, 301, 500, 70, read);
    };
    // A band that cannot be read, past the first one and at once.
    EXPECT_ANY_THROW(
        scale([&](int y0, int y1) { return y0 > 100 ? nullptr : Rows(*picture, y0, y1); }));
    EXPECT_ANY_THROW(scale([](int, int) { return std::unique_ptr<TDibGraphic>(); }));
    // Rows that are not what was asked for: too few, or not 24-bit.
    EXPECT_ANY_THROW(
        scale([&](int y0, int y1) { return Rows(*picture, y0, std::max(y0 + 1, y1 - 1)); }));
    EXPECT_ANY_THROW(scale([&](int y0, int y1) {
        auto band = std::make_unique<TDibGraphic>();
        band->NewImage(2001, y1 - y0, ifColor8, nullptr, 0, 0);
        return band;
    }));
    // The reader's own error comes through.
    EXPECT_THROW(
        scale([](int, int) -> std::unique_ptr<TDibGraphic> { throw std::runtime_error("gone"); }),
        std::runtime_error);
    const auto any = [&](int y0, int y1) { return Rows(*picture, y0, y1); };
    EXPECT_ANY_THROW(ScaleRowBands(2001, 301, 0, 70, any));
    EXPECT_ANY_THROW(ScaleRowBands(2001, 301, 500, -1, any));
    EXPECT_ANY_THROW(ScaleRowBands(0, 301, 500, 70, any));
}

} // namespace
