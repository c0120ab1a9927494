// What the viewer hands to other parts of the program: the media player, the
// text and vector-picture views, the slideshow player and the bookmark list.
// PendingViewerServices stands in until those parts exist: it says plainly
// that the feature is not available yet, and keeps the bookmark entries in a
// plain list.
#pragma once

#include "platform/Prompts.h"

#include <string>
#include <vector>

namespace lumora {

class ViewerServices {
public:
    virtual ~ViewerServices() = default;

    // Plays an audio or video file; false when it cannot.
    virtual bool PlayMedia(const std::string& path) = 0;
    virtual void ShowText(const std::string& path) = 0;
    virtual void DrawVector(const std::string& path) = 0;
    // Starts the slideshow player on a script read line by line.
    virtual void PlayScript(const std::string& path, const std::vector<std::string>& lines) = 0;

    // Records an opened file in the bookmark list.
    virtual void RecordFile(const std::string& path) = 0;
    // Adds files to the bookmark list (the rest of a multiple choice in Open).
    virtual void AddFiles(const std::vector<std::string>& paths) = 0;
    // The path the path box shows ("" when none).
    virtual std::string PathBoxPath() const = 0;
};

class PendingViewerServices : public ViewerServices {
public:
    explicit PendingViewerServices(platform::Prompts& prompts) : prompts_(prompts) {}

    bool PlayMedia(const std::string& path) override;
    void ShowText(const std::string& path) override;
    void DrawVector(const std::string& path) override;
    void PlayScript(const std::string& path, const std::vector<std::string>& lines) override;
    void RecordFile(const std::string& path) override;
    void AddFiles(const std::vector<std::string>& paths) override;
    std::string PathBoxPath() const override { return pathBox_; }

    const std::vector<std::string>& Bookmarks() const { return bookmarks_; }

private:
    platform::Prompts& prompts_;
    std::vector<std::string> bookmarks_;
    std::string pathBox_;
};

} // namespace lumora
