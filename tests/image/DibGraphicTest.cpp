#include "image/DibGraphic.h"
#include <gtest/gtest.h>
using namespace lumora;
TEST(DibGraphic, OneBitStride) {
    TDibGraphic g;
    g.NewImage(1, 1, ifBW);
    EXPECT_EQ(g.Stride(), 4);
}
