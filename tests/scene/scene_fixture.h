// A world for scene tests: the sample models in a data folder of the test's own, a player, and
// every object list emptied before and after each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/music.h"
#include "camera/camera.h"
#include "camera/traject.h"
#include "character/entity.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "datakit/character.h"
#include "datakit/datakit.h"
#include "datakit/eventrecord.h"
#include "datakit/hud.h"
#include "datakit/mesh.h"
#include "datakit/scene.h"
#include "effects/dynobject.h"
#include "effects/gamelight.h"
#include "effects/light.h"
#include "effects/rope.h"
#include "effects/sky.h"
#include "game/eventwiring.h"
#include "model/mesh.h"
#include "objects/actiontable.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "objects/triggers.h"
#include "scene/actions.h"
#include "scene/scene.h"
#include "ui/counter.h"
#include "ui/gamemap.h"
#include "ui/gameui.h"
#include "ui/inventory.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/framepass.h"
#include "world/scnobject.h"

// Where a chunk of a made scene begins, and words written and read by hand at the format's offsets.
inline size_t SceneChunkAt(const datakit::SceneChunkOffsets& offsets, const std::string& chunk) {
    // Scans the chunk list in order and returns the offset of the first entry with a matching
    // name, so a later entry with the same name is never reached.
    for (const auto& [name, at] : offsets.chunks)
        if (name == chunk) return at;
    // A missing chunk records a non-fatal failure and still returns offset 0, so the calling test
    // keeps running and any word it then reads or writes lands at the start of the bytes.
    ADD_FAILURE() << "no chunk " << chunk;
    return 0;
}
inline void PutSceneWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word) {
    // Stores the word little-endian: byte i takes bits 8i to 8i+7, so 0x11223344 at offset 8 puts
    // 0x44, 0x33, 0x22, 0x11 at offsets 8 to 11. at() throws std::out_of_range if at+3 is past the
    // end instead of writing outside the vector.
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(word >> (8 * i));
}
inline uint32_t SceneWordAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t word = 0;
    // Reverses PutSceneWord: the bytes 0x44, 0x33, 0x22, 0x11 read back as 0x11223344. Each byte
    // is widened to uint32_t before the shift, so the shift by 24 keeps all eight bits.
    for (size_t i = 0; i < 4; ++i) word |= uint32_t{bytes.at(at + i)} << (8 * i);
    return word;
}

