// A Media for tests and headless runs: files are "played" for a length the
// test gives them, on a clock the caller supplies; every call is recorded.
#pragma once

#include "platform/Media.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumora::platform {

class ScriptedMedia : public Media {
public:
    struct Clip {
        MediaSize size{};
        int64_t lengthMs = 1000;
    };

    // now: the clock the playing time is measured on.
    explicit ScriptedMedia(std::function<int64_t()> now) : now_(std::move(now)) {}

    // A file the media can open (others fail).
    void AddClip(const std::string& path, Clip clip) { clips_[path] = clip; }
    void SetCdDrive(bool present) { cdDrive_ = present; }

    bool PlaySound(const std::string& path) override;
    void StopSound() override;
    std::optional<MediaSize> Open(const std::string& path) override;
    void Play(const MediaRect& rect) override;
    bool IsPlaying() override;
    void Stop() override;
    void SetLooping(bool looping) override;
    void SetPaused(bool paused) override;
    void Place(const MediaRect& rect) override;
    std::string LastError() const override { return "No such clip."; }
    bool CdAvailable() override { return cdDrive_; }
    bool PlayCdTrack(int track) override;
    void StopCd() override;

    // "sound a.wav", "open v.avi", "play 10,20 640x480", "loop", "pause",
    // "resume", "stop", "cd 3", ...
    const std::vector<std::string>& Calls() const { return calls_; }
    bool SoundPlaying() const { return !sound_.empty(); }
    const MediaRect& LastRect() const { return rect_; }

private:
    std::function<int64_t()> now_;
    std::map<std::string, Clip> clips_;
    std::vector<std::string> calls_;
    std::string sound_;
    std::string opened_;
    int64_t playEnd_ = -1;
    bool looping_ = false;
    MediaRect rect_{};
    bool cdDrive_ = false;
};

} // namespace lumora::platform
