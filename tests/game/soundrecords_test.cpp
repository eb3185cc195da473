// Music and object sounds as a level's records start them: a record of the game event object
// matched by an event, through the action table start-up fills; the music waits for the deferred
// queue after the frame, an object's sound plays at once where the object stands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/music.h"
#include "audio/openal.h"
#include "audio/oggstream.h"
#include "audio/sound.h"
#include "audio/volume.h"
#include "character/entity.h"
#include "character/entitylist.h"
#include "core/checksum.h"
#include "core/thread.h"
#include "datakit/ogg.h"
#include "game/eventwiring.h"
#include "game/hooks.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "world/scnobject.h"

namespace {

// An event code no sender in these tests raises.
constexpr uint32_t kScriptEvent = 125;

// The record, alone on the game event object, matched by its event; `before` runs between the
// event and the deferred queue's turn after the frame.
template <typename Before>
void Fire(const EventRecord& record, Before before) {
    GameEventObject.ClearEvents();
    GameEventObject.AddEventRecord(&record);
    EXPECT_EQ(GameEventObject.SendEvent(kScriptEvent, 0, 0, 0), 1u);
    before();
    RunDeferredActions();
    GameEventObject.ClearEvents();
}

void Fire(const EventRecord& record) {
    Fire(record, [] {});
}

EventRecord Record(int32_t action, const char* name, float value1, int32_t param2 = 0) {
    EventRecord r = BlankEventRecord();
    r.Event = kScriptEvent;
    r.CondIndex = -1;
    r.Action = action;
    r.Param2 = param2;
    r.Value1 = value1;
    std::snprintf(r.ParamName, sizeof r.ParamName, "%s", name);
    return r;
}

class AudioSoundRecords : public ::testing::Test {
protected:
    void SetUp() override {
        audiotest::UseNullDevice();
        InstallEngineHooks();
        InstallEventWiring();
        AllocObjectLists();
        MusicVolume = 1.0f;
        MusicFade = {};
        CurrentMusicTrack[0] = 0;
        for (const char* track : {"Theme", "Battle"}) {
            std::vector<int16_t> tone = datakit::SineTone(22050, 1, 2.0, 500, 0.5, {});
            ASSERT_TRUE(datakit::WriteOggVorbis((folder.Datas() / "MUSICS" / (std::string(track) + ".Ogg")).string(),
                                                tone, 1, 22050));
        }
        folder.Write("SOUNDS/Hum.Wav", datakit::Pcm16Wav(datakit::SineTone(22050, 1, 0.2, 440, 0.5, {}), 1, 22050));
        ASSERT_TRUE(StartSoundSystem());
        // As start-up sets the music up.
        MusicThread.musicJob = NztJob{0, MusicStreamLoop};
        MusicThread.autoStart = 1;
        InitSound();
        MusicEndCallback = OnMusicEnded;
    }
    void TearDown() override {
        GameEventObject.ClearEvents();
        ResetDeferredActions();
        DeleteAllSounds();
        StopMusic();
        StopSoundSystem();
        RemoveAllScnObjects();
        RemoveAllEntities();
        FreeObjectLists();
        ClearObjectLists();
        ResetEventActions();
        MusicVolume = 1.0f;
        MusicFade = {};
        CurrentMusicTrack[0] = 0;
    }
    audiotest::DataFolder folder;
};

// The track plays after the frame, fading in over round(Value1 x 10) tenths of a second (at once
// for none or fewer); the track that plays already is left as it is, and a name that is not a
// plain file name changes nothing. A track that cannot be opened stops the one that played (the
// music stops before it opens a file) and leaves none playing.
TEST_F(AudioSoundRecords, MusicStartsAfterTheFrameFadingInOverTheRecordsTenths) {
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
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = CurrentMusicTrack;
        Fire(Record(ActionPlayMusic, c.name, c.seconds), [&] {
            EXPECT_EQ(std::string(CurrentMusicTrack), before) << "it waits for the frame to end";
        });
        EXPECT_STREQ(CurrentMusicTrack, c.playing);
        EXPECT_EQ(MusicFade.state, c.state);
        EXPECT_FLOAT_EQ(MusicFade.gain, c.gain);
        EXPECT_FLOAT_EQ(MusicFade.step, c.step);
    }
    ::testing::internal::GetCapturedStderr();
}