// Each test gets a fresh temporary data folder holding the sample model files and empty SCN and
// USER folders. SetUp resets the engine's tables and looks up the player type. TearDown empties
// every list and deletes the folder.
class SceneWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the string's buffer must be writable
        // and afterwards holds the created directory's name. A null result fails the test and ends
        // SetUp early.
        std::string pattern = ::testing::TempDir() + "qv_scene_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash lets later code append file and folder names directly.
        folder = pattern + "/";
        for (const auto& [name, bytes] : datakit::SampleModelFiles())
            ASSERT_TRUE(datakit::WriteModelFile(folder + name, bytes));
        std::filesystem::create_directories(folder + "SCN");
        std::filesystem::create_directories(folder + "USER");
        ASSERT_TRUE(SetDataFolder(folder.c_str()));
        // Cleared after the data folder changes, so no path found under an earlier test's folder
        // is reused.
        ClearPathCache();
        BuildSinCosTables();
        BuildRandomTable();
        // Clear runs before the lists are allocated, so state left in this process by an earlier
        // test is gone first.
        Clear();
        AllocObjectLists();
        ResetAnimDefaults();
        InitRopePools();
        InstallEventWiring();
        // The player type comes from the sample models just written; a null lookup fails the test.
        PlayerEntity = GetEntityType("Hero1001");
        ASSERT_NE(PlayerEntity, nullptr);
    }
    void TearDown() override {
        // Objects are released before their folder is deleted. remove_all takes an error_code, so
        // a failed delete is ignored instead of throwing.
        Clear();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        ClearPathCache();
    }
    // Static so that both SetUp and TearDown can call it. It frees every object list and then
    // resets the event, action and music state.
    static void Clear() {
        ClearDelayedActions();
        ResetDeferredActions();
        GameEventObject.ClearEvents();
        DeleteAllEventTriggers();
        FreeRopeLinks();
        FreeRopeAnchors();
        ResetRopePools();
        DestroyAllCounters();
        DeleteAllGameLights();
        // Nulled before the entities are removed, so it never points at a removed entity.
        PlayerEntity = nullptr;
        RemoveAllEntities();
        RemoveAllScnObjects();
        DeleteAllDynObjects();
        DeleteAllLights();
        FreeEnvironmentZones();
        FreeSkyObjects();
        DeleteAllMeshData();
        DeleteAllAnims();
        FreeTypeTables();
        FreeObjectLists();
        ClearObjectLists();
        DestroyAllInventories();
        DestroyAllGameMaps();
        DestroyAllGameUIs();
        DeleteAllTrajects();
        ResetSkyState();
        while (!MusicPlaylists.empty()) RemoveMusicPlaylist(0);
        SceneFogSwitch = 0;
        ResetEventKindLists();
        ResetEventActions();
        ResetSceneActionHooks();
        ResetSettingsScreenLook();
    }

    // One stored record of today's layout.
    static datakit::EventBytes Event(const datakit::EventRecordSpec& spec, uint32_t version = 10262) {
        // Wraps the single spec in a one-element list; version defaults to 10262 unless a test
        // passes another.
        return datakit::MakeEventRecords({spec}, version);
    }

    // A scene with something in every chunk whose objects the engine builds.
    static datakit::SceneSpec FullSpec() {
        // Every value set here differs from a default, so a round trip through saving and loading
        // can be checked field by field.
        datakit::SceneSpec s;
        s.cameraMode = 3;
        s.cameraPosition = {10.0f, 20.0f, 30.0f};
        s.player.place.position = {5.0f, 0.0f, 6.0f};
        s.player.life = 40.0f;
        s.player.properties = {{"Gold", 12, 0.5f}};
        s.sky->timeOfDay = 200.0f;
        s.sky->fog = 1;
        s.sky->colours[3] = {0.9f, 0.1f, 0.2f};
        s.tracks = {"Theme", "Battle"};
        datakit::SceneObjectSpec ground;
        ground.model = "Tree";
        ground.place.position = {0.0f, -1.0f, 0.0f};
        ground.params = {1.5f, 0.0f, 2.5f, 0.0f};
        datakit::SceneObjectSpec crate;
        crate.model = "Crate";
        crate.place.position = {12.0f, 0.0f, -4.0f};
        crate.place.flagB = 1;
        crate.properties = {{"Weight", 3, 7.25f}, {"Opened", 0, 0.0f}};
        // The ground is scene object 0 and the crate is object 1, matching the inventory item that
        // names object 1.
        s.objects = {ground, crate};
        datakit::SceneCharacterSpec guard;
        guard.type = "Hero";
        guard.place.position = {-20.0f, 0.0f, 30.0f};
        datakit::CharacterRecordSpec record;
        record.name = "Guard";
        record.maxLife = 80.0f;
        guard.record = datakit::MakeCharacterRecord(record);
        guard.speedFactor = 0.5f;
        guard.properties = {{"Mood", 2, 0.0f}};
        s.characters = {guard};
        // The player's record is built from a default CharacterRecordSpec.
        s.player.record = datakit::MakeCharacterRecord(datakit::CharacterRecordSpec());
        s.player.reserve = 150.0f;
        datakit::GameLightSpec lamp;
        lamp.name = "Lamp";
        lamp.position = {1.0f, 8.0f, 2.0f};
        lamp.colour = {1.0f, 0.5f, 0.25f};
        s.gameLights = {lamp};
        datakit::SceneCounterSpec score;
        score.record.name = "Score";
        score.record.value = 42.0f;
        s.counters = {score};
        GameUIRecord panelRecord;
        std::strcpy(panelRecord.name, "Status");
        datakit::SceneGameUISpec ui;
        ui.record = datakit::MakeGameUIRecord(panelRecord);
        s.gameUIs = {ui};
        InventoryRecord bagRecord;
        std::strcpy(bagRecord.name, "Bag");
        datakit::SceneInventorySpec bag;
        bag.record = datakit::MakeInventoryRecord(bagRecord, {}, false);
        bag.items = {{1, 4}};  // the crate
        s.inventories = {bag};
        GameMapRecord mapRecord;
        std::strcpy(mapRecord.name, "Map");
        s.gameMaps = {datakit::MakeGameMapRecord(mapRecord)};
        s.panel->imageName = "Back";
        s.panel->rect = {1.0f, 2.0f, 3.0f, 4.0f};
        s.zonesOn = 1;
        datakit::EnvZoneRecord zone;
        zone.position = {1.0f, 2.0f, 3.0f};
        zone.radiusSquared = 100.0f;
        zone.value = 0.75f;
        zone.words[4] = 0xABCD;
        s.zones = {zone};
        datakit::RopeRecord rope;
        rope.a = {4, 0, -1, 1};
        rope.b = {4, 1, -1, 0};
        s.ropes = {rope};
        return s;
    }

    // A scene of two crates (scene objects 0 and 1).
    static datakit::SceneSpec TwoCrates() {
        // Both crates are default placements, so they differ only by their index.
        datakit::SceneSpec s;
        datakit::SceneObjectSpec crate;
        crate.model = "Crate";
        s.objects = {crate, crate};
        return s;
    }
    // The sample tree as a scene-object type too ("SCNOBJECTS/Tree1001"), for type replacements.
    void AddSceneObjectTree() {
        std::filesystem::create_directories(folder + "OBJECTS/SCNOBJECTS");
        // copy_file throws if the target already exists, so calling this twice in one test fails.
        // The path cache is cleared afterwards so the new type file can be found.
        std::filesystem::copy_file(folder + "OBJECTS/Tree1001.QVo", folder + "OBJECTS/SCNOBJECTS/Tree1001.QVo");
        ClearPathCache();
    }

    static bool LoadBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
        // A failed write returns false without trying to load; otherwise only a LoadScene result
        // of exactly 1 counts as success.
        if (!datakit::WriteFileBytes(path, bytes)) return false;
        return LoadScene(path.c_str(), 0, nullptr) == 1;
    }

    // The test's own data folder with a trailing slash, set in SetUp and deleted in TearDown.
    std::string folder;
};
