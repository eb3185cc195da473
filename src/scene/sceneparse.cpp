// Scene file reading into a SceneData and writing a SceneData back: the byte layout alone. What the
// fields mean to the world is in scene.cpp.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/binio.h"
#include "effects/rope.h"
#include "objects/posing.h"
#include "scene/scene.h"

namespace {

// Parsing state: the source named in the one diagnostic line, the chunk being read.
struct Parse {
    BinReader& in;
    const char* source;
    // The chunk named in the diagnostic line; it starts as "header", so a bad or missing version
    // word is reported against the header.
    const char* chunk = "header";
    // Set by the first fault, so each parse prints at most one line on stderr, however many
    // callers pass the failure up.
    bool failed = false;

    // Always answers false, so a reader can end with "return p.Fail(...)"; the message names the
    // source, "(memory)" for a snapshot, and the chunk being read.
    bool Fail(const char* fault) {
        if (!failed)
            std::fprintf(stderr, "scene: %s: %s chunk: %s; the scene is not loaded\n", source ? source : "(memory)",
                         chunk, fault);
        failed = true;
        return false;
    }
    // Used whenever the reader's Ok turns false, that is, when a read ran past the end of the
    // source.
    bool Short() { return Fail("the file ends early"); }
    // A count of records of recordBytes each that must fit in what is left.
    bool Count(uint32_t* count, uint64_t recordBytes, const char* what) {
        *count = in.U32();
        // The count word itself may be missing; this is reported as a short file, not as a count
        // that does not fit.
        if (!in.Ok()) return Short();
        if (!in.Fits(*count, recordBytes)) {
            char fault[128];
            std::snprintf(fault, sizeof fault, "%u %s do not fit in the %llu bytes left", *count, what,
                          static_cast<unsigned long long>(in.Remaining()));
            return Fail(fault);
        }
        return true;
    }
};

// The stored event record size by file version. For example, 10250 gives 940, 10252 gives 944, and
// 10253 to 10262 give 948.
uint32_t EventRecordBytesFor(uint32_t version) {
    if (version < 10252) return 940;
    if (version == 10252) return 944;
    return 948;
}

void ReadFloats(BinReader& in, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = in.F32();
}

// The count is checked against the size of one in-memory UserProperty before the vector is
// resized, so a huge count cannot allocate past the bytes left.
bool ReadProperties(Parse& p, std::vector<UserProperty>* out) {
    uint32_t count = 0;
    if (!p.Count(&count, sizeof(UserProperty), "user properties")) return false;
    out->resize(count);
    for (UserProperty& u : *out) {
        p.in.Text(u.name);
        u.intValue = p.in.I32();
        u.floatValue = p.in.F32();
    }
    // This idiom recurs throughout: true while the reader is still good, otherwise one "ends
    // early" report and false.
    return p.in.Ok() || p.Short();
}

// The records are kept raw in the file's own layout; recordBytes records which layout, so
// GiveSceneEvents can upgrade them later with SceneFileVersion.
bool ReadEvents(Parse& p, uint32_t version, SceneEvents* out) {
    out->recordBytes = EventRecordBytesFor(version);
    if (!p.Count(&out->count, out->recordBytes, "event records")) return false;
    // Tested after the fit check, so a count that fits the bytes is still refused above 65536
    // records.
    if (out->count > SceneEventLimit) return p.Fail("more event records on one object than an object takes");
    // The product is taken in 64 bits; the limit check above keeps it at most 65536 records of 948
    // bytes.
    out->bytes.resize(uint64_t{out->count} * out->recordBytes);
    p.in.Read(out->bytes.data(), out->bytes.size());
    return p.in.Ok() || p.Short();
}

// Only the 48 bytes of position and the 3x3 rotation; the flag words come separately, and their
// order differs for the player.
void ReadPlacement(BinReader& in, ScenePlacement* place) {
    ReadFloats(in, place->position, 3);
    ReadFloats(in, place->rotation, 9);
}

// Range, size, A, B, C, object word, active, visible: the order of scene objects and characters.
void ReadObjectWords(BinReader& in, ScenePlacement* place) {
    place->range = in.F32();
    place->size = in.F32();
    place->flagA = in.U32();
    place->flagB = in.U32();
    place->flagC = in.U32();
    place->objectWord = in.U32();
    place->active = in.U32();
    place->visible = in.U32();
}

// A nested layout: animated 0 stores one word, count 0 stores two, and slot1 or slot2 at -1 omits
// that slot's fields. For example, animated 1, count 2, slot1 3, slot2 -1 stores 20 bytes plus one
// name.
bool ReadAnimation(Parse& p, SceneAnimation* anim) {
    BinReader& in = p.in;
    anim->animated = in.U32();
    if (anim->animated != 0) {
        anim->count = in.U32();
        if (anim->count != 0) {
            anim->slot1 = in.I32();
            anim->slot2 = in.I32();
            // The frame belongs to slot1 alone, so it is present only with that slot.
            if (anim->slot1 != -1) {
                anim->frame = in.U32();
                in.Text(anim->name1);
            }
            if (anim->slot2 != -1) in.Text(anim->name2);
        }
    }
    return in.Ok() || p.Short();
}

// Both lists are count-prefixed, with 4 bytes per bone index and 16 per bone record; each count is
// checked before its resize.
bool ReadRecordLists(Parse& p, SceneRecordLists* lists) {
    uint32_t count = 0;
    if (!p.Count(&count, 4, "bone indices")) return false;
    lists->first.resize(count);
    for (uint32_t& v : lists->first) v = p.in.U32();
    if (!p.Count(&count, SceneBoneRecordBytes, "bone records")) return false;
    lists->bones.resize(count);
    for (auto& b : lists->bones) p.in.Read(b.data(), b.size());
    return p.in.Ok() || p.Short();
}

// Before 10262 fixed records were written field by field; the bytes are the same but for counters
// older than 10252, whose word at offset 20 came twice (the second one counts).
bool ReadCounter(Parse& p, uint32_t version, CounterRecord* record) {
    // Files older than 10252 hold CounterRecordBytes + 4 bytes. Offsets 0-19 are read, the first
    // copy of the word at 20 is skipped, and the second copy continues the record.
    uint8_t bytes[CounterRecordBytes];
    if (version < 10252) {
        p.in.Read(bytes, 20);
        p.in.Skip(4);
        p.in.Read(bytes + 20, CounterRecordBytes - 20);
    } else {
        p.in.Read(bytes, CounterRecordBytes);
    }
    if (!p.in.Ok()) return p.Short();
    // The record goes through a reader bounded to exactly CounterRecordBytes, so ReadCounterRecord
    // cannot reach into the following event count.
    BinReader r(bytes, sizeof bytes);
    return ReadCounterRecord(r, record) || p.Short();
}

// The chunks come in one fixed order with no headers, so each must be read whole before the next.
// Each chunk sets p.chunk first, so a fault names where it happened.
bool ParseChunks(Parse& p, SceneData* s) {
    BinReader& in = p.in;
    s->version = in.U32();
    if (!in.Ok()) return p.Short();
    // Checked before any chunk is read; later layout choices, such as the event sizes and the
    // counter word, rely on v being in 10248..10262.
    if (s->version < SceneVersionOldest || s->version > SceneVersionCurrent) {
        char fault[64];
        std::snprintf(fault, sizeof fault, "version %u is not one of 10248 to 10262", s->version);
        return p.Fail(fault);
    }
    const uint32_t v = s->version;

    p.chunk = "sky objects";
    s->hasSkyNames = in.U32();
    // Any nonzero flag counts as present and is kept as read; the writer writes it back unchanged.
    if (s->hasSkyNames) {
        in.Text(s->skyName);
        in.Text(s->sunName);
        in.Text(s->moonName);
    }
    if (!in.Ok()) return p.Short();

    p.chunk = "camera";
    s->camera.present = in.U32();
    // An absent camera leaves the defaults: mode 1, origin, identity rotation and field of view
    // 0.3.
    if (s->camera.present) {
        s->camera.mode = in.U32();
        ReadFloats(in, s->camera.position, 3);
        ReadFloats(in, s->camera.rotation, 9);
        s->camera.fieldOfView = in.F32();
    }
    if (!in.Ok()) return p.Short();

    p.chunk = "player";
    ScenePlayer& pl = s->player;
    // With placed clear, the position and rotation keep their defaults, but the flag words below
    // always follow.
    pl.placed = in.U32();
    if (pl.placed) ReadPlacement(in, &pl.place);
    // The player's order is A, B, C, object word, range, size, active, visible. That is not
    // ReadObjectWords' order, so that helper is not used here.
    pl.place.flagA = in.U32();
    pl.place.flagB = in.U32();
    pl.place.flagC = in.U32();
    pl.place.objectWord = in.U32();
    pl.place.range = in.F32();
    pl.place.size = in.F32();
    pl.place.active = in.U32();
    pl.place.visible = in.U32();
    in.Read(pl.record.data(), pl.record.size());
    if (!in.Ok()) return p.Short();
    if (!ReadRecordLists(p, &pl.lists)) return false;
    pl.lifePresent = in.U32();
    // Life, reserve and the state word are stored only when lifePresent is set; otherwise they
    // stay 0.
    if (pl.lifePresent) {
        pl.life = in.F32();
        pl.reserve = in.F32();
        pl.stateWord = in.U32();
    }
    if (!in.Ok()) return p.Short();
    if (!ReadProperties(p, &pl.properties) || !ReadEvents(p, v, &pl.events)) return false;

    p.chunk = "sky settings";
    s->hasSkySettings = in.U32();
    if (s->hasSkySettings) {
        SceneSkySettings& k = s->sky;
        k.skyOn = in.U32();
        k.timeOfDay = in.F32();
        k.sunTilt = in.F32();
        k.sunRoll = in.F32();
        k.timeRunning = in.U32();
        k.midSpeed = in.F32();
        k.outerSpeed = in.F32();
        k.lensFlares = in.U32();
        k.fog = in.U32();
        // Six RGB triples, read as 18 consecutive floats into the colours array.
        ReadFloats(in, &k.colours[0][0], 18);
    }
    if (!in.Ok()) return p.Short();

    p.chunk = "music play-list";
    s->hasPlaylist = in.U32();
    if (s->hasPlaylist) {
        in.Text(s->playlistName);
        uint32_t count = 0;
        if (!in.Ok()) return p.Short();
        // Each track is bounded at 256 bytes for the fit check.
        if (!p.Count(&count, 256, "tracks")) return false;
        s->tracks.resize(count);
        for (auto& t : s->tracks) in.Text(t.data(), t.size(), 256);
    }
    if (!in.Ok()) return p.Short();

    // The smallest element of each list, for the count checks.
    p.chunk = "scene objects";
    s->hasScnObjects = in.U32();
    // The presence word is checked first, so a source that ends exactly here is reported as short
    // rather than as a bad count.
    if (!in.Ok()) return p.Short();
    if (s->hasScnObjects) {
        uint32_t count = 0;
        // The fewest bytes one scene object takes, with empty properties, events and animation, so
        // a count too large for the bytes left is refused before the resize.
        if (!p.Count(&count, 256 + 8 + 48 + 32 + 24 + 8 + 4, "scene objects")) return false;
        s->scnObjects.resize(count);
        for (SceneScnObject& o : s->scnObjects) {
            in.Text(o.model);
            o.number = in.U32();
            // Two spare words; the writer stores 1 and 0 there.
            in.Skip(8);  // two spare words
            ReadPlacement(in, &o.place);
            ReadObjectWords(in, &o.place);
            o.params[0] = in.F32();
            o.params[1] = in.F32();
            o.wave = in.F32();
            o.params[2] = in.F32();
            o.params[3] = in.F32();
            o.rotationPending = in.U32();
            // Checked before the wave tests, so a short read is not reported as a bad spread
            // value.
            if (!in.Ok()) return p.Short();
            // The spread scales every vertex's phase of the type's mesh: one that is not a number,
            // or too large for the phases to hold, would leave every object of the type with no
            // shape at all.
            if (!std::isfinite(o.wave)) return p.Fail("a scene object's wave spread is not a number");
            // NaN and infinities are refused by the test above; a finite spread must also stay
            // within MeshWaveSpreadLimit in magnitude.
            if (std::fabs(o.wave) > MeshWaveSpreadLimit)
                return p.Fail("a scene object's wave spread is too large for its phases");
            if (!ReadProperties(p, &o.properties) || !ReadEvents(p, v, &o.events) || !ReadAnimation(p, &o.anim))
                return false;
        }
    }

    p.chunk = "characters";
    s->hasCharacters = in.U32();
    if (!in.Ok()) return p.Short();
    if (s->hasCharacters) {
        uint32_t count = 0;
        // The fewest bytes one character takes, including its 160-byte record and the empty list
        // counts.
        if (!p.Count(&count, 256 + 4 + 48 + 32 + SceneCharacterRecordBytes + 8 + 4 + 4 + 8, "characters"))
            return false;
        s->characters.resize(count);
        for (SceneCharacter& c : s->characters) {
            in.Text(c.type);
            c.number = in.U32();
            ReadPlacement(in, &c.place);
            ReadObjectWords(in, &c.place);
            in.Read(c.record.data(), c.record.size());
            if (!in.Ok()) return p.Short();
            if (!ReadProperties(p, &c.properties) || !ReadEvents(p, v, &c.events) || !ReadAnimation(p, &c.anim))
                return false;
            // The speed factor comes after the animation block, so its position depends on how
            // many animation fields were stored.
            c.speedFactor = in.F32();
            if (!in.Ok()) return p.Short();
            if (!ReadRecordLists(p, &c.lists)) return false;
        }
    }

    p.chunk = "game lights";
    s->hasGameLights = in.U32();
    if (!in.Ok()) return p.Short();
    if (s->hasGameLights) {
        uint32_t count = 0;
        // Each light takes exactly GameLightRecordBytes; a false from ReadGameLightRecord is
        // reported as short.
        if (!p.Count(&count, GameLightRecordBytes, "game lights")) return false;
        s->gameLights.resize(count);
        for (GameLightRecord& g : s->gameLights)
            if (!ReadGameLightRecord(in, &g)) return p.Short();
    }

    p.chunk = "trigger zones";
    s->hasTriggers = in.U32();
    if (!in.Ok()) return p.Short();
    if (s->hasTriggers) {
        uint32_t count = 0;
        // The name, 15 floats (position, half sizes, rotation), the active word and an event count
        // of at least 4 bytes.
        if (!p.Count(&count, 256 + 60 + 4 + 4, "trigger zones")) return false;
        s->triggers.resize(count);
        for (SceneTrigger& t : s->triggers) {
            in.Text(t.name);
            ReadFloats(in, t.position, 3);
            ReadFloats(in, t.halfSizes, 3);
            ReadFloats(in, t.rotation, 9);
            t.active = in.U32();
            if (!in.Ok()) return p.Short();
            if (!ReadEvents(p, v, &t.events)) return false;
        }
    }

    p.chunk = "game interfaces";
    s->hasGameUIs = in.U32();
    if (!in.Ok()) return p.Short();
    if (s->hasGameUIs) {
        uint32_t count = 0;
        // A spare word, the 888-byte record and an event count.
        if (!p.Count(&count, 4 + SceneGameUIRecordBytes + 4, "game interfaces")) return false;
        s->gameUIs.resize(count);
        for (SceneGameUI& g : s->gameUIs) {
            // The writer stores 1 in this spare word.
            in.Skip(4);  // spare word
            in.Read(g.record.data(), g.record.size());
            if (!in.Ok()) return p.Short();
            if (!ReadEvents(p, v, &g.events)) return false;
        }
    }

    p.chunk = "counters";
    s->hasCounters = in.U32();
    if (!in.Ok()) return p.Short();
    if (s->hasCounters) {
        uint32_t count = 0;
        // The current record size plus an event count. Older counters carry 4 more bytes, which
        // ReadCounter's own reads check.
        if (!p.Count(&count, CounterRecordBytes + 4, "counters")) return false;
        s->counters.resize(count);
        for (SceneCounter& c : s->counters)
            if (!ReadCounter(p, v, &c.record) || !ReadEvents(p, v, &c.events)) return false;
    }

    p.chunk = "inventories";
    s->hasInventories = in.U32();
    if (!in.Ok()) return p.Short();
    if (s->hasInventories) {
        uint32_t count = 0;
        // The record, plus the 4-byte event count and at least 4 bytes of item list.
        if (!p.Count(&count, SceneInventoryRecordBytes + 8, "inventories")) return false;
        s->inventories.resize(count);
        for (SceneInventory& inv : s->inventories) {
            in.Read(inv.record.data(), inv.record.size());
            if (!in.Ok()) return p.Short();
            if (!ReadEvents(p, v, &inv.events)) return false;
            // A failing item list with the reader still good means a bad count, not a short file;
            // the two are reported apart.
            if (!ReadInventoryItemList(in, &inv.items))
                return in.Ok() ? p.Fail("the inventory items do not fit in the bytes left") : p.Short();
        }
    }

    p.chunk = "game maps";
    s->hasGameMaps = in.U32();
    if (!in.Ok()) return p.Short();
    if (s->hasGameMaps) {
        uint32_t count = 0;
        if (!p.Count(&count, SceneGameMapRecordBytes, "game maps")) return false;
        s->gameMaps.resize(count);
        // Game map records are kept raw and decoded only when the scene is applied.
        for (auto& m : s->gameMaps) in.Read(m.data(), m.size());
    }
    if (!in.Ok()) return p.Short();

    p.chunk = "image panel";
    s->hasPanel = in.U32();
    if (s->hasPanel) {
        in.Text(s->panel.objectName);
        in.Text(s->panel.imageName);
        ReadFloats(in, s->panel.rect, 4);
    }
    if (!in.Ok()) return p.Short();

    p.chunk = "environment zones";
    std::string fault;
    // The zone reader explains its refusal in fault; if the reader ran short instead, the
    // short-file message is used.
    if (!ReadEnvironmentZoneSection(in, &s->zones, &fault))
        return in.Ok() ? p.Fail(fault.c_str()) : p.Short();

    p.chunk = "global events";
    s->hasGlobalEvents = in.U32();
    if (!in.Ok()) return p.Short();
    // With the flag clear, globalEvents keeps its default count of 0.
    if (s->hasGlobalEvents && !ReadEvents(p, v, &s->globalEvents)) return false;

    p.chunk = "settings-screen images";
    s->hasSettingsImages = in.U32();
    if (s->hasSettingsImages) {
        // The block is 1812 bytes; only the last byte of each of the first seven 256-byte paths is
        // forced to zero. For example, the seventh path ends at 6*256+255 = 1791.
        in.Read(s->settingsImages.data(), s->settingsImages.size());
        // Seven 256-byte paths: each ends in a zero whatever the file holds.
        for (int i = 0; i < 7; ++i) s->settingsImages[i * 256 + 255] = 0;
    }
    if (!in.Ok()) return p.Short();

    // The rope chunk is kept as stored for the rope code, which makes its links when the scene is
    // applied; here it is only read through to know it is whole, and where it ends.
    p.chunk = "rope links";
    // The rope chunk is last, so it takes every byte left. It is then read through its own reader
    // to check it is whole.
    s->ropeChunk.resize(in.Remaining());
    if (!in.Read(s->ropeChunk.data(), s->ropeChunk.size())) return p.Short();
    BinReader ropes(s->ropeChunk.data(), s->ropeChunk.size());
    int32_t count = 0;
    std::vector<RopeLinkRecord> records;
    // A rope chunk that does not parse is reported as a file that ends early.
    if (!ReadRopeLinkChunk(ropes, &count, &records)) return p.Short();
    // Only the bytes the rope reader used are kept; anything after them is not stored and is not
    // written back.
    s->ropeChunk.resize(ropes.Position());
    return true;
}

// SceneEvents from TakeSceneEvents are reset to the default 948, so captured events always pass;
// only event data parsed from older layouts is written as a count of 0.
void WriteEvents(BinWriter& out, const SceneEvents& events) {
    // Records of an older layout are never written back: the loader upgrades what it keeps.
    if (events.recordBytes != 948) {
        out.U32(0);
        return;
    }
    out.U32(events.count);
    out.Bytes(events.bytes.data(), events.bytes.size());
}

// Each property takes 264 bytes: a 256-byte name, an int and a float.
void WriteProperties(BinWriter& out, const std::vector<UserProperty>& properties) {
    out.U32(static_cast<uint32_t>(properties.size()));
    for (const UserProperty& u : properties) {
        out.Text(u.name, 256);
        out.I32(u.intValue);
        out.F32(u.floatValue);
    }
}

void WriteFloats(BinWriter& out, const float* v, int n) {
    for (int i = 0; i < n; ++i) out.F32(v[i]);
}

// The order matches ReadObjectWords, not the player's.
void WriteObjectWords(BinWriter& out, const ScenePlacement& p) {
    out.F32(p.range);
    out.F32(p.size);
    for (uint32_t w : {p.flagA, p.flagB, p.flagC, p.objectWord, p.active, p.visible}) out.U32(w);
}

// Mirrors ReadAnimation: the same short cuts at animated 0, count 0 and slots at -1.
void WriteAnimation(BinWriter& out, const SceneAnimation& a) {
    out.U32(a.animated);
    if (!a.animated) return;
    out.U32(a.count);
    if (a.count == 0) return;
    out.I32(a.slot1);
    out.I32(a.slot2);
    if (a.slot1 != -1) {
        out.U32(a.frame);
        out.Text(a.name1, 256);
    }
    if (a.slot2 != -1) out.Text(a.name2, 256);
}

void WriteRecordLists(BinWriter& out, const SceneRecordLists& lists) {
    out.U32(static_cast<uint32_t>(lists.first.size()));
    for (uint32_t w : lists.first) out.U32(w);
    out.U32(static_cast<uint32_t>(lists.bones.size()));
    for (const auto& b : lists.bones) out.Bytes(b.data(), b.size());
}

}  // namespace

