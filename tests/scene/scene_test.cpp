// Scene files: the byte layout read and written back, loading into the world and saving it again,
// older versions, snapshots, and malformed files refused with the running world kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>

#include "collision/collide.h"
#include "core/binio.h"
#include "game/level.h"
#include "objects/posing.h"
#include "render/glext.h"
#include "scene_fixture.h"
#include "world/framepass.h"
#include "world/scnobject.h"

namespace {

std::vector<uint8_t> Bytes(const SceneData& s) {
    std::vector<uint8_t> out;
    BinWriter w(out);
    WriteSceneData(w, s);
    return out;
}

bool Parse(const std::vector<uint8_t>& bytes, SceneData* out) {
    BinReader in(bytes.data(), bytes.size());
    return ParseScene(in, "test.Scn", out);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

datakit::EventBytes EventRecord948(uint8_t fill) { return datakit::EventBytes(948, fill); }

TEST(SceneBytes, AWholeSceneIsWrittenBackByteForByte) {
    datakit::SceneSpec spec;
    datakit::SceneObjectSpec o;
    o.model = "Crate";
    o.anim = {1, 12, 3, -1, 7, "MoveWalk", ""};
    o.events = {EventRecord948(1), EventRecord948(2)};
    o.properties = {{"A", 1, 2.0f}};
    spec.objects = {o, o};
    datakit::SceneCharacterSpec c;
    c.type = "Hero";
    c.anim = {1, 2, 0, 1, 3, "HeroMoveStatic01", "HeroMoveWalk"};
    c.lists.first = {1, 2, 3};
    c.lists.bones = {std::array<uint8_t, 16>{1, 2, 3}};
    c.record[10] = 0x5A;
    spec.characters = {c};
    spec.player.lists.first = {9};
    spec.player.events = {EventRecord948(3)};
    spec.tracks = {"One"};
    spec.gameLights = {datakit::GameLightSpec{}};
    spec.triggers = {datakit::SceneTriggerSpec{"Door", {1, 2, 3}, {4, 5, 6}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, {EventRecord948(4)}}};
    spec.counters = {datakit::SceneCounterSpec{}};
    spec.gameUIs = {datakit::SceneGameUISpec{}};
    spec.inventories = {datakit::SceneInventorySpec{}};
    spec.inventories[0].items = {{3, 5}, {0, 0}};
    spec.gameMaps = {std::vector<uint8_t>(356, 1)};
    spec.zones = {datakit::EnvZoneRecord{}};
    spec.globalEvents = {EventRecord948(5)};
    spec.ropes = {datakit::RopeRecord{}};
    const std::vector<uint8_t> bytes = datakit::MakeScene(spec);
    SceneData parsed;
    ASSERT_TRUE(Parse(bytes, &parsed));
    EXPECT_EQ(parsed.scnObjects.size(), 2u);
    EXPECT_EQ(parsed.scnObjects[1].events.count, 2u);
    EXPECT_EQ(parsed.characters[0].lists.first.size(), 3u);
    EXPECT_EQ(parsed.inventories[0].items[0].kind, 5u);
    EXPECT_EQ(Bytes(parsed), bytes);
}

TEST(SceneBytes, SnapshotsLeaveOutTheSkyMusicAndPanelChunks) {
    datakit::SceneSpec spec;
    spec.skyNames.reset();
    spec.sky.reset();
    spec.playlistName.reset();
    spec.panel.reset();
    SceneData parsed;
    ASSERT_TRUE(Parse(datakit::MakeScene(spec), &parsed));
    EXPECT_EQ(parsed.hasSkyNames | parsed.hasSkySettings | parsed.hasPlaylist | parsed.hasPanel, 0u);
    EXPECT_EQ(Bytes(parsed), datakit::MakeScene(spec));
}

TEST(SceneBytes, OlderVersionsReadTheirOwnLayouts) {
    for (uint32_t version = 10248; version <= 10262; ++version) {
        SCOPED_TRACE(version);
        datakit::SceneSpec spec;
        spec.version = version;
        const datakit::EventBytes record(datakit::SceneEventRecordBytes(version), 0);
        datakit::SceneObjectSpec o;
        o.model = "Crate";
        o.events = {record, record};
        spec.objects = {o};
        spec.globalEvents = {record};
        datakit::SceneCounterSpec counter;
        counter.record.value = 17.0f;
        counter.record.name = "Lives";
        counter.record.doubledWord = version < 10252;
        spec.counters = {counter};
        SceneData parsed;
        ASSERT_TRUE(Parse(datakit::MakeScene(spec), &parsed));
        EXPECT_EQ(parsed.version, version);
        EXPECT_EQ(parsed.scnObjects[0].events.recordBytes, record.size());
        EXPECT_EQ(parsed.scnObjects[0].events.count, 2u);
        // The second of an old counter's two words is its value; the name follows in step.
        EXPECT_EQ(parsed.counters[0].record.value, 17.0f);
        EXPECT_STREQ(parsed.counters[0].record.name, "Lives");
        EXPECT_EQ(parsed.globalEvents.count, 1u);
    }
}

// Every malformed source is refused whole, with one line naming the file and the chunk.
TEST(SceneBytes, MalformedScenesAreRefusedNamingTheChunk) {
    datakit::SceneSpec full;
    datakit::SceneObjectSpec o;
    o.model = "Crate";
    full.objects = {o};
    datakit::SceneCharacterSpec c;
    c.type = "Hero";
    full.characters = {c};
    full.tracks = {"T"};
    full.gameLights = {datakit::GameLightSpec{}};
    full.counters = {datakit::SceneCounterSpec{}};
    full.zones = {datakit::EnvZoneRecord{}};
    full.ropes = {datakit::RopeRecord{}};
    datakit::SceneChunkOffsets offsets;
    const std::vector<uint8_t> bytes = datakit::MakeScene(full, &offsets);
    ASSERT_TRUE([&] { SceneData s; return Parse(bytes, &s); }());

    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string chunk;
    };
    std::vector<Case> cases;
    // Cut inside every chunk: one byte past its start and one byte before its end.
    for (size_t i = 0; i + 1 < offsets.chunks.size(); ++i) {
        const auto& [chunk, start] = offsets.chunks[i];
        const size_t end = offsets.chunks[i + 1].second;
        for (size_t cut : {start + 1, end - 1})
            if (cut < bytes.size() && cut > start)
                cases.push_back({"cut at " + std::to_string(cut), {bytes.begin(), bytes.begin() + static_cast<long>(cut)}, chunk});
    }
    auto with = [&](auto change, const char* what, const char* chunk) {
        datakit::SceneSpec s = full;
        change(s);
        cases.push_back({what, datakit::MakeScene(s), chunk});
    };
    with([](datakit::SceneSpec& s) { s.version = 10247; }, "version 10247", "header");
    with([](datakit::SceneSpec& s) { s.version = 10263; }, "version 10263", "header");
    with([](datakit::SceneSpec& s) { s.declaredObjectCount = 0xFFFFFFFFu; }, "huge object count", "scene objects");
    with([](datakit::SceneSpec& s) { s.declaredCharacterCount = 1000000; }, "huge character count", "characters");
    with([](datakit::SceneSpec& s) { s.declaredTrackCount = 0x40000000; }, "huge track count", "music play-list");
    with([](datakit::SceneSpec& s) { s.player.lists.declaredBones = 0x10000000; }, "huge bone count", "player");
    with([](datakit::SceneSpec& s) { s.characters[0].lists.declaredFirst = 0x7FFFFFFF; }, "huge list", "characters");
    for (const float spread : {std::nanf(""), std::numeric_limits<float>::infinity()})
        with([spread](datakit::SceneSpec& s) { s.objects[0].wave = spread; }, "wave spread not a number",
             "scene objects");
    // Finite, but the phases of a mesh cannot hold it.
    for (const float spread : {1e33f, -1e33f, std::nextafter(MeshWaveSpreadLimit, 1e38f)})
        with([spread](datakit::SceneSpec& s) { s.objects[0].wave = spread; }, "wave spread too large",
             "scene objects");
    // An event count that claims one record more than the object holds runs into the next object.
    with([](datakit::SceneSpec& s) { s.objects[0].events = {datakit::EventBytes(947, 0)}; }, "short event record",
         "characters");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ::testing::internal::CaptureStderr();
        SceneData s;
        EXPECT_FALSE(Parse(k.bytes, &s));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("scene: test.Scn: " + k.chunk + " chunk"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(SceneWorld, LoadingBuildsTheWorldAndSavingWritesItBack) {
    const datakit::SceneSpec spec = FullSpec();
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(spec), folder + "SCN/Full.Scn"));

    ASSERT_EQ(ScnObjectCount, 2u);
    EXPECT_EQ(ScnObjectList[1]->id, 1);
    EXPECT_FLOAT_EQ(ScnObjectList[1]->Position[0], 12.0f);
    EXPECT_EQ(ScnObjectList[1]->word1, 1);
    EXPECT_EQ(ScnObjectList[1]->poseState, 2);
    ASSERT_NE(ScnObjectList[1]->GetUserProperty(0), nullptr);
    EXPECT_FLOAT_EQ(ScnObjectList[1]->GetUserProperty(0)->floatValue, 7.25f);
    EXPECT_FLOAT_EQ(ScnObjectList[0]->depthBias, 1.5f);
    EXPECT_FLOAT_EQ(PlayerEntity->Position[2], 6.0f);
    EXPECT_EQ(PlayerEntity->id, 0);
    ASSERT_EQ(GameLightCount, 1u);
    EXPECT_STREQ(GameLightList[0]->name, "Lamp");
    ASSERT_EQ(CounterCount, 1);
    EXPECT_STREQ(CounterList[0]->name, "Score");
    EXPECT_EQ(CameraMode, 3);
    EXPECT_FLOAT_EQ(MainCamera.eye.y, 20.0f);
    EXPECT_FLOAT_EQ(TimeOfDay, 200.0f);
    EXPECT_EQ(SceneFogSwitch, 1u);
    EXPECT_FLOAT_EQ(SkyColorKeys[3][0], 0.9f);
    ASSERT_NE(CurrentPlaylist, nullptr);
    EXPECT_EQ(CurrentPlaylist->tracks.size(), 2u);
    ASSERT_EQ(EnvironmentZoneCount, 1);
    EXPECT_EQ(EnvironmentZones[0].words[4], 0xABCDu);
    EXPECT_EQ(ZonesEnabled, 1);
    EXPECT_EQ(RopeLinkCount, 1u);
    ASSERT_EQ(GameUICount, 1);
    ASSERT_EQ(InventoryCount, 1);
    ASSERT_EQ(GameMapCount, 1);
    EXPECT_EQ(InventoryList[0]->SlotOf(ScnObjectList[1]), 0);  // the crate went into the bag
    ASSERT_EQ(EntityCount, 2u);
    EXPECT_EQ(EntityList[1]->id, 1);
    EXPECT_STREQ(EntityList[1]->name, "Guard");
    EXPECT_EQ(EntityList[1]->maxLife, 80.0f);
    EXPECT_EQ(EntityList[1]->speedFactor, 0.5f);
    EXPECT_EQ(PlayerEntity->reserve, 150.0f);
    EXPECT_EQ(PlayerEntity->life, 40.0f);

    // Saved and read back: the parsed scene of the save equals that of the level, but for what the
    // world recomputes (the file's spare words are written as 1 and 0 either way).
    const std::string save = folder + "USER/Slot.Scn";
    EXPECT_EQ(SaveScene(save.c_str(), 1, 1, 1, 1), nullptr);
    SceneData level, saved;
    ASSERT_TRUE(Parse(datakit::MakeScene(spec), &level));
    ASSERT_TRUE(Parse(ReadAll(save), &saved));
    ASSERT_EQ(saved.scnObjects.size(), 2u);
    EXPECT_STREQ(saved.scnObjects[1].model, "Crate");
    EXPECT_EQ(std::memcmp(saved.scnObjects[1].place.position, level.scnObjects[1].place.position, 12), 0);
    EXPECT_EQ(saved.scnObjects[1].properties.size(), 2u);
    EXPECT_EQ(saved.scnObjects[0].params[0], 1.5f);
    EXPECT_EQ(saved.camera.mode, 3u);
    EXPECT_EQ(std::memcmp(saved.sky.colours, level.sky.colours, sizeof level.sky.colours), 0);
    EXPECT_NEAR(saved.sky.sunTilt, level.sky.sunTilt, 1e-4);
    EXPECT_NEAR(saved.sky.midSpeed, level.sky.midSpeed, 1e-5);
    EXPECT_EQ(saved.tracks.size(), 2u);
    ASSERT_EQ(saved.characters.size(), 1u);
    EXPECT_STREQ(saved.characters[0].type, "Hero");
    EXPECT_EQ(saved.characters[0].record, level.characters[0].record);
    EXPECT_EQ(saved.characters[0].speedFactor, 0.5f);
    EXPECT_EQ(saved.player.reserve, 150.0f);
    EXPECT_STREQ(saved.gameLights[0].name, "Lamp");
    EXPECT_EQ(saved.counters[0].record.value, 42.0f);
    EXPECT_EQ(saved.gameUIs[0].record, level.gameUIs[0].record);
    EXPECT_EQ(saved.inventories[0].record, level.inventories[0].record);
    ASSERT_EQ(saved.inventories[0].items.size(), level.inventories[0].items.size());
    for (size_t i = 0; i < saved.inventories[0].items.size(); ++i) {
        EXPECT_EQ(saved.inventories[0].items[i].id, level.inventories[0].items[i].id);
        EXPECT_EQ(saved.inventories[0].items[i].kind, level.inventories[0].items[i].kind);
    }
    EXPECT_EQ(saved.gameMaps, level.gameMaps);
    EXPECT_STREQ(saved.panel.imageName, "Back");
    ASSERT_EQ(saved.zones.zones.size(), 1u);
    EXPECT_EQ(std::memcmp(&saved.zones.zones[0], &level.zones.zones[0], sizeof(EnvironmentZone)), 0);
    EXPECT_EQ(saved.ropeChunk, level.ropeChunk);
    EXPECT_EQ(saved.settingsImages, level.settingsImages);

    // A save of the loaded save is byte-for-byte the same file.
    ASSERT_EQ(LoadScene(save.c_str(), 0, nullptr), 1);
    const std::string again = folder + "USER/Again.Scn";
    SaveScene(again.c_str(), 1, 1, 1, 1);
    EXPECT_EQ(ReadAll(again), ReadAll(save));
}

TEST_F(SceneWorld, LevelsComeFromTheSceneFolderByName) {
    ASSERT_TRUE(datakit::WriteScene(folder + "SCN/Named.Scn", FullSpec()));
    ClearPathCache();
    EXPECT_EQ(LoadScene("Named", 1, nullptr), 1);
    EXPECT_EQ(ScnObjectCount, 2u);
    EXPECT_EQ(LoadScene("Missing", 1, nullptr), 0);
    EXPECT_EQ(ScnObjectCount, 2u);
}

TEST_F(SceneWorld, ASnapshotCarriesItsLengthAndRestoresTheObjects) {
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(FullSpec()), folder + "SCN/Full.Scn"));
    void* snapshot = SaveScene(nullptr, 0, 0, 0, 0);
    ASSERT_NE(snapshot, nullptr);
    SceneData parsed;
    const uint64_t length = SceneSnapshotBytes(snapshot);
    const std::vector<uint8_t> bytes(static_cast<uint8_t*>(snapshot) + 8, static_cast<uint8_t*>(snapshot) + 8 + length);
    ASSERT_TRUE(Parse(bytes, &parsed));
    EXPECT_EQ(parsed.hasSkyNames | parsed.hasSkySettings | parsed.hasPlaylist | parsed.hasPanel, 0u);

    // The world moves on; the snapshot brings the objects back and keeps the sky and music.
    ScnObjectList[1]->Position[0] = 99.0f;
    RemoveScnObject(ScnObjectList[0]);
    TimeOfDay = 50.0f;
    ASSERT_EQ(LoadScene(nullptr, 0, snapshot), 1);
    std::free(snapshot);
    ASSERT_EQ(ScnObjectCount, 2u);
    EXPECT_FLOAT_EQ(ScnObjectList[1]->Position[0], 12.0f);
    EXPECT_FLOAT_EQ(TimeOfDay, 50.0f);
    EXPECT_EQ(CurrentPlaylist->tracks.size(), 2u);
}

