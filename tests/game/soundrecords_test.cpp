// Object sounds as a level's records start them: a record of the game event object matched by an
// event, through the action table start-up fills, plays at once where the object stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/openal.h"
#include "audio/sound.h"
#include "character/entity.h"
#include "character/entitylist.h"
#include "core/checksum.h"
#include "game/eventwiring.h"
#include "game/hooks.h"
#include "objects/registry.h"
#include "scene/script_record.h"
#include "world/scnobject.h"

namespace {

constexpr const char* kHum = "SOUNDS/Hum.Wav";

class AudioObjectSoundRecords : public ::testing::Test {
protected:
    void SetUp() override {
        audiotest::UseNullDevice();
        InstallEngineHooks();
        InstallEventWiring();
        AllocObjectLists();
        folder.Write(kHum, datakit::Pcm16Wav(datakit::SineTone(22050, 1, 0.2, 440, 0.5, {}), 1, 22050));
        ASSERT_TRUE(StartSoundSystem());
        InitSound();
    }
    void TearDown() override {
        DeleteAllSounds();
        StopSoundSystem();
        RemoveAllScnObjects();
        RemoveAllEntities();
        FreeObjectLists();
        ClearObjectLists();
        ResetEventActions();
    }
    // A record of action 10 naming the object and the numbered slot (or none).
    static EventRecord Sound(int32_t kind, int32_t id, int32_t param2, float slot) {
        EventRecord r = ScriptRecord(ActionPlaySoundAtObject, 0, param2);
        std::snprintf(r.ParamName, sizeof r.ParamName, "%s", kHum);
        r.TargetKind = kind;
        r.TargetId = id;
        r.Value1 = slot;
        return r;
    }
    audiotest::DataFolder folder;
};

// An object's sound, by the record's second sub-code: a slot of its own (looping with 1), or the
// numbered slot round(Value1) + 1024 within the table (looping with 3), played where the object
// stands. A missing object, one out of the world or of another kind plays nothing.
TEST_F(AudioObjectSoundRecords, AnObjectsSoundPlaysWhereItStandsInItsOwnOrANumberedSlot) {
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
        FireScriptRecord(Sound(c.kind, id++, c.param2, c.value1));
        int slot = c.slot;
        if (slot < 0) {
            for (int i = 0; i < HandedOutSlotCount && slot < 0; ++i)
                if (SoundTable.slots[i].owner == owner && SoundTable.slots[i].nameKey == NameChecksum(kHum))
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
        FireScriptRecord(Sound(m.kind, m.id, 2, 6.0f));
        EXPECT_EQ(SoundTable.count, handedOut);
        EXPECT_EQ(SoundTable.slots[1030].owner, nullptr);
        EXPECT_EQ(SoundTable.slots[1030].nameKey, 0u);
    }
}

}  // namespace
