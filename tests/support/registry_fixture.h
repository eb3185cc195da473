// The shared set-up of the registry and frame-pass suites: objects of every registered kind that
// note the slots the passes call, and a fixture that empties the registries and records the
// frame passes' services.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "camera/camera.h"
#include "character/entity.h"
#include "core/frameclock.h"
#include "effects/dynobject.h"
#include "effects/light.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "effects/thunder.h"
#include "effects/trail.h"
#include "objects/base3d.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "render/renderstate.h"
#include "world/framepass.h"

namespace registrytest {

// A log held in a function-local static and shared by every Recording object and every hook the
// fixture installs. SetUp clears it.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Objects of every registered kind that note their slots as "<name>.<slot>".
template <typename Base>
class Recording : public Base {
public:
    // With the default empty name, entries come out as ".update", ".late" and so on.
    explicit Recording(std::string n = "") : name(std::move(n)) {}
    void Update() override { Note("update"); }
    void LateUpdate() override { Note("late"); }
    void RenderOpaque() override { Note("opaque"); }
    void Render() override { Note("render"); }
    // Appends the entry first and only then calls onSlot, if one is set. A test can therefore act
    // in the middle of a pass with its entry already logged.
    void Note(const char* slot) const {
        Log().push_back(name + "." + slot);
        if (onSlot) onSlot(slot);
    }

    std::string name;
    std::function<void(const std::string&)> onSlot;
};

class RecEntity : public Recording<NztEntity> {
public:
    using Recording::Recording;
    void ActionA() { Note("actionA"); }
    void ActionB() { Note("actionB"); }
    // Empties its own slot, as a finished move does.
    void ActionDone() {
        Note("actionDone");
        actionSlots[--actionCount] = NztAction{};
    }
    // Stores the callback in slot actionCount and then advances the count. The pointer to a
    // RecEntity member is cast to a pointer to an NztEntity member so that it fits the slot's
    // type.
    void Push(void (RecEntity::*callback)()) {
        actionSlots[actionCount++].callback = static_cast<void (NztEntity::*)()>(callback);
    }
};
using RecScn = Recording<NztScnObject>;
using RecCollide = Recording<NztCollideObject>;
using RecDyn = Recording<NztDynObject>;
using RecSfx = Recording<NztSfx>;
using RecTrail = Recording<NztTrail>;
using RecThunder = Recording<NztThunder>;
using RecLight = Recording<NztLight>;

// Copies the first count pointers of the list into a vector so that tests can compare whole lists
// with EXPECT_EQ.
std::vector<NztBase3D*> Entries(const ObjectList& list) {
    return std::vector<NztBase3D*>(list.objects, list.objects + list.count);
}

class Registries : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves each global the tests may change; TearDown writes them all back.
        savedTiming = FrameTiming;
        savedRender = RenderState;
        savedCamera = MainCamera;
        savedPlayer = PlayerEntity;
        savedFog = SceneFogSwitch;
        savedLights = {LightList, LightCount};
        savedDefs = {SfxDefList, SfxDefCount};
        Log().clear();
        // Empties the lists and then allocates them fresh for this test.
        ClearObjectLists();
        AllocObjectLists();
        // Each hook logs what it was called with. Sfx definitions are told apart by userCount, so
        // "def2.world" is the world pass of the def with two users.
        FramePassServices.selectAction = [](NztBaseObject* e) {
            Log().push_back(static_cast<RecEntity*>(e)->name + ".select");
        };
        FramePassServices.sfxWorldPass = [](SfxDef* d) {
            Log().push_back("def" + std::to_string(d->userCount) + ".world");
        };
        FramePassServices.sfxLocalPass = [](SfxDef* d) {
            Log().push_back("def" + std::to_string(d->userCount) + ".local");
        };
        FramePassServices.broadcastEvent = [](uint32_t code) {
            Log().push_back("broadcast " + std::to_string(code));
        };
    }
    // Frees the lists before clearing them and resets the frame-pass hooks before restoring the
    // saved globals. std::tie writes each pointer and count back as a pair.
    void TearDown() override {
        FreeObjectLists();
        ClearObjectLists();
        ResetFramePassHooks();
        FrameTiming = savedTiming;
        RenderState = savedRender;
        MainCamera = savedCamera;
        PlayerEntity = savedPlayer;
        SceneFogSwitch = savedFog;
        std::tie(LightList, LightCount) = savedLights;
        std::tie(SfxDefList, SfxDefCount) = savedDefs;
    }

    FrameTimingState savedTiming;
    NztRenderState savedRender;
    CNztCamera savedCamera;
    NztEntity* savedPlayer = nullptr;
    uint32_t savedFog = 0;
    std::pair<NztLight**, uint32_t> savedLights;
    std::pair<SfxDef**, uint32_t> savedDefs;
};

}  // namespace registrytest
