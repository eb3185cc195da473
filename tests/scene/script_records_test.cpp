// Records of a level's scripts that reach the sky, the camera's smoothing, the cursor, the
// player's stance and turn factor, an object's parts and the dynamic objects riding the camera.
// Each is fired as a level fires it: a record of the game event object matched by an event, run at
// once or from the deferred queue after the frame, through the action table start-up fills.
#include <SDL.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "audio/music.h"
#include "camera/camera.h"
#include "core/input.h"
#include "datakit/cur.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "effects/trail.h"
#include "platform/cursor.h"
#include "scene_fixture.h"
#include "script_record.h"
#include "support/display.h"

namespace {

void SetValue(EventRecord& r, int slot, float v) {
    std::memcpy(&r.Values[slot], &v, sizeof v);
}

// Whether the record's action waited for the deferred queue: `changed` tells whether it ran.
template <typename Changed>
bool FireAndSeeWhetherDeferred(const EventRecord& record, Changed changed) {
    bool waited = false;
    FireScriptRecord(record, [&] { waited = !changed(); });
    return waited;
}

class ScriptRecords : public SceneWorld {
protected:
    void TearDown() override {
        RemoveAllSfx();
        SceneWorld::TearDown();
    }
};

// ---------------------------------------------------------------------------------------------
// Sky objects

TEST_F(ScriptRecords, SkySunAndMoonObjectsLoadAfterTheFrameByTheirSubCode) {
    std::filesystem::create_directories(folder + "OBJECTS/SKY");
    for (const char* name : {"Dome1001", "Disc1001"})
        ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/SKY/" + name + ".QVo",
                                            datakit::WriteQvo(datakit::MakeBoxMesh(name, {4, 4, 4}, "Sky"))));
    ClearPathCache();
    auto names = [] {
        auto name = [](const NztMesh* m) { return std::string(m != nullptr ? m->Name : "-"); };
        return name(SkyLayers[0]) + " " + name(SkyLayers[1]) + " " + name(SunMesh) + " " + name(MoonMesh);
    };
    struct Case {
        int32_t param;
        const char* text;
        const char* after;
    } cases[] = {
        {0, "Dome1001", "DOME1001 DOME1001 - -"},
        {1, "Disc1001", "DOME1001 DOME1001 DISC1001 -"},
        {2, "Dome1001", "DOME1001 DOME1001 DISC1001 DOME1001"},
        {3, "Disc1001", "DOME1001 DOME1001 DISC1001 DOME1001"},   // no such object
        {-1, "Disc1001", "DOME1001 DOME1001 DISC1001 DOME1001"},  // nor here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sub-code " + std::to_string(c.param));
        const std::string before = names();
        EventRecord r = ScriptRecord(ActionSetSkyObject, c.param);
        std::strcpy(r.Text, c.text);
        const bool deferred = FireAndSeeWhetherDeferred(r, [&] { return names() != before; });
        EXPECT_EQ(names(), c.after);
        if (names() != before) {
            EXPECT_TRUE(deferred) << "loads after the frame is drawn";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Camera smoothing

class ScriptCameraSmoothing : public ScriptRecords {
protected:
    void SetUp() override {
        ScriptRecords::SetUp();
        savedMode_ = CameraMode;
        savedControl_ = CameraControl;
        savedState_ = CameraState;
        std::copy(CameraSmoothingDefaults, CameraSmoothingDefaults + 3, savedDefaults_);
        SetCameraMode(0);
        const float ones[3] = {1.0f, 1.0f, 1.0f};
        SetCameraSmoothing(ones, 0.0f);
        std::copy(ones, ones + 3, CameraSmoothingDefaults);
    }
    void TearDown() override {
        SetCameraMode(savedMode_);
        CameraControl = savedControl_;
        CameraState = savedState_;
        std::copy(savedDefaults_, savedDefaults_ + 3, CameraSmoothingDefaults);
        ScriptRecords::TearDown();
    }
    static EventRecord Smoothing(int32_t param, float x, float y, float z, float fade) {
        EventRecord r = ScriptRecord(ActionSetCameraSmoothing, param);
        SetValue(r, 0, x);
        SetValue(r, 1, y);
        SetValue(r, 2, z);
        r.Value1 = fade;
        return r;
    }
    // Camera ticks until a fade of the factors has ended (at most 200).
    static void TickUntilTheFadeEnds() {
        for (int tick = 0; tick < 200 && CameraState.smoothingFade != 0.0f; ++tick) UpdateCamera();
    }
    static std::string Factors() {
        char text[96];
        std::snprintf(text, sizeof text, "%g %g %g", CameraControl.smoothing[0], CameraControl.smoothing[1],
                      CameraControl.smoothing[2]);
        return text;
    }

    int32_t savedMode_ = 0;
    CameraControlBlock savedControl_{};
    CameraControlState savedState_{};
    float savedDefaults_[3] = {};
};

// Sub-code 0 sets the three factors at once, or fades to them for an easing strictly between 0
// and 1; a factor outside 0 .. 1 is taken at the nearest end either way, so that a fade can never
// carry the camera away from what it follows (a negative factor moves it away every frame).
TEST_F(ScriptCameraSmoothing, FactorsAreSetAtOnceOrFadedToWithinZeroAndOne) {
    struct Case {
        const char* what;
        float x, y, z, fade;
        const char* atOnce;   // the factors right after the record ran
        const char* settled;  // after the camera's ticks
    } cases[] = {
        {"at once", 0.25f, 0.5f, 0.75f, 0.0f, "0.25 0.5 0.75", "0.25 0.5 0.75"},
        {"an easing of 1 is at once", 0.5f, 0.5f, 0.5f, 1.0f, "0.5 0.5 0.5", "0.5 0.5 0.5"},
        {"faded", 0.25f, 0.5f, 0.75f, 0.5f, "1 1 1", "0.25 0.5 0.75"},
        {"out of range at once", -1.0f, 3.0f, 0.5f, 0.0f, "0 1 0.5", "0 1 0.5"},
        {"out of range faded", -1.0f, 3.0f, 0.5f, 0.5f, "1 1 1", "0 1 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float ones[3] = {1.0f, 1.0f, 1.0f};
        SetCameraSmoothing(ones, 0.0f);
        FireScriptRecord(Smoothing(0, c.x, c.y, c.z, c.fade));
        EXPECT_EQ(Factors(), c.atOnce);
        TickUntilTheFadeEnds();
        EXPECT_EQ(CameraState.smoothingFade, 0.0f);
        EXPECT_EQ(Factors(), c.settled);
    }
}

// A factor that is not a number would stop the camera for good; such a record changes nothing.
TEST_F(ScriptCameraSmoothing, AFactorThatIsNoNumberChangesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float fade : {0.0f, 0.5f}) {
        FireScriptRecord(Smoothing(0, 0.5f, nan, 0.5f, fade));
        TickUntilTheFadeEnds();
        EXPECT_EQ(Factors(), "1 1 1") << "easing " << fade;
    }
}

// Sub-code 1 keeps the current factors as the defaults that sub-code 2 goes back to, at once or
// faded; other sub-codes do nothing.
TEST_F(ScriptCameraSmoothing, TheDefaultsAreKeptAndGoneBackTo) {
    FireScriptRecord(Smoothing(0, 0.2f, 0.4f, 0.6f, 0.0f));
    FireScriptRecord(Smoothing(1, 0.9f, 0.9f, 0.9f, 0.0f));  // its factors are not read
    EXPECT_EQ(Factors(), "0.2 0.4 0.6");
    FireScriptRecord(Smoothing(0, 1.0f, 1.0f, 1.0f, 0.0f));
    FireScriptRecord(Smoothing(3, 0.5f, 0.5f, 0.5f, 0.0f));
    FireScriptRecord(Smoothing(-1, 0.5f, 0.5f, 0.5f, 0.0f));
    EXPECT_EQ(Factors(), "1 1 1");
    FireScriptRecord(Smoothing(2, 0.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(Factors(), "1 1 1") << "faded";
    TickUntilTheFadeEnds();
    EXPECT_EQ(Factors(), "0.2 0.4 0.6");
    FireScriptRecord(Smoothing(0, 1.0f, 1.0f, 1.0f, 0.0f));
    FireScriptRecord(Smoothing(2, 0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Factors(), "0.2 0.4 0.6") << "at once";
}

// A restored camera mode takes its three factors at least 0.0001 and at most 1 (an infinite one
// kept in the block would make a later fade of the factors go to no number); a record with a value
// of the block that is not a number would stop the camera for good, and changes nothing: not the
// mode, not the block, and the camera goes on following the player.
TEST_F(ScriptCameraSmoothing, ARestoredModesBlockIsTakenWithinBoundsOrNotAtAll) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const auto restore = [](int32_t mode, float x, float y, float z) {
        EventRecord r = ScriptRecord(ActionRestoreCameraMode, mode);
        SetValue(r, 0, x);
        SetValue(r, 1, y);
        SetValue(r, 2, z);
        SetValue(r, 3, 10.0f);  // near distance
        SetValue(r, 4, 60.0f);  // far distance
        SetValue(r, 10, 0.0f);  // rest yaw
        SetValue(r, 11, 0.5f);  // follow rate
        r.Value1 = 0.0f;        // turn speed
        return r;
    };
    const auto block = [] {
        const CameraControlBlock& b = CameraControl;
        char text[160];
        std::snprintf(text, sizeof text, "%s %g %g %g %g %g", Factors().c_str(), b.nearDistance, b.farDistance,
                      b.restYaw, b.autoTurnSpeed, b.followRate);
        return std::string(text);
    };
    FireScriptRecord(restore(3, -1.0f, 3.0f, inf));
    EXPECT_EQ(CameraMode, 3);
    EXPECT_EQ(block(), "0.0001 1 1 10 60 0 0 0.5");
    FireScriptRecord(restore(3, 0.25f, 0.5f, 0.75f));
    const std::string before = block();
    ASSERT_EQ(before, "0.25 0.5 0.75 10 60 0 0 0.5");

    // Each value of the block in turn: the three factors, the distances, the rest yaw, the follow
    // rate and the turn speed.
    for (int slot : {0, 1, 2, 3, 4, 10, 11, -1}) {
        SCOPED_TRACE("value " + std::to_string(slot));
        EventRecord r = restore(5, 0.5f, 0.5f, 0.5f);
        if (slot >= 0) SetValue(r, slot, nan);
        else r.Value1 = nan;
        FireScriptRecord(r);
        EXPECT_EQ(CameraMode, 3);
        EXPECT_EQ(block(), before);
        for (int tick = 0; tick < 20; ++tick) UpdateCamera();
        EXPECT_TRUE(std::isfinite(MainCamera.eye.x) && std::isfinite(MainCamera.eye.y) &&
                    std::isfinite(MainCamera.eye.z));
    }
}

// ---------------------------------------------------------------------------------------------
// Music

// A music record whose track is no plain file name (a drive, a way out of the music folder) leaves
// the track that plays and its fade as they were.
TEST_F(ScriptRecords, AMusicRecordNamingNoPlainFileChangesNothing) {
    ::testing::internal::CaptureStderr();
    for (const char* name : {"C:Theme", "../Theme", "a..b"}) {
        SCOPED_TRACE(name);
        std::strcpy(CurrentMusicTrack, "Theme");
        MusicFade = {0.5f, 0.1f, FadeFall};
        EventRecord r = ScriptRecord(ActionPlayMusic);
        std::strcpy(r.ParamName, name);
        r.Value1 = 1.0f;
        FireScriptRecord(r);
        EXPECT_STREQ(CurrentMusicTrack, "Theme");
        EXPECT_EQ(MusicFade.state, uint32_t{FadeFall});
        EXPECT_EQ(MusicFade.gain, 0.5f);
    }
    ::testing::internal::GetCapturedStderr();
    CurrentMusicTrack[0] = 0;
    MusicFade = {};
}

// ---------------------------------------------------------------------------------------------
// The player's stance and turn factor

TEST_F(ScriptRecords, StanceAndTurnFactorAreThePlayersAndNothingWithoutOne) {
    NztEntity* player = PlayerEntity;
    FireScriptRecord(ScriptRecord(ActionSetPlayerStance, 1));
    EXPECT_EQ(player->stance, 1u);
    FireScriptRecord(ScriptRecord(ActionSetPlayerStance, 3));
    EXPECT_EQ(player->stance, 3u);
    EventRecord turn = ScriptRecord(ActionSetPlayerTurnFactor);
    turn.Value1 = 0.5f;
    FireScriptRecord(turn);
    EXPECT_EQ(player->turnFactor, 0.5f);

    PlayerEntity = nullptr;
    FireScriptRecord(ScriptRecord(ActionSetPlayerStance, 0));
    turn.Value1 = 2.0f;
    FireScriptRecord(turn);
    PlayerEntity = player;
    EXPECT_EQ(player->stance, 3u);
    EXPECT_EQ(player->turnFactor, 0.5f);
}

// ---------------------------------------------------------------------------------------------
// An object's parts

class ScriptObjectParts : public ScriptRecords {
protected:
    void SetUp() override {
        ScriptRecords::SetUp();
        // A lantern: a flame effect on a point, a glow it owns, a light and a trail.
        datakit::QvoMesh lantern = datakit::MakeBoxMesh("Lantern1001", {4, 12, 4}, "Lantern");
        uint32_t anchor = 0;
        for (const char* name : {"#Flame", "!Glow", "@Light", "@Trail0", "@Trail0", "Hook"}) {
            datakit::QvoAttach point;
            point.name = name;
            point.anchor = anchor++;
            lantern.attach.push_back(point);
        }
        ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/Lantern1001.QVo", datakit::WriteQvo(lantern)));
        ClearPathCache();
        datakit::SceneSpec s;
        datakit::SceneObjectSpec o;
        o.model = "Lantern";
        s.objects = {o, o};
        s.gameLights = {datakit::GameLightSpec{}};
        ASSERT_TRUE(LoadBytes(datakit::MakeScene(s), folder + "SCN/Lanterns.Scn"));
        ASSERT_EQ(ScnObjectCount, 2u);
        ASSERT_EQ(GameLightCount, 1u);
    }
    // The effects, lights and trails of the object, and those of the rest of the world.
    static std::string Parts(const NztBaseObject* o) {
        int effects = 0, lights = 0, trails = 0;
        for (uint32_t i = 0; i < SfxCount; ++i) effects += SfxList[i]->owner == o;
        for (uint32_t i = 0; i < LightCount; ++i) lights += LightList[i]->followedObject == o;
        for (uint32_t i = 0; i < TrailCount; ++i) trails += TrailList[i]->owner == o;
        return std::to_string(effects) + " effects, " + std::to_string(lights) + " lights, " +
               std::to_string(trails) + " trails";
    }
    // Effects, trails and lights that nothing owns, follows or holds (a game light holds its own):
    // what no record can reach or take away any more.
    static std::string Strays() {
        int effects = 0, lights = 0, trails = 0;
        for (uint32_t i = 0; i < SfxCount; ++i) effects += SfxList[i]->owner == nullptr;
        for (uint32_t i = 0; i < TrailCount; ++i) trails += TrailList[i]->owner == nullptr;
        for (uint32_t i = 0; i < LightCount; ++i) {
            bool held = LightList[i]->followedObject != nullptr;
            for (uint32_t g = 0; g < GameLightCount; ++g) held = held || GameLightList[g]->light == LightList[i];
            lights += !held;
        }
        return std::to_string(effects) + " effects, " + std::to_string(lights) + " lights, " +
               std::to_string(trails) + " trails";
    }
    static EventRecord Parts(int32_t param, int32_t kind, int32_t id) {
        EventRecord r = ScriptRecord(ActionResetObjectEffects, param);
        r.TargetKind = kind;
        r.TargetId = id;
        return r;
    }
    // The scene's game light hung on the object's "Hook" point by a script.
    static void HangTheGameLightOn(const NztScnObject* object) {
        EventRecord hang = ScriptRecord(ActionAttachObject, 5);
        hang.TargetKind = ObjectKindGameLight;
        hang.TargetId = 0;
        hang.Target2Kind = ObjectKindScn;
        hang.Target2Id = object->id;
        FireScriptRecord(hang);
    }
    static EventRecord Control(int32_t param, int32_t id) {
        EventRecord r = ScriptRecord(ActionObjectControl, param);
        r.TargetKind = ObjectKindScn;
        r.TargetId = id;
        return r;
    }
};

// Sub-code 0 sets the parts up, any other takes them away; the other lantern keeps its own.
TEST_F(ScriptObjectParts, PartsAreSetUpAndTakenAway) {
    NztScnObject* lantern = ScnObjectList[0];
    NztScnObject* other = ScnObjectList[1];
    const std::string none = "0 effects, 0 lights, 0 trails", all = "2 effects, 1 lights, 1 trails";
    EXPECT_EQ(Parts(lantern), none) << "a loaded scene object has no parts set up";
    FireScriptRecord(Parts(0, ObjectKindScn, lantern->id));
    FireScriptRecord(Parts(0, ObjectKindScn, other->id));
    EXPECT_EQ(Parts(lantern), all);
    EXPECT_EQ(lantern->trails.size(), 1u);
    for (int32_t param : {1, -1}) {
        SCOPED_TRACE("sub-code " + std::to_string(param));
        FireScriptRecord(Parts(param, ObjectKindScn, lantern->id));
        EXPECT_EQ(Parts(lantern), none);
        EXPECT_TRUE(lantern->trails.empty());
        EXPECT_EQ(Parts(other), all);
        FireScriptRecord(Parts(0, ObjectKindScn, lantern->id));
        EXPECT_EQ(Parts(lantern), all);
    }
}

// Set up again, the lantern has a second set of parts, each its own; the flame that a new one
// takes the place of on its point goes, so that no part is left without an owner, and taking the
// parts away leaves nothing behind.
TEST_F(ScriptObjectParts, PartsSetUpAgainLeaveNoneWithoutAnOwner) {
    NztScnObject* lantern = ScnObjectList[0];
    const std::string none = "0 effects, 0 lights, 0 trails";
    ASSERT_EQ(Strays(), none);
    const uint32_t effects = SfxCount, lights = LightCount, trails = TrailCount;
    FireScriptRecord(Parts(0, ObjectKindScn, lantern->id));
    FireScriptRecord(Parts(0, ObjectKindScn, lantern->id));
    EXPECT_EQ(Parts(lantern), "3 effects, 2 lights, 2 trails");
    EXPECT_EQ(Strays(), none);
    FireScriptRecord(Parts(1, ObjectKindScn, lantern->id));
    EXPECT_EQ(Parts(lantern), none);
    EXPECT_EQ(SfxCount, effects);
    EXPECT_EQ(LightCount, lights);
    EXPECT_EQ(TrailCount, trails);
}

// Taken out of the world, the lantern takes its parts with it, its light among them; put back, it
// has one set again, however often it goes and comes back. A game light hung on it is no part of
// it and keeps its light. A copy made to be destroyed when it leaves, and the lantern itself once
// another type replaces it, leave no light burning.
TEST_F(ScriptObjectParts, AnObjectLeavingTheWorldTakesItsPartsAlong) {
    NztScnObject* lantern = ScnObjectList[0];
    HangTheGameLightOn(lantern);
    const NztLight* lamp = GameLightList[0]->light;
    ASSERT_NE(lamp, nullptr);
    FireScriptRecord(Parts(0, ObjectKindScn, lantern->id));
    const uint32_t lights = LightCount;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        FireScriptRecord(Control(8, lantern->id));
        ASSERT_EQ(lantern->registered, 0u);
        EXPECT_EQ(Parts(lantern), "0 effects, 1 lights, 0 trails") << "the game light's alone";
        EXPECT_EQ(GameLightList[0]->light, lamp);
        FireScriptRecord(Control(9, lantern->id));
        ASSERT_NE(lantern->registered, 0u);
        EXPECT_EQ(Parts(lantern), "2 effects, 2 lights, 1 trails");
        EXPECT_EQ(LightCount, lights);
        EXPECT_EQ(Strays(), "0 effects, 0 lights, 0 trails");
    }

    const uint32_t effects = SfxCount, trails = TrailCount;
    EventRecord copy = ScriptRecord(ActionSetObjectPosition, 1);
    copy.TargetKind = ObjectKindScn;
    copy.TargetId = lantern->id;
    FireScriptRecord(copy);
    ASSERT_EQ(ScnObjectCount, 3u);
    NztScnObject* made = ScnObjectList[2];
    ASSERT_NE(made->destroyWhenDeactivated, 0u);
    EXPECT_EQ(Parts(made), "2 effects, 1 lights, 1 trails");
    FireScriptRecord(Control(8, made->id));
    ASSERT_EQ(ScnObjectCount, 2u);
    EXPECT_EQ(Strays(), "0 effects, 0 lights, 0 trails");
    EXPECT_EQ(SfxCount, effects);
    EXPECT_EQ(LightCount, lights);
    EXPECT_EQ(TrailCount, trails);

    // Replaced by an object of another type, it is destroyed: its light goes, the game light's
    // stays where it was.
    std::filesystem::create_directories(folder + "OBJECTS/SCNOBJECTS");
    ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/SCNOBJECTS/Post1001.QVo",
                                        datakit::WriteQvo(datakit::MakeBoxMesh("Post1001", {2, 8, 2}, "Post"))));
    ClearPathCache();
    EventRecord replace = ScriptRecord(ActionReplaceObjectType);
    replace.TargetKind = ObjectKindScn;
    replace.TargetId = lantern->id;
    std::strcpy(replace.Text, "Post1001");
    FireScriptRecord(replace);
    ASSERT_NE(ScnObjectList[0], lantern);
    EXPECT_EQ(Strays(), "0 effects, 0 lights, 0 trails");
    EXPECT_EQ(LightCount, lights - 1);
    EXPECT_EQ(GameLightList[0]->light, lamp);
}

// A missing object, a kind that is neither a scene object nor a character, and an object out of
// the world are left alone.
TEST_F(ScriptObjectParts, OnlyARegisteredSceneObjectOrCharacterIsReached) {
    NztScnObject* lantern = ScnObjectList[0];
    FireScriptRecord(Parts(0, ObjectKindScn, lantern->id));
    const std::string all = "2 effects, 1 lights, 1 trails";
    struct Case {
        const char* what;
        int32_t kind, id;
    } cases[] = {
        {"no object of that id", ObjectKindScn, 99},
        {"a character's id", ObjectKindEntity, lantern->id},
        {"a game light", ObjectKindGameLight, 0},
        {"no kind", -1, lantern->id},
    };
    for (const Case& c : cases) {
        FireScriptRecord(Parts(1, c.kind, c.id));
        EXPECT_EQ(Parts(lantern), all) << c.what;
    }
    UnregisterScnObject(lantern);
    FireScriptRecord(Parts(1, ObjectKindScn, lantern->id));
    EXPECT_EQ(Parts(lantern), all) << "out of the world";
}

// A game light a script hung on the lantern goes dark with the lantern's parts: its light follows
// the lantern and is taken away with them. The game light keeps its place in its list and names
// no light, and the records that switch it reach nothing.
TEST_F(ScriptObjectParts, AGameLightHungOnTheObjectLosesItsLightWithTheParts) {
    NztScnObject* lantern = ScnObjectList[0];
    HangTheGameLightOn(lantern);
    NztGameLight* lamp = GameLightList[0];
    ASSERT_NE(lamp->light, nullptr);
    ASSERT_EQ(lamp->light->followedObject, lantern);
    FireScriptRecord(Parts(0, ObjectKindScn, lantern->id));
    EXPECT_EQ(Parts(lantern), "2 effects, 2 lights, 1 trails");
    FireScriptRecord(Parts(1, ObjectKindScn, lantern->id));
    EXPECT_EQ(Parts(lantern), "0 effects, 0 lights, 0 trails");
    ASSERT_EQ(GameLightCount, 1u);
    EXPECT_EQ(GameLightList[0], lamp);
    EXPECT_EQ(lamp->light, nullptr);
    for (int32_t param : {0, 1}) {
        EventRecord light = ScriptRecord(ActionSetLight, param);
        light.TargetId = 0;
        FireScriptRecord(light);
    }
    EXPECT_EQ(lamp->light, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Dynamic objects riding the camera

TEST_F(ScriptRecords, DynamicObjectsRidingTheCameraStopOrLingerByTheSubCode) {
    struct Flight {
        NztDynObject* object;
        NztSfx* effect;
    };
    auto launch = [](bool onCamera, bool withEffect) {
        NztDynObject* d = CreateDynObject(nullptr);
        d->moving = 1;
        if (onCamera) d->carrierCamera = &MainCamera;
        NztSfx* effect = nullptr;
        if (withEffect) {
            effect = AddSfxType("Sparks");
            effect->definition->lifetimeBase = 2.0f;
            d->AttachSfx(effect);
        }
        return Flight{d, effect};
    };
    // Sub-code 0: every object the camera carries stops and lets its effect go.
    const Flight carried = launch(true, true), loose = launch(false, true);
    FireScriptRecord(ScriptRecord(ActionResetCameraLinkedObjects, 0));
    EXPECT_EQ(carried.object->moving, 0u);
    EXPECT_EQ(carried.object->carriedSfx, nullptr);
    EXPECT_EQ(loose.object->moving, 1u) << "one the camera does not carry flies on";
    EXPECT_EQ(loose.object->carriedSfx, loose.effect);

    // Sub-code 1: one whose effect has a definition of its own lingers while the particles die; one
    // without an effect stops.
    const Flight lingering = launch(true, true), bare = launch(true, false);
    FireScriptRecord(ScriptRecord(ActionResetCameraLinkedObjects, 1));
    EXPECT_EQ(lingering.object->lingering, 1u);
    EXPECT_EQ(lingering.object->moving, 1u);
    EXPECT_EQ(lingering.object->lifetime, 2.0f);
    EXPECT_EQ(lingering.object->carriedSfx, lingering.effect);
    EXPECT_EQ(bare.object->moving, 0u);
    EXPECT_EQ(loose.object->moving, 1u);
}

// ---------------------------------------------------------------------------------------------
// Cursors

datakit::CurImage Square(int32_t size, uint32_t colour) {
    datakit::CurImage im;
    im.width = im.height = size;
    im.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), colour);
    return im;
}

class GlScriptCursors : public ScriptRecords {
protected:
    void SetUp() override {
        ScriptRecords::SetUp();
        ASSERT_TRUE(OpenOnceTheDisplayTakesUs([] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }))
            << SDL_GetError();
        InitCursors();
        std::filesystem::create_directories(folder + "CURSORS");
        ASSERT_TRUE(datakit::WriteFileBytes(folder + "CURSORS/Red.cur",
                                            datakit::WriteCur({Square(32, 0xFFFF0000u)})));
        std::vector<uint8_t> bad = datakit::WriteCur({Square(32, 0xFF00FF00u)});
        bad.resize(bad.size() / 2);
        ASSERT_TRUE(datakit::WriteFileBytes(folder + "CURSORS/Bad.cur", bad));
        ClearPathCache();
    }
    void TearDown() override {
        ShutdownInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ScriptRecords::TearDown();
    }
    static EventRecord LoadCursor(const char* name) {
        EventRecord r = ScriptRecord(ActionLoadCursorFile);
        std::strcpy(r.ParamName, name);
        return r;
    }
};

