#include "editing/HistogramView.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(HistogramView, ZoomCyclesOneToEight) {
    THistogramView view;
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        seen.push_back(view.Zoom());
        view.CycleZoom();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_EQ(view.ZoomCaption(), "&Zoom x2");
}

TEST(HistogramView, BarTops) {
    THistogramView view;
    EXPECT_EQ(view.BarTop(0, 1000), 255);
    EXPECT_EQ(view.BarTop(1000, 1000), 0);
    EXPECT_EQ(view.BarTop(500, 1000), 128); // 500 × 255 div 1000 = 127
    view.CycleZoom();                       // x2: the scale is 500
    EXPECT_EQ(view.BarTop(250, 1000), 128);
    EXPECT_EQ(view.BarTop(900, 1000), 0); // above the plot: clipped to its top
    // A peak below the zoom leaves no scale: nothing is drawn.
    EXPECT_EQ(view.BarTop(1, 1), 255);
    // Counts near the bin limit do not overflow.
    THistogramView plain;
    EXPECT_EQ(plain.BarTop(HistogramBinLimit - 1, HistogramBinLimit - 1), 0);
    EXPECT_EQ(plain.BarTop((HistogramBinLimit - 1) / 2, HistogramBinLimit - 1), 128);
}

TEST(HistogramView, TextsAndOrder) {
    EXPECT_EQ(THistogramView::Title("a.jpg"), "Histogram [a.jpg]");
    THistogramView view;
    EXPECT_EQ(view.DrawOrder(), (std::vector<int>{hsSat, hsRed, hsGreen, hsBlue, hsGrey, hsGrey}));
    view.SetChannel(hsRed);
    EXPECT_EQ(view.DrawOrder().back(), hsRed);

    THistogramSet hist;
    hist.Bins[hsRed][7] = 3;
    hist.Bins[hsSat][7] = 9;
    hist.Peak = 40;
    const std::vector<std::string> expected = {"Bin:   7", "Max: 40",  "Red: 3",  "Grn:  0",
                                               "Blu:   0", "Gry:   0", "Sat:   9"};
    EXPECT_EQ(THistogramView::LevelLines(hist, 7), expected);
}

} // namespace
} // namespace lumora