TEST_F(SceneWorld, ARefusedFileKeepsTheRunningLevel) {
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(FullSpec()), folder + "SCN/Full.Scn"));
    NztScnObject* crate = ScnObjectList[1];
    datakit::SceneSpec bad = FullSpec();
    bad.declaredCharacterCount = 0xFFFFFF;
    datakit::SceneChunkOffsets offsets;
    const std::vector<uint8_t> good = datakit::MakeScene(FullSpec(), &offsets);
    const std::vector<std::vector<uint8_t>> refused = {
        datakit::MakeScene(bad),
        {good.begin(), good.begin() + static_cast<long>(offsets.chunks.back().second - 1)},
        {good.begin(), good.begin() + 6},
    };
    for (const auto& bytes : refused) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadBytes(bytes, folder + "SCN/Bad.Scn"));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("Bad.Scn"), std::string::npos);
        ASSERT_EQ(ScnObjectCount, 2u);
        EXPECT_EQ(ScnObjectList[1], crate);
        EXPECT_EQ(GameLightCount, 1u);
        EXPECT_EQ(CounterCount, 1);
        EXPECT_EQ(RopeLinkCount, 1u);
        EXPECT_EQ(EnvironmentZoneCount, 1);
    }
}

// A game light the camera carries belongs to its level: the next level load frees it, and the
// camera lets go of it, so that the view update that keeps a carried light at the eye does not
// reach a freed one.
TEST_F(SceneWorld, ALevelLoadTakesTheCarriedLightOffTheCamera) {
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(FullSpec()), folder + "SCN/Full.Scn"));
    ASSERT_EQ(GameLightCount, 1u);
    EventRecord carry = BlankEventRecord();
    carry.Action = ActionSetCameraCarriedObject;
    carry.TargetKind = ObjectKindGameLight;
    carry.TargetId = 0;
    carry.CondIndex = -1;
    const EventActionHandler handler = GetEventActionHandler(carry.Action);
    ASSERT_NE(handler, nullptr);
    handler(&carry);
    ASSERT_EQ(MainCamera.carriedLight, GameLightList[0]);

    ASSERT_TRUE(LoadBytes(datakit::MakeScene(FullSpec()), folder + "SCN/Next.Scn"));
    ASSERT_EQ(GameLightCount, 1u);
    EXPECT_EQ(MainCamera.carriedLight, nullptr);
    const GlCoreEntryPoints savedGl = GlCore;  // the camera loads its matrix: no context here
    GlCore.LoadMatrixf = [](const GLfloat*) {};
    GlCore.Translatef = [](GLfloat, GLfloat, GLfloat) {};
    MainCamera.UpdateView();
    GlCore = savedGl;
    MainCamera.carriedLight = nullptr;
}

