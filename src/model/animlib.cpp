/*
 * Keeps two tables: animation name records, found by name checksum and added when new, and the
 * list of every animation made by CreateAnim. DeleteAnim removes an animation from that list, and
 * clears the name record that still points at it.
 */
#include "model/animlib.h"

#include <cstdio>

#include "core/checksum.h"
#include "core/ownedlist.h"
#include "model/anim.h"

AnimNameRecord* AnimNameRecords = nullptr;
uint32_t AnimNameRecordCount = 0;
NztAnim** AnimList = nullptr;
uint32_t AnimCount = 0;
uint32_t AnimCapacity = 0;

namespace {

uint32_t AnimNameRecordCapacity = 0;

}  // namespace

// Matches on checksum alone, searching from the newest record back. An unseen name gets a zeroed
// record at the end, its name cut to fit. A null name counts as the empty string.
uint32_t GetAnimNameIndex(const char* name) {
    if (name == nullptr) name = "";
    const uint32_t checksum = NameChecksum(name);
    for (uint32_t i = AnimNameRecordCount; i-- > 0;)
        if (AnimNameRecords[i].Checksum == checksum) return i;
    GrowTable(AnimNameRecords, AnimNameRecordCount, AnimNameRecordCapacity);
    AnimNameRecord& record = AnimNameRecords[AnimNameRecordCount];
    record = AnimNameRecord{};
    std::snprintf(record.Name, sizeof record.Name, "%s", name);
    record.Checksum = checksum;
    return AnimNameRecordCount++;
}

void FreeAnimNameRecords() { FreeTable(AnimNameRecords, AnimNameRecordCount, AnimNameRecordCapacity); }

NztAnim* CreateAnim() {
    NztAnim* anim = new NztAnim();
    Append(AnimList, AnimCount, AnimCapacity, anim);
    return anim;
}

void DeleteAnim(NztAnim* anim) {
    // A null animation, or one not in AnimList, gets index -1 and is left alone, so it is never
    // deleted twice.
    const int32_t index = anim != nullptr ? IndexIn(AnimList, AnimCount, anim) : -1;
    if (index < 0) return;
    // A shared animation loaded by name loses its record's pointer with it.
    if (anim->NameIndex >= 0 && static_cast<uint32_t>(anim->NameIndex) < AnimNameRecordCount &&
        AnimNameRecords[anim->NameIndex].Anim == anim) {
        AnimNameRecords[anim->NameIndex].Anim = nullptr;
        AnimNameRecords[anim->NameIndex].UserCount = 0;
    }
    delete anim;
    CloseGap(AnimList, AnimCount, static_cast<uint32_t>(index));
    ShrinkIfAsked(AnimList, AnimCount, AnimCapacity, true);
}

void DeleteAllAnims() {
    while (AnimCount != 0) DeleteAnim(AnimList[AnimCount - 1]);
    FreeList(AnimList, AnimCount, AnimCapacity);
}
