/*
 * Builds the byte images of the HUD-side records and two save formats: a length-prefixed block of
 * text, and a version word, a count and a list of fixed-size name entries. The Make functions
 * return bytes, and the Write functions store the same bytes at a path through WriteFileBytes.
 * Both save builders can cut their output short and can write a count that disagrees with the data
 * that follows, so the resulting bytes need not be well formed.
 */
#include "datakit/hud.h"

#include <cstring>

#include "core/binio.h"
#include "datakit/datakit.h"

namespace datakit {

namespace {
// Truncates to `keep` bytes; a negative keep, or one not below the current size, leaves the bytes
// whole: keep 3 on 8 bytes gives 3, keep -1 or 20 gives 8.
void Cut(std::vector<uint8_t>& bytes, int64_t keep) {
    if (keep >= 0 && size_t(keep) < bytes.size()) bytes.resize(size_t(keep));
}
}  // namespace

std::vector<uint8_t> MakeGameUIRecord(const GameUIRecord& record) {
    std::vector<uint8_t> bytes;
    BinWriter out(bytes);
    WriteGameUIRecord(out, record);
    return bytes;
}

std::vector<uint8_t> MakeGameMapRecord(const GameMapRecord& record) {
    std::vector<uint8_t> bytes;
    BinWriter out(bytes);
    WriteGameMapRecord(out, record);
    return bytes;
}

std::vector<uint8_t> MakeInventoryRecord(const InventoryRecord& record, const std::vector<InventoryItemRef>& items,
                                         bool withItems) {
    std::vector<uint8_t> bytes;
    BinWriter out(bytes);
    WriteInventoryRecord(out, record);
    // With withItems false the record is written alone, with no item list after it.
    if (withItems) WriteInventoryItemList(out, items);
    return bytes;
}

std::vector<uint8_t> MakeNuiSave(const NuiSpec& s) {
    std::vector<uint8_t> bytes;
    bytes.reserve(4 + s.text.size());
    // A negative length writes the text's real size; a set length is written as given, so length
    // 10 over 4 bytes of text stays 10.
    Put32(bytes, s.length >= 0 ? uint32_t(s.length) : uint32_t(s.text.size()));
    bytes.insert(bytes.end(), s.text.begin(), s.text.end());
    Cut(bytes, s.keepBytes);
    return bytes;
}

bool WriteNuiSave(const std::string& path, const NuiSpec& spec) { return WriteFileBytes(path, MakeNuiSave(spec)); }

std::vector<uint8_t> MakeIvtSave(const IvtSpec& s) {
    std::vector<uint8_t> bytes;
    Put32(bytes, s.version);
    // The count follows the same rule: negative writes the number of names, otherwise the given
    // count whatever the list holds.
    Put32(bytes, s.count >= 0 ? uint32_t(s.count) : uint32_t(s.names.size()));
    for (const std::string& name : s.names) {
        uint8_t entry[InventoryModelNameBytes] = {};
        // Each name goes into a zeroed entry of InventoryModelNameBytes and copies at most one
        // byte short of it, so longer names are cut and every entry keeps a trailing zero.
        std::memcpy(entry, name.data(), name.size() < sizeof entry - 1 ? name.size() : sizeof entry - 1);
        bytes.insert(bytes.end(), entry, entry + sizeof entry);
    }
    Cut(bytes, s.keepBytes);
    return bytes;
}

bool WriteIvtSave(const std::string& path, const IvtSpec& spec) { return WriteFileBytes(path, MakeIvtSave(spec)); }

}  // namespace datakit
