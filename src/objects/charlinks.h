// What the rooms of the world (objects to world) ask of the characters and their spells, which stand
// on a higher floor. The character floor fills the table (InstallCharacterLinks) at start-up and
// whenever it makes a character, so the table is full while any character exists; an empty slot
// answers as if there were none.
#pragma once

#include <cstdint>

#include "objects/objectset.h"

class NztBaseObject;
class NztCollideObject;
class NztEntity;

struct CharacterLinkTable {
    NztCollideObject* (*asObject)(NztEntity* character);  // the character as the world object it is
    void (*castFrameSpell)(NztBaseObject* object, int32_t spell);  // casts and runs its effects
    void (*clearContactsWith)(NztBaseObject* object);     // every character forgets the object
    void (*clearContactsWithAll)(const ObjectSet& objects);  // every character forgets them all, in one pass
    // Every character within the radius gains life by amount x (1 - d^2/r^2) and hears event 33.
    void (*radialLifeChange)(float amount, const float point[3], float radiusSq);
};
extern CharacterLinkTable CharacterLinks;

inline NztCollideObject* CharacterObject(NztEntity* character) {
    return character != nullptr && CharacterLinks.asObject != nullptr ? CharacterLinks.asObject(character) : nullptr;
}
