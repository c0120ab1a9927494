// The cache commands of the explorer's thumbnail view: "Redo thum&bs" and,
// under "&Cache", "I&nfo", "&Kill" and "Kill &all". The window stops the pass,
// asks through these functions and lists the folder again afterwards.
#pragma once

#include "explorer/ThumbCache.h"
#include "explorer/ThumbPass.h"
#include "platform/Prompts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

inline constexpr const char* RedoNeedsSelectionText = "Please make a selection to redo thumbnails.";

// "Redo thum&bs": deletes the pictures of the selected items, silently, so
// the next pass makes them again. With no selection it warns instead and
// returns false; otherwise returns true (the caller lists the folder again).
bool RedoThumbs(platform::Prompts& prompts, const ThumbCache& cache,
                const std::vector<ThumbWorkItem>& selected);

// "Delete thumbnail cache of PICS?" ("&Kill", the folder's last name in upper
// case) or "Delete thumbnail cache of all visited folders?" ("Kill &all").
std::string KillQuestion(const std::string& folder, bool all);
// Asks the question as a warning with OK and Cancel; true for OK.
bool ConfirmKill(platform::Prompts& prompts, const std::string& folder, bool all);

struct KillReport {
    int64_t removed = 0; // files and folders removed
    bool ok = true;      // everything there was removed
    std::string error{}; // the first failure
};
// Deletes the folder set of the prepared folder, or with all every entry of
// the configuration folder (placeholders, type pictures, every folder set).
// Nothing outside the configuration folder is ever touched.
KillReport KillThumbnailCache(const ThumbCache& cache, bool all);

// "I&nfo": what the folder set of the prepared folder holds.
struct ThumbCacheInfo {
    std::string folderSet{};
    int64_t pictures = 0;
    int64_t bytes = 0;
};
ThumbCacheInfo FolderSetInfo(const ThumbCache& cache);
// "Thumbnail cache of /home/me/pics/", the folder set's path, "12 pictures, 389 KB".
std::string CacheInfoText(const ThumbCache& cache, const ThumbCacheInfo& info);

} // namespace lumora
