// Plug-in, environment, light, text box and rope actions (types 75 to 81; 79 is the action table's).
#include <cstdio>

#include "character/entity.h"
#include "core/input.h"
#include "core/paths.h"
#include "effects/gamelight.h"
#include "effects/light.h"
#include "effects/meshdraw.h"
#include "effects/rope.h"
#include "effects/sky.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "plugin/pluginhost.h"
#include "render/projection.h"
#include "render/renderstate.h"
#include "scene/actions.h"
#include "scene/scene.h"
#include "ui/textbox.h"
#include "world/framepass.h"

namespace {

// Any kind other than scene object or character gives null, so the actions that use this ignore
// records that name counters, interfaces and the like.
NztBaseObject* SceneOrCharacter(int32_t kind, int32_t id) {
    if (kind == ObjectKindScn) return FindScnObjectById(id);
    if (kind == ObjectKindEntity) return FindEntityById(id);
    return nullptr;
}

// The id and kind of the object an event argument names (0, 0 for none).
void ArgumentObject(uint32_t handle, uint32_t* id, uint32_t* kind) {
    // A handle that resolves to nothing yields 0 for both the id and the kind word.
    const NztEventObject* object = ResolveEventObject(handle);
    *id = object != nullptr ? static_cast<uint32_t>(object->id) : 0;
    *kind = object != nullptr ? static_cast<uint32_t>(object->kind) : 0;
}

// The scene's sky colours are its own while the sky does not run (its switch is off).
bool FixedSky() { return SkyEnabled == 0; }

bool RopeEnds(const EventRecord& r, NztBaseObject** a, NztBaseObject** b) {
    *a = SceneOrCharacter(r.TargetKind, r.TargetId);
    *b = SceneOrCharacter(r.Target2Kind, r.Target2Id);
    // Both ends must exist and be registered; otherwise the rope action does nothing at all.
    return *a != nullptr && *b != nullptr && (*a)->registered != 0 && (*b)->registered != 0;
}

}  // namespace

void CallPluginAction(EventRecord* r) {
    // Param2 0 enables the named plug-in, 1 disables it, 2 sends it the event; any other value is
    // ignored.
    switch (r->Param2) {
        case 0: EnablePlugin(r->ParamName); break;
        case 1: DisablePlugin(r->ParamName); break;
        case 2: {
            const int32_t index = FindPlugin(r->ParamName);
            // FindPlugin's result is bounds-checked before it indexes PluginRecords.
            if (index < 0 || index >= PluginCount) return;
            const PluginRecord& plugin = PluginRecords[index];
            // Only a loaded, active plug-in that has a message handler receives the event.
            if (plugin.module == nullptr || plugin.active == 0 || plugin.MessageLGp == nullptr) return;
            // Word 0 is the event; words 1 and 2 are the id and kind of Arg1's object, 3 and 4
            // those of Arg2's; 5 to 10 are the target, second target and condition id/kind pairs.
            uint32_t message[QV_PLUGIN_EVENT_WORDS];
            message[0] = static_cast<uint32_t>(r->Event);
            ArgumentObject(r->Arg1, &message[1], &message[2]);
            ArgumentObject(r->Arg2, &message[3], &message[4]);
            message[5] = static_cast<uint32_t>(r->TargetId);
            message[6] = static_cast<uint32_t>(r->TargetKind);
            message[7] = static_cast<uint32_t>(r->Target2Id);
            message[8] = static_cast<uint32_t>(r->Target2Kind);
            message[9] = static_cast<uint32_t>(r->CondIndex);
            message[10] = static_cast<uint32_t>(r->CondKind);
            // The message is passed by address and lives on this stack frame only until the call
            // returns.
            plugin.MessageLGp(QV_PLUGIN_MSG_EVENT, reinterpret_cast<intptr_t>(message), 0, 0, 0, 0);
            break;
        }
        default: break;
    }
}