// A cursor file becomes the current cursor and is shown; a file that is missing, bad, or named
// outside the cursor folder changes nothing. The alternate cursor is shown without becoming the
// current one, which the next record shows again.
TEST_F(GlScriptCursors, FilesBecomeCurrentAndTheAlternateIsShownUntilTheCurrentIsAgain) {
    ASSERT_EQ(SDL_GetCursor(), GameCursors[kCursorDefault]);
    FireScriptRecord(LoadCursor("Red.cur"));
    CursorHandle red = FileCursor;
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(CurrentCursor, red);
    EXPECT_EQ(SDL_GetCursor(), red);

    ::testing::internal::CaptureStderr();
    for (const char* name : {"Bad.cur", "Absent.cur", "../CURSORS/Red.cur", ""}) {
        FireScriptRecord(LoadCursor(name));
        EXPECT_EQ(FileCursor, red) << name;
        EXPECT_EQ(CurrentCursor, red) << name;
        EXPECT_EQ(SDL_GetCursor(), red) << name;
    }
    ::testing::internal::GetCapturedStderr();

    FireScriptRecord(ScriptRecord(ActionUseAlternateCursor));
    EXPECT_EQ(SDL_GetCursor(), GameCursors[kCursorAlternate]);
    EXPECT_EQ(CurrentCursor, red);
    FireScriptRecord(ScriptRecord(ActionUseCurrentCursor));
    EXPECT_EQ(SDL_GetCursor(), red);
}

}  // namespace