// A level start on a refused file announces nothing and clears nothing: the waiting actions of
// the running level and its records stay.
TEST_F(SceneWorld, StartingARefusedLevelChangesNothing) {
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(FullSpec()), folder + "SCN/Full.Scn"));
    RegisterEventAction(ActionFadeMusic, [](EventRecord*) {});
    EventRecord before = BlankEventRecord();
    before.Event = 130;  // the announcement of a new level
    before.Action = ActionSetCameraHeight;
    before.Param = 0;
    before.Value1 = 7.0f;
    GameEventObject.AddEventRecord(&before);
    EventRecord waiting = BlankEventRecord();
    waiting.Action = ActionFadeMusic;
    waiting.Delay = 5.0f;
    GameEventObject.AddEventRecord(&waiting);
    ScheduleDelayedAction(&GameEventObject, &GameEventObject.eventRecords[1]);
    ASSERT_EQ(DelayedActionCount(), 1);
    CameraState.eyeHeightOffset = 15.0f;
    datakit::SceneSpec bad = FullSpec();
    bad.declaredObjectCount = 1u << 30;
    ASSERT_TRUE(datakit::WriteFileBytes(folder + "SCN/Bad.Scn", datakit::MakeScene(bad)));
    ClearPathCache();
    ::testing::internal::CaptureStderr();
    StartLevel("Bad", 0, 1);
    StartLevel("Missing", 0, 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("SCN/Bad.Scn: scene objects chunk"), std::string::npos);
    EXPECT_EQ(DelayedActionCount(), 1);
    EXPECT_EQ(CameraState.eyeHeightOffset, 15.0f);
    EXPECT_EQ(ScnObjectCount, 2u);
}

