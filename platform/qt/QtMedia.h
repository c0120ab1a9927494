// Media through Qt Multimedia: one player for the background sound of audio
// slides, one for the media player that shows videos in a widget over the
// show. Audio CDs are not played (there is no Qt way to); CdAvailable tells
// whether a drive is there at all.
#pragma once

#include "platform/Media.h"

#include <memory>

class QMediaPlayer;
class QWidget;

namespace lumora::platform {

class QtMedia : public Media {
public:
    // videoParent: the widget videos are shown on.
    explicit QtMedia(QWidget* videoParent);
    ~QtMedia() override;

    bool PlaySound(const std::string& path) override;
    void StopSound() override;
    std::optional<MediaSize> Open(const std::string& path) override;
    void Play(const MediaRect& rect) override;
    bool IsPlaying() override;
    void Stop() override;
    void SetLooping(bool looping) override;
    void Place(const MediaRect& rect) override;
    void SetPaused(bool paused) override;
    std::string LastError() const override { return lastError_; }
    bool CdAvailable() override;
    bool PlayCdTrack(int track) override;
    void StopCd() override {}

    // Longest wait for a file to be opened and its kind known.
    static constexpr int OpenTimeoutMs = 5000;
    static constexpr const char* NoSoundDeviceText = "No sound output device was found.";

private:
    struct Parts;
    Parts& Ready();

    // Makes sure player has looked at path; false with lastError_ set when not.
    bool Load(QMediaPlayer& player, const std::string& path);

    QWidget* videoParent_ = nullptr;
    std::unique_ptr<Parts> parts_;
    std::string lastError_;
};

} // namespace lumora::platform
