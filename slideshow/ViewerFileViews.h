// The viewer's views of files that are not pictures: audio and video play
// through the media player over the picture area, ".TXT" and ".RTF" files
// show as text in a pane over it, and Windows metafiles are refused with a
// message naming the file. The window only shows what it is handed here.
#pragma once

#include "platform/Media.h"
#include "platform/Prompts.h"
#include "slideshow/SlideshowPlayer.h"
#include "viewer/ViewerServices.h"
#include "viewer/ViewerSettings.h"

#include <string>

namespace lumora {

// The window side of the views.
class FileViewHost {
public:
    virtual ~FileViewHost() = default;
    // The picture area, where videos and text are shown.
    virtual ViewSize Area() = 0;
    // The viewer's background (MakeColor layout).
    virtual uint32_t Background() = 0;
    virtual void ShowTextView(const TextPane& pane) = 0;
    virtual void HideTextView() = 0;
};

class TViewerFileViews : public FileViews {
public:
    static constexpr const char* VectorUnsupportedText =
        "Windows metafile pictures (.WMF, .EMF) are not supported.";

    // settings: the viewer's options, read at each play ("Auto &Play + Loop":
    // media start at once and loop; "Auto &Size video").
    TViewerFileViews(FileViewHost& host, platform::Prompts& prompts, platform::Media& media,
                     const ViewerSettings& settings)
        : host_(host), prompts_(prompts), media_(media), settings_(settings) {}

    bool PlayMedia(const std::string& path) override;
    void ShowText(const std::string& path) override;
    void DrawVector(const std::string& path) override;
    void Close() override;

    // Holds or goes on with the media shown (the viewer's Space key, a click
    // on the video). False when no media is open.
    bool TogglePause();
    // The picture area changed size: the video and the text are placed again.
    void AreaChanged();

    // What is shown: the media file, or the text file ("" when none).
    const std::string& MediaShown() const { return mediaPath_; }
    const std::string& TextShown() const { return textPath_; }
    bool Paused() const { return paused_; }
    // Where the video is shown (0 x 0 for sound).
    const platform::MediaRect& VideoRect() const { return rect_; }

private:
    platform::MediaRect PlaceInArea() const;

    FileViewHost& host_;
    platform::Prompts& prompts_;
    platform::Media& media_;
    const ViewerSettings& settings_;
    std::string mediaPath_;
    std::string textPath_;
    platform::MediaSize size_{};
    platform::MediaRect rect_{};
    TextPane pane_{};
    bool paused_ = false;
};

} // namespace lumora
