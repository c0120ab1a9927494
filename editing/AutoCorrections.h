// Corrections derived from measurements of the image: normalisation to a
// target mean and spread, the enhancement family (cut the empty ends of the
// histogram), the map family, limit intensities, centre, the automatic
// corrections and the white reference. Each runs on a 24-bit image and ends
// in the channel tables and appliers of the point operations; the histogram
// set is left holding the measurement the operation made.
#pragma once

#include "editing/EditingState.h"
#include "editing/Histogram.h"
#include "editing/PointOps.h"

#include <string>
#include <vector>

namespace lumora {

// ---- Normalisation ----

// Tables reset; the series of channel (0, 1, 2 red, green, blue; −1 grey;
// −2 saturation) is mapped from its mean and sd in hist to the targets V1
// and V2 (each limited to 1..255) and applied: ColorFilter for a channel,
// LuminanceFilter for −1, SaturationFilter for −2.
void DoNormalize(TDibGraphic& image, TEditingState& st, const THistogramSet& hist, int channel);

// ---- Enhancement family ----

enum TEnhanceCommand { ecGlobal, ecLighting, ecShadows, ecHighlights, ecSaturation, ecSupress };

struct TCutoffs {
    int Lo = 0;
    int Hi = 255;
};

// lo: the first level (0..lastLo) whose four bins i..i+3 all hold more than
// 48 pixels, 0 if none; hi: the last level from 255 down whose bins n..n−3
// all do, 255 if none; 254 counts as 255.
TCutoffs HistogramCutoffs(const uint32_t* bins, int lastLo);

// The measurement before the dialog: tables reset and a pass with
// saturation and statistics for ecSaturation, a plain pass otherwise; the
// cut-offs of the grey (saturation) histogram.
TCutoffs EnhanceMeasure(const TDibGraphic& image, TEditingState& st, THistogramSet& hist,
                        TEnhanceCommand command);
// The correction with the dialog's values V1, V2 (V1..V3 for Shadows and
// Highlights).
void EnhanceApply(TDibGraphic& image, TEditingState& st, TEnhanceCommand command);

// Global, Lighting and Saturation with V1 = lo and V2 = hi, without dialog.
void AutoContrast(TDibGraphic& image, TEditingState& st, THistogramSet& hist);
void AutoLighting(TDibGraphic& image, TEditingState& st, THistogramSet& hist);
void AutoSaturation(TDibGraphic& image, TEditingState& st, THistogramSet& hist);

// ---- Map family ----

enum TMapCommand { mcEqualize, mcRed, mcGreen, mcBlue, mcSaturation, mcLighting, mcRGB };

struct TMapStart {
    int Mean = 128;
    int Spread = 64;
};

// Tables reset, a pass with saturation and statistics; the dialog's start
// values: the rounded mean and sd of the command's series (the brightest
// channel for Equalize), 128 and 64 for RGB.
TMapStart MapMeasure(const TDibGraphic& image, TEditingState& st, THistogramSet& hist,
                     TMapCommand command);
// The remap with the dialog's V1 (mean) and V2 (spread) after MapMeasure.
// For RGB these are slider positions: nothing happens at 128 and 64,
// otherwise each channel goes to its own rounded mean and sd moved by
// V1 − 128 and V2 − 64.
void MapApply(TDibGraphic& image, TEditingState& st, const THistogramSet& hist,
              TMapCommand command);
// Batch form: Equalize takes absolute targets, the others changes to the
// image's own rounded mean and sd (RGB: to the sliders' 128 and 64).
void MapBatch(TDibGraphic& image, TEditingState& st, THistogramSet& hist, TMapCommand command,
              int mean, int spread);

// Every channel brought to the brightest channel's mean and spread.
void Normalize(TDibGraphic& image, TEditingState& st, THistogramSet& hist);
// Red, green and blue normalised to mean 128 and sd 127.
void Equalize(TDibGraphic& image, TEditingState& st, THistogramSet& hist);
// Red, green and blue each spread as far as their mean allows.
void Optimize(TDibGraphic& image, TEditingState& st, THistogramSet& hist);

// The series (channel as for DoNormalize) normalised to the given mean and
// spread; the batch processor's CONFORM_ lines.
void ConformSeries(TDibGraphic& image, TEditingState& st, THistogramSet& hist, int channel,
                   int mean, int spread);

// ---- Limit intensities, centre ----

// channel −1 for all three, else 0, 1, 2. Shadows V1, median V2,
// highlights V3.
void LimitIntensities(TDibGraphic& image, TEditingState& st, THistogramSet& hist, int channel);

// Colour-cast correction: each channel shifted so that the histogram peaks
// line up, without pushing a channel's top level past 255.
void Center(TDibGraphic& image, TEditingState& st, THistogramSet& hist);

// ---- Automatic corrections ----

// Midtone gamma towards the mean plus the spread the midtones leave room
// for; never darkens.
void AutoGamma(TDibGraphic& image, TEditingState& st, THistogramSet& hist);

// Fill flash. mode selects the trial correction: 1 Auto Contrast, 2 Auto
// White, anything else Optimize. When the trial raises the midtone mean the
// image is gamma-conformed to the raised mean, else left as it was.
// Returns true when the image changed.
bool AutoFlash(TDibGraphic& image, TEditingState& st, THistogramSet& hist, int mode);

// The white reference: among the pixels in scan order, the last to lower
// both the smallest hue and the smallest saturation seen so far (starting
// at 3599 each). White when no pixel qualifies.
TWhiteColor WhiteMax(const TDibGraphic& image);

// ---- RGB info ----

// The lines "RGB info" appends to the batch script (inert behind ">"): the
// rounded means and sds of red, green, blue and grey, the gamma targets.
std::vector<std::string> RgbInfoLines(const TDibGraphic& image, THistogramSet& hist);

} // namespace lumora
