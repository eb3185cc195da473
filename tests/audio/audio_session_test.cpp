// Suites that start the sound system on a real OpenAL device: the null device, or the wave-file
// writer where what was played is measured afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/music.h"
#include "audio/oggstream.h"
#include "audio/openal.h"
#include "audio/sound.h"
#include "audio/volume.h"
#include "audio_fixture.h"
#include "core/thread.h"
#include "datakit/ogg.h"
#include "datakit/wav.h"
#include "game/eventwiring.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"

namespace {

using audiotest::MeasureChannel;
using audiotest::WaitUntil;

// Waits end as soon as what they wait for happens; the bound only catches a hang, and leaves
// room for a machine busy with other tests.
constexpr int WaitMs = 10000;

// One delivered music event, with the thread that delivered it, so a test can check that every
// event reached the thread that pumps them.
struct Event {
    uint32_t code;
    std::thread::id thread;
};
// Every read and write of events takes this lock, so a delivery from another thread cannot race a
// test's snapshot or its clearing.
std::mutex eventsLock;
std::vector<Event> events;

// Installed as the music event observer in SetUp; it appends the code with the id of the calling
// thread.
void RecordEvent(uint32_t code) {
    std::lock_guard<std::mutex> guard(eventsLock);
    events.push_back({code, std::this_thread::get_id()});
}

// Copies the codes under the lock, so a caller compares a fixed snapshot and not a vector that may
// still grow.
std::vector<uint32_t> EventCodes() {
    std::lock_guard<std::mutex> guard(eventsLock);
    std::vector<uint32_t> codes;
    for (const Event& e : events) codes.push_back(e.code);
    return codes;
}

// The frame's share of the music work: what the worker posted is run here, on this thread.
bool PumpUntil(const std::function<bool()>& done, int ms) {
    // Each poll of WaitUntil first runs DispatchMusicEvents, so events the worker posted are
    // delivered and recorded before `done` looks for them.
    return WaitUntil(
        [&] {
            DispatchMusicEvents();
            return done();
        },
        ms);
}

// Counts how often `code` occurs in a snapshot; true once it occurs at least `times` times, as
// SawEvent(MusicEventTrackStarted, 2) waits for a track's second start.
bool SawEvent(uint32_t code, size_t times = 1) {
    size_t n = 0;
    for (uint32_t c : EventCodes()) n += c == code;
    return n >= times;
}

// A sine at half amplitude; `on` is passed as given, and the 5.1 test passes {2} to put the tone
// in that one channel.
std::vector<int16_t> Tone(uint32_t rate, int channels, double seconds, double frequency, std::vector<int> on = {}) {
    return datakit::SineTone(rate, static_cast<uint16_t>(channels), seconds, frequency, 0.5, on);
}

// The start-up and shutdown steps of the program around the audio parts.
class AudioSession : public ::testing::Test {
protected:
    // The audio settings are globals shared by all tests, so each test first resets the events,
    // volumes, fade and current track. The observer is set before anything starts, so the first
    // event is recorded too.
    void SetUp() override {
        events.clear();
        SetMusicEventObserver(RecordEvent);
        MusicVolume = 1.0f;
        SoundVolume = 1.0f;
        MusicFade = {};
        CurrentMusicTrack[0] = 0;
    }
    // The order matters: the device must start (the assertion returns from Start if it does not),
    // and the music job is set up before InitSound. Only then are the end callback and a fresh
    // current play-list set.
    void Start() {
        ASSERT_TRUE(StartSoundSystem());
        MusicThread.musicJob.persistent = 0;
        MusicThread.musicJob.function = MusicStreamLoop;
        MusicThread.autoStart = 1;
        InitSound();
        MusicEndCallback = OnMusicEnded;
        CurrentPlaylist = CreateMusicPlaylist();
    }
    // Sounds are deleted first, then the music stops, then the system. TearDown calls this again
    // after tests that already stopped, so each step also runs on a stopped system.
    void Stop() {
        DeleteAllSounds();
        StopMusic();
        StopSoundSystem();
    }
    // Restores what single tests change: the end-event sender of the handler test and the library
    // names the missing-library test points elsewhere.
    void TearDown() override {
        Stop();
        ClearMusicPlaylist();
        SetMusicEventObserver(nullptr);
        MusicEventSender = nullptr;
        OpenALLibraryName = "libopenal.so.1";
        VorbisFileLibraryName = "libvorbisfile.so.3";
    }
    // Writes DATAS/MUSICS/<name>.Ogg, the place where PlayMusicTrack(name) finds the track.
    void WriteOgg(const std::string& name, const std::vector<int16_t>& samples, int channels, long rate) {
        ASSERT_TRUE(datakit::WriteOggVorbis((folder.Datas() / "MUSICS" / (name + ".Ogg")).string(), samples, channels,
                                            rate));
    }
    audiotest::DataFolder folder;
};

// With the wave-file writer as the device; the file is complete once the system stops.
class AudioOutput : public AudioSession {
protected:
    // The writer must be chosen before Start opens the device; `out` is read only after Stop, once
    // the file is complete.
    void SetUp() override {
        AudioSession::SetUp();
        out = folder.Root() / "out.wav";
        audiotest::UseWaveWriter(folder.Root(), out);
        Start();
    }
    std::filesystem::path out;
};

class AudioNullDevice : public AudioSession {
protected:
    // The null device is chosen before Start, so these tests play into no output.
    void SetUp() override {
        AudioSession::SetUp();
        audiotest::UseNullDevice();
        Start();
    }
};

// Start must create the music source, every stream buffer and the wave table. Stop must zero all
// three, and a second Start must succeed after it.
TEST_F(AudioNullDevice, StartsWithTheMusicSourceAndStopsCleanly) {
    EXPECT_TRUE(SoundSystemActive());
    EXPECT_NE(MusicStream.source, 0u);
    for (ALuint b : MusicStream.buffers) EXPECT_NE(b, 0u);
    ASSERT_NE(Waves, nullptr);
    Stop();
    EXPECT_FALSE(SoundSystemActive());
    EXPECT_EQ(Waves, nullptr);
    EXPECT_EQ(MusicStream.source, 0u);
    Start();  // and up again
    EXPECT_TRUE(SoundSystemActive());
}

// A slot is keyed by file name and owner: the same pair finds its slot again, while another owner
// or a null owner gets a new one.
TEST_F(AudioNullDevice, LoadSoundFindsASlotByNameAndOwner) {
    folder.Write("SOUNDS/Beep.Wav", datakit::Pcm16Wav(Tone(22050, 1, 0.05, 880), 1, 22050));
    folder.Write("SOUNDS/Boop.Wav", datakit::Pcm16Wav(Tone(22050, 2, 0.05, 440), 2, 22050));
    auto* a = reinterpret_cast<NztBase3D*>(0x1000);
    auto* b = reinterpret_cast<NztBase3D*>(0x2000);
    EXPECT_EQ(LoadSound("SOUNDS/Beep.Wav", a), 0);
    EXPECT_EQ(LoadSound("SOUNDS/Beep.Wav", b), 1);
    EXPECT_EQ(LoadSound("SOUNDS/Beep.Wav", a), 0);
    EXPECT_EQ(LoadSound("SOUNDS/Beep.Wav", nullptr), 2);
    EXPECT_EQ(LoadSound("SOUNDS/Boop.Wav", a), 3);
    EXPECT_NE(SoundTable.slots[3].buffer, 0u);

    // A failed load leaves the count at 4, so the next new pair takes slot 4.
    EXPECT_EQ(LoadSound("SOUNDS/Missing.Wav", a), NoSoundSlot);
    EXPECT_EQ(SoundTable.count, 4u) << "a failed load hands out no slot";
    EXPECT_EQ(LoadSound("SOUNDS/Boop.Wav", b), 4) << "the slot of the failed load is used next";

    const float at[3] = {0, 0, -5};
    EXPECT_EQ(PlaySoundSlot(0, at, 0), 0);
    EXPECT_EQ(PlaySoundSlot(NoSoundSlot, at, 0), NoSoundSlot);
    EXPECT_EQ(SoundTable.slots[0].playCount, 1u);
    // Fixed channels are clamped into the table: 4000 becomes the last slot, 1055, and -3 becomes
    // slot 0.
    EXPECT_EQ(LoadAndPlaySoundAt("SOUNDS/Beep.Wav", 4000, at), 1055) << "fixed channel clamped to the last slot";
    EXPECT_EQ(LoadAndPlaySoundAtListener("SOUNDS/Beep.Wav", -3, 0), 0) << "clamped to slot 0";
    EXPECT_EQ(LoadAndPlaySoundAtListener("SOUNDS/Missing.Wav", 1030, 0), NoSoundSlot);

    // Stopping an owner's sounds clears the owner of its slots but keeps their buffers. Beep for b
    // still finds its slot 1, which a never owned.
    StopOwnerSounds(a);
    EXPECT_EQ(SoundTable.slots[3].owner, nullptr);
    EXPECT_NE(SoundTable.slots[3].buffer, 0u) << "buffer and source stay allocated";
    EXPECT_EQ(LoadSound("SOUNDS/Beep.Wav", b), 1);
}

// Action 12 as a level's records run it: sub-codes 1 and 3 set and add to the gain of numbered
// slots (1024 up), sub-code 4 gives every slot, these included, gain 1.0 and its source the
// master gain again.
TEST_F(AudioNullDevice, TheGainsScriptsGaveNumberedSlotsAreReset) {
    folder.Write("SOUNDS/Beep.Wav", datakit::Pcm16Wav(Tone(22050, 1, 0.05, 880), 1, 22050));
    // Wires the action table, so ExecuteAction carries ActionSetSoundGains to the sound code;
    // ResetEventActions undoes this at the end.
    InstallEventWiring();
    SetMasterSoundGain(0.8f);
    // Slot 0 lies below the numbered range, and 1024 and 1055 are the range's first and last
    // slots.
    const int slots[] = {0, 1024, 1029, 1055};
    for (int slot : slots) ASSERT_EQ(LoadAndPlaySoundAtListener("SOUNDS/Beep.Wav", slot, 0), slot);
    // Value2 is the slot's number from 1024 up: number 0 is slot 1024, 5 is 1029, and 31 is 1055.
    auto run = [](int32_t subCode, float gain, float number) {
        EventRecord r = BlankEventRecord();
        r.Action = ActionSetSoundGains;
        r.Param = subCode;
        r.Value1 = gain;
        r.Value2 = number;
        GameEventObject.ExecuteAction(&r);
    };
    auto sourceGain = [](int slot) {
        float gain = -1.0f;
        OpenAL.alGetSourcef(SoundTable.slots[slot].source, AL_GAIN, &gain);
        return gain;
    };
    run(1, 0.25f, 0.0f);
    run(1, 0.5f, 5.0f);
    run(3, 0.25f, 31.0f);  // 1.0 + 0.25
    // Slot 0 gets its gain by direct call, outside the numbered range, and sub-code 4 must reset
    // it as well.
    SetSoundGain(0, 0.5f);
    ASSERT_EQ(SoundTable.slots[1024].gain, 0.25f);
    ASSERT_EQ(SoundTable.slots[1029].gain, 0.5f);
    ASSERT_EQ(SoundTable.slots[1055].gain, 1.25f);
    // The source carries the slot gain times the master gain: 0.5 × 0.8 = 0.4.
    ASSERT_FLOAT_EQ(sourceGain(1029), 0.4f);
    run(4, 0.0f, 0.0f);
    for (int slot : slots) {
        EXPECT_EQ(SoundTable.slots[slot].gain, 1.0f) << slot;
        EXPECT_FLOAT_EQ(sourceGain(slot), 0.8f) << slot;
    }
    ResetEventActions();
    SetMasterSoundGain(1.0f);
}

// Short.Wav has a format chunk and no data, and Six.Wav holds six-channel extensible PCM. Each
// must be refused with a stderr line that starts "audio: <name>" (rfind at position 0 tests for a
// prefix).
TEST_F(AudioNullDevice, UnusableWavFilesAreRefusedWithALine) {
    folder.Write("SOUNDS/Short.Wav", datakit::WavFile({{"fmt ", datakit::WavFmtPcm(1, 22050, 16)}}));
    folder.Write("SOUNDS/Six.Wav",
                 datakit::WavFile({{"fmt ", datakit::WavFmtExtensible(6, 22050, 16, 0x60F)},
                                   {"data", datakit::SamplesToBytes(Tone(22050, 6, 0.01, 100))}}));
    for (const char* name : {"SOUNDS/Short.Wav", "SOUNDS/Six.Wav"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadSound(name, nullptr), NoSoundSlot) << name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(std::string("audio: ") + name, 0), 0u) << err;
    }
    // No wave record stays behind: the next open gets the first slot.
    int id = -1;
    folder.Write("SOUNDS/Ok.Wav", datakit::Pcm16Wav(Tone(22050, 1, 0.01, 100), 1, 22050));
    // After the two refusals, id 0 shows that neither left a wave record holding a slot.
    ASSERT_EQ(Waves->OpenWaveFile("SOUNDS/Ok.Wav", &id), WaveOk);
    EXPECT_EQ(id, 0);
    Waves->DeleteWaveFile(id);
}

