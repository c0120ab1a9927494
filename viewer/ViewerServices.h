// What the viewer hands to other parts of the program: the views of files
// that are not pictures (audio and video, text, vector pictures), the
// slideshow player and the bookmark list.
#pragma once

#include <string>
#include <vector>

namespace lumora {

// How the viewer shows files that are not pictures. The slideshow library
// holds the real views (TViewerFileViews); the viewer only hands files over.
class FileViews {
public:
    virtual ~FileViews() = default;

    // Plays an audio or video file; false when it cannot (the views said why).
    virtual bool PlayMedia(const std::string& path) = 0;
    virtual void ShowText(const std::string& path) = 0;
    virtual void DrawVector(const std::string& path) = 0;
    // A picture is shown again: media stop and the text goes.
    virtual void Close() = 0;
};

class ViewerServices : public FileViews {
public:
    // Starts the slideshow player on a script read line by line.
    virtual void PlayScript(const std::string& path, const std::vector<std::string>& lines) = 0;

    // Records an opened file in the bookmark list.
    virtual void RecordFile(const std::string& path) = 0;
    // Adds files to the bookmark list (the rest of a multiple choice in Open).
    virtual void AddFiles(const std::vector<std::string>& paths) = 0;
    // The path the path box shows ("" when none).
    virtual std::string PathBoxPath() const = 0;
};

// The services of a viewer core without windows (headless routes, tests):
// every file handed over is recorded as "media PATH", "text PATH",
// "vector PATH" or "script PATH" (media then count as not playable), and the
// bookmark entries are kept in a plain list.
class RecordingViewerServices : public ViewerServices {
public:
    bool PlayMedia(const std::string& path) override;
    void ShowText(const std::string& path) override { calls_.push_back("text " + path); }
    void DrawVector(const std::string& path) override { calls_.push_back("vector " + path); }
    void Close() override {}
    void PlayScript(const std::string& path, const std::vector<std::string>& lines) override;
    void RecordFile(const std::string& path) override;
    void AddFiles(const std::vector<std::string>& paths) override;
    std::string PathBoxPath() const override { return pathBox_; }

    const std::vector<std::string>& Calls() const { return calls_; }
    const std::vector<std::string>& Bookmarks() const { return bookmarks_; }
    // The lines of the last script handed over.
    const std::vector<std::string>& ScriptLines() const { return scriptLines_; }

private:
    std::vector<std::string> calls_;
    std::vector<std::string> bookmarks_;
    std::vector<std::string> scriptLines_;
    std::string pathBox_;
};

} // namespace lumora
