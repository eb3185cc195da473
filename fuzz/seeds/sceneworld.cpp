#include "datakit/scene.h"
#include "seeds.h"

namespace {

// Levels of the small sample models, with the wave, zones and rope links the world applies.
std::vector<std::pair<std::string, fuzzseeds::Bytes>> MakeSceneWorldSeeds() {
    datakit::SceneSpec roped;
    for (const char* model : {"Crate", "Tree", "Crate", "Crate"}) {
        datakit::SceneObjectSpec o;
        o.model = model;
        o.place.position = {static_cast<float>(roped.objects.size()) * 30.0f, 0.0f, 40.0f};
        roped.objects.push_back(o);
    }
    roped.objects[1].wave = 2.0f;
    datakit::SceneCharacterSpec guard;
    guard.type = "Hero";
    guard.place.position = {-30.0f, 0.0f, 20.0f};
    roped.characters = {guard};
    roped.zonesOn = 1;
    datakit::EnvZoneRecord zone;
    zone.radiusSquared = 400.0f;
    zone.value = 0.5f;
    roped.zones = {zone, zone};
    roped.ropes = {{{5, 0, -1, 0}, {5, 0, 1, 0}},   // the player to itself
                   {{5, 0, 2, 1}, {4, 1, -1, 0}},   // the player to the tree
                   {{4, 0, -1, 1}, {4, 3, -1, 0}},  // crate to crate
                   {{4, 3, 0, 0}, {5, 1, -1, 0}},   // crate to the guard
                   {{7, 0, -1, 0}, {4, 2, -1, 0}}}; // a dynamic object: skipped

    datakit::SceneSpec waved;
    datakit::SceneObjectSpec tree;
    tree.model = "Tree";
    tree.wave = 1e20f;
    waved.objects = {tree, tree};
    waved.objects[1].wave = -0.5f;
    waved.objects[1].place.position = {20.0f, 5.0f, 0.0f};

    datakit::SceneSpec snapshot = roped;
    snapshot.skyNames.reset();
    snapshot.sky.reset();
    snapshot.playlistName.reset();
    snapshot.panel.reset();
    return {
        {"roped.Scn", datakit::MakeScene(roped)},
        {"waved.Scn", datakit::MakeScene(waved)},
        {"snapshot.Scn", datakit::MakeScene(snapshot)},
        {"empty.Scn", datakit::MakeScene(datakit::SceneSpec())},
    };
}

fuzzseeds::Registration sceneWorldSeeds("sceneworld", MakeSceneWorldSeeds);

}  // namespace
