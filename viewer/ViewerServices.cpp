#include "viewer/ViewerServices.h"

#include "viewer/PathParts.h"

namespace lumora {

bool PendingViewerServices::PlayMedia(const std::string& path) {
    prompts_.Information("Playing audio and video files is not available yet.\n" +
                         FileNameOf(path));
    return false;
}

void PendingViewerServices::ShowText(const std::string& path) {
    prompts_.Information("Showing text files is not available yet.\n" + FileNameOf(path));
}

void PendingViewerServices::DrawVector(const std::string& path) {
    prompts_.Information("Showing vector pictures is not available yet.\n" + FileNameOf(path));
}

void PendingViewerServices::PlayScript(const std::string& path, const std::vector<std::string>&) {
    prompts_.Information("The slideshow player is not available yet.\nThe script " +
                         FileNameOf(path) + " cannot be played.");
}

void PendingViewerServices::RecordFile(const std::string& path) {
    // The list records a file once at its newest position, as the path box shows it.
    std::erase(bookmarks_, path);
    bookmarks_.push_back(path);
    pathBox_ = path;
}

void PendingViewerServices::AddFiles(const std::vector<std::string>& paths) {
    bookmarks_.insert(bookmarks_.end(), paths.begin(), paths.end());
}

} // namespace lumora
