/*
 * Fakes playback against the clock passed in. Open picks a registered clip, Play sets an end time
 * from the clip's length, and IsPlaying compares the clock with that end time. Every call is
 * appended to the call log.
 */
#include "platform/ScriptedMedia.h"

namespace lumora::platform {

bool ScriptedMedia::PlaySound(const std::string& path) {
    calls_.push_back("sound " + path);
    if (!clips_.count(path)) return false;
    sound_ = path;
    return true;
}

void ScriptedMedia::StopSound() {
    if (!sound_.empty()) calls_.push_back("stop sound");
    sound_.clear();
}

std::optional<MediaSize> ScriptedMedia::Open(const std::string& path) {
    calls_.push_back("open " + path);
    // Opening always ends what played, even when the path is unknown.
    playEnd_ = -1;
    auto it = clips_.find(path);
    if (it == clips_.end()) {
        // Clearing opened_ makes a later Play do nothing.
        opened_.clear();
        return std::nullopt;
    }
    opened_ = path;
    return it->second.size;
}

void ScriptedMedia::Play(const MediaRect& rect) {
    if (opened_.empty()) return;
    rect_ = rect;
    calls_.push_back("play " + std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
                     std::to_string(rect.width) + "x" + std::to_string(rect.height));
    // With the clock at 5000 and a 1000 ms clip, playEnd_ is 6000 and IsPlaying holds until the
    // clock reaches it.
    playEnd_ = now_() + clips_[opened_].lengthMs;
}

bool ScriptedMedia::IsPlaying() {
    // While looping this stays true until Stop or Open sets playEnd_ back to -1.
    return playEnd_ >= 0 && (looping_ || now_() < playEnd_);
}

void ScriptedMedia::SetLooping(bool looping) {
    if (looping) calls_.push_back("loop");
    looping_ = looping;
}

void ScriptedMedia::Place(const MediaRect& rect) {
    rect_ = rect;
    calls_.push_back("place " + std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
                     std::to_string(rect.width) + "x" + std::to_string(rect.height));
}

void ScriptedMedia::SetPaused(bool paused) {
    // Only logs the call; the end time is not moved.
    if (playEnd_ >= 0) calls_.push_back(paused ? "pause" : "resume");
}

void ScriptedMedia::Stop() {
    if (playEnd_ >= 0) calls_.push_back("stop");
    playEnd_ = -1;
}

bool ScriptedMedia::PlayCdTrack(int track) {
    calls_.push_back("cd " + std::to_string(track));
    return cdDrive_;
}

void ScriptedMedia::StopCd() {
    if (cdDrive_) calls_.push_back("stop cd");
}

} // namespace lumora::platform
