/*
 * Moves event records between their file layout and memory, and brings records from older file
 * versions up to the current layout. ParseEventRecords looks up the record size for the file
 * version and checks that the count fits the data before it grows the vector. It then reads each
 * record in pieces, filling defaults for fields that older versions lack. For each record it
 * clears the run-time argument handles, terminates the text fields and passes older records to
 * UpgradeEventRecord.
 */
#include "objects/eventrecord.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/binio.h"

// The value slots are shared by float and integer uses: the float accessors copy the slot's four
// bytes bitwise, so a float stored by SetValueF reads back with the same bits and no numeric
// conversion.
float EventRecord::ValueF(int i) const {
    float v;
    std::memcpy(&v, &Values[i], 4);
    return v;
}
int32_t EventRecord::ValueI(int i) const { return static_cast<int32_t>(Values[i]); }
void EventRecord::SetValueF(int i, float v) { std::memcpy(&Values[i], &v, 4); }
void EventRecord::SetValueI(int i, int32_t v) { Values[i] = static_cast<uint32_t>(v); }

// The memset zeroes every byte, padding and text fields included, before the record is armed with
// State 1 and value slots 4 and 6 to 9 set to 1.0f and slot 5 to integer 1.
EventRecord BlankEventRecord() {
    EventRecord r;
    std::memset(&r, 0, sizeof r);
    r.Event = EventCodeNone;
    r.State = 1.0f;
    r.SetValueF(4, 1.0f);
    r.SetValueI(5, 1);
    for (int i = 6; i <= 9; ++i) r.SetValueF(i, 1.0f);
    return r;
}

// A text read from a file without a terminator still ends inside its array; its last character is
// lost.
void TerminateEventRecordTexts(EventRecord& r) {
    r.ParamName[sizeof r.ParamName - 1] = 0;
    r.Text[sizeof r.Text - 1] = 0;
    r.Text2[sizeof r.Text2 - 1] = 0;
    r.ShortName[sizeof r.ShortName - 1] = 0;
}

// Returns 0 for versions outside the supported range, which ParseEventRecords reports as an error.
// Each four-byte step matches a field the file gains: Min from 10252 (944 bytes) and Max from
// 10253 (948 bytes).
size_t EventRecordFileBytes(uint32_t version) {
    if (version < EventRecordFirstVersion || version > EventRecordCurrentVersion) return 0;
    if (version <= 10251) return 940;
    if (version == 10252) return 944;
    return 948;
}

namespace {

void SetText(char* field, size_t bytes, const char* text) { std::snprintf(field, bytes, "%s", text); }

// The renumbering steps move a stored number up by one; the largest number stays where it is, as
// no real record holds it and the sum would not fit.
int32_t StepUp(int32_t value) { return value < INT32_MAX ? value + 1 : value; }

// The first step of the upgrade cascade for a file version; 0: the record stays as it is.
int FirstUpgradeStep(uint32_t version) {
    // Versions that need the same changes share a step, e.g. 10252 and 10253 both start at 4; any
    // version not listed, including the current one, leaves the record untouched.
    switch (version) {
        case 10248:
        case 10249: return 1;
        case 10250: return 2;
        case 10251: return 3;
        case 10252:
        case 10253: return 4;
        case 10254:
        case 10255: return 5;
        case 10256: return 6;
        case 10257: return 7;
        case 10258: return 8;
        case 10259: return 9;
        case 10260: return 10;
        case 10261: return 11;
        default: return 0;
    }
}

}  // namespace

