/*
 * Checks the fixed-size binary records for viewer, explorer and JPEG wizard settings, and how
 * ProgramSettings reads and writes them through a file-backed settings store. Record tests encode
 * defaults or fill raw bytes, then read fields at fixed offsets with little-endian helpers. They
 * check clamping and that bytes owned by no field survive a decode and encode. Store tests write
 * records first, then run LoadSettings, the Apply calls and the Save calls in order, and inspect
 * what the store holds afterwards.
 */
#include "viewer/ViewerSettings.h"

#include "platform/FileSettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumora;

namespace {

// Reads a signed 32-bit little-endian value starting at byte at; bytes 01 02 00 00 give 513. The
// caller must keep at+3 inside the buffer.
int32_t IntAt(const uint8_t* p, size_t at) {
    return int32_t(uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                   uint32_t(p[at + 3]) << 24);
}

// Writes v low byte first, so -7 becomes F9 FF FF FF.
void PutIntAt(uint8_t* p, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

struct ProgramSettingsStore : ::testing::Test {
    test::TempDir dir;
    // Each test gets its own store under a fresh temporary folder, so records never leak between
    // tests.
    platform::FileSettingsStore store{dir.Path() + "/config"};

    // A missing record comes back as an empty vector, so it compares as size 0 instead of failing.
    std::vector<uint8_t> Stored(const char* name) {
        return store.ReadBinary(SettingsKey, name).value_or(std::vector<uint8_t>{});
    }
};

} // namespace

TEST(ViewerSettingsRecord, DefaultsLayOutEveryFieldAtItsOffset) {
    auto r = ViewerSettings::Defaults(24).Encode();
    // Flag bytes hold 1 for true and 0 for false; the first list must be 1 in the defaults and the
    // second list 0.
    for (size_t at : {48, 49, 50, 51, 52, 54, 72, 73, 89, 90, 91, 92, 112, 113, 126, 127, 144})
        EXPECT_EQ(r[at], 1) << "offset " << at;
    for (size_t at : {53, 55, 88, 124, 125, 136, 145, 146, 147}) EXPECT_EQ(r[at], 0) << "offset " << at;
    // Integer fields sit at 4-byte aligned offsets between the flag groups.
    EXPECT_EQ(IntAt(r.data(), 56), 2);    // FaxQuality
    EXPECT_EQ(IntAt(r.data(), 60), 3);    // JpegPalette
    EXPECT_EQ(uint32_t(IntAt(r.data(), 64)), SystemColorWindow);
    EXPECT_EQ(IntAt(r.data(), 76), 1);    // EffectsSpeed
    EXPECT_EQ(IntAt(r.data(), 84), 500);  // SlideDelay
    EXPECT_EQ(IntAt(r.data(), 108), 500); // MediaVolume
    EXPECT_EQ(IntAt(r.data(), 128), 3);   // PhotoCdStep
    // The FastPaint default depends on the colour depth passed to Defaults: off at 8, on at 16.
    EXPECT_FALSE(ViewerSettings::Defaults(8).FastPaint);
    EXPECT_TRUE(ViewerSettings::Defaults(16).FastPaint);
}

TEST(ViewerSettingsRecord, DecodeReadsOffsetsAndKeepsReservedBytes) {
    ViewerSettings::Record r{};
    // Every byte starts as non-zero noise from 0xA0 to 0xA6. Any flag left untouched therefore
    // reads as true, and any byte no field owns can be recognised when it is written back.
    for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(0xA0 + i % 7); // noise everywhere
    PutIntAt(r.data(), 32, 10);
    PutIntAt(r.data(), 36, 20);
    PutIntAt(r.data(), 40, 810);
    PutIntAt(r.data(), 44, 620);
    // Clearing byte 52 is what the FitToWindow check below relies on; every other flag byte stays
    // non-zero.
    r[52] = 0;
    PutIntAt(r.data(), 64, 0x00112233);
    PutIntAt(r.data(), 84, 2500);
    // A negative media layout value is kept as stored; no clamp applies to it.
    PutIntAt(r.data(), 100, -7);
    PutIntAt(r.data(), 116, 96);
    PutIntAt(r.data(), 128, 2);
    r[136] = 1;
    r[145] = 0;

    auto s = ViewerSettings::Decode(r);
    EXPECT_EQ(s.ViewerRect, (TRect{10, 20, 810, 620}));
    EXPECT_FALSE(s.FitToWindow);
    // ShowMenus reads true from a noise byte, which shows that a flag counts any non-zero byte as
    // true.
    EXPECT_TRUE(s.ShowMenus);
    EXPECT_EQ(s.BackColor, 0x00112233u);
    EXPECT_EQ(s.SlideDelay, 2500);
    EXPECT_EQ(s.MediaLayout[1], -7);
    EXPECT_EQ(s.MediaLayoutPpi, 96);
    EXPECT_EQ(s.PhotoCdStep, 2);
    EXPECT_TRUE(s.TurboMode);
    EXPECT_FALSE(s.MergeBars);

    // Written back: fields normalised, every byte no field owns unchanged.
    auto w = s.Encode();
    // These offsets belong to no field, so Encode must copy them from the decoded record
    // unchanged.
    for (size_t at : {55, 74, 75, 93, 94, 95, 114, 115, 127, 132, 133, 134, 135, 137, 138, 139,
                      140, 141, 142, 143, 147})
        EXPECT_EQ(w[at], r[at]) << "reserved offset " << at;
    EXPECT_EQ(w[48], 1); // a flag byte of 0xA6 is written back as 1
    EXPECT_EQ(IntAt(w.data(), 116), 96);
}

TEST(ViewerSettingsRecord, ClampsOnReadAndWrite) {
    struct Case {
        size_t offset;
        int32_t stored;
        // field is a pointer to member, so one table checks different int fields through .*.
        int32_t ViewerSettings::*field;
        int32_t expected;
    };
    // Out-of-range values handle differently per field. FaxQuality clamps to the nearer end of
    // 0..3. JpegPalette resets to 3, so -1 becomes 3 and not 0. SlideDelay resets to 1000 above
    // 60000 or below zero. EffectsSpeed 9 becomes 1, SvgaPalette 3 becomes 0, and TextPosition -1
    // becomes 0.
    const Case cases[] = {
        {56, 7, &ViewerSettings::FaxQuality, 3},
        {56, -2, &ViewerSettings::FaxQuality, 0},
        {56, 1, &ViewerSettings::FaxQuality, 1},
        {60, 4, &ViewerSettings::JpegPalette, 3},
        {60, -1, &ViewerSettings::JpegPalette, 3},
        {60, 0, &ViewerSettings::JpegPalette, 0},
        {84, 70000, &ViewerSettings::SlideDelay, 1000},
        {84, 60000, &ViewerSettings::SlideDelay, 60000},
        {84, -5, &ViewerSettings::SlideDelay, 1000},
        {76, 9, &ViewerSettings::EffectsSpeed, 1},
        {80, 3, &ViewerSettings::SvgaPalette, 0},
        {120, -1, &ViewerSettings::TextPosition, 0},
    };
    for (const auto& c : cases) {
        // Starting from encoded defaults means only the one poked field differs from a valid
        // record.
        auto r = ViewerSettings::Defaults().Encode();
        PutIntAt(r.data(), c.offset, c.stored);
        EXPECT_EQ(ViewerSettings::Decode(r).*c.field, c.expected)
            << "offset " << c.offset << " stored " << c.stored;
    }

    ViewerSettings s = ViewerSettings::Defaults();
    // On write, SlideDelay 4001 is stored as 500, even though a read accepted 60000 above; Encode
    // uses its own range.
    s.SlideDelay = 4001;
    // Negative rectangle coordinates are written as their absolute values: -30 becomes 30 and -40
    // becomes 40.
    s.ViewerRect = {-30, -40, 500, 400};
    auto w = s.Encode();
    EXPECT_EQ(IntAt(w.data(), 84), 500);
    EXPECT_EQ(IntAt(w.data(), 32), 30);
    EXPECT_EQ(IntAt(w.data(), 36), 40);
    s.ViewerRect.Left = INT32_MIN; // no overflow on the most negative value
    // INT32_MIN has no positive counterpart in int32_t, so it is written as INT32_MAX.
    EXPECT_EQ(IntAt(s.Encode().data(), 32), INT32_MAX);
}

TEST(ExplorerSettingsRecord, RoundTripAndHostileChoices) {
    ExplorerSettings s = ExplorerSettings::Defaults();
    // Left -5 comes back as 5 after the round trip, by the same absolute-value rule.
    s.ExplorerRect = {-5, 6, 700, 500};
    s.AutoMinimize = true;
    s.SidePanelWidth = 321;
    s.ViewStyle = 2;
    s.ThumbSizeCode = 5;
    s.UseViewer = false;
    s.ThumbColor = 0x00FF8000;
    s.ClickStyle = 2;
    s.NetworkSupport = true;
    auto r = s.Encode();
    EXPECT_EQ(r[19], 1);
    EXPECT_EQ(IntAt(r.data(), 24), 321);
    EXPECT_EQ(IntAt(r.data(), 32), 5);
    EXPECT_EQ(r[54], 1);
    auto back = ExplorerSettings::Decode(r);
    EXPECT_EQ(back.ExplorerRect, (TRect{5, 6, 700, 500}));
    EXPECT_EQ(back.ViewStyle, 2);
    EXPECT_FALSE(back.UseViewer);
    EXPECT_EQ(back.ThumbColor, 0x00FF8000u);
    EXPECT_EQ(back.ClickStyle, 2);

    // ViewStyle 99 falls back to the type's default, ClickStyle -3 to 0, and a side panel width of
    // -100 to the default width.
    PutIntAt(r.data(), 28, 99);
    PutIntAt(r.data(), 48, -3);
    PutIntAt(r.data(), 24, -100);
    r[36] = 0;
    r[37] = 1; // only the lowest byte of "Use Viewer" counts
    auto hostile = ExplorerSettings::Decode(r);
    EXPECT_EQ(hostile.ViewStyle, ExplorerSettings{}.ViewStyle);
    EXPECT_EQ(hostile.ClickStyle, 0);
    EXPECT_EQ(hostile.SidePanelWidth, ExplorerSettings{}.SidePanelWidth);
    EXPECT_FALSE(hostile.UseViewer);
}

TEST(JpegWizardRecord, LayoutDefaultsAndClamps) {
    JpegWizardSettings s;
    EXPECT_EQ(s.CompressionFactor, 48);
    s.Progressive = true;
    // Bytes 0 to 3 hold flags, followed by three ints at 4, 8 and 12; Clean is stored as 2.
    s.SmoothingFilter = JpegWizardSettings::Clean;
    s.SmoothingStrength = 40;
    s.CompressionFactor = 90;
    auto r = s.Encode();
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(IntAt(r.data(), 4), 2);
    EXPECT_EQ(IntAt(r.data(), 8), 40);
    EXPECT_EQ(IntAt(r.data(), 12), 90);

    // Filter 7 is unknown and falls back to Standard; strength 300 clamps to 255, and factor 0
    // rises to 1.
    PutIntAt(r.data(), 4, 7);
    PutIntAt(r.data(), 8, 300);
    PutIntAt(r.data(), 12, 0);
    auto d = JpegWizardSettings::Decode(r);
    EXPECT_EQ(d.SmoothingFilter, JpegWizardSettings::Standard);
    EXPECT_EQ(d.SmoothingStrength, 255);
    EXPECT_EQ(d.CompressionFactor, 1);
}

TEST(ViewerSettingsRecord, ComCtlLevelThresholds) {
    // The first two arguments differ by one, which pins the exact threshold where level 4 turns
    // into level 1; larger arguments reach levels 2 and 3.
    EXPECT_EQ(ComCtlLevelFromDosDateTime(518737472u), 4);
    EXPECT_EQ(ComCtlLevelFromDosDateTime(518737473u), 1);
    EXPECT_EQ(ComCtlLevelFromDosDateTime(558847251u), 2);
    EXPECT_EQ(ComCtlLevelFromDosDateTime(594642233u), 3);
}

TEST_F(ProgramSettingsStore, FirstStartUsesDefaultsAndCreatesBothRecordsAtClose) {
    ProgramSettings settings;
    settings.LoadSettings(store);
    EXPECT_FALSE(settings.ViewerRecordExisted());
    // With no stored record there is nothing to apply, so ApplyViewerSettings returns false and
    // the defaults remain.
    EXPECT_FALSE(settings.ApplyViewerSettings(store, false));
    settings.ApplyExplorerSettings();
    EXPECT_EQ(settings.Viewer.Encode(), ViewerSettings::Defaults().Encode());
    // With no explore folder stored, ExploreDirOrHome falls back to a path that ends in '/'.
    EXPECT_EQ(settings.ExploreDirOrHome().back(), '/');

    settings.OpenDir = "/pictures/In/";
    // No file opened, but no record existed: the record is created.
    EXPECT_TRUE(settings.SaveViewerSettings(store, "*"));
    EXPECT_TRUE(settings.SaveExplorerSettings(store));
    // A full viewer record is 148 bytes and an explorer record 84.
    EXPECT_EQ(Stored(ViewerRecordName).size(), 148u);
    EXPECT_EQ(Stored(ExplorerRecordName).size(), 84u);
    EXPECT_EQ(store.ReadString(SettingsKey, OpenDirName), "/pictures/In/");
    EXPECT_TRUE(store.ReadString(SettingsKey, ExploreDirName).has_value());
    EXPECT_FALSE(store.ReadBinary(SettingsKey, JpegWizardRecordName)); // wizard unused
}

TEST_F(ProgramSettingsStore, ViewerRecordIsRewrittenOnlyWhenAFileWasOpened) {
    ViewerSettings stored = ViewerSettings::Defaults();
    stored.FaxQuality = 1;
    stored.ViewerRect = {10, 10, 400, 300};
    auto rec = stored.Encode();
    store.WriteRecord(SettingsKey, ViewerRecordName, rec.data(), rec.size());
    store.WriteString(SettingsKey, SaveDirName, "/Saved/");

    ProgramSettings run1;
    run1.LoadSettings(store);
    EXPECT_TRUE(run1.ApplyViewerSettings(store, false));
    // A ProgramSettings that never ran LoadSettings has no record to apply, even though the store
    // holds one, so Apply depends on LoadSettings running first.
    EXPECT_FALSE(ProgramSettings().ApplyViewerSettings(store, true)); // no record loaded
    EXPECT_EQ(run1.Viewer.FaxQuality, 1);
    EXPECT_EQ(run1.SaveDir, "/Saved/");
    run1.Viewer.FaxQuality = 0;
    // With file name "*" and a record already stored, the save is skipped and returns false. The
    // stored bytes stay as they were even though FaxQuality changed.
    EXPECT_FALSE(run1.SaveViewerSettings(store, "*"));
    EXPECT_EQ(Stored(ViewerRecordName), std::vector<uint8_t>(rec.begin(), rec.end()));

    // A real file name counts as a file opened in this run, so the changed FaxQuality 0 is
    // written.
    EXPECT_TRUE(run1.SaveViewerSettings(store, "/pictures/a.jpg"));
    EXPECT_EQ(IntAt(Stored(ViewerRecordName).data(), 56), 0);
}

TEST_F(ProgramSettingsStore, WrongSizedRecordsGiveDefaults) {
    // One byte short and one byte long: both sizes are rejected, so the 0xFF contents are never
    // decoded.
    store.WriteBinary(SettingsKey, ViewerRecordName, std::vector<uint8_t>(147, 0xFF));
    store.WriteBinary(SettingsKey, ExplorerRecordName, std::vector<uint8_t>(85, 0xFF));
    store.WriteString(SettingsKey, ExploreDirName, "/ignored/");
    ProgramSettings settings;
    settings.LoadSettings(store);
    EXPECT_FALSE(settings.ViewerRecordExisted());
    EXPECT_FALSE(settings.ExplorerRecordExisted());
    EXPECT_EQ(settings.ExploreDir, ""); // read only together with its record
    settings.ApplyViewerSettings(store, false);
    EXPECT_EQ(settings.Viewer.Encode(), ViewerSettings::Defaults().Encode());
}

TEST_F(ProgramSettingsStore, SaveProfileOffLeavesExplorerRecordUntouched) {
    ExplorerSettings e = ExplorerSettings::Defaults();
    e.ViewStyle = 1;
    auto rec = e.Encode();
    store.WriteRecord(SettingsKey, ExplorerRecordName, rec.data(), rec.size());
    store.WriteString(SettingsKey, ExploreDirName, "/Photos/2003/");

    ProgramSettings settings;
    settings.LoadSettings(store);
    settings.ApplyExplorerSettings();
    EXPECT_EQ(settings.Explorer.ViewStyle, 1);
    EXPECT_EQ(settings.ExploreDirOrHome(), "/Photos/2003/");
    settings.Explorer.ViewStyle = 3;
    settings.ExploreDir = "/elsewhere/";
    // With SaveProfile off, SaveExplorerSettings returns false and writes neither the record nor
    // the folder.
    settings.SaveProfile = false;
    EXPECT_FALSE(settings.SaveExplorerSettings(store));
    EXPECT_EQ(Stored(ExplorerRecordName), std::vector<uint8_t>(rec.begin(), rec.end()));
    EXPECT_EQ(store.ReadString(SettingsKey, ExploreDirName), "/Photos/2003/");
}

TEST_F(ProgramSettingsStore, JpegWizardRecordReadOnFirstUseAndWrittenAtClose) {
    JpegWizardSettings j;
    j.CompressionFactor = 70;
    auto rec = j.Encode();
    store.WriteRecord(SettingsKey, JpegWizardRecordName, rec.data(), rec.size());

    ProgramSettings settings;
    settings.LoadSettings(store);
    settings.ApplyViewerSettings(store, false);
    EXPECT_FALSE(settings.JpegWizardUsed());
    // JpegWizard reads the record on its first call. The test then changes the result in place, so
    // the call gives access to the stored settings rather than a throwaway value.
    EXPECT_EQ(settings.JpegWizard(store).CompressionFactor, 70);
    settings.JpegWizard(store).SmoothingStrength = 12;
    // Because the wizard was used, SaveViewerSettings also writes its 16-byte record, keeping
    // factor 70 from the store and the new strength 12.
    EXPECT_TRUE(settings.SaveViewerSettings(store, "*"));
    auto written = Stored(JpegWizardRecordName);
    ASSERT_EQ(written.size(), 16u);
    EXPECT_EQ(IntAt(written.data(), 8), 12);
    EXPECT_EQ(IntAt(written.data(), 12), 70);
}

TEST_F(ProgramSettingsStore, UnwritableStoreIsNotReported) {
    // The settings folder is a file: every write fails, nothing throws.
    test::WriteFileBytes(dir.Path() + "/blocked", {1});
    // The settings folder path lies under a regular file, so it cannot be created.
    platform::FileSettingsStore blocked(dir.Path() + "/blocked/");
    ProgramSettings settings;
    settings.LoadSettings(blocked);
    settings.ApplyViewerSettings(blocked, false);
    // Both saves report false; the test passes only if nothing throws.
    EXPECT_FALSE(settings.SaveViewerSettings(blocked, "/a.jpg"));
    EXPECT_FALSE(settings.SaveExplorerSettings(blocked));
}
