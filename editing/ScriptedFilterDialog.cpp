/*
 * Drives a TFilterDialog built from each request through the oldest queued step and appends what
 * it saw and returned to Shown.
 */
#include "editing/ScriptedFilterDialog.h"

#include "editing/FilterDialogModel.h"

namespace lumora {

void ScriptedFilterDialog::QueueApply(std::optional<int> p1, std::optional<int> p2,
                                      std::optional<int> p3) {
    TScriptedDialogStep step;
    step.Positions = {p1, p2, p3};
    steps_.push_back(step);
}

void ScriptedFilterDialog::QueueCancel() {
    TScriptedDialogStep step;
    step.Apply = false;
    steps_.push_back(step);
}

int ScriptedFilterDialog::Execute(TFilterDialogRequest& request) {
    TShown shown;
    shown.Title = request.Title;
    shown.Param = request.Param;
    TFilterDialog dialog(request);

    TScriptedDialogStep step;
    // With nothing queued, the step neither tests nor applies, so the dialog is cancelled.
    if (steps_.empty()) {
        step.Apply = false;
        step.Test = false;
    } else {
        step = steps_.front();
        steps_.pop_front();
    }
    for (int i = 0; i < 3; ++i)
        if (step.Positions[size_t(i)]) dialog.MoveSlider(i, *step.Positions[size_t(i)]);
    for (int i = 0; i < 3; ++i)
        if (step.Typed[size_t(i)]) dialog.CommitText(i, *step.Typed[size_t(i)]);
    if (step.PickPixel) dialog.PickColor((*step.PickPixel)[0], (*step.PickPixel)[1]);
    if (step.Test) dialog.Test();

    int result = FilterDialogCancelled;
    std::optional<int> applied;
    if (step.Apply) {
        // The batch line is read before Apply and dropped when Apply gives nothing; in that case
        // the dialog is cancelled instead.
        shown.Recorded = dialog.CommandText();
        applied = dialog.Apply();
        if (!applied) shown.Recorded.clear();
    }
    result = applied ? *applied : dialog.Cancel();
    // Positions are read after the dialog has closed, so they include any change made by Apply or
    // Cancel.
    for (int i = 0; i < 3; ++i)
        shown.Positions[size_t(i)] = dialog.Position(i);
    shown.Result = result;
    shown_.push_back(shown);
    return result;
}

} // namespace lumora
