// The image-analysis report: channel statistics, estimated colours,
// compression ratio and the quality indices (JPEG quality, smoothness,
// detail, overall rating, complexity), and the verdict of comparing two
// reports.
#pragma once

#include "editing/EditingState.h"
#include "editing/Histogram.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

// Texture measure: the sizes of the image encoded by compression factor
// quality AND 127 (no subsampling, no smoothing) before and after the
// strong mean removal, each per raw byte × 10⁹ (truncated), summed. The
// image itself is not changed.
int64_t ComplexityIndex(const TDibGraphic& image, int quality);

// "######.##" style: at most two decimals (halves away from zero), no
// trailing zeros, no point without decimals, no leading zero ("" for 0).
std::string FormatOptionalDecimals(long double value);

struct TAnalysisInput {
    std::string FileName;  // name without folder
    std::string Folder;    // the folder as shown after "Location: "
    uint64_t FileSize = 0; // bytes of the file on disk
    bool Modified = false; // the image differs from its file
    bool RegionOfInterest = false;
    bool Complexity = false; // add the complexity rating (Shift held)
};

struct TAnalysisReport {
    std::vector<std::string> Lines;
    long double JpegQuality = 0;
    long double Smoothness = 0;
    long double Detail = 0;
    long double Diversity = 0;
    long double Overall = 0;
    uint64_t FileSize = 0;
    int64_t Pixels = 0;
};

// Analyses a 24-bit image (the caller crops a region of interest first).
// The histogram set keeps the pass with saturation, hue and statistics; the
// image and the editing state's compositing buffer are left as they were.
TAnalysisReport AnalyzeImage(const TDibGraphic& image, const TAnalysisInput& input,
                             THistogramSet& hist);

// Comparison of two reports of pictures with the same pixel count: 1 when
// the first is better, 2 when the second is, 0 for no verdict (also for
// different pixel counts).
int CompareReports(const TAnalysisReport& first, const TAnalysisReport& second);

// The verdict line: file name + " is better.".
std::string VerdictLine(const std::string& fileName);

} // namespace lumora
