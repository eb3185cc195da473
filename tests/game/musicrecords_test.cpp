// The end of a music track as a level's records meet it: the game's hooks send the music events to
// the game event object, whose records run at once or, for the deferred actions, after the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/music.h"
#include "audio/oggstream.h"
#include "audio/sound.h"
#include "audio/volume.h"
#include "core/thread.h"
#include "datakit/ogg.h"
#include "game/eventwiring.h"
#include "game/hooks.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"

namespace {

constexpr int WaitMs = 10000;

std::vector<uint32_t> MusicEvents;  // main thread only: the events are sent from the frame
void NoteMusicEvent(uint32_t code) { MusicEvents.push_back(code); }

class AudioMusicRecords : public ::testing::Test {
protected:
    void SetUp() override {
        audiotest::UseNullDevice();
        InstallEngineHooks();
        InstallEventWiring();
        MusicVolume = 1.0f;
        MusicFade = {};
        CurrentMusicTrack[0] = 0;
        MusicEvents.clear();
        SetMusicEventObserver(NoteMusicEvent);
        std::vector<int16_t> tone = datakit::SineTone(22050, 1, 0.3, 500, 0.5, {});
        ASSERT_TRUE(datakit::WriteOggVorbis((folder.Datas() / "MUSICS" / "Theme.Ogg").string(), tone, 1, 22050));
        ASSERT_TRUE(StartSoundSystem());
        // As start-up sets the music up.
        MusicThread.musicJob = NztJob{0, MusicStreamLoop};
        MusicThread.autoStart = 1;
        InitSound();
        MusicEndCallback = OnMusicEnded;
        CurrentPlaylist = CreateMusicPlaylist();
        ASSERT_TRUE(AddPlaylistTrack("Theme"));
    }
    void TearDown() override {
        GameEventObject.ClearEvents();
        ResetDeferredActions();
        DeleteAllSounds();
        StopMusic();
        StopSoundSystem();
        ClearMusicPlaylist();
        SetMusicEventObserver(nullptr);
        MusicVolume = 1.0f;
        MusicFade = {};
    }
    // A record of the game event object on the end of a track.
    static void OnTrackEnd(int32_t action, float value1, float value2) {
        EventRecord r = BlankEventRecord();
        r.Event = MusicEventTrackEnded;
        r.Action = action;
        r.CondIndex = -1;
        r.Value1 = value1;
        r.Value2 = value2;
        GameEventObject.AddEventRecord(&r);
    }
    // Frames as the game runs them, as far as the music goes, until a track has ended: the
    // worker's note is acted on at the frame's start, the deferred actions after it is drawn.
    static bool PlayUntilTheTrackEnds() {
        const bool ended = audiotest::WaitUntil(
            [] {
                DispatchMusicEvents();
                for (uint32_t code : MusicEvents)
                    if (code == MusicEventTrackEnded) return true;
                return false;
            },
            WaitMs);
        RunDeferredActions();
        return ended;
    }
    audiotest::DataFolder folder;
};

// The play-list starts again before the records of the end run: a fade they start (at once) runs,
// and a fade-out of the stop action (deferred) takes the music to silence and stops it.
TEST_F(AudioMusicRecords, RecordsOnATracksEndRunAfterThePlayListStartsAgain) {
    OnTrackEnd(ActionFadeMusic, 0.5f, 1.0f);  // to half the volume over a second
    ASSERT_EQ(PlayMusic(), 1u);
    ASSERT_TRUE(PlayUntilTheTrackEnds());
    EXPECT_EQ(MusicEvents, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_STREQ(CurrentMusicTrack, "Theme");
    EXPECT_EQ(MusicFade.state, FadeFall) << "the fade the record started was cancelled";
    EXPECT_FLOAT_EQ(MusicFade.gain, 1.0f);
    EXPECT_FLOAT_EQ(MusicVolume, 0.5f);

    GameEventObject.ClearEvents();
    OnTrackEnd(ActionStopMusic, 1.0f, 0.0f);  // fades out over a second, then stops
    MusicEvents.clear();
    ASSERT_TRUE(PlayUntilTheTrackEnds());
    EXPECT_EQ(MusicEvents, (std::vector<uint32_t>{0, 1}));
    EXPECT_STREQ(CurrentMusicTrack, "");
    EXPECT_EQ(MusicFade.state, FadeOutAndStop);
    for (int tick = 0; tick < 10; ++tick) UpdateMusicFade();
    EXPECT_EQ(MusicFade.state, FadeNone);
    EXPECT_TRUE(audiotest::WaitUntil(
        [] {
            std::lock_guard<std::recursive_mutex> guard(MusicThread.Lock());
            return MusicStream.file == nullptr;
        },
        WaitMs))
        << "the music still plays";
}

}  // namespace
