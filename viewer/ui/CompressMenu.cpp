// File → "&Compress": the JPEG compression wizard.
#include "editing/ui/FXdlg.h"
#include "viewer/CompressWizard.h"
#include "viewer/ui/WebForm.h"

#include <QAction>

namespace lumora {

void TWebForm::CompressCommand() {
    TViewer& v = *viewer_;
    if (v.Document().Image().Empty()) return;
    QAction* action = actions_["mnuCompress1"];
    // The menu item's tag keeps the factor of the last Test.
    int tag = action->data().toInt();
    TQtFilterDialogRunner runner(this);
    const TCompressWizardIn in{v.Document().Image(), v.Document().CurrentFile, settings_, store_,
                               prompts_, runner, [this](int context) { ShowHelpPage(context); },
                               // In batch playback the wizard only sets the
                               // choices the conversion writes JPEG files with.
                               v.Context().state.suppressRecording};
    RunCompressWizard(in, tag);
    action->setData(tag);
}

} // namespace lumora
