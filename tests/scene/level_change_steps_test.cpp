// What a level loaded over another costs in the lists its teardown walks, counted rather than
// timed: the trail list (world/objectlinks keeps the count of its entries that releases look at)
// and the character list as the effects reach it (through the kind list of the object lookups).
// A level's objects that own no trail leave without a walk over the trails each, and its effects
// go in one pass over the characters rather than one for each effect, so both counts stay the
// same however many such objects and effects the old level held.
#include "character/entitylist.h"
#include "effects/sfx.h"
#include "effects/trail.h"
#include "scene_fixture.h"
#include "world/objectlinks.h"

namespace {

constexpr int kCharacters = 3;

uint64_t& CharacterVisits() {
    static uint64_t visits = 0;
    return visits;
}

// The character list as the lookups of kind 5 reach it, counting every character visited.
void CountCharacterVisits() {
    EventKindList list;
    list.count = [] { return static_cast<int32_t>(EntityCount); };
    list.at = [](int32_t index) -> NztEventObject* {
        ++CharacterVisits();
        return EntityList[index];
    };
    list.find = [](int32_t id) -> NztEventObject* { return FindEntityById(id); };
    SetEventKindList(ObjectKindEntity, list);
}

struct Steps {
    int64_t trail = 0;
    int64_t characters = 0;
};

class LevelChangeSteps : public SceneWorld {
protected:
    void SetUp() override {
        SceneWorld::SetUp();
        // A lamp: a post whose "!Glow" point gives it an effect of its own when its parts are set up.
        datakit::QvoMesh lamp = datakit::MakeBoxMesh("Lamp1001", {4, 12, 4}, "Lamp");
        datakit::QvoAttach glow;
        glow.name = "!Glow";
        lamp.attach.push_back(glow);
        ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/Lamp1001.QVo", datakit::WriteQvo(lamp)));
        ClearPathCache();
    }
    void TearDown() override {
        InstallCharacterLinks();
        SceneWorld::TearDown();
    }

    // A level of `lamps` lamps, each with its effect, and kCharacters characters (each with the
    // hero's trail and weapon effect) is loaded, then a level of one crate over it: the steps of
    // that second load.
    Steps ChangeLevelOver(int lamps) {
        datakit::SceneSpec level;
        for (int i = 0; i < lamps; ++i) {
            datakit::SceneObjectSpec lamp;
            lamp.model = "Lamp";
            lamp.place.position = {static_cast<float>(i % 20) * 30.0f, 0.0f,
                                   static_cast<float>(i / 20) * 30.0f};
            level.objects.push_back(lamp);
        }
        for (int i = 0; i < kCharacters; ++i) {
            datakit::SceneCharacterSpec c;
            c.type = "Hero";
            c.place.position = {static_cast<float>(i) * 20.0f, 0.0f, -50.0f};
            level.characters.push_back(c);
        }
        const std::string name = "Lamps" + std::to_string(lamps);
        EXPECT_TRUE(LoadBytes(datakit::MakeScene(level), folder + "SCN/" + name + ".Scn")) << name;
        // As a lamp taken back into the world has them.
        for (uint32_t i = 0; i < ScnObjectCount; ++i) ScnObjectList[i]->SetupParts();
        EXPECT_EQ(ScnObjectCount, static_cast<uint32_t>(lamps));
        EXPECT_EQ(EntityCount, static_cast<uint32_t>(kCharacters + 1));
        EXPECT_EQ(TrailCount, static_cast<uint32_t>(kCharacters + 1))
            << "one trail a character, the player's too";
        EXPECT_GE(SfxCount, static_cast<uint32_t>(lamps + kCharacters))
            << "the lamps' and the characters' effects";

        datakit::SceneSpec next;
        datakit::SceneObjectSpec crate;
        crate.model = "Crate";
        next.objects = {crate};
        CountCharacterVisits();
        CharacterVisits() = 0;
        const uint64_t trailBefore = ReleaseTrailSteps;
        EXPECT_TRUE(LoadBytes(datakit::MakeScene(next), folder + "SCN/Next.Scn"));
        Steps steps;
        steps.trail = static_cast<int64_t>(ReleaseTrailSteps - trailBefore);
        steps.characters = static_cast<int64_t>(CharacterVisits());
        InstallCharacterLinks();
        EXPECT_EQ(ScnObjectCount, 1u);
        EXPECT_EQ(EntityCount, 1u);
        EXPECT_EQ(TrailCount, 1u) << "the player's trail stays";
        return steps;
    }
};

TEST_F(LevelChangeSteps, ObjectsWithoutTrailsAndEffectsLeaveWithoutAWalkEachOverTrailsOrCharacters) {
    constexpr int kFew = 20, kMany = 80;
    const Steps few = ChangeLevelOver(kFew);
    const Steps many = ChangeLevelOver(kMany);
    // A walk for each object or effect would add at least one step for each added (a trail list of
    // kCharacters + 1, a character list as long).
    constexpr int64_t added = kMany - kFew;
    EXPECT_GT(few.trail, 0) << "the characters' own releases walk the trails";
    EXPECT_GT(few.characters, 0) << "the effects let go of the characters' points";
    EXPECT_LT(many.trail - few.trail, added) << "trail list steps: " << few.trail << " then " << many.trail;
    EXPECT_LT(many.characters - few.characters, added)
        << "characters visited: " << few.characters << " then " << many.characters;
}

}  // namespace