// out is reset first, so fields absent from the file keep SceneData's defaults instead of
// leftovers from a previous parse.
bool ParseScene(BinReader& in, const char* source, SceneData* out) {
    Parse p{in, source};
    *out = SceneData();
    return ParseChunks(p, out);
}

// The version is always written as 10262. Several presence words are written as 1 whatever the has
// flags hold: camera, player placement and life, every object list, global events and settings
// images. So a parsed scene with absent chunks is written back with their default values present.
void WriteSceneData(BinWriter& out, const SceneData& s) {
    out.U32(SceneVersionCurrent);
    out.U32(s.hasSkyNames);
    if (s.hasSkyNames) {
        out.Text(s.skyName, 256);
        out.Text(s.sunName, 256);
        out.Text(s.moonName, 256);
    }
    // The camera is always stored as present, with its mode, placement and field of view.
    out.U32(1);
    out.U32(s.camera.mode);
    WriteFloats(out, s.camera.position, 3);
    WriteFloats(out, s.camera.rotation, 9);
    out.F32(s.camera.fieldOfView);

    const ScenePlayer& pl = s.player;
    // The player is always stored as placed.
    out.U32(1);
    WriteFloats(out, pl.place.position, 3);
    WriteFloats(out, pl.place.rotation, 9);
    for (uint32_t w : {pl.place.flagA, pl.place.flagB, pl.place.flagC, pl.place.objectWord}) out.U32(w);
    out.F32(pl.place.range);
    out.F32(pl.place.size);
    out.U32(pl.place.active);
    out.U32(pl.place.visible);
    out.Bytes(pl.record.data(), pl.record.size());
    WriteRecordLists(out, pl.lists);
    // Life is always stored as present, even when the parsed lifePresent was 0; the zeros it kept
    // are written.
    out.U32(1);
    out.F32(pl.life);
    out.F32(pl.reserve);
    out.U32(pl.stateWord);
    WriteProperties(out, pl.properties);
    WriteEvents(out, pl.events);

    out.U32(s.hasSkySettings);
    if (s.hasSkySettings) {
        const SceneSkySettings& k = s.sky;
        out.U32(k.skyOn);
        out.F32(k.timeOfDay);
        out.F32(k.sunTilt);
        out.F32(k.sunRoll);
        out.U32(k.timeRunning);
        out.F32(k.midSpeed);
        out.F32(k.outerSpeed);
        out.U32(k.lensFlares);
        out.U32(k.fog);
        WriteFloats(out, &k.colours[0][0], 18);
    }

    out.U32(s.hasPlaylist);
    if (s.hasPlaylist) {
        out.Text(s.playlistName, 256);
        out.U32(static_cast<uint32_t>(s.tracks.size()));
        for (const auto& t : s.tracks) out.Text(t.data(), 256);
    }

    // With hasScnObjects clear, the list is empty, so this writes a present chunk with a count of
    // 0.
    out.U32(1);
    out.U32(static_cast<uint32_t>(s.scnObjects.size()));
    for (const SceneScnObject& o : s.scnObjects) {
        out.Text(o.model, 256);
        out.U32(o.number);
        // The two spare words that ParseChunks skips.
        out.U32(1);
        out.U32(0);
        WriteFloats(out, o.place.position, 3);
        WriteFloats(out, o.place.rotation, 9);
        WriteObjectWords(out, o.place);
        out.F32(o.params[0]);
        out.F32(o.params[1]);
        out.F32(o.wave);
        out.F32(o.params[2]);
        out.F32(o.params[3]);
        out.U32(o.rotationPending);
        WriteProperties(out, o.properties);
        WriteEvents(out, o.events);
        WriteAnimation(out, o.anim);
    }

    out.U32(1);
    out.U32(static_cast<uint32_t>(s.characters.size()));
    for (const SceneCharacter& c : s.characters) {
        out.Text(c.type, 256);
        out.U32(c.number);
        WriteFloats(out, c.place.position, 3);
        WriteFloats(out, c.place.rotation, 9);
        WriteObjectWords(out, c.place);
        out.Bytes(c.record.data(), c.record.size());
        WriteProperties(out, c.properties);
        WriteEvents(out, c.events);
        WriteAnimation(out, c.anim);
        out.F32(c.speedFactor);
        WriteRecordLists(out, c.lists);
    }

    out.U32(1);
    out.U32(static_cast<uint32_t>(s.gameLights.size()));
    for (const GameLightRecord& g : s.gameLights) WriteGameLightRecord(out, g);

    out.U32(1);
    out.U32(static_cast<uint32_t>(s.triggers.size()));
    for (const SceneTrigger& t : s.triggers) {
        out.Text(t.name, 256);
        WriteFloats(out, t.position, 3);
        WriteFloats(out, t.halfSizes, 3);
        WriteFloats(out, t.rotation, 9);
        out.U32(t.active);
        WriteEvents(out, t.events);
    }

    out.U32(1);
    out.U32(static_cast<uint32_t>(s.gameUIs.size()));
    for (const SceneGameUI& g : s.gameUIs) {
        // The spare word before each game interface record.
        out.U32(1);
        out.Bytes(g.record.data(), g.record.size());
        WriteEvents(out, g.events);
    }

    out.U32(1);
    out.U32(static_cast<uint32_t>(s.counters.size()));
    for (const SceneCounter& c : s.counters) {
        // Counters are always written in the current layout, without the doubled word of files
        // older than 10252.
        WriteCounterRecord(out, c.record);
        WriteEvents(out, c.events);
    }

    out.U32(1);
    out.U32(static_cast<uint32_t>(s.inventories.size()));
    for (const SceneInventory& inv : s.inventories) {
        out.Bytes(inv.record.data(), inv.record.size());
        WriteEvents(out, inv.events);
        WriteInventoryItemList(out, inv.items);
    }

    out.U32(1);
    out.U32(static_cast<uint32_t>(s.gameMaps.size()));
    for (const auto& m : s.gameMaps) out.Bytes(m.data(), m.size());

    out.U32(s.hasPanel);
    if (s.hasPanel) {
        out.Text(s.panel.objectName, 64);
        out.Text(s.panel.imageName, 256);
        WriteFloats(out, s.panel.rect, 4);
    }

    WriteEnvironmentZoneSection(out, s.zones);

    // Always present; the default event list writes a count of 0.
    out.U32(1);
    WriteEvents(out, s.globalEvents);

    // Always present; a scene that had no images writes 1812 zero bytes.
    out.U32(1);
    out.Bytes(s.settingsImages.data(), s.settingsImages.size());

    // The rope bytes as kept by the parse or set by the capture; the default is a single zero
    // count.
    out.Bytes(s.ropeChunk.data(), s.ropeChunk.size());
}
