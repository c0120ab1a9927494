/*
 * Runs RunCompressWizard on a 48×32 RGB picture with a settings store, a scripted filter dialog
 * and scripted prompts. The wizard's slider starts from a record kept in the store, and a test
 * save writes a JPEG where the save prompt points. The choices stay in the viewer settings until
 * SaveViewerSettings writes them back. The picture path names a PNG that is never written.
 */
#include "viewer/CompressWizard.h"

#include "ViewerFixture.h"
#include "editing/ScriptedFilterDialog.h"
#include "platform/FileSettingsStore.h"
#include "viewer/ViewerSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumora {
namespace {

struct CompressWizardTest : ::testing::Test, test::ViewerFixture {
    platform::FileSettingsStore store{dir.File("config")};
    ScriptedFilterDialog dialog;
    TDibGraphic picture;
    std::string file;

    CompressWizardTest() {
        test::FillPattern(picture, 48, 32, ifRGB24);
        file = dir.File("photo.png");
    }
    TCompressWizardIn In() { return {picture, file, settings, store, prompts, dialog, {}, false}; }
};

// The stored smoothing of 12 seeds the slider, and applying 40 returns 40. The tag of 48 is
// replaced by the stored factor 80. The saved file starts with the JPEG start marker FF D8, and
// the shown picture's bits are unchanged. The record written back decodes to (true, 40, 80).
TEST_F(CompressWizardTest, StoredChoicesOpenTheWizardAndItsLastTestIsSaved) {
    JpegWizardSettings start;
    start.Subsample = true;
    start.SmoothingStrength = 12;
    start.CompressionFactor = 80;
    const auto record = start.Encode();
    store.WriteBinary(SettingsKey, JpegWizardRecordName,
                      std::vector<uint8_t>(record.begin(), record.end()));
    std::vector<uint8_t> before(picture.Bits(), picture.Bits() + picture.ImageSize());

    dialog.QueueApply(40);
    prompts.AnswerSave(dir.File("small.jpg"));
    int tag = 48;
    EXPECT_EQ(RunCompressWizard(In(), tag), 40);

    ASSERT_EQ(dialog.Shown().size(), 1u);
    EXPECT_EQ(dialog.Shown()[0].Title, "JPEG Compression Wizard");
    EXPECT_EQ(dialog.Shown()[0].Param.Kind, KindJpegWizard);
    EXPECT_EQ(dialog.Shown()[0].Param.Slider[0].Position, 12);
    EXPECT_EQ(tag, 80);
    const auto saved = test::ReadFileBytes(dir.File("small.jpg"));
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved[0], 0xFF);
    EXPECT_EQ(saved[1], 0xD8);
    EXPECT_EQ(settings.SaveDir, dir.Path() + "/");
    const auto& asked = std::get<platform::SaveFileRequest>(prompts.Shown().back().request);
    EXPECT_EQ(asked.initialFolder, dir.Path() + "/"); // the picture's folder
    EXPECT_EQ(asked.fileName, "photo.jpg");
    EXPECT_EQ(std::vector<uint8_t>(picture.Bits(), picture.Bits() + picture.ImageSize()), before);

    // The choices go back to the store when the viewer closes.
    ASSERT_TRUE(settings.SaveViewerSettings(store, file));
    const auto written = store.ReadBinary(SettingsKey, JpegWizardRecordName);
    ASSERT_TRUE(written && written->size() == 16u);
    JpegWizardSettings::Record r{};
    std::memcpy(r.data(), written->data(), 16);
    const JpegWizardSettings after = JpegWizardSettings::Decode(r);
    EXPECT_EQ(std::tuple(after.Subsample, after.SmoothingStrength, after.CompressionFactor),
              std::tuple(true, 40, 80));
}

// Closing with the slider at 7 and neither Test nor Apply returns 7, keeps the tag at 33 and still
// stores 7 as the smoothing strength.
TEST_F(CompressWizardTest, ClosingWithoutTestKeepsTheTagAndReturnsTheStrength) {
    dialog.Queue({.Positions = {7, std::nullopt, std::nullopt}, .Test = false, .Apply = false});
    int tag = 33;
    EXPECT_EQ(RunCompressWizard(In(), tag), 7);
    EXPECT_EQ(tag, 33);
    EXPECT_EQ(settings.Jpeg.SmoothingStrength, 7);
    EXPECT_TRUE(settings.JpegWizardUsed());
}

} // namespace
} // namespace lumora
