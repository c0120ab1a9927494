/*
 * Checks the JPEG compression wizard: the size and ratio texts, the TFilterDialog in wizard mode,
 * and JpegWizardCompress. In the dialog, Test compresses the whole picture, Apply saves that
 * stream through a Save As prompt, and Cancel closes. The fixture wires a TFilterDialogRequest to
 * scripted prompts, a temporary folder and shared settings. Each test can then read what the
 * dialog left in the settings and in the last save folder.
 */
#include "editing/JpegWizard.h"
#include "FilterTestImages.h"
#include "editing/FilterDialogModel.h"
#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumora {
namespace {

using test::FromBytes;
using test::PhotoLikeBytes;
using test::ToBytes;

TEST(JpegWizardTexts, SizeAndRatio) {
    EXPECT_EQ(JpegFileSizeText(12345), "File size: 12345 bytes");
    // The ratio is raw / size with two decimals, cut rather than rounded: 36000000000 / 7 =
    // 5142857142.857… is written .85. The 64-bit raw sizes must not overflow.
    const struct {
        int64_t raw, size;
        const char* text;
    } cases[] = {
        {2250000, 100000, "Compression ratio: 22.50 to 1"},
        {2250000, 300000, "Compression ratio: 7.50 to 1"},
        {2250000, 2250000, "Compression ratio: 1.00 to 1"},
        {100, 3, "Compression ratio: 33.33 to 1"},
        {3, 4, "Compression ratio: 0.75 to 1"},
        {36000000000LL, 7, "Compression ratio: 5142857142.85 to 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegCompressionRatioText(c.raw, c.size), c.text);
}

struct JpegWizardDialog : ::testing::Test {
    // Every test starts from the same seeded 64 × 48 picture, so the source can be rebuilt for
    // comparison.
    std::unique_ptr<TDibGraphic> image = FromBytes(PhotoLikeBytes(64, 48, 5));
    TEditingState state;
    TJpegWizardSettings settings;
    platform::ScriptedPrompts prompts;
    std::string lastFolder;
    test::TempDir dir;
    TFilterDialogRequest request;

    JpegWizardDialog() {
        request.Param.Kind = KindJpegWizard;
        request.Param.Slider[0] = {0, 255, 0, 16, 1};
        request.Title = "JPEG Compression Wizard";
        request.Image = image.get();
        request.State = &state;
        request.Wizard = &settings;
        request.Prompts = &prompts;
        request.LastSaveFolder = &lastFolder;
        // The program folder is the last fallback for where Save As opens.
        request.ProgramFolder = "/opt/lumora/";
    }
};

TEST_F(JpegWizardDialog, TestCompressesTheWholePictureAndSaveAsWritesThatStream) {
    settings.Factor = 80;
    TFilterDialog d(request);
    EXPECT_EQ(d.ApplyCaption(), "Save &As");
    EXPECT_EQ(d.CancelCaption(), "Close");
    EXPECT_EQ(d.Slider(0).MaxLabel, "255 (fuzzy)");
    // Apply stays disabled until Test has produced a stream.
    EXPECT_FALSE(d.ApplyEnabled());
    EXPECT_EQ(d.FileSizeText(), "File size:");
    d.SetViewport(10, 10, 20, 20); // the wizard ignores the region
    d.Test();
    const TJpegWizardResult& result = d.WizardResult();
    ASSERT_TRUE(result.Done);
    // The raw size is the 24-bit picture size, 64 × 48 × 3 = 9216 bytes.
    EXPECT_EQ(result.RawSize, 64 * 48 * 3);
    EXPECT_EQ(d.Preview().Width(), 64);
    EXPECT_EQ(d.FileSizeText(), "File size: " + std::to_string(result.Stream.size()) + " bytes");
    EXPECT_EQ(request.Param.CompressionTag, 80);
    EXPECT_NE(ToBytes(d.Preview()), ToBytes(*image)) << "the preview shows the compressed picture";
    // Test must leave the source picture untouched; only the preview shows the JPEG result.
    EXPECT_EQ(ToBytes(*image), ToBytes(*FromBytes(PhotoLikeBytes(64, 48, 5))));

    d.MoveSlider(0, 30);
    // Scripted prompts answer in order: the first Apply meets a cancel, the second gets a file
    // name.
    prompts.CancelDialog();
    EXPECT_FALSE(d.Apply().has_value()) << "a cancelled save leaves the wizard open";
    prompts.AnswerSave(dir.File("out.jpg"));
    // A successful save returns the slider value and stores it as Strength.
    EXPECT_EQ(d.Apply(), 30);
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.jpg")), result.Stream);
    EXPECT_EQ(lastFolder, dir.Path() + "/");
    EXPECT_EQ(settings.Strength, 30);
    const auto& asked = std::get<platform::SaveFileRequest>(prompts.Shown().back().request);
    EXPECT_EQ(asked.title, "Save As");
    EXPECT_EQ(asked.filter, "JPG (JPEG/JFIF)  24-bit color|*.jpg");
    EXPECT_EQ(asked.defaultExtension, "jpg");
    EXPECT_EQ(asked.initialFolder, "/opt/lumora/");
}

TEST_F(JpegWizardDialog, SaveAsStartsInTheLastFolderElseTheFilesAndOffersItsNameAsJpeg) {
    request.CurrentFile = "/photos/trip/beach.png";
    // Two cancels are queued, one for each dialog opened below.
    prompts.CancelDialog().CancelDialog();
    {
        TFilterDialog d(request);
        d.Test();
        d.Apply();
    }
    lastFolder = "/saved/";
    {
        TFilterDialog d(request);
        d.Test();
        d.Apply();
    }
    ASSERT_EQ(prompts.Shown().size(), 2u);
    const auto& first = std::get<platform::SaveFileRequest>(prompts.Shown()[0].request);
    const auto& second = std::get<platform::SaveFileRequest>(prompts.Shown()[1].request);
    // Without a last folder, Save As opens in the current file's folder and offers its name with
    // the jpg extension.
    EXPECT_EQ(first.initialFolder, "/photos/trip/");
    EXPECT_EQ(first.fileName, "beach.jpg");
    EXPECT_EQ(second.initialFolder, "/saved/");
}

TEST_F(JpegWizardDialog, FailedWriteSaysWhyAndStaysOpen) {
    TFilterDialog d(request);
    d.Test();
    // The folder "missing" does not exist, so the write fails. The user gets one message, no file
    // appears and the last folder stays empty.
    prompts.AnswerSave(dir.File("missing/out.jpg"));
    EXPECT_FALSE(d.Apply().has_value());
    ASSERT_EQ(prompts.MessageTexts().size(), 1u);
    EXPECT_FALSE(prompts.MessageTexts()[0].empty());
    struct stat st;
    EXPECT_NE(stat(dir.File("missing/out.jpg").c_str(), &st), 0);
    EXPECT_EQ(lastFolder, "");
}

TEST_F(JpegWizardDialog, ClosingReturnsSliderOneAndKeepsTheSettings) {
    TFilterDialog d(request);
    d.MoveSlider(0, 77);
    d.WizardSettings().Subsample = true;
    // Factor texts are clamped to 1..255, and text that is not a number gives 255. The last commit
    // leaves Factor at 255.
    EXPECT_EQ(d.CommitFactorText("0"), 1);
    EXPECT_EQ(d.CommitFactorText("300"), 255);
    EXPECT_EQ(d.CommitFactorText("x"), 255);
    // Closing returns slider 0 and still writes strength, subsampling and factor back to the
    // shared settings.
    EXPECT_EQ(d.Cancel(), 77);
    EXPECT_EQ(std::tuple(settings.Strength, settings.Subsample, settings.Factor),
              std::tuple(77, true, 255));
}

// Smoothing before the encoder: every choice with a strength changes what
// is encoded, and a coarser factor gives a smaller file.
TEST(JpegWizardCompress, SmoothingChoicesAndFactor) {
    const test::TBytes source = PhotoLikeBytes(64, 48, 9);
    const auto run = [&](int smoothing, int strength, int factor) {
        auto p = FromBytes(source);
        TJpegWizardSettings s;
        s.Smoothing = smoothing;
        s.Strength = strength;
        s.Factor = factor;
        return JpegWizardCompress(*p, s).Stream;
    };
    // At strength 0 every smoothing choice encodes the same bytes, so the choice only matters with
    // a strength.
    const auto plain = run(jsStandard, 0, 48);
    EXPECT_EQ(run(jsParametric, 0, 48), plain);
    EXPECT_EQ(run(jsClean, 0, 48), plain);
    EXPECT_NE(run(jsStandard, 100, 48), plain);
    EXPECT_NE(run(jsParametric, 100, 48), plain);
    EXPECT_NE(run(jsClean, 100, 48), plain);
    // The coarser factor 200 must give a smaller stream than 48.
    EXPECT_LT(run(jsStandard, 0, 200).size(), plain.size());
}

} // namespace
} // namespace lumora