TEST_F(SceneWorld, AnimationCountsAreClampedAndMissingTypesAreSkipped) {
    datakit::SceneSpec s;
    datakit::SceneObjectSpec crate;
    crate.model = "Crate";
    crate.anim = {1, 300, -1, -1, 0, "", ""};
    datakit::SceneObjectSpec missing;
    missing.model = "NoSuchModel";
    missing.properties = {{"P", 1, 1.0f}};
    datakit::SceneObjectSpec tree;
    tree.model = "Tree";
    tree.place.position = {3.0f, 0.0f, 0.0f};
    s.objects = {crate, missing, tree};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(s), folder + "SCN/Anim.Scn"));
    ::testing::internal::GetCapturedStderr();
    // The missing type is read and dropped; the object after it keeps its index in the chunk.
    ASSERT_EQ(ScnObjectCount, 2u);
    EXPECT_EQ(ScnObjectList[1]->id, 2);
    EXPECT_FLOAT_EQ(ScnObjectList[1]->Position[0], 3.0f);
    EXPECT_LE(ScnObjectList[0]->mesh->AnimSlotCount, SceneAnimSlotLimit);
}

TEST_F(SceneWorld, EveryVersionLoadsItsObjectsAndRecords) {
    for (uint32_t version = 10248; version <= 10262; ++version) {
        SCOPED_TRACE(version);
        datakit::SceneSpec s;
        s.version = version;
        datakit::EventRecordSpec r;
        r.event = 129;
        r.action = ActionFadeMusic;
        const datakit::EventBytes record = datakit::MakeEventRecords({r}, version);
        datakit::SceneObjectSpec crate;
        crate.model = "Crate";
        crate.events = {record};
        s.objects = {crate};
        datakit::SceneCounterSpec counter;
        counter.record.value = 4.0f;
        counter.record.doubledWord = version < 10252;
        counter.events = {record, record};
        s.counters = {counter};
        s.globalEvents = {record};
        ASSERT_TRUE(LoadBytes(datakit::MakeScene(s), folder + "SCN/Version.Scn"));
        ASSERT_EQ(ScnObjectCount, 1u);
        EXPECT_EQ(ScnObjectList[0]->eventRecordCount, 1);
        ASSERT_EQ(CounterCount, 1);
        EXPECT_EQ(CounterList[0]->eventRecordCount, 2);
        EXPECT_EQ(GameEventObject.eventRecordCount, 1);
        EXPECT_EQ(GameEventObject.eventRecords[0].Action, ActionFadeMusic);
    }
}

