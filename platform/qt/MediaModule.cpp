/*
 * Hands out a Media that loads the media module only when first used. LazyMedia forwards calls to
 * a player it creates through LoadFactory on the first call that needs playback. When no player
 * can be made, it falls back to an UnloadedMedia that plays nothing but reports why. The search
 * over the MediaModulePlaces list runs once per process.
 */
#include "platform/qt/MediaModule.h"

#include <QPointer>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

namespace lumora::platform {

namespace {

constexpr const char* ModuleName = "liblumora_media.so";
// The module's one entry point (QtMedia.cpp).
constexpr const char* FactoryName = "lumora_create_media";
using Factory = Media* (*)(QWidget*);

std::string ProgramFolder() {
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned length n.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string folder(path, size_t(n));
    return folder.substr(0, folder.rfind('/') + 1);
}

// The factory of the module, loaded once per process; nullptr with reason
// set when there is none.
Factory LoadFactory(std::string& reason) {
    static Factory factory = nullptr;
    static std::string failure;
    static bool tried = false;
    // The statics make the first search final: later calls return the same factory and rebuild
    // reason from the saved failure.
    if (!tried) {
        tried = true;
        for (const std::string& place : MediaModulePlaces(ProgramFolder())) {
            // A place containing '/' is a path and is skipped silently when no such file exists;
            // the bare name is left to dlopen's library search.
            if (place.find('/') != std::string::npos && ::access(place.c_str(), F_OK) != 0)
                continue;
            // Kept for the life of the process: Qt holds on to its objects.
            void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                const char* error = ::dlerror();
                // Only the first error is kept as the reason.
                if (failure.empty() && error) failure = error;
                continue;
            }
            factory = reinterpret_cast<Factory>(::dlsym(module, FactoryName));
            if (factory) break;
            if (failure.empty()) failure = place + " holds no media player";
        }
    }
    // The reason is built on every call, even when a factory was found; Real() uses it only when
    // no player is made.
    reason = "Sound and video cannot be played: the media module " + std::string(ModuleName) +
             (failure.empty() ? " is not installed." : " cannot be loaded (" + failure + ").");
    return factory;
}

class UnloadedMedia : public NoMedia {
public:
    explicit UnloadedMedia(std::string reason) : reason_(std::move(reason)) {}
    std::string LastError() const override { return reason_; }

private:
    std::string reason_;
};

// Loads the module on the first call and hands every call on to it.
class LazyMedia : public Media {
public:
    explicit LazyMedia(QWidget* videoParent) : videoParent_(videoParent) {}

    // Calls that need playback go through Real() and may load the module; the stop, pause, place
    // and status calls do nothing until a player exists.
    bool PlaySound(const std::string& path) override { return Real().PlaySound(path); }
    void StopSound() override {
        if (real_) real_->StopSound();
    }
    std::optional<MediaSize> Open(const std::string& path) override { return Real().Open(path); }
    void Play(const MediaRect& rect) override { Real().Play(rect); }
    bool IsPlaying() override { return real_ && real_->IsPlaying(); }
    void Stop() override {
        if (real_) real_->Stop();
    }
    void SetLooping(bool looping) override {
        // Looping is remembered so that a player created later starts with it.
        looping_ = looping;
        if (real_) real_->SetLooping(looping);
    }
    void Place(const MediaRect& rect) override {
        if (real_) real_->Place(rect);
    }
    void SetPaused(bool paused) override {
        if (real_) real_->SetPaused(paused);
    }
    std::string LastError() const override { return real_ ? real_->LastError() : std::string(); }
    bool CdAvailable() override { return Real().CdAvailable(); }
    bool PlayCdTrack(int track) override { return Real().PlayCdTrack(track); }
    void StopCd() override {
        if (real_) real_->StopCd();
    }

private:
    Media& Real() {
        if (!real_) {
            std::string reason;
            Factory factory = LoadFactory(reason);
            // A destroyed video parent, which QPointer turns into null, also leads to the
            // UnloadedMedia fallback.
            if (factory && videoParent_) real_.reset(factory(videoParent_.data()));
            // After the first call real_ is always set, so Real() never tries to load again for
            // this object.
            if (!real_) real_ = std::make_unique<UnloadedMedia>(reason);
            real_->SetLooping(looping_);
        }
        return *real_;
    }

    QPointer<QWidget> videoParent_;
    std::unique_ptr<Media> real_;
    bool looping_ = false;
};

} // namespace

std::vector<std::string> MediaModulePlaces(const std::string& programFolder) {
    std::vector<std::string> places;
    if (!programFolder.empty()) {
        std::string folder = programFolder;
        // Example: "/opt/x/bin" gives "/opt/x/bin/liblumora_media.so", then
        // "/opt/x/bin/../lib/lumora/liblumora_media.so", then the bare name.
        if (folder.back() != '/') folder += '/';
        places.push_back(folder + ModuleName);
        places.push_back(folder + "../lib/lumora/" + ModuleName);
    }
    places.push_back(ModuleName);
    return places;
}

std::unique_ptr<Media> MakeMedia(QWidget* videoParent) {
#ifdef LUMORA_QT_MULTIMEDIA
    return std::make_unique<LazyMedia>(videoParent);
#else
    (void)videoParent;
    return std::make_unique<NoMedia>();
#endif
}

} // namespace lumora::platform
