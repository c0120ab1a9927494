// Walking the pictures of one folder: the order people expect from a file
// manager ("photo2" before "photo10") and the step from one picture to the
// next or previous one, wrapping round at the ends.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// Natural name order: runs of digits compare by their value (leading zeros
// ignored, then fewer zeros first), everything else ignoring ASCII letter
// case; names equal in that sense fall back to plain byte order, so the
// order is total.
bool NaturalLess(std::string_view a, std::string_view b);

class FolderPictures {
public:
    using IsPicture = std::function<bool(const std::string& path)>;
    // Folders larger than this are listed up to the bound.
    static constexpr size_t MaxEntries = size_t(1) << 20;

    explicit FolderPictures(IsPicture isPicture) : isPicture_(std::move(isPicture)) {}

    // The pictures in folder (ending in "/"), as full paths in natural order:
    // regular files (or links to them) the predicate accepts, hidden files
    // left out. The listing is kept while the folder's modification time
    // stays the same.
    const std::vector<std::string>& List(const std::string& folder);

    // The picture after (step > 0) or before (step < 0) path in its folder,
    // wrapping round; path itself need not be listed (a file that failed or
    // vanished). Nothing when the folder holds no other picture.
    std::optional<std::string> Step(const std::string& path, int step);

private:
    IsPicture isPicture_;
    std::string folder_;
    timespec modified_{};
    bool valid_ = false;
    std::vector<std::string> paths_;
};

} // namespace lumora