// Files of 10248 named character types with a leading separator, which later files do not strip;
// a character's animation table grows to 236 slots at most.
TEST_F(SceneWorld, CharacterTypesOfTheOldestFilesAndTheirAnimationSlots) {
    struct Case {
        uint32_t version;
        const char* type;
        uint32_t characters;
    } cases[] = {{10248, "/Hero", 2}, {10248, "\\Hero", 2}, {10249, "/Hero", 1}, {10262, "Hero", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.type);
        datakit::SceneSpec s;
        s.version = c.version;
        datakit::SceneCharacterSpec guard;
        guard.type = c.type;
        guard.anim = {1, 300, -1, -1, 0, "", ""};
        s.characters = {guard};
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(LoadBytes(datakit::MakeScene(s), folder + "SCN/Types.Scn"));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(EntityCount, c.characters);
        if (EntityCount > 1) {
            EXPECT_EQ(EntityList[1]->mesh->AnimSlotCount, SceneAnimSlotLimit);
        }
    }
}

TEST_F(SceneWorld, InactiveObjectsStayInTheirListOutOfTheWorld) {
    datakit::SceneSpec s;
    datakit::SceneObjectSpec crate;
    crate.model = "Crate";
    crate.place.active = 0;
    crate.place.visible = 0;
    s.objects = {crate};
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(s), folder + "SCN/Off.Scn"));
    ASSERT_EQ(ScnObjectCount, 1u);
    EXPECT_EQ(ScnObjectList[0]->registered, 0);
    EXPECT_EQ(ScnObjectList[0]->shown, 0);
    const std::string save = folder + "USER/Off.Scn";
    SaveScene(save.c_str(), 1, 1, 1, 1);
    SceneData saved;
    ASSERT_TRUE(Parse(ReadAll(save), &saved));
    EXPECT_EQ(saved.scnObjects[0].place.active, 0u);
    EXPECT_EQ(saved.scnObjects[0].place.visible, 0u);
}

