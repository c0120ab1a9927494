// Sorting the list: the keys of the sort commands and column clicks, and
// which direction a click or menu item asks for.
#pragma once

#include "explorer/FileEntry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

enum class SortKey { Name, Size, Date, Type, Family };

// The family key of a name: its tail from the last blank (blank included), or
// the whole name when it has no blank. "Trip 001.jpg" -> " 001.jpg".
std::string_view FamilyKey(std::string_view name);

// Sorts order (record numbers of store) by key. Names compare in the user's
// collation order (case-sensitive); folders come before files ascending and
// after them descending. Family ignores `ascending` (always ascending).
// Items with equal keys keep their relative order.
void SortRecords(const FileEntryStore& store, std::vector<uint32_t>& order, SortKey key,
                 bool ascending);

// The direction flags of the four clickable keys. After a listing all are
// set, so the next click sorts ascending; each click alternates its key.
class SortDirections {
public:
    void Reset() { name_ = size_ = date_ = type_ = true; }
    // The direction of a column click (or "&Type"), flipping the key's flag.
    // Family always sorts ascending.
    bool Click(SortKey key);

private:
    bool& Flag(SortKey key);
    bool name_ = true, size_ = true, date_ = true, type_ = true, family_ = true;
};

} // namespace lumora