// With autoStart off the streaming job stays queued, so StopMusic runs before the loop has taken
// the file. The stop must close the file and drop the queued job, and a later play must still run
// to its end.
TEST_F(AudioNullDevice, AStopBeforeTheLoopTakesTheFileClosesIt) {
    WriteOgg("Tone", Tone(22050, 1, 0.3, 500), 1, 22050);
    MusicThread.autoStart = 0;  // the job stays queued
    EXPECT_EQ(PlayMusicTrack("Tone"), 1u);
    EXPECT_NE(MusicStream.file, nullptr);
    StopMusic();
    EXPECT_EQ(MusicStream.file, nullptr);
    EXPECT_TRUE(MusicThread.oneShotJobs.empty());
    MusicThread.autoStart = 1;
    EXPECT_EQ(PlayMusicTrack("Tone"), 1u);
    EXPECT_TRUE(PumpUntil([] { return SawEvent(MusicEventTrackEnded); }, WaitMs));
}

// The data on disk is not Ogg, and both names on disk are lower case, so the play-list names "Bad"
// and "Tone" must be found ignoring case. The command needs sox and oggenc on the PATH.
TEST_F(AudioNullDevice, AFileThatIsNotOggDoesNotBlockTheNextTrack) {
    // Names on disk in another case than the play-list's, as copied from a Windows data folder;
    // the good track made by an independent encoder.
    folder.Write("musics/bad.ogg", std::vector<uint8_t>(5000, 0x42));
    std::string wav = (folder.Root() / "tone.wav").string(), ogg = (folder.Datas() / "musics" / "tone.ogg").string();
    std::string cmd = "sox -n -r 22050 -c 1 -b 16 '" + wav + "' synth 0.3 sine 500 2>&1 && oggenc -Q -o '" + ogg +
                      "' '" + wav + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(PlayMusicTrack("Bad"), 1u) << "the file opens; the worker finds it is not Ogg";
    // MusicStream.file is shared with the worker, so it is read under the music thread's lock.
    EXPECT_TRUE(WaitUntil([] {
        std::lock_guard<std::recursive_mutex> guard(MusicThread.Lock());
        return MusicStream.file == nullptr;
    }, WaitMs));
    EXPECT_EQ(PlayMusicTrack("Tone"), 1u);
    EXPECT_TRUE(PumpUntil([] { return SawEvent(MusicEventTrackEnded); }, WaitMs));
    // Two start events, the bad file's and the tone's, then only the tone's end.
    EXPECT_EQ(EventCodes(), (std::vector<uint32_t>{0, 0, 1})) << "no end event for the file that never played";
}

