/*
 * Runs timed moves, turns and pushes, called keys, that each yield a step vector every frame.
 * NztController keeps two parallel realloc'd arrays, keys and keyStates, of keyCount entries.
 * UpdateKeys advances each key by the frame time, computes its step and drops keys whose time has
 * run out. The free functions wrap add, delete and clear so that an event fires when the list
 * gains its first key or becomes empty. NztBaseObject and NztEventTrigger route their overrides
 * through these wrappers, and ApplyControllerKeys then applies each step to the object's angles or
 * position.
 */
#include "objects/controller.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/frameclock.h"
#include "objects/base3d.h"
#include "objects/objecthooks.h"
#include "objects/triggers.h"

namespace {

// realloc that treats running out of memory as the allocation failure it is.
template <typename T>
T* Resize(T* block, int32_t count) {
    // If the allocation fails, the old block stays allocated and the caller's pointer is left
    // untouched, because the assignment never happens.
    void* grown = std::realloc(block, sizeof(T) * static_cast<size_t>(count));
    if (grown == nullptr) throw std::bad_alloc();
    return static_cast<T*>(grown);
}

}  // namespace

// The frame clock's frame time is read on each UpdateKeys, so a key's progress follows real time,
// not a frame count.
NztController::NztController() : timeSource(&FrameTiming.frameTime) {}

NztController::~NztController() {
    FreeKeys();
}

NztController::NztController(const NztController& other) {
    *this = other;
}

NztController& NztController::operator=(const NztController& other) {
    // Without this guard, FreeKeys would release the source's arrays before they were copied.
    if (this == &other) return *this;
    FreeKeys();
    // When the source has no keys, this object ends empty, since FreeKeys already set keyCount to
    // 0.
    if (other.keyCount > 0) {
        keys = Resize<NztControllerKey>(nullptr, other.keyCount);
        keyStates = Resize<NztControllerKeyState>(nullptr, other.keyCount);
        std::copy(other.keys, other.keys + other.keyCount, keys);
        std::copy(other.keyStates, other.keyStates + other.keyCount, keyStates);
        keyCount = other.keyCount;
    }
    std::copy(other.output, other.output + 3, output);
    timeSource = other.timeSource;
    return *this;
}

void NztController::FreeKeys() {
    std::free(keys);
    std::free(keyStates);
    keys = nullptr;
    keyStates = nullptr;
    keyCount = 0;
}

NztControllerKeyState* NztController::AddKey(const NztControllerKey* key) {
    const int32_t count = keyCount + 1;
    keys = Resize(keys, count);
    keyStates = Resize(keyStates, count);
    keyCount = count;
    NztControllerKey& k = keys[count - 1];
    k = key != nullptr ? *key : NztControllerKey{};
    // A zero duration gets 1 to avoid dividing by zero; such a key is removed on its first update
    // anyway. A duration of 0.5 gives 2.
    k.inverseDuration = k.duration == 0.0f ? 1.0f : 1.0f / k.duration;
    NztControllerKeyState& state = keyStates[count - 1];
    state = NztControllerKeyState{};
    // The state carries the kind, so ApplyControllerKeys can work from the states alone.
    state.kind = k.kind;
    // The returned pointer is valid only until the next add or delete, because realloc may move
    // the block.
    return &state;
}

void NztController::DeleteKey(int32_t index) {
    // Callers pass indexes from their own loops, but an event script can name any key: an index
    // outside the list would move memory that is not ours.
    if (index < 0 || index >= keyCount) return;
    const int32_t count = keyCount - 1;
    if (count == 0) {
        FreeKeys();
        return;
    }
    // Shifting down keeps the order: deleting index 1 of 4 moves keys 2 and 3 to 1 and 2, and the
    // arrays shrink to 3.
    for (int32_t i = index; i < count; ++i) {
        keys[i] = keys[i + 1];
        keyStates[i] = keyStates[i + 1];
    }
    keys = Resize(keys, count);
    keyStates = Resize(keyStates, count);
    keyCount = count;
}

void NztController::ClearKeys() {
    FreeKeys();
}

