#include "viewer/ViewerServices.h"

#include <algorithm>

namespace lumora {

bool RecordingViewerServices::PlayMedia(const std::string& path) {
    calls_.push_back("media " + path);
    return false;
}

void RecordingViewerServices::PlayScript(const std::string& path,
                                         const std::vector<std::string>& lines) {
    calls_.push_back("script " + path);
    scriptLines_ = lines;
}

void RecordingViewerServices::RecordFile(const std::string& path) {
    // The list records a file once at its newest position, as the path box shows it.
    std::erase(bookmarks_, path);
    bookmarks_.push_back(path);
    pathBox_ = path;
}

void RecordingViewerServices::AddFiles(const std::vector<std::string>& paths) {
    bookmarks_.insert(bookmarks_.end(), paths.begin(), paths.end());
}

} // namespace lumora