void SetEnvironmentAction(EventRecord* r) {
    // Param picks the setting: fog, fog colour, time of day, object fade, mesh drawing or object
    // display.
    switch (r->Param) {
        case 0:
            // Value1 zero switches fog off; any other value switches it on and sets the density to
            // Value1 / 1000, e.g. 5 gives 0.005.
            if (r->Value1 != 0.0f) {
                // SceneFogSwitch records the fog state, so EnableFog and DisableFog are called
                // only when it changes.
                if (SceneFogSwitch == 0) {
                    SceneFogSwitch = 1;
                    EnableFog();
                }
                SetFogDensity(r->Value1 * 0.001f, r->Value2);
            } else if (SceneFogSwitch != 0) {
                SceneFogSwitch = 0;
                DisableFog();
            }
            break;
        case 1:
            // Param2 0 makes the fog follow the sky, taking the sky light colour now only while
            // the sky runs; 1 sets a fixed colour from values 6 to 9; other values do nothing.
            if (r->Param2 == 0) {
                RenderState.fogFollowsSky = 1;
                if (!FixedSky()) SetFogColorToSkyLight(r->Value2);
            } else if (r->Param2 == 1) {
                RenderState.fogFollowsSky = 0;
                const float colour[4] = {r->ValueF(6), r->ValueF(7), r->ValueF(8), r->ValueF(9)};
                SetFogColorRgba(colour, r->Value2);
            }
            break;
        case 2:
            // Value1 is the hour of day.
            SetTimeOfDayHours(r->Value1);
            // One speed for the whole day.
            DaySpeed = NightSpeed = r->Value2;
            if (!FixedSky()) UpdateSkyColors();
            break;
        case 3:
        case 4: {
            // Scene objects only: a record naming a character leaves the scene object of that id alone.
            if (r->TargetKind != ObjectKindScn) break;
            NztEventObject* object = FindSceneObject(r->TargetKind, r->TargetId);
            if (object == nullptr) break;
            // The kind check above is what makes this object a scene object.
            auto* scn = static_cast<NztScnObject*>(object);
            // Param 3 sets the fade start to Value1 x 10 (2.5 gives 25); Param 4 sets the fade
            // factor to Value1 unchanged.
            if (r->Param == 3) scn->fadeStart = r->Value1 * 10.0f;
            else scn->fadeFactor = r->Value1;
            break;
        }
        case 5:
            // Param2 0 switches mesh drawing on; any other value switches it off.
            MeshDrawSwitch = r->Param2 == 0 ? 1u : 0u;
            break;
        case 6:
            if (NztBaseObject* object = SceneOrCharacter(r->TargetKind, r->TargetId))
                object->displaySwitch = r->Param2 == 0;
            break;
        default: break;
    }
}

void SetLightAction(EventRecord* r) {
    // TargetId indexes GameLightList directly rather than naming an object id; an index outside
    // the list is ignored.
    if (r->TargetId < 0 || static_cast<uint32_t>(r->TargetId) >= GameLightCount) return;
    NztGameLight* light = GameLightList[r->TargetId];
    if (light == nullptr || light->light == nullptr) return;
    // A nonzero Param switches the light off and deactivates it; zero calls UpdateDistance on it
    // instead.
    if (r->Param != 0) {
        light->light->Active = 0;
        DeactivateLight(light->light);
    } else {
        light->UpdateDistance();
    }
}

void TextBoxAction(EventRecord* r) {
    NztBaseObject* owner = SceneOrCharacter(r->TargetKind, r->TargetId);
    // With no owner, Param 1 clears every text box and any other Param does nothing.
    if (owner == nullptr) {
        if (r->Param == 1) ResetTextBoxes();
        return;
    }
    if (r->Param == 1) {
        ResetObjectTextBoxes(owner);
        return;
    }
    // Only Param 0 opens a box, and only over a visible owner.
    if (r->Param != 0 || owner->visible == 0) return;
    // Value-initialised, so imagePath stays empty unless an image name is given, is plain and
    // fits.
    TextBoxRequest request{};
    // The box reads record values by slot: 5 text index, 0 and 1 position, 2 auto-size, 3
    // duration, 6 to 8 colour, 10 and 11 size.
    request.textIndex = r->ValueI(5);
    // An image name that does not fit, or is not a plain name, gives a box without an image.
    if (r->Text[0] != 0 && IsPlainName(r->Text) &&
        !FormatPath(request.imagePath, sizeof request.imagePath, "%s%s.Img", "MAPS/UI/", r->Text))
        request.imagePath[0] = 0;
    request.autoSize = r->ValueF(2) != 0.0f;
    request.duration = r->ValueF(3);
    request.width = r->ValueF(10);
    request.height = r->ValueF(11);
    request.x = r->ValueF(0);
    request.y = r->ValueF(1);
    request.colour[0] = r->ValueF(6);
    request.colour[1] = r->ValueF(7);
    request.colour[2] = r->ValueF(8);
    // Alpha is always 1; the record gives no alpha slot.
    request.colour[3] = 1.0f;
    OpenTextBox(owner, &request);
}

void BlockInputActionAction(EventRecord* r) {
    // Param is the game action index; a value outside kGameActionCount is ignored.
    if (r->Param < 0 || r->Param >= kGameActionCount) return;
    const uint32_t action = static_cast<uint32_t>(r->Param);
    // A nonzero Param2 unblocks the action; zero blocks it.
    if (r->Param2 != 0) {
        // Unblocked with its key state cleared, so a key held through the block does not fire.
        SetActionEnabled(action, true);
        if (KeyStates.actions != nullptr) KeyStates.actions[action] = 0;
    } else {
        SetActionEnabled(action, false);
    }
}

void AddRopeLinkAction(EventRecord* r) {
    NztBaseObject *a, *b;
    // Param and Param2 are one-based in the record and passed one lower, e.g. Param 1 gives 0.
    if (RopeEnds(*r, &a, &b)) CreateRopeLink(a, b, r->Param - 1, r->Param2 - 1, 0, 0);
}

void RemoveRopeLinkAction(EventRecord* r) {
    NztBaseObject *a, *b;
    // The same one-lower numbering, but each index follows its own object in the argument order.
    if (RopeEnds(*r, &a, &b)) RemoveRopeLink(a, r->Param - 1, b, r->Param2 - 1);
}
