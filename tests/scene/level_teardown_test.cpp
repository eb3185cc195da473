// A level's scene objects torn down all at once (RemoveAllScnObjects, as a level loaded over it
// does) leave the world as tearing them down one by one does: characters that stood on them,
// touched them or aimed at them, the registries, the collision grid, the camera, bolts, ropes and
// the waiting records all end the same, and the same events are raised in the same order.
#include <map>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "collision/collide.h"
#include "core/frameclock.h"
#include "core/ownedlist.h"
#include "effects/thunder.h"
#include "objects/eventrecord.h"
#include "objects/objecthooks.h"
#include "objects/objrandom.h"
#include "scene_fixture.h"
#include "scene/sceneevents.h"
#include "world/objectlinks.h"

namespace {

constexpr int kCrates = 12;
constexpr int kCharacters = 4;

std::vector<std::string>& SentEvents() {
    static std::vector<std::string> sent;
    return sent;
}

int& DeferredRuns() {
    static int runs = 0;
    return runs;
}

class LevelTeardown : public SceneWorld {
protected:
    void SetUp() override {
        SceneWorld::SetUp();
        savedTiming_ = FrameTiming;
        savedAccumulators_ = FrameAccumulators;
        FrameTiming.frameTime = 0.02f;
        FrameTiming.frameFactor = 1.0f;
        ObjectRandomIndex = 0;
        SentEvents().clear();
        DeferredRuns() = 0;
    }
    void TearDown() override {
        ResetObjectHooks();
        MainCamera.carriedObject = nullptr;
        CameraControl.targetObject = CameraControl.secondObject = nullptr;
        RemoveAllThunders();
        FreeCollideGrid();
        SceneWorld::TearDown();
        FrameTiming = savedTiming_;
        FrameAccumulators = savedAccumulators_;
    }

