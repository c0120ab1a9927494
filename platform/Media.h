// Sound and video for slideshows: the background sound of audio slides, the
// media player that shows a video (or plays audio the show waits for) and the
// audio CD. The Qt layer plays through Qt Multimedia (QtMedia); tests and
// headless runs use ScriptedMedia.
#pragma once

#include <optional>
#include <string>

namespace lumora::platform {

struct MediaSize {
    int width = 0; // 0 x 0: sound only
    int height = 0;
    bool IsVideo() const { return width > 0 && height > 0; }
};

// Where a video is shown, in the window's client coordinates.
struct MediaRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const MediaRect&, const MediaRect&) = default;
};

class Media {
public:
    virtual ~Media() = default;

    // The background sound: plays path from its start, replacing the sound
    // that plays; false when it cannot be opened.
    virtual bool PlaySound(const std::string& path) = 0;
    virtual void StopSound() = 0;

    // The media player: opens path (stopping what it played) and reports the
    // video size, 0 x 0 for sound; nullopt when it cannot be opened.
    virtual std::optional<MediaSize> Open(const std::string& path) = 0;
    // Plays what Open opened, a video shown in rect.
    virtual void Play(const MediaRect& rect) = 0;
    virtual bool IsPlaying() = 0;
    // Stops and hides the media player.
    virtual void Stop() = 0;
    // The media player plays what it opened again and again (the viewer's
    // "Auto Play + Loop"); shows never loop. Set before Play.
    virtual void SetLooping(bool looping) = 0;
    // Moves the video shown to rect.
    virtual void Place(const MediaRect& rect) = 0;
    // Holds or goes on with what plays.
    virtual void SetPaused(bool paused) = 0;
    // Why the last PlaySound or Open failed, in words for the user ("" when
    // nothing is known).
    virtual std::string LastError() const { return {}; }

    // Whether an audio CD drive is there at all.
    virtual bool CdAvailable() = 0;
    // Plays track (from 1) to the start of the next one; false on failure.
    virtual bool PlayCdTrack(int track) = 0;
    virtual void StopCd() = 0;
};

// Media without devices: every open fails, there is no CD drive.
class NoMedia : public Media {
public:
    bool PlaySound(const std::string&) override { return false; }
    void StopSound() override {}
    std::optional<MediaSize> Open(const std::string&) override { return std::nullopt; }
    void Play(const MediaRect&) override {}
    bool IsPlaying() override { return false; }
    void Stop() override {}
    void SetLooping(bool) override {}
    void Place(const MediaRect&) override {}
    void SetPaused(bool) override {}
    std::string LastError() const override { return "This build plays no sound or video."; }
    bool CdAvailable() override { return false; }
    bool PlayCdTrack(int) override { return false; }
    void StopCd() override {}
};

} // namespace lumora::platform
