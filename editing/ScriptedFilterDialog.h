// A filter dialog without a window, for tests and the command-line tool: it
// opens the dialog's model on each request, plays one queued step (slider
// moves, typed texts, a picked colour, Test, then Apply or Cancel) and
// remembers what it was shown.
#pragma once

#include "editing/FilterDialog.h"

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct TScriptedDialogStep {
    // Final slider positions, moved in order 1, 2, 3; unset sliders stay.
    std::array<std::optional<int>, 3> Positions{};
    // Texts typed into the edit boxes and committed, after the moves.
    std::array<std::optional<std::string>, 3> Typed{};
    // A pixel (x, y) of the unchanged picture clicked before Test.
    std::optional<std::array<int, 2>> PickPixel{};
    bool Test = true;  // press Test before closing (Apply needs it)
    bool Apply = true; // false: Cancel
};

class ScriptedFilterDialog : public FilterDialogRunner {
public:
    void Queue(TScriptedDialogStep step) { steps_.push_back(std::move(step)); }
    // Apply with the sliders at p1..p3 (unset ones stay where they start).
    void QueueApply(std::optional<int> p1 = std::nullopt, std::optional<int> p2 = std::nullopt,
                    std::optional<int> p3 = std::nullopt);
    void QueueCancel();

    // Plays the next step; with none queued the dialog is cancelled.
    int Execute(TFilterDialogRequest& request) override;

    struct TShown {
        std::string Title;
        TFilterDlgParam Param;          // as the command filled it
        std::array<int, 3> Positions{}; // slider positions when the dialog closed
        std::string Recorded;           // the batch line Apply produced, "" for none
        int Result = FilterDialogCancelled;
    };
    const std::vector<TShown>& Shown() const { return shown_; }

private:
    std::deque<TScriptedDialogStep> steps_;
    std::vector<TShown> shown_;
};

} // namespace lumora
