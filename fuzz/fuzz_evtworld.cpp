// User event files over arbitrary bytes, loaded into a world the way the system command that loads
// them does: the owner found by kind and id among a level's scene objects, characters, game light,
// counters, interface, inventory and map; the file read from the user folder; the names of the
// interface objects the records name looked up. The input's first byte picks the kind (4 to 15),
// its second the id (-128 to 127), the rest is the file.
//
// A file that is taken leaves records whose texts end in a zero, whose firing arguments are
// cleared and whose owner and player placeholders are resolved; one that is refused leaves the
// owner without records. What was taken saves, and the save loads back into the same records (but
// the name beside an interface object's index, which a save of the owner's own index makes its
// name). The owner's records are cleared again, so each input meets the same world.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/binio.h"
#include "datakit/eventrecord.h"
#include "datakit/hud.h"
#include "datakit/scene.h"
#include "objects/events.h"
#include "objects/objlookup.h"
#include "scene/actions.h"
#include "scene/scene.h"
#include "world.h"

namespace {

constexpr int32_t kOwnerRef = -2;
constexpr int32_t kPlayerRef = -3;

// Three crates, a guard, a lamp, two counters, an interface, a bag and a map, each named.
void BuildLevel() {
    static bool built = false;
    if (built) return;
    built = true;
    datakit::SceneSpec s;
    s.skyNames.reset();
    datakit::SceneObjectSpec crate;
    crate.model = "Crate";
    for (int i = 0; i < 3; ++i) {
        crate.place.position = {static_cast<float>(i) * 30.0f, 0.0f, 40.0f};
        s.objects.push_back(crate);
    }
    datakit::SceneCharacterSpec guard;
    guard.type = "Hero";
    guard.place.position = {-30.0f, 0.0f, 20.0f};
    s.characters = {guard};
    datakit::GameLightSpec lamp;
    lamp.name = "Lamp";
    s.gameLights = {lamp};
    datakit::SceneCounterSpec score, lives;
    score.record.name = "Score";
    lives.record.name = "Lives";
    s.counters = {score, lives};
    GameUIRecord ui;
    std::strcpy(ui.name, "Status");
    s.gameUIs = {datakit::SceneGameUISpec{datakit::MakeGameUIRecord(ui), {}}};
    InventoryRecord bag;
    std::strcpy(bag.name, "Bag");
    datakit::SceneInventorySpec bagSpec;
    bagSpec.record = datakit::MakeInventoryRecord(bag, {}, false);
    s.inventories = {bagSpec};
    GameMapRecord map;
    std::strcpy(map.name, "Map");
    s.gameMaps = {datakit::MakeGameMapRecord(map)};
    const std::vector<uint8_t> bytes = datakit::MakeScene(s);
    BinReader in(bytes.data(), bytes.size());
    SceneData scene;
    FuzzRequire(ParseScene(in, "level.Scn", &scene));
    CommitScene(scene);
    FuzzRequire(FindEventObjectById(ObjectKindGameMap, 0) != nullptr);
}

bool Placeholder(int32_t id, int32_t kind) {
    return (id == kOwnerRef && kind == kOwnerRef) || (id == kPlayerRef && kind == kPlayerRef);
}

void CheckRecords(const NztEventObject& owner) {
    for (int32_t i = 0; i < owner.eventRecordCount; ++i) {
        const EventRecord& r = owner.eventRecords[i];
        FuzzRequire(strnlen(r.ParamName, sizeof r.ParamName) < sizeof r.ParamName);
        FuzzRequire(strnlen(r.Text, sizeof r.Text) < sizeof r.Text);
        FuzzRequire(strnlen(r.Text2, sizeof r.Text2) < sizeof r.Text2);
        FuzzRequire(r.Arg0 == 0 && r.Arg1 == 0 && r.Arg2 == 0);
        FuzzRequire(!Placeholder(r.CondIndex, r.CondKind) && !Placeholder(r.TargetId, r.TargetKind) &&
                    !Placeholder(r.Target2Id, r.Target2Kind));
    }
}

bool Interface(int32_t action) { return action >= 32 && action <= 35; }

// The records equal but for the name beside an interface object's index.
bool SameRecords(const std::vector<EventRecord>& a, const NztEventObject& owner) {
    if (a.size() != static_cast<size_t>(owner.eventRecordCount)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        EventRecord x = a[i], y = owner.eventRecords[i];
        if (Interface(x.Action)) std::memset(x.ParamName, 0, sizeof x.ParamName), std::memset(y.ParamName, 0, sizeof y.ParamName);
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FuzzRequire(static_cast<bool>(out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string& root = StartFuzzWorld();
    BuildLevel();
    const int32_t kind = ObjectKindScn + data[0] % 12;
    const int32_t id = static_cast<int8_t>(data[1]);
    NztEventObject* owner = FindEventObjectById(kind, id);
    if (owner == nullptr) return 0;
    WriteFile(root + "USER/fuzz.evt", data + 2, size - 2);

    // The system command that loads an event file into the object it names.
    EventRecord load{};
    load.Action = 74;
    load.Param = 15;
    load.TargetKind = kind;
    load.TargetId = id;
    std::strcpy(load.Text2, "fuzz");
    SystemCommandAction(&load);
    CheckRecords(*owner);

    if (owner->eventRecordCount > 0) {
        const std::vector<EventRecord> taken(owner->eventRecords, owner->eventRecords + owner->eventRecordCount);
        const std::string saved = root + "USER/saved.evt";
        FuzzRequire(SaveUserEvents(saved.c_str(), owner) == 1);
        owner->ClearEvents();
        FuzzRequire(LoadUserEvents(saved.c_str(), owner) == 1);
        FuzzRequire(SameRecords(taken, *owner));
    }
    owner->ClearEvents();
    return 0;
}