// Each step from the first one through 11 runs in turn, and each works on what the earlier ones
// left. For example, a 10251 record with Action 32 and Param2 20 becomes 12 at step 3, then 11 at
// step 4.
void UpgradeEventRecord(EventRecord& r, int32_t ownerKind, uint32_t version) {
    const int first = FirstUpgradeStep(version);
    if (first == 0) return;
    bool disabled = false;  // by step 3; later steps leave such a record alone
    for (int step = first; step <= 11 && !disabled; ++step) {
        switch (step) {
            case 1:
                if (r.Action == 17 && r.Param2 == 0) r.SetValueF(12, 0.0f);
                break;
            case 2:
                if (r.Action == 34) {
                    if (r.Param2 == 0) SetText(r.Text, sizeof r.Text, "Add Object");
                    else if (r.Param2 == 1) SetText(r.Text, sizeof r.Text, "Del Object");
                } else if (r.Action == 74 && r.Param == 16) {
                    SetText(r.ParamName, sizeof r.ParamName, "Delete Event file");
                }
                break;
            case 3:
                if (r.Action == 32) {
                    if (r.Param2 >= 8 && r.Param2 <= 15) {
                        r.Action = 0;
                        disabled = true;
                        // A terminated copy keeps the %s read of the label within Text even for a
                        // record that was never terminated.
                        char label[sizeof r.Text];
                        std::memcpy(label, r.Text, sizeof label);
                        label[sizeof label - 1] = 0;
                        // The label is cut to what fits after the prefix.
                        std::snprintf(r.Text2, sizeof r.Text2, "This Event is unavailable now: %.224s", label);
                    } else if (r.Param2 >= 16) {
                        r.Param2 -= 8;
                    }
                }
                break;
            case 4:
                if (r.Action == 32) {
                    // Param2 9 is folded into 8 with Value1's sign flipped, and 10 and up move
                    // down one to close the gap, e.g. 12 becomes 11.
                    if (r.Param2 == 9) {
                        r.Param2 = 8;
                        SetText(r.Text, sizeof r.Text, "Inc AutoCount");
                        r.Value1 = -r.Value1;
                    } else if (r.Param2 >= 10) {
                        r.Param2 -= 1;
                    }
                } else if (r.Action >= 68 && r.Action <= 73 && r.Param2 == 2) {
                    r.Param2 = 1;
                    r.Value1 = -r.Value1;
                    SetText(r.Text, sizeof r.Text, "Add");
                }
                break;
            case 5:
                // The if/else chain moves each record once at most, so an event moved from 11 to
                // 26 is not then moved on to 27.
                if (ownerKind == 13) {
                    if (r.Event == 26) r.Event = 27;
                    else if (r.Event == 11) r.Event = 26;
                    else if (r.Event == 68) r.Event = 11;
                }
                break;
            case 6:
                if (r.Action == 47) r.SetValueF(10, 0.0f);
                break;
            case 7:
                if (r.Action == 64 && r.Param == 10 && r.Param2 >= 3) r.Param2 = StepUp(r.Param2);
                break;
            case 8:
                if (r.Action == 28) {
                    int32_t none = -1;
                    // The first four bytes of ShortName are overwritten with the bits of -1.
                    std::memcpy(r.ShortName, &none, 4);
                    if (r.Param == 9) {
                        r.SetValueF(7, 0.0f);
                        r.SetValueF(8, 0.0f);
                    }
                }
                break;
            case 9:
                if (r.Action == 60 || r.Action == 61) r.Param2 = 0;
                break;
            case 10:
                if (r.Action == 44 && r.Param2 >= 1) r.Param2 = StepUp(r.Param2);
                break;
            case 11:
                if (r.Action == 33 && r.Param2 == 8) r.Value1 = 256.0f;
                break;
            default: break;
        }
    }
}

bool ParseEventRecords(const uint8_t* data, size_t size, uint32_t version, uint32_t count,
                       int32_t ownerKind, float counterValue, std::vector<EventRecord>& out,
                       size_t* used, uint32_t maxCount) {
    if (used) *used = 0;
    const size_t recordBytes = EventRecordFileBytes(version);
    if (recordBytes == 0) {
        std::fprintf(stderr, "events: event records of unknown version %u\n", version);
        return false;
    }
    BinReader in(data, size);
    // The cap and the fit test run before the vector grows, so a count taken from the file that
    // the data cannot hold fails without allocating.
    if (count > maxCount || !in.Fits(count, recordBytes)) {
        std::fprintf(stderr, "events: %u event records do not fit the data\n", count);
        return false;
    }
    // Read in place after what out holds, and cut back to it on failure.
    const size_t before = out.size();
    out.resize(before + count);
    for (uint32_t i = 0; i < count; ++i) {
        EventRecord& r = out[before + i];
        uint8_t* raw = reinterpret_cast<uint8_t*>(&r);
        // In memory a record always has the full layout: the first 40 bytes, Min at 40, Max at 44,
        // the rest from 48. A file older than 10252 lacks Min, which then takes counterValue for
        // owner kind 12 and 0 otherwise.
        in.Read(raw, 40);
        if (version >= 10252) in.Read(raw + 40, 4);
        else r.Min = ownerKind == 12 ? counterValue : 0.0f;
        if (version >= 10253) in.Read(raw + 44, 4);
        else r.Max = 0.0f;
        in.Read(raw + 48, EventRecordBytes - 48);
        // Checked once per record after all of its reads. On failure the vector returns to its
        // size before this call, which drops the earlier records of this call too.
        if (!in.Ok()) {
            out.resize(before);
            return false;
        }
        // Object arguments are handles of this run; whatever the file holds means nothing here.
        r.Arg0 = r.Arg1 = r.Arg2 = 0;
        TerminateEventRecordTexts(r);
        if (version < EventRecordCurrentVersion) UpgradeEventRecord(r, ownerKind, version);
    }
    // The bytes consumed, so the caller can continue reading after the records.
    if (used) *used = static_cast<size_t>(in.Position());
    return true;
}
