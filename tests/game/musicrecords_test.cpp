// Music as a level's records meet it: the game's hooks send the music events to the game event
// object, whose records run at once or, for the deferred actions, after the frame; a record starts
// a track after the frame, fading it in.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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
#include "scene/script_record.h"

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

// The track plays after the frame, fading in over round(Value1 x 10) tenths of a second (at once
// for none or fewer); the track that plays already is left as it is, and a name that is not a
// plain file name changes nothing. A track that cannot be opened stops the one that played (the
// music stops before it opens a file) and leaves none playing.
TEST_F(AudioMusicRecords, MusicStartsAfterTheFrameFadingInOverTheRecordsTenths) {
    struct Case {
        const char* what;
        const char* name;
        float seconds;
        const char* playing;  // afterwards
        uint32_t state;
        float gain, step;
    } cases[] = {
        {"a second's fade", "Theme", 1.0f, "Theme", FadeIn, 0.0f, 0.1f},
        {"the same track, at once", "theme", 0.0f, "Theme", FadeIn, 0.0f, 0.1f},
        {"another at once", "Battle", 0.0f, "Battle", FadeNone, 1.0f, 1.0f},
        {"a negative fade is none", "Theme", -2.0f, "Theme", FadeNone, 1.0f, 1.0f},
        {"half a tenth rounds to none", "Battle", 0.04f, "Battle", FadeNone, 1.0f, 1.0f},
        {"no name", "", 1.0f, "Battle", FadeNone, 1.0f, 1.0f},
        {"a path", "../MUSICS/Theme", 1.0f, "Battle", FadeNone, 1.0f, 1.0f},
        {"a track without a file", "Absent", 0.5f, "", FadeIn, 0.0f, 0.2f},
    };
    std::vector<int16_t> tone = datakit::SineTone(22050, 1, 2.0, 500, 0.5, {});
    ASSERT_TRUE(datakit::WriteOggVorbis((folder.Datas() / "MUSICS" / "Battle.Ogg").string(), tone, 1, 22050));
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = CurrentMusicTrack;
        EventRecord r = ScriptRecord(ActionPlayMusic);
        std::snprintf(r.ParamName, sizeof r.ParamName, "%s", c.name);
        r.Value1 = c.seconds;
        FireScriptRecord(r, [&] {
            EXPECT_EQ(std::string(CurrentMusicTrack), before) << "it waits for the frame to end";
        });
        EXPECT_STREQ(CurrentMusicTrack, c.playing);
        EXPECT_EQ(MusicFade.state, c.state);
        EXPECT_FLOAT_EQ(MusicFade.gain, c.gain);
        EXPECT_FLOAT_EQ(MusicFade.step, c.step);
    }
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
