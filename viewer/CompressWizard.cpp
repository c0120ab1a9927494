/*
 * Runs the JPEG compression wizard through the filter dialog runner. The stored wizard choices are
 * copied into a TJpegWizardSettings that the dialog edits, alongside a scratch editing state, the
 * picture and the folders. After Execute the choices are written back and the tag is updated.
 */
#include "viewer/CompressWizard.h"

#include "editing/EditingState.h"
#include "editing/JpegWizard.h"
#include "platform/AppFolders.h"
#include "viewer/ViewerSettings.h"

#include <algorithm>

namespace lumora {

int RunCompressWizard(const TCompressWizardIn& in, int& compressTag) {
    JpegWizardSettings& stored = in.settings.JpegWizard(in.store);
    TJpegWizardSettings choices;
    choices.Progressive = stored.Progressive;
    choices.Subsample = stored.Subsample;
    choices.Smoothing = stored.SmoothingFilter;
    choices.Strength = stored.SmoothingStrength;
    choices.Factor = stored.CompressionFactor;

    TEditingState scratch;
    TFilterDialogRequest request;
    request.Title = "JPEG Compression Wizard";
    request.Param.Kind = in.playback ? KindJpegWizardPlayback : KindJpegWizard;
    // Only the slider's starting position is clamped, so a stored strength of 300 starts it at
    // 255; its large step is 16 and its small step 1.
    request.Param.Slider[0] = {0, 255, std::clamp(choices.Strength, 0, 255), 16, 1};
    request.Param.CompressionTag = compressTag;
    request.Image = &in.image;
    request.State = &scratch;
    request.Wizard = &choices;
    request.Prompts = &in.prompts;
    request.CurrentFile = in.currentFile;
    request.ProgramFolder = platform::AppFolders::ApplicationFolder();
    if (!request.ProgramFolder.empty() && request.ProgramFolder.back() != '/')
        request.ProgramFolder += '/';
    request.LastSaveFolder = &in.settings.SaveDir;
    request.ShowHelp = in.showHelp;

    const int result = in.runner.Execute(request);

    // The choices are written back whatever Execute returned.
    stored.Progressive = choices.Progressive;
    stored.Subsample = choices.Subsample;
    stored.SmoothingFilter = choices.Smoothing;
    stored.SmoothingStrength = choices.Strength;
    stored.CompressionFactor = choices.Factor;
    // The tag is capped at 255, so 300 becomes 255.
    compressTag = std::min(255, request.Param.CompressionTag);
    return result;
}

} // namespace lumora
