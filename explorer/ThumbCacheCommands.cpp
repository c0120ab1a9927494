/*
 * Carries out the thumbnail cache commands on the names a ThumbCache has computed. It deletes
 * chosen pictures, deletes one folder set or everything in the configuration folder, and counts
 * what a folder set holds. Before each deletion, Inside checks that the target lies strictly under
 * the configuration folder, and a whole-cache kill first requires that folder to lie under the
 * cache base.
 */
#include "explorer/ThumbCacheCommands.h"

#include "common/ExtensionList.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace lumora {

namespace fs = std::filesystem;

namespace {

// Whether path lies strictly inside folder (both with their trailing "/").
bool Inside(const std::string& path, const std::string& folder) {
    // "/d/c/x" is inside "/d/c/", but "/d/c/" itself is not, and neither is any path containing
    // "/../".
    return !folder.empty() && folder.back() == '/' && path.size() > folder.size() &&
           path.rfind(folder, 0) == 0 && path.find("/../") == std::string::npos;
}

void RemoveTree(const fs::path& path, KillReport& report) {
    std::error_code error;
    // On failure nothing is counted and only the first error message is kept; the caller still
    // tries later entries.
    const auto removed = fs::remove_all(path, error);
    if (error) {
        report.ok = false;
        if (report.error.empty()) report.error = path.string() + ": " + error.message();
        return;
    }
    report.removed += int64_t(removed);
}

} // namespace

bool RedoThumbs(platform::Prompts& prompts, const ThumbCache& cache,
                const std::vector<ThumbWorkItem>& selected) {
    if (selected.empty()) {
        prompts.Warning(RedoNeedsSelectionText);
        return false;
    }
    for (const ThumbWorkItem& item : selected) {
        // Folders have no picture of their own. For a file whose type is not thumbnailed the path
        // is the shared type picture, which is deleted as well. A failing unlink, such as for a
        // picture never made, is ignored.
        if (item.state == tsFolder) continue;
        const std::string picture = cache.ThumbPathOf(item.sourcePath, item.stamp);
        if (Inside(picture, cache.ConfigFolder())) ::unlink(picture.c_str());
    }
    return true;
}

std::string KillQuestion(const std::string& folder, bool all) {
    if (all) return "Delete thumbnail cache of all visited folders?";
    std::string name = folder;
    // Trailing slashes are dropped but a lone "/" stays, so "/home/me/pics/" gives "PICS" and "/"
    // gives "/".
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    return "Delete thumbnail cache of " + UpperCase(name) + "?";
}

bool ConfirmKill(platform::Prompts& prompts, const std::string& folder, bool all) {
    using platform::Button;
    return prompts.Ask(platform::MessageKind::Warning, KillQuestion(folder, all),
                       {Button::Ok, Button::Cancel}) == Button::Ok;
}

KillReport KillThumbnailCache(const ThumbCache& cache, bool all) {
    KillReport report;
    const std::string config = cache.ConfigFolder();
    // A configuration folder that is not strictly under the base stops the command before anything
    // is removed.
    if (!Inside(config, cache.Base())) {
        report.ok = false;
        report.error = "no thumbnail cache is configured";
        return report;
    }
    if (!all) {
        // A folder set that is empty or outside the configuration folder, as before any folder is
        // selected, is left alone and the report stays ok.
        if (Inside(cache.FolderSet(), config)) RemoveTree(cache.FolderSet(), report);
        return report;
    }
    std::error_code error;
    fs::directory_iterator it(config, error), end;
    if (error) {
        // Nothing there is nothing to delete.
        if (error != std::errc::no_such_file_or_directory) {
            report.ok = false;
            report.error = config + ": " + error.message();
        }
        return report;
    }
    std::vector<fs::path> entries;
    // Entries are gathered first and removed afterwards so deleting does not disturb the
    // iteration. A listing error ends the gathering without marking the report failed, and only
    // what was gathered is removed; the configuration folder itself remains.
    for (; it != end; it.increment(error)) {
        if (error) break;
        entries.push_back(it->path());
    }
    for (const auto& entry : entries)
        RemoveTree(entry, report);
    return report;
}

ThumbCacheInfo FolderSetInfo(const ThumbCache& cache) {
    ThumbCacheInfo info;
    info.folderSet = cache.FolderSet();
    std::error_code error;
    fs::directory_iterator it(info.folderSet, error), end;
    // A missing or unreadable folder set ends the loop at once with zero counts; entries that are
    // not regular files, or whose size cannot be read, are skipped.
    for (; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError)) continue;
        const auto size = it->file_size(sizeError);
        if (sizeError) continue;
        ++info.pictures;
        info.bytes += int64_t(size);
    }
    return info;
}

std::string CacheInfoText(const ThumbCache& cache, const ThumbCacheInfo& info) {
    char size[64];
    // Under 1 MiB the size is in KB rounded up (398000 bytes gives 389 KB, 0 gives 0 KB); from 1
    // MiB it is in MB with one decimal, so 1572864 gives "1.5 MB".
    if (info.bytes < 1024 * 1024)
        std::snprintf(size, sizeof size, "%lld KB", (long long)((info.bytes + 1023) / 1024));
    else
        std::snprintf(size, sizeof size, "%.1f MB", double(info.bytes) / (1024.0 * 1024.0));
    return "Thumbnail cache of " + cache.Folder() + "\n" + info.folderSet + "\n" +
           std::to_string(info.pictures) + (info.pictures == 1 ? " picture, " : " pictures, ") +
           size;
}

} // namespace lumora
