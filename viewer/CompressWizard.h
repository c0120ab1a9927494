// The viewer's "&Compress" command: the JPEG compression wizard on the shown
// picture. The wizard never changes the picture; its choices live in the
// program settings ("JPGwiz1", written when the viewer closes) and the factor
// of its last Test becomes the command's tag.
#pragma once

#include "editing/FilterDialog.h"

#include <functional>
#include <string>

namespace lumora {

class ProgramSettings;
namespace platform {
class SettingsStore;
}

struct TCompressWizardIn {
    const TDibGraphic& image;
    const std::string& currentFile; // "" when the picture has no file
    ProgramSettings& settings;      // the wizard's choices and the last save folder
    platform::SettingsStore& store; // read once for the choices
    platform::Prompts& prompts;     // the "Save As" dialog and its errors
    FilterDialogRunner& runner;
    std::function<void(int context)> showHelp{};
    bool playback = false; // batch playback: kind 998
};

// Runs the wizard; returns slider 1's final position (the smoothing
// strength). compressTag is the factor of the last Test, kept when none ran.
int RunCompressWizard(const TCompressWizardIn& in, int& compressTag);

} // namespace lumora