void NztController::UpdateKeys() {
    const float dt = timeSource != nullptr ? *timeSource : 0.0f;
    // Walking backwards means deleting key i never skips a key that has not yet been visited.
    for (int32_t i = keyCount - 1; i >= 0; --i) {
        // The owner's DeleteKey may raise an event whose script changes the list.
        if (i >= keyCount) continue;
        const NztControllerKey& key = keys[i];
        NztControllerKeyState& state = keyStates[i];
        // A key is removed on the update after its elapsed time reaches the duration, so its final
        // step is applied once before it goes.
        if (state.elapsed >= key.duration) {
            DeleteKey(i);
            continue;
        }
        // Clamping elapsed to the duration makes t end at exactly 1.
        state.elapsed = state.elapsed + dt < key.duration ? state.elapsed + dt : key.duration;
        const float t = key.inverseDuration * state.elapsed;
        // Output is reset for each key and only turn keys write it, so after the loop it holds the
        // step of index 0, or zero if that key is not a turn.
        output[0] = output[1] = output[2] = 0.0f;
        switch (key.kind) {
            case ControllerKeyMove:
            case ControllerKeyTurn:
            case ControllerKeyMoveLocal:
                for (int axis = 0; axis < 3; ++axis) {
                    // Each step is the target so far minus what has already been given, so the
                    // steps add up exactly to vector. Example: vector 10, duration 2, dt 0.5 gives
                    // t 0.25 and a step of 2.5.
                    state.step[axis] = key.vector[axis] * t - state.accumulated[axis];
                    state.accumulated[axis] += state.step[axis];
                }
                if (key.kind == ControllerKeyTurn) {
                    for (int axis = 0; axis < 3; ++axis) output[axis] = state.step[axis];
                }
                break;
            case ControllerKeyPush:
            case ControllerKeyPushLocal:
                // A push fades linearly from the full vector to zero, whatever dt is: vector 4 at
                // t 0.25 gives a step of 3.
                for (int axis = 0; axis < 3; ++axis) state.step[axis] = key.vector[axis] * (1.0f - t);
                break;
            default:
                break;
        }
    }
}

NztControllerKeyState* AddKeyWithEvents(NztController& controller, NztEventObject& owner,
                                        const NztControllerKey* key) {
    // The event fires before the key is added, so handlers still see an empty list.
    if (controller.keyCount == 0) RaiseEvent(&owner, ControllerEventFirstKey);
    return controller.NztController::AddKey(key);
}

void DeleteKeyWithEvents(NztController& controller, NztEventObject& owner, int32_t index) {
    const int32_t before = controller.keyCount;
    controller.NztController::DeleteKey(index);
    // The event fires only when this call emptied a non-empty list; an out-of-range index leaves
    // the count unchanged.
    if (before != 0 && controller.keyCount == 0) RaiseEvent(&owner, ControllerEventKeysEmptied);
}

void ClearKeysWithEvents(NztController& controller, NztEventObject& owner) {
    if (controller.keyCount == 0) return;
    controller.FreeKeys();
    RaiseEvent(&owner, ControllerEventKeysEmptied);
}

// ---------------------------------------------------------------------------------------------
// Base objects

NztControllerKeyState* NztBaseObject::AddKey(const NztControllerKey* key) {
    return AddKeyWithEvents(*this, *this, key);
}

void NztBaseObject::DeleteKey(int32_t index) {
    DeleteKeyWithEvents(*this, *this, index);
}

void NztBaseObject::ClearKeys() {
    ClearKeysWithEvents(*this, *this);
}

void NztBaseObject::UpdateKeys() {
    // Objects report running keys on the 0.1 s tick only, so scripts are not flooded every frame.
    if (keyCount != 0 && FrameAccumulators.tickA == 0.0f) RaiseEvent(this, ControllerEventKeysRunning);
    NztController::UpdateKeys();
}

int32_t NztBaseObject::ApplyControllerKeys() {
    UpdateKeys();
    for (int32_t i = keyCount - 1; i >= 0; --i) {
        const NztControllerKeyState& state = keyStates[i];
        switch (state.kind) {
            case ControllerKeyTurn:
                AddAngles(state.step[0], state.step[1], state.step[2]);
                for (int axis = 0; axis < 3; ++axis) output[axis] = state.step[axis];
                break;
            case ControllerKeyMoveLocal:
            case ControllerKeyPushLocal:
                MoveLocal(state.step);
                break;
            case ControllerKeyMove:
            case ControllerKeyPush:
                for (int axis = 0; axis < 3; ++axis) {
                    // A nonzero axis lock freezes that axis for world-space moves only; local
                    // moves go through MoveLocal.
                    if (axisLocks[axis] == 0) Position[axis] += state.step[axis];
                }
                break;
            default:
                break;
        }
    }
    // Returns 1 while keys remain after the update.
    return keyCount != 0 ? 1 : 0;
}

void NztBaseObject::AddDisplacementKey(const NztBaseObject* other) {
    if (followDisplacement == 0 || other == nullptr) return;
    NztControllerKey key;
    key.kind = ControllerKeyPush;
    key.duration = 1.0f;
    // This adds a one-second fading push carrying the difference between the two objects'
    // motion[1] vectors.
    key.vector[0] = other->motion[1].x - motion[1].x;
    key.vector[1] = other->motion[1].y - motion[1].y;
    key.vector[2] = other->motion[1].z - motion[1].z;
    AddKey(&key);
}

// ---------------------------------------------------------------------------------------------
// Triggers

NztControllerKeyState* NztEventTrigger::AddKey(const NztControllerKey* key) {
    return AddKeyWithEvents(*this, *this, key);
}

void NztEventTrigger::DeleteKey(int32_t index) {
    DeleteKeyWithEvents(*this, *this, index);
}

void NztEventTrigger::ClearKeys() {
    ClearKeysWithEvents(*this, *this);
}

void NztEventTrigger::UpdateKeys() {
    // Unlike base objects, triggers report running keys on every update.
    if (keyCount != 0) RaiseEvent(this, ControllerEventKeysRunning);
    NztController::UpdateKeys();
}