TEST_F(SceneWorld, CopiesOfOnePropHoldTheGridTheirOwnBuildGives) {
    // Crates, trees and rocks scattered far and near, on whole and fractional places, some turned:
    // copies of one shape take the triangle lists made for the first of them. Each object's grid
    // must be the one a build where it stands makes, cell by cell.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    const std::array<float, 9> turns[] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, -1, 0, 1, 0, 1, 0, 0}, {c, 0, -s, 0, 1, 0, s, 0, c}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // A rock of scattered triangles of every slant besides the boxes.
    datakit::QvoMesh rock = datakit::MakeBoxMesh("Rock1001", {4, 4, 4}, "Rock");
    rock.materials.resize(1);
    rock.materials[0].indices.clear();
    for (uint32_t t = 0; t < 40; ++t) {
        for (int k = 0; k < 3; ++k) {
            rock.materials[0].indices.push_back(static_cast<uint32_t>(rock.vertices.size()));
            const float x = unit(random) * 30.0f - 15.0f, y = unit(random) * 12.0f;
            rock.vertices.push_back({x, y, unit(random) * 30.0f - 15.0f});
        }
    }
    ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/Rock1001.QVo", datakit::WriteQvo(rock)));
    const datakit::Bytes side = datakit::WriteQvc(datakit::MakeSideFile(rock));
    ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/Rock0001.QVc", side));
    std::uniform_real_distribution<float> along(-3000.0f, 3000.0f);
    datakit::SceneSpec spec;
    for (int i = 0; i < 150; ++i) {
        datakit::SceneObjectSpec o;
        o.model = i % 3 == 0 ? "Crate" : i % 3 == 1 ? "Tree" : "Rock";
        o.place.position = {along(random), along(random) * 0.01f, along(random)};
        if (i % 5 == 0)
            for (float& f : o.place.position) f = std::round(f);
        o.place.rotation = turns[(i / 3) % 3];
        spec.objects.push_back(o);
    }
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(spec), folder + "SCN/Props.Scn"));
    ASSERT_EQ(ScnObjectCount, spec.objects.size());

    struct Grid {
        std::vector<uint32_t> axes;
        std::vector<float> layout;  // origin, steps, then each cell's box
        std::vector<int32_t> lookup;
        std::vector<std::vector<uint32_t>> lists;
    };
    auto grid = [](const NztScnObject& o) {
        Grid g{{o.cellsPerAxis[0], o.cellsPerAxis[1], o.cellsPerAxis[2], o.gridCellCount},
               {o.gridOrigin.x, o.gridOrigin.y, o.gridOrigin.z, o.gridStep[0], o.gridStep[1]},
               o.gridLookup,
               {}};
        for (const CollisionCell& cell : o.gridCells) {
            for (const Vec3& v : {cell.boxMin, cell.boxMax}) g.layout.insert(g.layout.end(), {v.x, v.y, v.z});
            g.lists.emplace_back(cell.entries.begin(), cell.entries.end());
        }
        return g;
    };
    for (uint32_t i = 0; i < ScnObjectCount; ++i) {
        NztScnObject& o = *ScnObjectList[i];
        ASSERT_EQ(o.hasCollision, 1u) << i;
        EXPECT_EQ(std::memcmp(o.Position, spec.objects[i].place.position.data(), 12), 0) << i;
        const Grid loaded = grid(o);
        ASSERT_FALSE(loaded.lists.empty()) << i;
        o.BuildGrid();
        const Grid built = grid(o);
        EXPECT_EQ(loaded.axes, built.axes) << i;
        ASSERT_EQ(loaded.layout.size(), built.layout.size()) << i;
        EXPECT_EQ(std::memcmp(loaded.layout.data(), built.layout.data(), built.layout.size() * 4), 0) << i;
        EXPECT_EQ(loaded.lookup, built.lookup) << i;
        EXPECT_EQ(loaded.lists, built.lists) << i;
    }
}