// An object's sound, by the record's second sub-code: a slot of its own (looping with 1), or the
// numbered slot round(Value1) + 1024 within the table (looping with 3), played where the object
// stands. A missing object, one out of the world or of another kind plays nothing.
TEST_F(AudioSoundRecords, AnObjectsSoundPlaysWhereItStandsInItsOwnOrANumberedSlot) {
    auto placed = [](NztBaseObject* o, int32_t id, float x) {
        o->id = id;
        o->registered = 1;
        const float at[3] = {x, 2.0f, -7.0f};
        o->SetPosition(at);
    };
    struct Case {
        const char* what;
        int32_t kind;
        int32_t param2;
        float value1;
        int slot;  // -1: a slot handed out for the object
        int looping;
    } cases[] = {
        {"its own slot", ObjectKindScn, 0, 0.0f, -1, AL_FALSE},
        {"its own slot, looping", ObjectKindScn, 1, 0.0f, -1, AL_TRUE},
        {"numbered", ObjectKindScn, 2, 3.0f, 1027, AL_FALSE},
        {"numbered, looping", ObjectKindScn, 3, 4.4f, 1028, AL_TRUE},
        {"numbered past the table", ObjectKindScn, 2, 40.0f, 1055, AL_FALSE},
        {"numbered before it", ObjectKindScn, 3, -2000.0f, 0, AL_TRUE},
        {"a character's", ObjectKindEntity, 0, 0.0f, -1, AL_FALSE},
        {"a character's, numbered", ObjectKindEntity, 2, 5.0f, 1029, AL_FALSE},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NztBaseObject* owner = c.kind == ObjectKindScn ? static_cast<NztBaseObject*>(CreateScnObject(nullptr))
                                                       : static_cast<NztBaseObject*>(CreateEntity(nullptr));
        const float x = static_cast<float>(id) * 10.0f;
        placed(owner, id, x);
        EventRecord r = Record(ActionPlaySoundAtObject, "SOUNDS/Hum.Wav", c.value1, c.param2);
        r.TargetKind = c.kind;
        r.TargetId = id++;
        Fire(r);
        int slot = c.slot;
        if (slot < 0) {
            for (int i = 0; i < HandedOutSlotCount && slot < 0; ++i)
                if (SoundTable.slots[i].owner == owner && SoundTable.slots[i].nameKey == NameChecksum("SOUNDS/Hum.Wav"))
                    slot = i;
            ASSERT_GE(slot, 0) << "no slot holds the object's sound";
        }
        const SoundSlot& s = SoundTable.slots[slot];
        EXPECT_EQ(s.owner, owner);
        ASSERT_NE(s.source, 0u);
        ALint state = 0, looping = -1;
        float at[3] = {};
        OpenAL.alGetSourcei(s.source, AL_SOURCE_STATE, &state);
        OpenAL.alGetSourcei(s.source, AL_LOOPING, &looping);
        OpenAL.alGetSourcefv(s.source, AL_POSITION, at);
        EXPECT_EQ(state, AL_PLAYING);
        EXPECT_EQ(looping, c.looping);
        EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{x, 2.0f, -7.0f}));
        OpenAL.alSourceStop(s.source);
    }

    // Nothing for these: no slot is taken or played.
    NztScnObject* away = CreateScnObject(nullptr);
    placed(away, 90, 0.0f);
    away->registered = 0;
    const uint32_t handedOut = SoundTable.count;
    struct Miss {
        const char* what;
        int32_t kind, id;
    } misses[] = {
        {"no object of that id", ObjectKindScn, 99},
        {"out of the world", ObjectKindScn, 90},
        {"a game light's kind", ObjectKindGameLight, 10},
        {"a scene object's id as a character's", ObjectKindEntity, 10},
    };
    for (const Miss& m : misses) {
        SCOPED_TRACE(m.what);
        EventRecord r = Record(ActionPlaySoundAtObject, "SOUNDS/Hum.Wav", 6.0f, 2);
        r.TargetKind = m.kind;
        r.TargetId = m.id;
        Fire(r);
        EXPECT_EQ(SoundTable.count, handedOut);
        EXPECT_EQ(SoundTable.slots[1030].owner, nullptr);
        EXPECT_EQ(SoundTable.slots[1030].nameKey, 0u);
    }
}

}  // namespace
