/*
 * Orders a list of record numbers by name, type, family, size or date. Each text key is turned
 * once per record into a collation key, and all keys are held in one buffer. The keys are then
 * compared bytewise inside a stable sort, so records with equal keys keep their order. Size and
 * date become one 64-bit number per record. SortDirections holds one flag per clickable key and
 * hands out the direction of each click.
 */
#include "explorer/SortKeys.h"

#include "common/ExtensionList.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace lumora {

std::string_view FamilyKey(std::string_view name) {
    // Only a blank splits the name; the tail keeps its blank, so names sharing a tail such as "
    // 001.jpg" end up next to each other.
    size_t blank = name.find_last_of(' ');
    return blank == std::string_view::npos ? name : name.substr(blank);
}

namespace {

// Collation keys of many texts in one buffer: comparing two keys bytewise
// gives the order strcoll gives for the texts.
class CollationKeys {
public:
    explicit CollationKeys(size_t count) { spans_.reserve(count); }
    void Add(const std::string& text) {
        size_t start = buffer_.size();
        // strxfrm returns the length the key needs. When that does not fit in room, the slot grows
        // to n + 1 (space for the terminating zero) and the transform runs again; a 10-character
        // text first gets 56 bytes.
        size_t room = text.size() * 4 + 16;
        for (;;) {
            buffer_.resize(start + room);
            size_t n = std::strxfrm(buffer_.data() + start, text.c_str(), room);
            if (n < room) {
                buffer_.resize(start + n);
                break;
            }
            room = n + 1;
        }
        // Spans hold offset and length, not pointers, because buffer_ may move while keys are
        // added; SortByText takes Key views only after every Add.
        spans_.push_back({start, buffer_.size() - start});
    }
    std::string_view Key(size_t i) const {
        return std::string_view(buffer_.data() + spans_[i].first, spans_[i].second);
    }

private:
    std::string buffer_;
    std::vector<std::pair<size_t, size_t>> spans_;
};

std::string NameKey(const FileEntry& e) {
    return e.DisplayName + e.ExtSuffix;
}

std::string TypeKey(const FileEntry& e) {
    return UpperCase(ExtractFileExt(NameKey(e)));
}

// Sorts by a text key; a text that contains a zero byte is cut there, as the
// collation functions read it.
template <typename KeyOf>
void SortByText(const FileEntryStore& store, std::vector<uint32_t>& order, bool ascending,
                bool foldersApart, KeyOf keyOf) {
    const size_t count = store.Count();
    CollationKeys keys(count);
    // Both tables are indexed by record number, which is why SortRecords first drops numbers at or
    // past Count; every record of the store is keyed, even when order names only some.
    std::vector<uint8_t> folder(count, 0);
    for (size_t i = 0; i < count; ++i) {
        FileEntry e = store.Read(i);
        folder[i] = foldersApart && e.IsFolder();
        keys.Add(keyOf(e));
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        // A folder flag of 1 goes before 0 when ascending and after it when descending; the text
        // key decides only between two folders or two files.
        if (folder[a] != folder[b])
            return ascending ? folder[a] > folder[b] : folder[a] < folder[b];
        // string_view compares bytes as unsigned chars, the order strxfrm keys are made for.
        int c = keys.Key(a).compare(keys.Key(b));
        return ascending ? c < 0 : c > 0;
    });
}

} // namespace

void SortRecords(const FileEntryStore& store, std::vector<uint32_t>& order, SortKey key,
                 bool ascending) {
    order.erase(
        std::remove_if(order.begin(), order.end(), [&](uint32_t n) { return n >= store.Count(); }),
        order.end());
    switch (key) {
    case SortKey::Name:
        // The blank prefix of folders puts them first; it is compared on its
        // own since collation orders may skip blanks.
        SortByText(store, order, ascending, true, [](const FileEntry& e) { return NameKey(e); });
        break;
    case SortKey::Type:
        SortByText(store, order, ascending, false, TypeKey);
        break;
    case SortKey::Family:
        // Family passes true for ascending whatever was asked, and unlike Name it mixes folders
        // and files.
        SortByText(store, order, true, false,
                   [](const FileEntry& e) { return std::string(FamilyKey(NameKey(e))); });
        break;
    case SortKey::Size:
    case SortKey::Date: {
        std::vector<uint64_t> value(store.Count());
        for (size_t i = 0; i < value.size(); ++i) {
            FileEntry e = store.Read(i);
            value[i] =
                key == SortKey::Size ? e.Size() : (uint64_t(e.DosDateTime) << 32) | e.TimeOfDayMs;
        }
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return ascending ? value[a] < value[b] : value[a] > value[b];
        });
        break;
    }
    }
}

bool& SortDirections::Flag(SortKey key) {
    switch (key) {
    case SortKey::Name:
        return name_;
    case SortKey::Size:
        return size_;
    case SortKey::Date:
        return date_;
    case SortKey::Type:
        return type_;
    case SortKey::Family:
        // Family leaves the switch and returns family_, which Click never flips.
        break;
    }
    return family_;
}

bool SortDirections::Click(SortKey key) {
    if (key == SortKey::Family) return true;
    bool& flag = Flag(key);
    // Returns the flag before flipping it: after Reset the first click gives true (ascending) and
    // leaves false, so a second click on the same key sorts descending.
    bool ascending = flag;
    flag = !flag;
    return ascending;
}

} // namespace lumora
