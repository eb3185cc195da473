// The action stack: up to ten member functions of the character run once per frame, the most
// recently pushed first, and the per-frame life step that chooses the action of the current
// animation.
#include <algorithm>

#include "character/animslots.h"
#include "character/entity.h"
#include "core/frameclock.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/objecthooks.h"

using namespace animslot;

namespace {

constexpr uint32_t EventLeftHold = 57;

}  // namespace

void NztEntity::ClearActionSlots() {
    for (NztAction& slot : actionSlots) slot = NztAction{};
    actionCount = 0;
}

void NztEntity::ResetActions() {
    // A move cut off before its end gives the player (riding this character or being it) the
    // buttons back, as its own end would: nothing else would once the character stands.
    if (actionIdle == 0) {
        NztEntity* player = PlayerEntity;
        if (player != nullptr && (player == this || player->riddenEntity == this))
            player->animStateMachine = player->inputDriven;
    }
    ClearActionSlots();
    jumpSlot = 0;
    actionWord = 0;
    actionReset = 1;
    actionIdle = 1;
    airborne = 0;
    if (actionState == 1) {
        // The event may end the character: nothing of it is touched afterwards.
        if (!RaiseEventAndStay(this, EventLeftHold)) return;
    }
    actionState = 0;
    startHeight = 0.0f;
    skyDiveSpeed = 0.0f;
}

void NztEntity::PushAction(const NztAction& action) {
    const uint32_t count = std::min(actionCount, EntityActionCapacity);
    for (uint32_t i = count; i-- > 0;)
        if (actionSlots[i] == action) return;
    // A full stack takes no more: the moves never need more than a few slots.
    if (count >= EntityActionCapacity) return;
    actionSlots[count] = action;
    actionCount = count + 1;
}

void NztEntity::RemoveAction(const NztAction& action) {
    const uint32_t count = std::min(actionCount, EntityActionCapacity);
    for (uint32_t i = count; i-- > 0;) {
        if (!(actionSlots[i] == action)) continue;
        for (uint32_t k = i; k + 1 < count; ++k) actionSlots[k] = actionSlots[k + 1];
        actionCount = count - 1;
        actionSlots[actionCount] = NztAction{};
        return;
    }
}

void NztEntity::ResetControlState() {
    contact = 0;
    contactObject = nullptr;
    contactLink = nullptr;
    probeShape = &probeBlock;
}

void NztEntity::SelectAction() {
    // Out of the water the character breathes, whatever steers it (the buttons, an order, a script
    // that took the player's control, a move of the stack): a swim that ended out of breath leaves
    // it drowning on dry land no longer.
    if (inWater == 0) reserve = 200.0f;
    if (reserve <= 0.0f) {
        // Drowning takes life by game time, as the air ran out by it.
        life -= drainRate * 0.25f * FrameTiming.frameFactor;
        const float capped = std::min(life, maxLife);
        life = capped > 0.0f ? capped : 0.0f;
    }
    if (life > 0.0f) {
        dead = 0;
    } else if (dead == 0) {
        // The events of letting go of the target and the death event may end the character (a
        // record that removes the dead): nothing of it is touched afterwards.
        const uint32_t self = EventObjectHandle(this);
        if (target != nullptr) {
            SetTarget(nullptr);
            if (!StillThere(this, self)) return;
        }
        if (!RaiseEventAndStay(this, EntityEventDeath)) return;
        dead = 1;
    }
    if (actionIdle == 0) return;
    const NztAnim* anim = currentAnim;
    if (anim == nullptr) return;
    auto is = [&](uint32_t slot) { return mesh != nullptr && slot < mesh->AnimSlots.size() && mesh->AnimSlots[slot] == anim; };
    if (anim->JumpStartFlag != 0) {
        if (flying == 0) PushAction(MakeAction(&NztEntity::ActJump));
    } else if (is(JumpHandUpBig01)) {
        PushAction(MakeAction(&NztEntity::ActJumpHandUpBig));
    } else if (is(JumpHandAway01)) {
        PushAction(MakeAction(&NztEntity::ActJumpHandAway));
    } else if (is(ClimbJumpUp01)) {
        PushAction(MakeAction(&NztEntity::ActClimbJumpUp));
    } else if (is(ClimbJumpDown01)) {
        PushAction(MakeAction(&NztEntity::ActClimbJumpDown));
    } else if (is(ClimbJumpLeft01)) {
        PushAction(MakeAction(&NztEntity::ActClimbJumpLeft));
    } else if (is(ClimbJumpRight01)) {
        PushAction(MakeAction(&NztEntity::ActClimbJumpRight));
    } else if (is(ClimbJumpBack01)) {
        PushAction(MakeAction(&NztEntity::ActClimbJumpBack));
    } else if (is(ClimbEndUp)) {
        PushAction(MakeAction(&NztEntity::ActClimbEndUp));
    } else if (anim->DiveStartFlag != 0) {
        PushAction(MakeAction(&NztEntity::ActDive));
    } else if (is(FallDown)) {
        PushAction(MakeAction(&NztEntity::ActFallDown));
    }
}
