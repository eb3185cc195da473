/*
 * Tests the music code that needs no sound device: adding, finding and removing play-list tracks,
 * the plain-name checks of PlayMusicTrack and PlayMusicWithFade, fade stepping, the stream's chunk
 * size, and the 5.1 channel reorder. The fixtures reset MusicVolume, MusicFade, CurrentMusicTrack
 * and the current play-list, which are globals that UpdateMusicFade and the play calls read and
 * change. A last suite checks the datakit Ogg writer with soxi.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/oggstream.h"
#include "audio/openal.h"
#include "audio/volume.h"
#include "audio_fixture.h"
#include "datakit/ogg.h"
#include "datakit/wav.h"

namespace {

class Playlists : public ::testing::Test {
protected:
    // Each test starts with one new current list; ClearMusicPlaylist frees every list and leaves
    // no current one.
    void SetUp() override { CurrentPlaylist = CreateMusicPlaylist(); }
    void TearDown() override { ClearMusicPlaylist(); }
};

TEST_F(Playlists, DuplicatesIgnoringCaseAreNotAdded) {
    EXPECT_TRUE(AddPlaylistTrack("Theme"));
    EXPECT_TRUE(AddPlaylistTrack("Calm"));
    EXPECT_FALSE(AddPlaylistTrack("THEME"));
    EXPECT_FALSE(AddPlaylistTrack("calm"));
    EXPECT_TRUE(AddPlaylistTrack("Theme2"));
    EXPECT_EQ(CurrentPlaylist->tracks, (std::vector<std::string>{"Theme", "Calm", "Theme2"}));
    EXPECT_TRUE(FindPlaylistTrack(CurrentPlaylist, "tHeMe2"));
    EXPECT_FALSE(FindPlaylistTrack(CurrentPlaylist, "Them"));
    // A 256-character name is refused, so 255 is the longest a track may have.
    EXPECT_FALSE(AddPlaylistTrack(std::string(256, 'x').c_str())) << "names are at most 255 characters";
}

TEST_F(Playlists, RemovingTheCurrentListLeavesNoCurrentList) {
    MusicPlaylist* second = CreateMusicPlaylist();
    // Indexes 7 and -1 lie outside the two lists and remove nothing.
    RemoveMusicPlaylist(7);
    RemoveMusicPlaylist(-1);
    EXPECT_EQ(MusicPlaylists.size(), 2u);
    // Removing the current list at index 0 leaves no current list, so adding a track fails and
    // PlayMusic returns 0.
    RemoveMusicPlaylist(0);
    EXPECT_EQ(CurrentPlaylist, nullptr);
    EXPECT_EQ(MusicPlaylists, std::vector<MusicPlaylist*>{second});
    EXPECT_FALSE(AddPlaylistTrack("Theme"));
    EXPECT_EQ(PlayMusic(), 0u);
    CurrentPlaylist = second;
    ClearMusicPlaylist();
    EXPECT_EQ(CurrentPlaylist, nullptr);
    EXPECT_TRUE(MusicPlaylists.empty());
}

TEST_F(Playlists, TrackNamesMustBePlain) {
    // Paths, parent references, the empty name and a drive form such as "C:x" are all refused
    // without touching the current track.
    for (const char* bad : {"../Theme", "a/b", "a\\b", "..", "", "C:x"}) {
        EXPECT_EQ(PlayMusicTrack(bad), 0u) << bad;
        EXPECT_STREQ(CurrentMusicTrack, "") << bad;
    }
    EXPECT_EQ(PlayMusicTrack(nullptr), 0u);
    EXPECT_EQ(PlayMusicTrack("NoSuchTrack"), 0u) << "a track that does not open";
    EXPECT_STREQ(CurrentMusicTrack, "") << "nothing plays after a failed open";
}

class MusicFades : public ::testing::Test {
protected:
    void SetUp() override {
        MusicVolume = 1.0f;
        MusicFade = {};
        CurrentMusicTrack[0] = 0;
    }
    void TearDown() override { MusicVolume = 1.0f; }
    // Counts UpdateMusicFade calls until the fade state is FadeNone, capped at 1000 so a fade that
    // never settles fails the count instead of hanging.
    int TicksUntilSettled() {
        int ticks = 0;
        while (MusicFade.state != FadeNone && ticks < 1000) {
            ++ticks;
            UpdateMusicFade();
        }
        return ticks;
    }
};

TEST_F(MusicFades, FadeToCountsTicksAndChangesTheSetting) {
    struct Case {
        float from;
        uint32_t steps;
        float target;
        int ticks;
    };
    // MusicVolume takes the target at once and the fade gain follows: 1.0 to 0.4 in 10 steps
    // settles in 10 ticks. Zero steps, or a target equal to the volume, gives no ticks.
    const Case cases[] = {{1.0f, 10, 0.4f, 10}, {0.2f, 5, 0.9f, 5}, {0.6f, 0, 0.1f, 0}, {0.6f, 7, 0.6f, 0}};
    for (const Case& c : cases) {
        MusicVolume = c.from;
        MusicFade = {};
        FadeMusicTo(c.steps, c.target);
        EXPECT_EQ(MusicVolume, c.target);
        EXPECT_EQ(TicksUntilSettled(), c.ticks) << c.from << " -> " << c.target;
        if (c.ticks) {
            EXPECT_EQ(MusicFade.gain, c.target);
        }
    }
}

TEST_F(MusicFades, FadeInEndsExactlyAtTheVolume) {
    MusicVolume = 0.7f;
    // The fields are gain, step and state. Three steps of 0.7/3 must end at 0.7 exactly, not at a
    // float sum that may differ in the last bit.
    MusicFade = {0.0f, 0.7f / 3, FadeIn};
    EXPECT_EQ(TicksUntilSettled(), 3);
    EXPECT_EQ(MusicFade.gain, 0.7f);
}

TEST_F(MusicFades, StopWithFadeReachesSilenceAfterItsSteps) {
    std::strcpy(CurrentMusicTrack, "Theme");
    // The track name is cleared at once, and the fade reaches gain 0 in 10 ticks; with 0 steps
    // there is no fade and the gain is 0 straight away.
    StopMusicWithFade(10);
    EXPECT_STREQ(CurrentMusicTrack, "");
    EXPECT_EQ(MusicFade.state, uint32_t{FadeOutAndStop});
    EXPECT_EQ(TicksUntilSettled(), 10);
    EXPECT_EQ(MusicFade.gain, 0.0f);

    std::strcpy(CurrentMusicTrack, "Theme");
    StopMusicWithFade(0);
    EXPECT_EQ(MusicFade.state, uint32_t{FadeNone});
    EXPECT_EQ(MusicFade.gain, 0.0f);
    EXPECT_STREQ(CurrentMusicTrack, "");
}

TEST_F(MusicFades, PlayingTheTrackThatPlaysChangesNothing) {
    std::strcpy(CurrentMusicTrack, "Theme");
    MusicFade = {0.5f, 0.1f, FadeFall};
    // A case-blind match with the playing track returns 1 and leaves the running fade as it was.
    EXPECT_EQ(PlayMusicWithFade("tHEME", 10), 1u);
    EXPECT_EQ(MusicFade.state, uint32_t{FadeFall});
    EXPECT_EQ(MusicFade.gain, 0.5f);
}

// A name that is not a plain file name is refused before the fade of the track that plays is
// started again for it: the track and its fade go on as they were.
TEST_F(MusicFades, ARefusedNameChangesNothing) {
    const std::string tooLong(256, 'x');
    // "a..b" and "." are refused as well. Each refusal must print its line and leave the track and
    // every fade field unchanged.
    for (const char* bad : {"C:Theme", "../Theme", "a/b", "a\\b", "a..b", "..", ".", "", tooLong.c_str(),
                            static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(bad != nullptr ? bad : "(null)");
        std::strcpy(CurrentMusicTrack, "Theme");
        MusicFade = {0.5f, 0.1f, FadeFall};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(PlayMusicWithFade(bad, 10), 0u);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("audio: not a plain music track name"),
                  std::string::npos);
        EXPECT_STREQ(CurrentMusicTrack, "Theme");
        EXPECT_EQ(MusicFade.state, uint32_t{FadeFall});
        EXPECT_EQ(MusicFade.gain, 0.5f);
        EXPECT_EQ(MusicFade.step, 0.1f);
    }
}

TEST(MusicStreamMath, ChunkIsAQuarterSecondOfWholeFrames) {
    struct Case {
        int channels;
        long rate;
        uint32_t bytes;
    };
    // A quarter second rounded down to whole frames of 2 bytes per channel: 22050 Hz mono is 5512
    // frames × 2 = 11024, and 44100 Hz 5.1 is 11025 × 12 = 132300. 3 or 8 channels, a zero rate
    // and a huge rate give 0.
    const Case cases[] = {{2, 44100, 44100}, {1, 22050, 11024}, {1, 44100, 22050 - 0}, {2, 22050, 22048},
                          {4, 44100, 88200}, {6, 48000, 144000}, {6, 44100, 132300},  {6, 22050, 66144},
                          {3, 44100, 0},     {8, 44100, 0},      {2, 0, 0},           {2, 100000000, 0}};
    for (const Case& c : cases) {
        uint32_t bytes = MusicChunkBytes(c.channels, c.rate);
        EXPECT_EQ(bytes, c.bytes) << c.channels << " channels at " << c.rate;
        if (bytes) {
            EXPECT_EQ(bytes % (2u * static_cast<uint32_t>(c.channels)), 0u);
        }
    }
}

TEST(MusicStreamMath, FivePointOneComesOutInOpenALOrder) {
    // Vorbis order FL, C, FR, RL, RR, LFE, numbered per frame.
    std::vector<int16_t> s = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
    // Two 6-sample frames reordered in place.
    ReorderVorbis51(s.data(), 2);
    // OpenAL order FL, FR, C, LFE, RL, RR.
    EXPECT_EQ(s, (std::vector<int16_t>{10, 12, 11, 15, 13, 14, 20, 22, 21, 25, 23, 24}));
}

}  // namespace

namespace {

// The datakit writer checked by an independent reader.
TEST(OggWriter, WritesFilesOtherDecodersRead) {
    audiotest::DataFolder folder;
    const std::pair<int, long> cases[] = {{1, 22050}, {2, 44100}, {6, 22050}};
    for (const auto& [channels, rate] : cases) {
        std::string path = (folder.Datas() / "t.ogg").string();
        ASSERT_TRUE(datakit::WriteOggVorbis(path, datakit::SineTone(static_cast<uint32_t>(rate),
                                                                    static_cast<uint16_t>(channels), 0.75, 440),
                                            channels, rate));
        // Runs soxi and parses the first number it prints; it answers -1 when nothing could be
        // read.
        auto soxi = [&path](const char* option) {
            FILE* p = popen(("soxi " + std::string(option) + " '" + path + "' 2>&1").c_str(), "r");
            char line[128] = {};
            long value = -1;
            if (p && std::fgets(line, sizeof line, p)) std::sscanf(line, "%ld", &value);
            if (p) pclose(p);
            return value;
        };
        long gotChannels = soxi("-c"), gotRate = soxi("-r"), frames = soxi("-s");
        EXPECT_EQ(gotChannels, channels);
        EXPECT_EQ(gotRate, rate);
        // -s counts samples per channel: 0.75 × 22050 = 16537.5, which the cast truncates to
        // 16537.
        EXPECT_EQ(frames, static_cast<long>(0.75 * rate));
    }
}

}  // namespace
