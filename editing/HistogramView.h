// What the histogram window shows, decided here and drawn by the window: the
// title, the zoom cycle and its caption, the series order, the bar of each
// level and the counts listed for a marked level.
#pragma once

#include "editing/Histogram.h"

#include <string>
#include <vector>

namespace lumora {

class THistogramView {
public:
    // "Histogram [" + file name + "]".
    static std::string Title(const std::string& fileName);
    static constexpr const char* AxisCaption = "shadows <---   intensities  ---> highlights";
    static constexpr int HelpContext = 450;

    // 1, 2, ..., 8 and back to 1.
    void CycleZoom() { zoom_ = zoom_ >= 8 ? 1 : zoom_ + 1; }
    int Zoom() const { return zoom_; }
    // "&Zoom x" + zoom.
    std::string ZoomCaption() const;

    // The series picked in the "Channel" group (grey at start).
    int Channel() const { return channel_; }
    void SetChannel(int series) { channel_ = series; }

    // Drawing order: saturation, red, green, blue, grey, then the chosen
    // series again on top.
    std::vector<int> DrawOrder() const;

    // The top of the vertical line drawn at a level (from y = 255 upwards):
    // 255 − count × 255 div (peak div zoom), no higher than the plot's top
    // row 0. A series whose peak is smaller than the zoom has no scale and
    // draws nothing: the top is then 255.
    int BarTop(uint32_t count, uint32_t peak) const;

    // The lines shown for a marked level: "Bin:   " x, "Max: " peak, then the
    // red, green, blue, grey and saturation counts of that level.
    static std::vector<std::string> LevelLines(const THistogramSet& hist, int level);

private:
    int zoom_ = 1;
    int channel_ = hsGrey;
};

} // namespace lumora