    // Ground, a row of crates and a tree, with a character dropped onto every other crate; run
    // until each stands on its crate, then linked to the crates every other way the world has.
    void BuildLinkedLevel() {
        datakit::SceneSpec spec;
        datakit::SceneObjectSpec ground;
        ground.model = "Ground";
        ground.place.position = {0.0f, -1.0f, 0.0f};
        spec.objects.push_back(ground);
        for (int i = 0; i < kCrates; ++i) {
            datakit::SceneObjectSpec crate;
            crate.model = "Crate";
            crate.place.position = {static_cast<float>(i) * 40.0f, 0.0f, 100.0f};
            spec.objects.push_back(crate);
        }
        datakit::SceneObjectSpec tree;
        tree.model = "Tree";
        tree.place.position = {0.0f, 0.0f, 200.0f};
        spec.objects.push_back(tree);
        for (int i = 0; i < kCharacters; ++i) {
            datakit::SceneCharacterSpec c;
            c.type = "Hero";
            c.place.position = {static_cast<float>(2 * i + 1) * 40.0f, 25.0f, 100.0f};
            spec.characters.push_back(c);
        }
        spec.player.place.position = {0.0f, 5.0f, -100.0f};
        ASSERT_TRUE(LoadBytes(datakit::MakeScene(spec), folder + "SCN/Linked.Scn"));
        ASSERT_EQ(ScnObjectCount, static_cast<uint32_t>(kCrates + 2));
        ASSERT_EQ(EntityCount, static_cast<uint32_t>(kCharacters + 1));
        BuildCollideGrid();

        // The characters fall onto their crates, and the frames' own posing finds them there.
        std::vector<NztScnObject*> crates(ScnObjectList + 1, ScnObjectList + 1 + kCrates);
        std::vector<NztEntity*> characters;
        for (uint32_t i = 0; i < EntityCount; ++i)
            if (EntityList[i] != PlayerEntity) characters.push_back(EntityList[i]);
        auto touching = [&] {
            for (int i = 0; i < kCharacters; ++i) {
                const NztEntity* e = characters[i];
                if (e->sweepHit.object != crates[2 * i + 1] || e->standingProbe.object == nullptr) return false;
            }
            return true;
        };
        for (int frame = 0; frame < 200 && !touching(); ++frame) {
            FrameAccumulators.tickA = frame % 5 == 0 ? 0.0f : 0.05f;
            UpdateObjects();
            LateUpdateObjects();
        }
        ASSERT_TRUE(touching());

        // Every other reference a character keeps, to crates and (kept) to other characters.
        NztEntity* c = characters[0];
        c->target = crates[0];
        c->groundContact.secondObject = crates[2];
        c->groundContact.surfaceType = 7;
        c->wallContact.object = crates[4];
        c->wallContact.word0 = 3;
        c->wallContact.secondObject = characters[1];
        c->wallContact.carrierValue = 2.0f;
        c->previousGroundObject = crates[5];
        c->previousGroundType = 4;
        c->previousWallObject = crates[6];
        c->previousWallType = 5;
        c->previousCarrierObject = crates[7];
        c->previousCarrierValue = 1.5f;
        c->contactObject = crates[8];
        c->contact = 1;
        c->contactLink = crates[9];
        c->sweepHit.touchedObject = crates[10];
        c->sweepHit.touchedType = 6;
        c->sweepHit.object = crates[11];
        c->sweepHit.hitType = 2;
        characters[1]->SetTarget(characters[2]);
        characters[2]->target = crates[3];
        characters[2]->SetOrder(EntityOrderKeepOffset);
        PlayerEntity->target = crates[1];
        PlayerEntity->wallContact.object = crates[0];

        // Scene objects made after the characters come after them in the registries; one object
        // taken out of the world is in none.
        ASSERT_NE(GetScnObjectType("Crate1001"), nullptr);
        ASSERT_NE(GetScnObjectType("Tree1001"), nullptr);
        TakeObjectOutOfWorld(crates[11]);
        ASSERT_EQ(crates[11]->registered, 0);

        MainCamera.carriedObject = crates[3];
        CameraControl.targetObject = crates[4];
        CameraControl.secondObject = crates[5];
        NztThunder* bolt = CreateThunder();
        bolt->startObject = crates[6];
        bolt->endObject = crates[7];
        bolt->notedObject = crates[8];
        ASSERT_NE(CreateRopeLink(crates[9], crates[10], -1, -1, 1, 0), nullptr);
        ASSERT_NE(CreateRopeLink(characters[3], crates[2], -1, -1, 0, 1), nullptr);

        // Records waiting on the delayed list and the deferred queue that name a crate, and one
        // that names nothing of the level.
        for (int i = 0; i < 3; ++i) {
            EventRecord r = BlankEventRecord();
            r.Delay = 5.0f;
            r.TargetKind = i < 2 ? static_cast<int32_t>(ObjectKindScn) : -1;
            r.TargetId = i < 2 ? crates[static_cast<size_t>(i) * 5]->id : -1;
            characters[3]->AddEventRecord(&r);
        }
        for (int32_t i = 0; i < characters[3]->eventRecordCount; ++i) {
            ScheduleDelayedAction(characters[3], &characters[3]->eventRecords[i]);
            QueueDeferredAction([](EventRecord*) { ++DeferredRuns(); }, characters[3], &characters[3]->eventRecords[i]);
        }
        ASSERT_EQ(DelayedActionCount(), 3);

        // Names for everything a reference may point at, taken before anything goes.
        names_.clear();
        for (uint32_t i = 0; i < ScnObjectCount; ++i) names_[ScnObjectList[i]] = "object " + std::to_string(i);
        for (uint32_t i = 0; i < EntityCount; ++i)
            names_[EntityList[i]] = EntityList[i] == PlayerEntity ? "player" : "character " + std::to_string(i);
        ObjectServices.sendEvent = [](NztEventObject* o, uint32_t code, uint32_t a, uint32_t b, uint32_t c) {
            SentEvents().push_back(std::to_string(code) + " to " + std::to_string(reinterpret_cast<uintptr_t>(o)));
            return o->SendEvent(code, a, b, c);
        };
    }

    std::string Name(const void* p) const {
        if (p == nullptr) return "-";
        const auto it = names_.find(p);
        return it != names_.end() ? it->second : "unknown";
    }