TEST_F(SceneWorld, AFailedSaveKeepsThePreviousFile) {
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(FullSpec()), folder + "SCN/Full.Scn"));
    const std::string save = folder + "USER/Keep.Scn";
    SaveScene(save.c_str(), 1, 1, 1, 1);
    const std::vector<uint8_t> first = ReadAll(save);
    ASSERT_FALSE(first.empty());
    // A save into a folder that does not exist cannot be made; the slot beside it is untouched.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SaveScene((folder + "NoFolder/Keep.Scn").c_str(), 1, 1, 1, 1), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(save), first);
    DeleteDataFile("USER/Keep.Scn");
    EXPECT_FALSE(std::filesystem::exists(save));
    DeleteDataFile("USER/Keep.Scn");  // missing: nothing
}

// A quick save that meets a file-size limit (ulimit -f) in a game started with the signal's
// default action fails as a save into a full disk does: one line, the previous save kept, no
// temporary beside it, and the game runs on.
TEST_F(SceneWorld, ASaveMeetingTheFileSizeLimitFailsAndTheGameRunsOn) {
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(FullSpec()), folder + "SCN/Full.Scn"));
    const std::string save = folder + "USER/Quick.Scn";
    SaveScene(save.c_str(), 1, 1, 1, 1);
    const std::vector<uint8_t> first = ReadAll(save);
    ASSERT_GT(first.size(), 4096u);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(err[1], 2);
        close(err[0]);
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 2048;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        ScnObjectList[1]->Position[0] = 99.0f;
        SaveScene(save.c_str(), 1, 1, 1, 1);
        void* snapshot = SaveScene(nullptr, 0, 0, 0, 0);  // the game goes on
        _exit(snapshot != nullptr ? 0 : 1);
    }
    close(err[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("Quick.Scn"), std::string::npos) << text;
    EXPECT_EQ(ReadAll(save), first);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "USER"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Quick.Scn"});
}

}  // namespace

// The rope count is read signed: 0 or less is a chunk of no links, and the scene loads. A count
// the records do not fill is a file cut short and is refused like any other.
TEST_F(SceneWorld, TheRopeCountIsReadSigned) {
    datakit::SceneSpec spec = FullSpec();
    spec.ropes.clear();
    datakit::SceneChunkOffsets offsets;
    const std::vector<uint8_t> none = datakit::MakeScene(spec, &offsets);
    const size_t count = SceneChunkAt(offsets, "rope links");
    ASSERT_EQ(none.size(), count + 4);
    // One record joining the two scene objects, as the count's words would read it.
    const uint32_t record[8] = {4, 0, 0xFFFFFFFFu, 1, 4, 1, 0xFFFFFFFFu, 0};
    struct Case {
        const char* what;
        uint32_t count;
        int records;
        bool loads;
        uint32_t links;
    };
    const Case cases[] = {
        {"minus one", 0xFFFFFFFFu, 0, true, 0},
        {"the lowest count", 0x80000000u, 0, true, 0},
        {"minus one before a record", 0xFFFFFFFFu, 1, true, 0},
        {"zero", 0, 0, true, 0},
        {"one", 1, 1, true, 1},
        {"two with one record", 2, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = none;
        PutSceneWord(bytes, count, c.count);
        for (int r = 0; r < c.records; ++r)
            for (uint32_t w : record) {
                bytes.resize(bytes.size() + 4);
                PutSceneWord(bytes, bytes.size() - 4, w);
            }
        FreeRopeLinks();
        ::testing::internal::CaptureStderr();
        const bool loaded = LoadBytes(bytes, folder + "SCN/Ropes.Scn");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads) << err;
        if (!c.loads) {
            EXPECT_NE(err.find("Ropes.Scn: rope links chunk"), std::string::npos) << err;
            continue;
        }
        EXPECT_TRUE(err.empty()) << err;
        EXPECT_EQ(ScnObjectCount, 2u);
        EXPECT_EQ(RopeLinkCount, c.links);
    }
}

