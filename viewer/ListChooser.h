// The list chooser ("List Dialog"): a modal window showing a list of strings
// with multiple selection, a status text with the entry count and the buttons
// "&Ok", "Cancel", "Cl&ear" and "&Help". TListChooser is its model; the window
// (or a test script) acts on the model through ListChooserUi and says whether
// the user pressed OK. ShowListChooser hands the outcome back by mode:
//
//   mode < 1      selection flags per row into the caller's table      result 0
//   mode 1        single choice                                        position chosen
//   mode 2..400   the selected entries, in order, into the caller's list  result 0
//   mode 401..409 the (possibly edited) list replaces the caller's list  last selected position
//   mode >= 410   the same for the bookmark list (capacity >= 131072)  last selected position
//   Cancel        -1 in every mode
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace lumora {

inline constexpr int ListChooserBatchMode = 200;
inline constexpr int ListChooserBookmarkMode = 410;
inline constexpr size_t ListChooserBookmarkCapacity = 131072;

class TListChooser {
public:
    static constexpr const char* WindowCaption = "List Dialog";
    static constexpr const char* HintText =
        "Press CTRL key and click to (un)select multiple items.";

    TListChooser(int mode, std::string title, std::vector<std::string> items);

    int Mode() const { return mode_; }
    const std::string& Title() const { return title_; }
    const std::vector<std::string>& Items() const { return items_; }
    size_t Count() const { return items_.size(); }
    // "12 item(s)"
    std::string StatusText() const;
    // Modes below 400 show no pop-up menu (and so offer no editing).
    bool HasPopupMenu() const { return mode_ >= 400; }

    // Selection. Out-of-range rows are ignored.
    bool IsSelected(size_t row) const { return row < selected_.size() && selected_[row]; }
    void Select(size_t row, bool selected = true);
    // A plain click: only row is selected and it gets the focus.
    void Click(size_t row);
    // A click with CTRL held: row changes its state and gets the focus.
    void CtrlClick(size_t row);
    void SelectAll();
    // The "Cl&ear" button: nothing is selected any more.
    void ClearSelection();
    std::vector<size_t> SelectedRows() const;
    // The row with the focus (-1 for none).
    int FocusRow() const { return focus_; }
    void SetFocusRow(int row);

    // Pop-up menu (modes >= 400): removes the selected rows.
    void RemoveSelected();

    // The outcome once the window closed with OK (ok false: Cancel). chosen
    // receives the selected entries for modes 2..400, flags the selection
    // for modes below 1, list the edited entries for modes above 400.
    int Finish(bool ok, std::vector<std::string>* list, std::vector<std::string>* chosen,
               std::vector<bool>* flags);

private:
    int mode_;
    std::string title_;
    std::vector<std::string> items_;
    std::vector<char> selected_;
    int focus_ = -1;
};

// Shows the chooser and lets the user act on it; returns true for OK.
class ListChooserUi {
public:
    virtual ~ListChooserUi() = default;
    virtual bool Run(TListChooser& chooser) = 0;
};

struct ListChooserOutputs {
    std::vector<std::string>* chosen = nullptr; // modes 2..400
    std::vector<bool>* flags = nullptr;         // modes below 1
};

// Shows list in the chooser; initialRow (when inside the list) starts selected
// and focused. For modes above 400 list is replaced by the edited list on OK.
int ShowListChooser(ListChooserUi& ui, int mode, const std::string& title,
                    std::vector<std::string>& list, int initialRow = -1,
                    ListChooserOutputs outputs = {});

// Answers from a queue, for tests and the headless tool: each step acts on
// the model and returns OK (true) or Cancel. An empty queue cancels.
class ScriptedListChooser : public ListChooserUi {
public:
    using Step = std::function<bool(TListChooser&)>;
    ScriptedListChooser& Then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    // OK with exactly these rows selected.
    ScriptedListChooser& ChooseRows(std::vector<size_t> rows);
    ScriptedListChooser& Cancel();

    bool Run(TListChooser& chooser) override;

    struct Shown {
        int mode;
        std::string title;
        std::vector<std::string> items;
        std::vector<size_t> selectedAtStart;
    };
    const std::vector<Shown>& ShownChoosers() const { return shown_; }
    size_t Pending() const { return steps_.size() - next_; }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::vector<Shown> shown_;
};

} // namespace lumora
