#include "editing/ResizeDialogModel.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ResizeDialogModel, KeepAspectPercentAndLimits) {
    auto m = TResizeDialogModel::SizeMode(1600, 1200);
    EXPECT_TRUE(m.SetWidth(800));
    EXPECT_EQ(m.Height(), 600);
    EXPECT_DOUBLE_EQ(m.XScale(), 50.0);
    // 1001 / 1600 × 1200 = 750.75
    EXPECT_TRUE(m.SetWidth(1001));
    EXPECT_EQ(m.Height(), 751);
    // Past the limit on the other side: that side is limited and the first
    // recomputed from it.
    auto tall = TResizeDialogModel::SizeMode(100, 1000);
    EXPECT_TRUE(tall.SetWidth(2000));
    EXPECT_EQ(tall.Height(), 16384);
    EXPECT_EQ(tall.Width(), 1638);
    // Out of range: limited, and the caller beeps.
    m.KeepAspect = false;
    EXPECT_FALSE(m.SetWidth(0));
    EXPECT_EQ(m.Width(), 1);
    EXPECT_FALSE(m.SetHeight(20000));
    EXPECT_EQ(m.Height(), 16384);
    // Percent: (truncate(p × 100) × start + 5000) div 10000.
    m.Reset();
    EXPECT_TRUE(m.SetXScale(33.333));
    EXPECT_EQ(m.Width(), 533); // (3333 × 1600 + 5000) div 10000
    EXPECT_EQ(m.Height(), 1200);
    EXPECT_TRUE(m.SetYScale(12.5));
    EXPECT_EQ(m.Height(), 150);
    EXPECT_FALSE(m.SetXScale(5000));
    EXPECT_EQ(m.Width(), 16384);
    m.Reset();
    EXPECT_EQ(m.Width(), 1600);
    const TSizeDialogResult r = m.Ok(2, 0);
    EXPECT_EQ(r.Width, 1600);
    EXPECT_EQ(r.CopyMode, 2);
    EXPECT_TRUE(TResizeDialogModel::Cancel().Cancelled());
}

TEST(ResizeDialogModel, ClipModeKeepsTheBlockInside) {
    auto m = TResizeDialogModel::ClipMode(10, 20, 50, 40, 100, 80);
    EXPECT_FALSE(m.SetWidth(95)); // 10 + 95 > 100
    EXPECT_EQ(m.Width(), 90);
    EXPECT_FALSE(m.SetX(60)); // the width shrinks to stay inside
    EXPECT_EQ(m.X(), 60);
    EXPECT_EQ(m.Width(), 40);
    EXPECT_TRUE(m.SetHeight(60));
    EXPECT_EQ(m.Height(), 60);
    EXPECT_FALSE(m.SetY(-3));
    EXPECT_EQ(m.Y(), 0);
    const TSizeDialogResult r = m.Ok(0, 0x123456);
    EXPECT_EQ(r.X + r.Width, 100);
    EXPECT_EQ(r.Color, 0x123456u);
    // A start outside the limits is brought inside.
    auto out = TResizeDialogModel::ClipMode(500, 500, 10, 10, 100, 80);
    EXPECT_LE(out.X() + out.Width(), 100);
    EXPECT_LE(out.Y() + out.Height(), 80);
}

} // namespace
} // namespace lumora