// The largest wave spread a scene may give leaves every phase of its mesh, and the shape the
// world collides with, a number.
TEST_F(SceneWorld, TheLargestWaveSpreadKeepsTheShapeOfItsMesh) {
    for (const float spread : {MeshWaveSpreadLimit, -MeshWaveSpreadLimit, 1e24f}) {
        SCOPED_TRACE(spread);
        datakit::SceneSpec spec;
        datakit::SceneObjectSpec crate;
        crate.model = "Crate";
        crate.wave = spread;
        spec.objects = {crate};
        ASSERT_TRUE(LoadBytes(datakit::MakeScene(spec), folder + "SCN/Waved.Scn"));
        ASSERT_EQ(ScnObjectCount, 1u);
        const NztMesh* mesh = ScnObjectList[0]->mesh;
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->VertexWaveSpread, spread);
        const std::vector<float>& phases = mesh->Lods[mesh->CurrentLod].VertexWavePhases;
        ASSERT_EQ(phases.size(), mesh->VertexCount);
        EXPECT_TRUE(std::all_of(phases.begin(), phases.end(), [](float p) { return std::isfinite(p); }));
        ASSERT_GT(mesh->PosedCollisionVertices.size(), 0u);
        for (const Vec3& v : mesh->PosedCollisionVertices)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

// A load leaves exactly the rope links its scene names, whatever the world held: the player, who
// stays through loads, carries no link of the level before (nor of the same save loaded again),
// and the pools hold the entries of those links alone.
TEST_F(SceneWorld, ALoadLeavesExactlyTheRopeLinksItsSceneNames) {
    datakit::SceneSpec spec = TwoCrates();
    spec.ropes = {{{5, 0, -1, 0}, {5, 0, 1, 0}},   // the player to itself
                  {{5, 0, 2, 1}, {4, 1, -1, 0}}};  // the player's point 2, fixed, to the second crate
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(spec), folder + "SCN/Roped.Scn"));
    NztEntity* player = PlayerEntity;
    // A link the scene does not name, made in play.
    ASSERT_NE(CreateRopeLink(player, ScnObjectList[0], 3, -1, 0, 0), nullptr);
    auto ends = [] {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < RopeLinkCount; ++i) {
            std::string line;
            for (const RopeAnchor* a : {RopeLinkList[i]->anchorA, RopeLinkList[i]->anchorB})
                line += std::to_string(a->object->kind) + "/" + std::to_string(a->object->id) + "/" +
                        std::to_string(a->point) + "/" + std::to_string(a->fixed) + " ";
            out.push_back(line);
        }
        return out;
    };
    auto taken = [] {
        int entries = 0;
        for (int32_t i = 0; i < RopePoolSize; ++i) entries += (RopeParticles[i].state != 0) + (RopeConstraints[i].inUse != 0);
        return entries;
    };
    const std::vector<std::string> named = {"5/0/-1/0 5/0/1/0 ", "5/0/2/1 4/1/-1/0 "};
    const std::string save = folder + "USER/Roped.Scn";
    SaveScene(save.c_str(), 1, 1, 1, 1);  // three links
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(spec), folder + "SCN/Roped.Scn"));
    EXPECT_EQ(ends(), named);
    for (int cycle = 0; cycle < 6; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // Through the save slots' file and through a memory snapshot in turn.
        if (cycle % 2 == 0) {
            SaveScene(save.c_str(), 1, 1, 1, 1);
            ASSERT_EQ(LoadScene(save.c_str(), 0, nullptr), 1);
        } else {
            void* snapshot = SaveScene(nullptr, 0, 0, 0, 0);
            ASSERT_EQ(LoadScene(nullptr, 0, snapshot), 1);
            std::free(snapshot);
        }
        EXPECT_EQ(ends(), named);
        EXPECT_EQ(RopeAnchorCount, 4u);
        EXPECT_EQ(taken(), 4 + 2);
    }
    // A level with no links leaves none, and gives every pool entry back.
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(TwoCrates()), folder + "SCN/Plain.Scn"));
    EXPECT_EQ(RopeLinkCount, 0u);
    EXPECT_EQ(RopeAnchorCount, 0u);
    EXPECT_EQ(taken(), 0);
}

// Any zones-enabled word but 0 switches the zones on as 1, and a save writes 1 back.
TEST_F(SceneWorld, TheZonesEnabledWordLoadsAndSavesAsZeroOrOne) {
    datakit::SceneChunkOffsets offsets;
    const std::vector<uint8_t> level = datakit::MakeScene(FullSpec(), &offsets);
    const size_t enabled = SceneChunkAt(offsets, "environment zones") + 4;
    ASSERT_EQ(SceneWordAt(level, enabled), 1u);
    for (const auto& [word, on] : {std::pair{2u, 1}, std::pair{0xFFFFFFFFu, 1}, std::pair{0x80000000u, 1},
                                   std::pair{0u, 0}, std::pair{1u, 1}}) {
        SCOPED_TRACE(word);
        std::vector<uint8_t> bytes = level;
        PutSceneWord(bytes, enabled, word);
        ZonesEnabled = 1 - on;
        ASSERT_TRUE(LoadBytes(bytes, folder + "SCN/Zones.Scn"));
        EXPECT_EQ(ZonesEnabled, on);
        const std::string save = folder + "USER/Zones.Scn";
        SaveScene(save.c_str(), 1, 1, 1, 1);
        const std::vector<uint8_t> saved = ReadAll(save);
        // From the end: the rope chunk (a count and one link), the settings-screen images, the
        // global events (none), then the zone section with its one zone.
        const size_t section = saved.size() - (4 + 32) - (4 + 1812) - (4 + 4) - (12 + 92);
        EXPECT_EQ(SceneWordAt(saved, section), 1u);
        EXPECT_EQ(SceneWordAt(saved, section + 4), static_cast<uint32_t>(on));
        EXPECT_EQ(SceneWordAt(saved, section + 8), 1u);
    }
}
