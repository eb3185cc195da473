// What releasing an object reaches beyond the object core (world/objectlinks): the trails that
// follow it go with it, whether it goes alone or among objects leaving together, which walk the
// trail list only for those of them that own a trail.
#include "world/objectlinks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "effects/trail.h"
#include "objects/base3d.h"
#include "objects/registry.h"
#include "render/texture.h"

namespace {

class ObjectLinks : public testing::Test {
protected:
    void SetUp() override {
        BuildRandomTable();
        ClearTextureTable();
        ClearObjectLists();
        AllocObjectLists();
        ResetObjectHooks();
        // A held reference keeps the trails' texture from reaching GL when they let go of it.
        TextureTable[TextureCount++] = TextureEntry{41, 1, NameChecksum("MAPS/TrailFire.Img"), 1, 1};
    }
    void TearDown() override {
        RemoveAllTrails();
        FreeObjectLists();
        ClearObjectLists();
        ClearTextureTable();
    }
};

// Names of the trail list's owners, in list order.
std::string TrailOwners(const std::map<const NztBaseObject*, std::string>& names) {
    std::string out;
    for (uint32_t i = 0; i < TrailCount; ++i) {
        const auto it = names.find(TrailList[i]->owner);
        out += (out.empty() ? "" : " ") + (it != names.end() ? it->second : std::string("?"));
    }
    return out;
}

// Objects a, b and c go (alone or together) while d stays: a owns a trail, b two (the second on a
// single point, which follows b without being linked to it), c none. The trail list's owners after
// each release, c first, and the trails still registered.
std::vector<std::string> ReleaseOwnersOfTrails(bool together) {
    std::map<const NztBaseObject*, std::string> names;
    std::vector<std::unique_ptr<NztBaseObject>> objects;
    for (const char* name : {"a", "b", "c", "d"}) {
        objects.push_back(std::make_unique<NztBaseObject>());
        names[objects.back().get()] = name;
    }
    NztBaseObject *a = objects[0].get(), *b = objects[1].get(), *c = objects[2].get(), *d = objects[3].get();
    auto points = [](NztBaseObject* o, const std::vector<const char*>& pointNames) {
        o->attachPoints.resize(pointNames.size());
        for (size_t i = 0; i < pointNames.size(); ++i)
            std::snprintf(o->attachPoints[i].Name, sizeof o->attachPoints[i].Name, "%s", pointNames[i]);
        o->vertices.assign(pointNames.size(), Vec3{});
    };
    points(a, {"@Trail0", "@Trail0"});
    points(b, {"@Trail0", "@Trail0", "@Trail1"});
    points(d, {"@Trail0", "@Trail0"});
    CreateTrail(a, '0');
    CreateTrail(d, '0');
    CreateTrail(b, '0');
    CreateTrail(b, '1');

    std::vector<std::string> owners = {TrailOwners(names)};
    {
        ObjectList kindList;
        std::unique_ptr<ObjectsLeavingTogether> leaving;
        if (together) leaving = std::make_unique<ObjectsLeavingTogether>(ObjectSet{a, b, c}, kindList);
        for (NztBaseObject* o : {c, a, b}) {
            o->ReleaseData();
            owners.push_back(TrailOwners(names));
        }
    }
    owners.push_back("registered " + std::to_string(TrailRegistry.count));
    d->ReleaseData();
    return owners;
}

TEST_F(ObjectLinks, ObjectsLeavingTogetherTakeTheirTrailsAsEachGoesAlone) {
    const std::vector<std::string> expected = {"a d b b", "a d b b", "d b b", "d", "registered 1"};
    EXPECT_EQ(ReleaseOwnersOfTrails(false), expected) << "one by one";
    EXPECT_EQ(ReleaseOwnersOfTrails(true), expected) << "together";
}

}  // namespace
