// Real sound and video through Qt Multimedia, on files the test writes.
#ifdef LUMORA_QT_MULTIMEDIA

#include "platform/qt/QtMedia.h"

#include "support/MediaFixtures.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Polls the media like the show does until it ends; the time it took, or -1
// when it still played after limitMs.
int64_t PlayToEnd(platform::Media& media, int64_t limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (media.IsPlaying()) {
        if (clock.elapsed() > limitMs) return -1;
        QTest::qWait(50);
    }
    return clock.elapsed();
}

} // namespace

TEST(QtMedia, PlaysAVideoToItsEndInItsRect) {
    test::TempDir dir;
    const std::string avi = test::WriteMjpegAvi(dir.File("clip.avi"), 160, 120, 10, 10);
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    platform::QtMedia media(&parent);
    const auto size = media.Open(avi);
    ASSERT_TRUE(size) << media.LastError();
    EXPECT_EQ(size->width, 160);
    EXPECT_EQ(size->height, 120);
    media.Play({10, 20, 320, 240});
    EXPECT_TRUE(media.IsPlaying());
    // One second of pictures: over well within the limit, never a hang.
    const int64_t took = PlayToEnd(media, 8000);
    EXPECT_GE(took, 0) << "the end of the video was never seen";
    media.Stop();
    EXPECT_FALSE(media.IsPlaying());
}

TEST(QtMedia, SoundPlaysOrSaysWhyNot) {
    test::TempDir dir;
    const std::string wav = test::WriteWavTone(dir.File("tone.wav"), 400);
    QWidget parent;
    platform::QtMedia media(&parent);
    if (QMediaDevices::audioOutputs().isEmpty()) {
        // Without a sound device both ways fail at once, saying so.
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(media.PlaySound(wav));
        EXPECT_EQ(media.LastError(), platform::QtMedia::NoSoundDeviceText);
        EXPECT_FALSE(media.Open(wav));
        EXPECT_EQ(media.LastError(), platform::QtMedia::NoSoundDeviceText);
        EXPECT_LT(clock.elapsed(), platform::QtMedia::OpenTimeoutMs);
        return;
    }
    ASSERT_TRUE(media.Open(wav)) << media.LastError();
    media.Play({});
    EXPECT_GE(PlayToEnd(media, 8000), 0);
    EXPECT_TRUE(media.PlaySound(wav)) << media.LastError();
    media.StopSound();
}

TEST(QtMedia, FilesItCannotPlayAreNamedAsSuch) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("noise.avi"), std::vector<uint8_t>(4096, 0x5A));
    QWidget parent;
    platform::QtMedia media(&parent);
    EXPECT_FALSE(media.Open(dir.File("missing.avi")));
    EXPECT_EQ(media.LastError(), "The file cannot be read.");
    EXPECT_FALSE(media.Open(dir.File("noise.avi")));
    EXPECT_FALSE(media.LastError().empty());
    EXPECT_FALSE(media.IsPlaying());
}

#endif