// The test waits until the worker has played, then lets it stream for 300 ms before the stop, so
// the stop lands mid-stream.
TEST_F(AudioNullDevice, AStopWhileStreamingStaysStopped) {
    WriteOgg("Long", Tone(22050, 2, 2.0, 300), 2, 22050);
    ASSERT_EQ(PlayMusicTrack("Long"), 1u);
    ASSERT_TRUE(WaitUntil([] {
        std::lock_guard<std::recursive_mutex> guard(MusicThread.Lock());
        return MusicStream.played;
    }, WaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopMusic();
    // A buffer queued again after the stop would keep the loop, and the file, going.
    EXPECT_TRUE(WaitUntil([] {
        std::lock_guard<std::recursive_mutex> guard(MusicThread.Lock());
        return MusicStream.file == nullptr;
    }, WaitMs));
    // A late refill pass would show up as a queued buffer or a playing source in the checks that
    // follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a refill pass or two more
    DispatchMusicEvents();
    std::lock_guard<std::recursive_mutex> guard(MusicThread.Lock());
    ALint state = 0, queued = -1;
    OpenAL.alGetSourcei(MusicStream.source, AL_SOURCE_STATE, &state);
    OpenAL.alGetSourcei(MusicStream.source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_NE(state, AL_PLAYING);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(MusicStream.file, nullptr);
    EXPECT_EQ(EventCodes(), std::vector<uint32_t>{0}) << "a stopped track raises no end event";
}

// What a handler of a track's end does at once (as the game's records and plug-ins do) has the
// last word: the play-list starts again first, with its event 0, and the end event comes after.
void (*gOnTrackEnd)() = nullptr;

// MusicEventSender runs the case's handler on the end code, apart from the recording observer.
// Each row gives the events, the track and the fade state that must follow the end of the
// one-track play-list.
TEST_F(AudioNullDevice, WhatTheEndEventsHandlersDoOutlastsThePlayListsRestart) {
    WriteOgg("Tone", Tone(22050, 1, 0.3, 500), 1, 22050);
    WriteOgg("Other", Tone(22050, 1, 3.0, 300), 1, 22050);
    ASSERT_TRUE(AddPlaylistTrack("Tone"));
    MusicEventSender = [](uint32_t code) {
        if (code == MusicEventTrackEnded && gOnTrackEnd) gOnTrackEnd();
    };
    struct Case {
        const char* name;
        void (*onEnd)();
        std::vector<uint32_t> events;
        const char* track;  // what plays after the end
        uint32_t fade;
    };
    const Case cases[] = {
        {"no handler: the play-list starts again", nullptr, {0, 0, 1}, "Tone", FadeNone},
        {"the handler stops the music", [] { StopMusicWithFade(0); }, {0, 0, 1}, "", FadeNone},
        {"the handler starts its own track", [] { PlayMusicWithFade("Other", 0); }, {0, 0, 1, 0}, "Other", FadeNone},
        {"the handler fades the music out", [] { StopMusicWithFade(10); }, {0, 0, 1}, "", FadeOutAndStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "Other" row leaves a 3-second track playing and the fade row leaves a fade, so each
        // round stops at once and clears the fade first.
        StopMusicWithFade(0);  // whatever the last case left playing
        MusicFade = {};
        {
            std::lock_guard<std::mutex> guard(eventsLock);
            events.clear();
        }
        gOnTrackEnd = c.onEnd;
        ASSERT_EQ(PlayMusic(), 1u);
        // The handler's own start in the "Other" row comes after the end, which makes its fourth
        // event a 0.
        ASSERT_TRUE(PumpUntil([] { return SawEvent(MusicEventTrackEnded); }, WaitMs));
        EXPECT_EQ(EventCodes(), c.events);
        EXPECT_STREQ(CurrentMusicTrack, c.track);
        EXPECT_EQ(MusicFade.state, c.fade);
        if (c.fade == FadeOutAndStop) {
            // The fade-out runs its ten tenths of a second from full, then the music stops.
            EXPECT_FLOAT_EQ(MusicFade.gain, MusicVolume);
            for (int tick = 0; tick < 10; ++tick) UpdateMusicFade();
            EXPECT_EQ(MusicFade.state, FadeNone);
        }
        if (c.track[0] == 0) {
            EXPECT_TRUE(WaitUntil([] {
                std::lock_guard<std::recursive_mutex> guard(MusicThread.Lock());
                return MusicStream.file == nullptr;
            }, WaitMs)) << "the music still plays";
        }
    }
    gOnTrackEnd = nullptr;
}

// StopSoundSystem during streaming must join the worker thread and leave no file open and no
// stream running.
TEST_F(AudioNullDevice, ShutdownWhileStreamingJoinsTheWorker) {
    WriteOgg("Long", Tone(22050, 2, 2.0, 300), 2, 22050);
    ASSERT_EQ(PlayMusicTrack("Long"), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    StopSoundSystem();
    EXPECT_FALSE(MusicThread.IsRunning());
    EXPECT_EQ(MusicStream.file, nullptr);
    EXPECT_FALSE(MusicStream.streaming);
}

// Without the OpenAL or the vorbisfile library the game runs silent, after one line.
TEST_F(AudioSession, MissingLibrariesLeaveSoundOffWithOneLine) {
    WriteOgg("Tone", Tone(22050, 1, 0.2, 500), 1, 22050);
    folder.Write("SOUNDS/Beep.Wav", datakit::Pcm16Wav(Tone(22050, 1, 0.05, 880), 1, 22050));
    // Each case points one library name global at a path that cannot load; the saved name is put
    // back after the case.
    const std::pair<const char**, const char*> cases[] = {{&OpenALLibraryName, "/nonexistent/libopenal.so.1"},
                                                          {&VorbisFileLibraryName, "/nonexistent/libvorbisfile.so.3"}};
    for (const auto& [setting, missing] : cases) {
        const char* saved = *setting;
        *setting = missing;
        testing::internal::CaptureStderr();
        // Exactly one stderr line, starting "audio: ", and the system stays off.
        EXPECT_FALSE(StartSoundSystem()) << missing;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("audio: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(SoundSystemActive());

        // The rest of the API is then called with sound off; only the two loads' returns are
        // checked, as NoSoundSlot.
        MusicThread.musicJob.function = MusicStreamLoop;
        MusicThread.autoStart = 1;
        InitSound();
        EXPECT_EQ(LoadSound("SOUNDS/Beep.Wav", nullptr), NoSoundSlot);
        EXPECT_EQ(PlayOwnerSound("SOUNDS/Beep.Wav", nullptr, 1), NoSoundSlot);
        SetMasterSoundGain(0.5f);
        UpdateListener(std::vector<float>(3, 1.0f).data(), std::vector<float>(9, 0.0f).data());
        PlayMusicTrack("Tone");
        FadeMusicTo(3, 0.5f);
        UpdateMusicFade();
        StopMusic();
        StopSoundSystem();
        *setting = saved;
    }
}

TEST_F(AudioSession, NoDeviceLeavesSoundOffWithOneLine) {
    // ALSOFT_DRIVERS is OpenAL Soft's list of backends. It is restored right after the start
    // attempt, before any expectation can fail, so later tests see the value they started with.
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    std::string saved = drivers ? drivers : "";
    setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);  // OpenAL then has no backend and lists no device
    testing::internal::CaptureStderr();
    bool started = StartSoundSystem();
    std::string err = testing::internal::GetCapturedStderr();
    if (drivers) setenv("ALSOFT_DRIVERS", saved.c_str(), 1); else unsetenv("ALSOFT_DRIVERS");
    EXPECT_FALSE(started);
    // The single line must begin "audio: no audio device", and neither the wave table nor the
    // music source may be created.
    EXPECT_EQ(err.rfind("audio: no audio device", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Waves, nullptr);
    EXPECT_EQ(MusicStream.source, 0u);
}

TEST_F(AudioOutput, ASoundToTheRightPlaysInTheRightChannelAtItsFrequency) {
    folder.Write("SOUNDS/Tone.Wav", datakit::Pcm16Wav(Tone(22050, 1, 0.3, 1000), 1, 22050));
    const float eye[3] = {0, 0, 0};
    // With the identity matrix the listener looks down -z, so +x, where the sound is placed, is to
    // the right.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row 2 is the view axis: looking down -z
    UpdateListener(eye, identity);
    const float right[3] = {20, 0, 0};
    int slot = LoadSound("SOUNDS/Tone.Wav", nullptr);
    ASSERT_NE(slot, NoSoundSlot);
    PlaySoundSlot(slot, right, 0);
    // 450 ms outlasts the 0.3 s tone, so it has played through before Stop completes the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    Stop();
    // Channels are counted from 1: 1 is left and 2 is right. The right channel must carry the tone
    // at more than four times the left's RMS.
    auto left = MeasureChannel(out, 1), rightStat = MeasureChannel(out, 2);
    ASSERT_GT(rightStat.rms, 0.01) << "nothing reached the right channel";
    EXPECT_GT(rightStat.rms, 4 * left.rms) << "left " << left.rms << " right " << rightStat.rms;
    EXPECT_NEAR(rightStat.frequency, 1000, 50);
}

// sox picks the Ogg format from the extension but does not make the folder, hence
// create_directories.
TEST_F(AudioOutput, AStreamedTrackEndsOnTheMainThreadAndStartsAgain) {
    // Made by an independent encoder: mono 22050 Hz.
    std::string cmd = "sox -n -r 22050 -c 1 '" + (folder.Datas() / "MUSICS" / "Tone.Ogg").string() +
                      "' synth 0.6 sine 1000 2>&1";
    std::filesystem::create_directories(folder.Datas() / "MUSICS");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(AddPlaylistTrack("Tone"));
    ASSERT_EQ(PlayMusic(), 1u);
    // A one-track play-list starts the track again at its end, so a second start event shows the
    // restart.
    ASSERT_TRUE(PumpUntil([] { return SawEvent(MusicEventTrackStarted, 2); }, WaitMs)) << "the track did not restart";
    StopMusic();
    EXPECT_EQ(EventCodes(), (std::vector<uint32_t>{0, 0, 1}));
    {
        std::lock_guard<std::mutex> guard(eventsLock);
        // Events are recorded when DispatchMusicEvents runs them, so every recorded thread must be
        // this test's thread and not the worker.
        for (const Event& e : events) EXPECT_EQ(e.thread, std::this_thread::get_id()) << "event " << e.code;
    }
    Stop();
    // A window from 0.1 s that lies within the 0.6 s tone.
    auto stat = MeasureChannel(out, 1, 0.1, 0.4);
    EXPECT_GT(stat.rms, 0.05);
    EXPECT_NEAR(stat.frequency, 1000, 50);
}

// Switching from Low to High must raise no end for Low: the events are Low's start, High's start
// and High's end.
TEST_F(AudioOutput, ASwitchWhileStreamingPlaysTheNewTrackWithoutAnEndForTheOld) {
    WriteOgg("Low", Tone(44100, 2, 2.0, 440), 2, 44100);
    WriteOgg("High", Tone(44100, 2, 1.5, 1500), 2, 44100);
    ASSERT_EQ(PlayMusicTrack("Low"), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(PlayMusicTrack("High"), 1u);
    ASSERT_TRUE(PumpUntil([] { return SawEvent(MusicEventTrackEnded); }, WaitMs));
    EXPECT_EQ(EventCodes(), (std::vector<uint32_t>{0, 0, 1}));
    Stop();
    // From the first sound: the old track until the switch at about 0.5 s, then the new one for
    // 1.5 s; the late stretch holds however long the switch took on a busy machine.
    EXPECT_NEAR(MeasureChannel(out, 1, 0.1, 0.3).frequency, 440, 30);
    EXPECT_NEAR(MeasureChannel(out, 2, 1.2, 0.5).frequency, 1500, 60);
}

// In Vorbis order FL, C, FR, channel 2 is front right. The stereo output must therefore carry it
// on the right, at more than four times the left's RMS.
TEST_F(AudioOutput, FivePointOneMusicKeepsItsChannels) {
    // The tone only in Vorbis channel 2, front right: it must come out on the right.
    WriteOgg("Surround", Tone(22050, 6, 0.8, 700, {2}), 6, 22050);
    ASSERT_EQ(PlayMusicTrack("Surround"), 1u);
    ASSERT_TRUE(PumpUntil([] { return SawEvent(MusicEventTrackEnded); }, WaitMs));
    Stop();
    auto left = MeasureChannel(out, 1, 0.2, 0.5), right = MeasureChannel(out, 2, 0.2, 0.5);
    ASSERT_GT(right.rms, 0.02);
    EXPECT_GT(right.rms, 4 * left.rms) << "left " << left.rms << " right " << right.rms;
}

}  // namespace
