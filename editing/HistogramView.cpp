/*
 * Works out what the histogram window draws: its title, zoom caption, series order, bar tops
 * scaled by peak and zoom, and the counts listed for a marked level.
 */
#include "editing/HistogramView.h"

#include <cstdint>

namespace lumora {

std::string THistogramView::Title(const std::string& fileName) {
    return "Histogram [" + fileName + "]";
}

std::string THistogramView::ZoomCaption() const {
    return "&Zoom x" + std::to_string(zoom_);
}

std::vector<int> THistogramView::DrawOrder() const {
    return {hsSat, hsRed, hsGreen, hsBlue, hsGrey, channel_};
}

// For peak 1000 and zoom 2 the scale is 500: count 250 gives height 127 and top 128, while count
// 600 gives height 306 and is held at top 0.
int THistogramView::BarTop(uint32_t count, uint32_t peak) const {
    const uint64_t scale = peak / uint64_t(zoom_);
    if (scale == 0) return 255;
    // 64 bits: counts near the bin limit times 255 do not fit in 32.
    const uint64_t height = uint64_t(count) * 255 / scale;
    return height >= 255 ? 0 : int(255 - height);
}

std::vector<std::string> THistogramView::LevelLines(const THistogramSet& hist, int level) {
    // A level outside 0..255 lists nothing.
    if (level < 0 || level > 255) return {};
    auto count = [&](int series) { return std::to_string(hist.Bins[series][level]); };
    return {"Bin:   " + std::to_string(level),
            "Max: " + std::to_string(hist.Peak),
            "Red: " + count(hsRed),
            "Grn:  " + count(hsGreen),
            "Blu:   " + count(hsBlue),
            "Gry:   " + count(hsGrey),
            "Sat:   " + count(hsSat)};
}

} // namespace lumora
