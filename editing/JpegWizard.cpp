#include "editing/JpegWizard.h"

#include "common/Stream.h"
#include "editing/Filters3x3.h"
#include "editing/FiltersFive.h"
#include "image/JpegImage.h"
#include "platform/SettingsStore.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr const char* WizardKey = "Software\\Tessaly\\Brix Explorer";

void PutInt(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(u >> (8 * i));
}

int32_t GetInt(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(p[i]) << (8 * i);
    return int32_t(u);
}

} // namespace

std::array<uint8_t, 16> EncodeJpegWizardRecord(const TJpegWizardSettings& s) {
    std::array<uint8_t, 16> r{};
    r[0] = s.Progressive ? 1 : 0;
    r[1] = s.Subsample ? 1 : 0;
    r[2] = 1;
    r[3] = 1;
    PutInt(&r[4], s.Smoothing);
    PutInt(&r[8], s.Strength);
    PutInt(&r[12], s.Factor);
    return r;
}

TJpegWizardSettings DecodeJpegWizardRecord(const std::vector<uint8_t>& r) {
    TJpegWizardSettings s;
    if (r.size() != 16) return s;
    s.Progressive = r[0] == 1;
    s.Subsample = r[1] == 1;
    const int32_t smoothing = GetInt(&r[4]), strength = GetInt(&r[8]), factor = GetInt(&r[12]);
    if (smoothing >= jsStandard && smoothing <= jsClean) s.Smoothing = smoothing;
    if (strength >= 0 && strength <= 255) s.Strength = strength;
    if (factor >= 1 && factor <= 255) s.Factor = factor;
    return s;
}

void LoadJpegWizardSettings(TJpegWizardSettings& settings, platform::SettingsStore& store) {
    if (settings.Loaded) return;
    const auto record = store.ReadBinary(WizardKey, JpegWizardValueName);
    settings = record ? DecodeJpegWizardRecord(*record) : TJpegWizardSettings{};
    settings.Loaded = true;
}

void SaveJpegWizardSettings(const TJpegWizardSettings& settings, platform::SettingsStore& store) {
    const auto r = EncodeJpegWizardRecord(settings);
    store.WriteBinary(WizardKey, JpegWizardValueName, std::vector<uint8_t>(r.begin(), r.end()));
}

TJpegWizardResult JpegWizardCompress(TDibGraphic& preview, const TJpegWizardSettings& settings) {
    TJpegWizardResult result;
    if (preview.Empty()) return result;
    const int strength = std::clamp(settings.Strength, 0, 255);
    if (strength != 0) {
        if (settings.Smoothing == jsParametric)
            DeFocus(preview, 255 - strength);
        else if (settings.Smoothing == jsClean)
            SharpGaussianBlur5x5(preview, 255, strength);
    }
    TJpegImage jpeg;
    jpeg.SetProgressive(settings.Progressive);
    jpeg.CompressByFactor(preview, settings.Subsample, true,
                          settings.Smoothing == jsStandard ? strength : 0,
                          std::clamp(settings.Factor, 1, 255), true);
    result.Stream = jpeg.Data().Data();
    result.RawSize = int64_t(preview.Width()) * preview.Height() * 3;
    TMemoryStream back(result.Stream);
    TJpegImage decoder;
    decoder.Decode(back, preview);
    result.Done = true;
    return result;
}

std::string JpegFileSizeText(int64_t size) {
    return "File size: " + std::to_string(size) + " bytes";
}

std::string JpegCompressionRatioText(int64_t raw, int64_t size) {
    if (size <= 0) return "Compression ratio:";
    const int64_t hundredths = raw / size * 100 + (raw % size) * 100 / size;
    const int64_t frac = hundredths % 100;
    return "Compression ratio: " + std::to_string(hundredths / 100) + "." + (frac < 10 ? "0" : "") +
           std::to_string(frac) + " to 1";
}

} // namespace lumora
