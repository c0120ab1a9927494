/*
 * Plays sound files and videos through Qt Multimedia behind the Media interface. Nothing is
 * created until a call needs it: Ready builds Parts, which holds two players, each with its own
 * audio output. One player is for background sound; the other is for media, whose video goes to a
 * hidden QVideoWidget on videoParent. Load checks the file, sets it as the source and waits in a
 * nested event loop, bounded by OpenTimeoutMs, until the player settles. For media, Open comes
 * first, then Play with a rectangle; the sound player is used independently.
 */
#include "platform/qt/QtMedia.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

#include <sys/stat.h>

namespace lumora::platform {

// ended is set when the media player reaches the end and cleared by Open and Play; IsPlaying reads
// it.
struct QtMedia::Parts {
    QWidget* videoParent = nullptr;
    QMediaPlayer sound;
    QAudioOutput soundOutput;
    QMediaPlayer media;
    QAudioOutput mediaOutput;
    QVideoWidget* video = nullptr; // owned by videoParent
    bool ended = false;
};

namespace {

// Checked before any backend call, so a missing or unreadable file gets its own message.
bool Readable(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return info.isFile() && info.isReadable();
}

// Waits until player has looked at its source: loaded, failed, or the time
// is up. Returns whether it settled in time.
bool WaitForLoad(QMediaPlayer& player) {
    // Any error counts as settled, as do loaded, buffered, invalid and ended states.
    auto settled = [&player] {
        const auto status = player.mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia ||
               player.error() != QMediaPlayer::NoError;
    };
    // An already settled player needs no event loop.
    if (settled()) return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // The loop ends on the timeout, on a status change that settles the player, or on any error.
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (settled()) loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    timeout.start(QtMedia::OpenTimeoutMs);
    // A nested event loop, so other application events are handled while waiting.
    loop.exec();
    // Re-checks after the loop: quitting on the timeout with the player still unsettled gives
    // false.
    return settled();
}

} // namespace

QtMedia::QtMedia(QWidget* videoParent) : videoParent_(videoParent) {
    // The FFmpeg backend needs nothing beyond its own libraries. It is chosen
    // before anything asks Qt Multimedia for a device, which fixes the backend.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// Stops both players only if Ready ever created them.
QtMedia::~QtMedia() {
    if (!parts_) return;
    parts_->sound.stop();
    parts_->media.stop();
}

QtMedia::Parts& QtMedia::Ready() {
    if (parts_) return *parts_;
    // Made on first use: a show without media never loads a media backend.
    parts_ = std::make_unique<Parts>();
    parts_->videoParent = videoParent_;
    parts_->sound.setAudioOutput(&parts_->soundOutput);
    parts_->media.setAudioOutput(&parts_->mediaOutput);
    // The widget stays hidden until Play shows it.
    parts_->video = new QVideoWidget(videoParent_);
    parts_->video->hide();
    parts_->media.setVideoOutput(parts_->video);
    // No receiver object is given, so the connection lasts as long as the media player, which
    // lives inside the same Parts the lambda points to.
    QObject::connect(&parts_->media, &QMediaPlayer::mediaStatusChanged,
                     [p = parts_.get()](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia) p->ended = true;
                     });
    return *parts_;
}

bool QtMedia::Load(QMediaPlayer& player, const std::string& path) {
    // Cleared first, so a successful load leaves no stale error.
    lastError_.clear();
    if (!Readable(path)) {
        lastError_ = "The file cannot be read.";
        return false;
    }
    player.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (!WaitForLoad(player)) {
        // Clearing the source drops the file the player could not settle on.
        player.setSource(QUrl());
        lastError_ = "The media player did not answer within " +
                     std::to_string(OpenTimeoutMs / 1000) + " seconds.";
        return false;
    }
    if (player.error() != QMediaPlayer::NoError ||
        player.mediaStatus() == QMediaPlayer::InvalidMedia) {
        const std::string why = player.errorString().toStdString();
        // Qt's own error text is preferred; the fixed message covers an invalid file reported
        // without text.
        lastError_ = why.empty() ? "The media player does not know this file's format." : why;
        player.setSource(QUrl());
        return false;
    }
    return true;
}

bool QtMedia::PlaySound(const std::string& path) {
    Parts& p = Ready();
    // Any earlier sound stops even when the new one then fails.
    p.sound.stop();
    if (QMediaDevices::audioOutputs().isEmpty()) {
        lastError_ = NoSoundDeviceText;
        return false;
    }
    if (!Load(p.sound, path)) return false;
    p.sound.play();
    return true;
}

void QtMedia::StopSound() {
    if (!parts_) return;
    parts_->sound.stop();
    parts_->sound.setSource(QUrl());
}

// Stops any current media first. setLoops(1) undoes an earlier SetLooping(true), so looping must
// be set after Open. Video size comes from metadata, then the video sink, then a 640 x 480
// fallback. Audio-only files return a default MediaSize and fail when there is no output device;
// video files are accepted without one.
std::optional<MediaSize> QtMedia::Open(const std::string& path) {
    Stop();
    Parts& p = Ready();
    p.ended = false;
    p.media.setLoops(1);
    if (!Load(p.media, path)) return std::nullopt;
    MediaSize size;
    if (p.media.hasVideo()) {
        QSize resolution = p.media.metaData().value(QMediaMetaData::Resolution).toSize();
        if (!resolution.isValid() || resolution.isEmpty())
            resolution = p.media.videoSink() ? p.media.videoSink()->videoSize() : QSize();
        if (!resolution.isValid() || resolution.isEmpty()) resolution = QSize(640, 480);
        size = {resolution.width(), resolution.height()};
    } else if (!p.media.hasAudio()) {
        lastError_ = "The file holds neither sound nor pictures.";
        p.media.setSource(QUrl());
        return std::nullopt;
    } else if (QMediaDevices::audioOutputs().isEmpty()) {
        lastError_ = NoSoundDeviceText;
        p.media.setSource(QUrl());
        return std::nullopt;
    }
    return size;
}

void QtMedia::Play(const MediaRect& rect) {
    // Does nothing until Open has loaded a source.
    if (!parts_ || parts_->media.source().isEmpty()) return;
    Parts& p = *parts_;
    if (p.media.hasVideo()) {
        p.video->setGeometry(rect.left, rect.top, rect.width, rect.height);
        p.video->setAspectRatioMode(Qt::KeepAspectRatio);
        p.video->show();
        // Placed over the given rectangle with the picture's aspect ratio kept, and raised above
        // sibling widgets.
        p.video->raise();
    }
    p.ended = false;
    p.media.play();
}

bool QtMedia::IsPlaying() {
    // ended covers the time after the end of the media has been reported.
    return parts_ && !parts_->ended &&
           parts_->media.playbackState() == QMediaPlayer::PlayingState &&
           parts_->media.error() == QMediaPlayer::NoError;
}

void QtMedia::Stop() {
    if (!parts_) return;
    // The source is kept, so a later Play restarts the same file.
    parts_->media.stop();
    parts_->video->hide();
}

void QtMedia::SetLooping(bool looping) {
    // Creates the players if needed; Open resets this to a single play.
    Ready().media.setLoops(looping ? QMediaPlayer::Infinite : 1);
}

void QtMedia::Place(const MediaRect& rect) {
    // Only a visible widget is moved; before Play, the geometry comes from Play itself.
    if (parts_ && parts_->video->isVisible())
        parts_->video->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

void QtMedia::SetPaused(bool paused) {
    if (!parts_ || parts_->media.source().isEmpty()) return;
    // Unpausing calls play, which also starts a stopped player that still has a source.
    if (paused)
        parts_->media.pause();
    else
        parts_->media.play();
}

bool QtMedia::CdAvailable() {
    // True only when one of these paths exists and is a block device.
    struct stat st {};
    for (const char* device : {"/dev/cdrom", "/dev/sr0"})
        if (::stat(device, &st) == 0 && S_ISBLK(st.st_mode)) return true;
    return false;
}

bool QtMedia::PlayCdTrack(int) {
    // Audio CD tracks have no player here; the show reports the device as unavailable.
    return false;
}

} // namespace lumora::platform

// The module's entry point (MediaModule.cpp loads it by this name).
extern "C" __attribute__((visibility("default"))) lumora::platform::Media*
lumora_create_media(QWidget* videoParent) {
    // Returns a new heap object on each call.
    return new lumora::platform::QtMedia(videoParent);
}