    // Everything in the world that may name a scene object, by name.
    std::vector<std::string> Links() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < EntityCount; ++i) {
            const NztEntity* e = EntityList[i];
            out.push_back(Name(e) + ": ground " + Name(e->groundContact.object) + "/" +
                          Name(e->groundContact.secondObject) + " " + std::to_string(e->groundContact.word0) + " " +
                          std::to_string(e->groundContact.surfaceType) + ", wall " + Name(e->wallContact.object) +
                          "/" + Name(e->wallContact.secondObject) + " " + std::to_string(e->wallContact.word0) +
                          " " + std::to_string(e->wallContact.carrierValue) + ", previous " +
                          Name(e->previousGroundObject) + " " + std::to_string(e->previousGroundType) + " " +
                          Name(e->previousWallObject) + " " + std::to_string(e->previousWallType) + " " +
                          Name(e->previousCarrierObject) + " " + std::to_string(e->previousCarrierValue) +
                          ", contact " + Name(e->contactObject) + " " + std::to_string(e->contact) + " " +
                          Name(e->contactLink) + ", sweep " + Name(e->sweepHit.touchedObject) + " " +
                          std::to_string(e->sweepHit.touchedType) + " " + Name(e->sweepHit.object) + " " +
                          std::to_string(e->sweepHit.hitType) + ", probe " + Name(e->standingProbe.object) + " " +
                          std::to_string(e->standingProbe.hitType) + ", target " + Name(e->target) +
                          ", ridden " + Name(e->riddenEntity) + ", targeted by " + Name(e->targetingEntity));
        }
        std::string registry = "registry:";
        for (int32_t i = 0; i < ObjectRegistry.count; ++i) registry += " " + Name(ObjectRegistry.objects[i]);
        for (int32_t i = ObjectRegistry.count; i < ObjectRegistry.capacity; ++i)
            if (ObjectRegistry.objects[i] != nullptr) registry += " stale slot";
        out.push_back(registry);
        out.push_back("scene objects: " + std::to_string(ScnObjectCount) + " in " + std::to_string(ScnObjectCapacity) +
                      ", registered " + std::to_string(ScnObjectRegistry.count) + ", characters registered " +
                      std::to_string(EntityRegistry.count));
        std::string grid = "grid " + std::to_string(CollideGridCellCount) + ":";
        for (const CollideGridCell& cell : CollideGridCells) grid += " " + std::to_string(cell.entries.size());
        out.push_back(grid);
        out.push_back("camera " + Name(MainCamera.carriedObject) + " " + Name(CameraControl.targetObject) + " " +
                      Name(CameraControl.secondObject));
        for (uint32_t i = 0; i < ThunderCount; ++i)
            out.push_back("bolt " + Name(ThunderList[i]->startObject) + " " + Name(ThunderList[i]->endObject) + " " +
                          Name(ThunderList[i]->notedObject));
        out.push_back("ropes " + std::to_string(RopeLinkCount) + ", anchors " + std::to_string(RopeAnchorCount));
        out.push_back("delayed " + std::to_string(DelayedActionCount()) + ", deferred " +
                      std::to_string(DeferredActionCount()));
        return out;
    }

    // The events raised, with their objects named.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const std::string& s : SentEvents()) {
            const size_t at = s.find(" to ");
            const auto address = reinterpret_cast<const void*>(std::stoull(s.substr(at + 4)));
            out.push_back(s.substr(0, at) + " to " + Name(address));
        }
        return out;
    }

    std::map<const void*, std::string> names_;
    FrameTimingState savedTiming_;
    FrameAccumulatorState savedAccumulators_;
};

TEST_F(LevelTeardown, AllAtOnceLeavesTheWorldAsOneByOne) {
    // One by one, last first, as the list was always emptied.
    BuildLinkedLevel();
    if (HasFatalFailure()) return;
    const std::vector<std::string> before = Links();
    while (ScnObjectCount != 0) RemoveScnObjectAt(ScnObjectCount - 1, false);
    FreeList(ScnObjectList, ScnObjectCount, ScnObjectCapacity);
    const std::vector<std::string> oneByOne = Links();
    const std::vector<std::string> oneByOneEvents = Events();
    RunDeferredActions();
    const int oneByOneRuns = DeferredRuns();

    TearDown();
    SetUp();
    BuildLinkedLevel();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Links(), before);  // the same world again
    RemoveAllScnObjects();
    EXPECT_EQ(Links(), oneByOne);
    EXPECT_EQ(Events(), oneByOneEvents);
    RunDeferredActions();
    EXPECT_EQ(DeferredRuns(), oneByOneRuns);

    // And nothing names a scene object any more.
    for (const std::string& line : Links()) EXPECT_EQ(line.find("object "), std::string::npos) << line;
    EXPECT_EQ(DelayedActionCount(), 1);
    EXPECT_EQ(DeferredRuns(), 1);
}

// A level loaded over a level goes through the same teardown: the player, who stays, keeps
// nothing of the old level, and the new level's objects alone are registered.
TEST_F(LevelTeardown, ALevelLoadedOverItLeavesNoLinkToTheOldOne) {
    BuildLinkedLevel();
    if (HasFatalFailure()) return;
    datakit::SceneSpec next;
    datakit::SceneObjectSpec crate;
    crate.model = "Crate";
    next.objects = {crate, crate};
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(next), folder + "SCN/Next.Scn"));
    ASSERT_EQ(EntityCount, 1u);
    EXPECT_EQ(Links()[0],
              "player: ground -/- 0 0, wall -/- 0 0.000000, previous - 0 - 0 - 0.000000, contact - 0 -, sweep - 0 - 0, "
              "probe - 0, target -, ridden -, targeted by -");
    EXPECT_EQ(ScnObjectCount, 2u);
    EXPECT_EQ(ScnObjectRegistry.count, 2);
    int registeredObjects = 0;
    for (int32_t i = 0; i < ObjectRegistry.count; ++i)
        if (ObjectRegistry.objects[i]->kind == ObjectKindScn) ++registeredObjects;
    EXPECT_EQ(registeredObjects, 2);
    EXPECT_EQ(MainCamera.carriedObject, nullptr);
    EXPECT_EQ(CameraControl.targetObject, nullptr);
    EXPECT_EQ(RopeLinkCount, 0u);
    EXPECT_EQ(DelayedActionCount(), 0);
}

}  // namespace
