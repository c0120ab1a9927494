/*
 * Keeps a list of strings with one selection byte per row and a focus row, lets clicks and buttons
 * edit that selection, and turns it into a result chosen by the mode. ShowListChooser copies the
 * caller's list into a chooser, preselects the initial row, runs the window through ListChooserUi,
 * and then calls Finish. Only modes above 400 pass the caller's list to Finish for replacement.
 * ScriptedListChooser records each chooser as it is shown and replays queued steps in order.
 */
#include "viewer/ListChooser.h"

#include <algorithm>

namespace lumora {

// items_ is declared before selected_, so it is already filled when selected_ is sized to one
// unselected byte per row.
TListChooser::TListChooser(int mode, std::string title, std::vector<std::string> items)
    : mode_(mode), title_(std::move(title)), items_(std::move(items)), selected_(items_.size(), 0) {
}

std::string TListChooser::StatusText() const {
    return std::to_string(items_.size()) + " item(s)";
}

void TListChooser::Select(size_t row, bool selected) {
    if (row < selected_.size()) selected_[row] = selected ? 1 : 0;
}

void TListChooser::Click(size_t row) {
    if (row >= items_.size()) return;
    // Every other row is cleared first, so the clicked row ends up as the only selected one.
    std::fill(selected_.begin(), selected_.end(), 0);
    selected_[row] = 1;
    focus_ = int(row);
}

void TListChooser::CtrlClick(size_t row) {
    if (row >= items_.size()) return;
    // This toggles the row: a selected row is deselected and an unselected one is selected.
    selected_[row] = selected_[row] ? 0 : 1;
    focus_ = int(row);
}

void TListChooser::SelectAll() {
    std::fill(selected_.begin(), selected_.end(), 1);
}

void TListChooser::ClearSelection() {
    std::fill(selected_.begin(), selected_.end(), 0);
}

std::vector<size_t> TListChooser::SelectedRows() const {
    std::vector<size_t> rows;
    for (size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i]) rows.push_back(i);
    return rows;
}

void TListChooser::SetFocusRow(int row) {
    // A row outside the list clears the focus to -1 instead of being stored.
    focus_ = row >= 0 && size_t(row) < items_.size() ? row : -1;
}

void TListChooser::RemoveSelected() {
    // Outside pop-up-menu modes this does nothing. Otherwise unselected rows are compacted forward
    // in their order, so a, b, c with b selected becomes a, c.
    if (!HasPopupMenu()) return;
    size_t kept = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (selected_[i]) continue;
        if (kept != i) items_[kept] = std::move(items_[i]);
        ++kept;
    }
    items_.resize(kept);
    // Row numbers have shifted, so the selection and the focus are reset rather than carried over.
    selected_.assign(kept, 0);
    focus_ = -1;
}

int TListChooser::Finish(bool ok, std::vector<std::string>* list, std::vector<std::string>* chosen,
                         std::vector<bool>* flags) {
    if (!ok) return -1;
    std::vector<size_t> rows = SelectedRows();
    if (mode_ < 1) {
        // flags receives one entry per row, true where the row is selected.
        if (flags) flags->assign(selected_.begin(), selected_.end());
        return 0;
    }
    if (mode_ == 1) {
        // The focused row when it is selected, else the first selected one.
        if (focus_ >= 0 && IsSelected(size_t(focus_))) return focus_;
        // SelectedRows is in ascending order, so the front is the lowest selected row.
        return rows.empty() ? -1 : int(rows.front());
    }
    if (mode_ <= 400) {
        if (chosen) {
            chosen->clear();
            chosen->reserve(rows.size());
            for (size_t r : rows)
                chosen->push_back(items_[r]);
        }
        return 0;
    }
    if (list) {
        // For bookmark modes a list with too little capacity is first replaced by a fresh vector
        // that reserves at least 131072 entries, or the item count if that is larger.
        if (mode_ >= ListChooserBookmarkMode && list->capacity() < ListChooserBookmarkCapacity) {
            std::vector<std::string> fresh;
            fresh.reserve(std::max(ListChooserBookmarkCapacity, items_.size()));
            *list = std::move(fresh);
        }
        // The entries are moved out and the chooser is emptied, so the chooser holds no items once
        // Finish returns.
        list->assign(std::make_move_iterator(items_.begin()),
                     std::make_move_iterator(items_.end()));
        items_.clear();
        selected_.clear();
    }
    // With nothing selected the caller goes to the first entry.
    return rows.empty() ? 0 : int(rows.back());
}

int ShowListChooser(ListChooserUi& ui, int mode, const std::string& title,
                    std::vector<std::string>& list, int initialRow, ListChooserOutputs outputs) {
    // The chooser works on a copy, so the caller's list changes only through Finish in modes above
    // 400.
    TListChooser chooser(mode, title, list);
    if (initialRow >= 0 && size_t(initialRow) < list.size()) chooser.Click(size_t(initialRow));
    bool ok = ui.Run(chooser);
    return chooser.Finish(ok, mode > 400 ? &list : nullptr, outputs.chosen, outputs.flags);
}

ScriptedListChooser& ScriptedListChooser::ChooseRows(std::vector<size_t> rows) {
    // The selection is cleared and each listed row is toggled, so a row listed twice ends up
    // unselected.
    return Then([rows = std::move(rows)](TListChooser& chooser) {
        chooser.ClearSelection();
        for (size_t r : rows)
            chooser.CtrlClick(r);
        return true;
    });
}

ScriptedListChooser& ScriptedListChooser::Cancel() {
    return Then([](TListChooser&) { return false; });
}

bool ScriptedListChooser::Run(TListChooser& chooser) {
    // The snapshot is taken before the step acts, so selectedAtStart shows the preselected initial
    // row.
    shown_.push_back({chooser.Mode(), chooser.Title(), chooser.Items(), chooser.SelectedRows()});
    // Once the queue is used up Run answers Cancel, and Finish then returns -1.
    if (next_ >= steps_.size()) return false;
    return steps_[next_++](chooser);
}

} // namespace lumora
