/*
 * Keeps a global, growable table of named trajectories, reads them from and writes them to files,
 * and moves the main camera along the selected one. LoadTraject looks a name up in the table, or
 * else appends a one-point record through CreateTraject and fills it through ReadTrajectFile,
 * ReadTrajectStream and ReadTrajectPoints. The editor commands, the save and RecordTrajectPoint
 * all work on TrajectTable.selected, so a trajectory must be selected first. SetCursorPoint,
 * Rewind, AdvanceCursor, PlayStep and JumpToNextPoint share the cursor fields of the record:
 * currentPoint, previousPoint, firstDuePoint, cursorTime and pointUnchanged.
 */
#include "camera/traject.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "core/binio.h"
#include "core/frameclock.h"
#include "core/nztfile.h"
#include "core/nztmath.h"
#include "core/pack.h"
#include "core/paths.h"

// Slots 0 to count-1 hold owned records, and slots from count to capacity are null: GrowTable
// value-initialises new arrays, and DeleteTraject clears the slot it frees.
TrajectTableState TrajectTable;

namespace {

// Growth step of the table.
constexpr int32_t TrajectTableStep = 10;
// The camera point 10 units ahead, along -z, that version-10000 files stored only as a turn.
constexpr Vec3 OldTargetOffset = {0.0f, 0.0f, -10.0f};

// q v q* for a unit quaternion (w, x, y, z).
Vec3 QuatRotateVector(const float q[4], const Vec3& v) {
    const Vec3 u = {q[1], q[2], q[3]};
    // The two-cross-product form of q v q*, which holds only for a unit quaternion.
    const Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q[0] + Cross(u, t);
}

NztTrajectPoint DefaultPoint() {
    NztTrajectPoint p{};
    // Position and target are both zero here; the orientation is still derived from their
    // difference, as for every other point.
    DirectionToQuat(p.target - p.position, p.orientation);
    return p;
}

void CopyName(char (&out)[256], const char* name) {
    // Cuts a longer name at 255 characters and always ends it with a NUL.
    std::snprintf(out, sizeof out, "%s", name);
}

// Returns false so callers can write return Fault(...); in the int readers, false becomes 0.
bool Fault(const char* fileName, const char* what) {
    std::fprintf(stderr, "traject: %s: %s\n", fileName, what);
    return false;
}

void ReadQuat(BinReader& in, float q[4]) {
    for (int i = 0; i < 4; ++i) q[i] = in.F32();
}

// The name, the count and the points after the header, into name and points; false (one line on
// stderr) when they do not fit in the bytes left.
bool ReadTrajectPoints(BinReader& in, uint32_t version, const char* fileName, char (&name)[256],
                       std::vector<NztTrajectPoint>& points) {
    in.Text(name);
    const uint32_t count = in.U32();
    if (!in.Ok()) return Fault(fileName, "file ends inside the header");
    const uint32_t pointBytes = version == TrajectOldFileVersion ? TrajectOldPointBytes : TrajectPointBytes;
    // The count is checked against the bytes left before anything is allocated, so a corrupt count
    // fails here. For example, 3 points of version 10001 need 120 bytes.
    if (!in.Fits(count, pointBytes)) return Fault(fileName, "point count runs past the end of the file");
    // A file of no points still gives one point at the origin.
    points.assign(count == 0 ? 1 : count, DefaultPoint());
    for (uint32_t i = 0; i < count; ++i) {
        NztTrajectPoint& p = points[i];
        if (version == TrajectOldFileVersion) {
            in.Skip(4);
            p.position = ReadVec3(in);
            float turn[4];
            ReadQuat(in, turn);
            // Old files keep only a turn: the target is rebuilt 10 units along the turned -z, and
            // the orientation is then derived again from target - position, as in the new layout.
            p.target = p.position + QuatRotateVector(turn, OldTargetOffset);
            DirectionToQuat(p.target - p.position, p.orientation);
        } else {
            p.position = ReadVec3(in);
            p.target = ReadVec3(in);
            ReadQuat(in, p.orientation);
        }
    }
    // A short read inside the loop shows only here; the caller then throws the points away.
    if (!in.Ok()) return Fault(fileName, "file ends inside the points");
    return true;
}

void GrowTable() {
    const int32_t capacity = TrajectTable.capacity + TrajectTableStep;
    // Grows 0, 10, 20 and so on.
    NztTraject** grown = new NztTraject*[static_cast<size_t>(capacity)]();
    for (int32_t i = 0; i < TrajectTable.count; ++i) grown[i] = TrajectTable.entries[i];
    delete[] TrajectTable.entries;
    TrajectTable.entries = grown;
    TrajectTable.capacity = capacity;
}

// Cursor on point index, as every whole step leaves it.
void SetCursorPoint(NztTraject& t, int32_t index) {
    t.currentPoint = index;
    t.firstDuePoint = index;
    // A whole cursor time, so the next AdvanceCursor rounds from this point exactly.
    t.cursorTime = static_cast<float>(index);
    t.pointUnchanged = 0;
}

template <Vec3 NztTrajectPoint::*Field>
int32_t NearestPoint(const std::vector<NztTrajectPoint>& points, const Vec3& p) {
    if (points.size() < 2) return 0;
    auto distance = [&](size_t i) {
        const Vec3 d = p - points[i].*Field;
        return Dot(d, d);
    };
    int32_t best = 0;
    float bestDistance = distance(0);
    // Walks down from the last point with a strict comparison. Point 0 is taken first, so it keeps
    // every tie, and among the other tied points the highest index is met first.
    for (size_t i = points.size() - 1; i > 0; --i) {
        const float d = distance(i);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

bool AllSmoothingAtLeastOne() {
    return CameraControl.smoothing[0] >= 1.0f && CameraControl.smoothing[1] >= 1.0f &&
           CameraControl.smoothing[2] >= 1.0f;
}

void PlayStep(NztTraject& t) {
    if (t.currentPoint < 0 || t.currentPoint >= t.PointCount()) return;
    const NztTrajectPoint& p = t.points[static_cast<size_t>(t.currentPoint)];
    CNztCamera& camera = MainCamera;
    camera.lookAtPoint = p.position;
    camera.aimPoint = p.position;
    if (AllSmoothingAtLeastOne()) {
        camera.eye = p.position;
    } else {
        const float* s = CameraControl.smoothing;
        // Each axis closes the share of its gap that FrameRate gives for that axis's smoothing.
        camera.eye.x += (p.position.x - camera.eye.x) * FrameRate(s[0]);
        camera.eye.y += (p.position.y - camera.eye.y) * FrameRate(s[1]);
        camera.eye.z += (p.position.z - camera.eye.z) * FrameRate(s[2]);
    }
    camera.LookAt(p.target);
    EaseCameraAngles();
    // The camera is placed on the point the cursor was on before the cursor moves, so each step
    // shows the point the previous step chose.
    t.AdvanceCursor();
}

void JumpToNextPoint(NztTraject& t) {
    t.previousPoint = t.currentPoint;
    const int32_t next = t.currentPoint + 1;
    // After the last point, or from a negative cursor, it wraps to point 0.
    SetCursorPoint(t, next >= 0 && next < t.PointCount() ? next : 0);
    const NztTrajectPoint& p = t.points[static_cast<size_t>(t.currentPoint)];
    CNztCamera& camera = MainCamera;
    camera.eye = p.position;
    camera.lookAtPoint = p.position;
    camera.aimPoint = p.position;
    camera.LookAt(p.target);
    // The matrix is set at once, unlike PlayStep, which eases the angles.
    camera.UpdateMatrix();
}

void SaveSelectedTraject() {
    const NztTraject* t = TrajectTable.selected;
    char fileName[QvPathMax];
    // The name becomes part of the path, so a name that IsPlainName refuses is reported and
    // nothing is saved.
    if (!IsPlainName(t->name)) {
        std::fprintf(stderr, "traject: name refused for a file: %s\n", t->name);
        return;
    }
    // A path that FormatPath cannot build is skipped without a message.
    if (!FormatPath(fileName, sizeof fileName, "TRAJECTS/%s.Qvt", t->name)) return;
    WriteTrajectFile(fileName);
}

}  // namespace

void NztTraject::UpdatePointOrientation(int32_t index) {
    if (index < 0 || index >= PointCount()) return;
    NztTrajectPoint& p = points[static_cast<size_t>(index)];
    DirectionToQuat(p.target - p.position, p.orientation);
}

void NztTraject::Rewind() {
    currentPoint = 0;
    firstDuePoint = 0;
    cursorTime = 0.0f;
    pointUnchanged = 0;
    // With no points, the cursor indices reset but cursorPosition and cursorOrientation keep their
    // old values.
    if (!points.empty()) {
        cursorPosition = points[0].position;
        std::memcpy(cursorOrientation, points[0].orientation, sizeof cursorOrientation);
    }
}

bool NztTraject::GetPoint(int32_t index, Vec3& out) const {
    if (index < 0 || index >= PointCount()) return false;
    out = points[static_cast<size_t>(index)].position;
    return true;
}

int32_t NztTraject::NearestPointByPosition(const Vec3& p) const {
    return NearestPoint<&NztTrajectPoint::position>(points, p);
}

int32_t NztTraject::NearestPointByTarget(const Vec3& p) const {
    return NearestPoint<&NztTrajectPoint::target>(points, p);
}

int32_t NztTraject::ProjectOnSegment(int32_t index, const Vec3& p, float& u) const {
    const int32_t count = PointCount();
    if (count < 2 || index < 0 || index >= count) return 0;
    const Vec3 a = points[static_cast<size_t>(index)].target;
    // Fraction of d along the segment from a to the target of point end.
    auto along = [&](int32_t end) {
        Vec3 s = points[static_cast<size_t>(end)].target - a;
        Vec3 d = p - a;
        const float length = SqrtF(Dot(s, s));
        if (length != 0.0f) {
            s = s * (1.0f / length);
            d = d * (1.0f / length);
        }
        // Both vectors are divided by the segment length, so the dot product is the fraction along
        // it. For a = (0,0,0), end = (10,0,0) and p = (4,3,0), the fraction is 0.4. A zero-length
        // segment gives 0.
        return Dot(d, s);
    };
    // At the last index, next equals index, so only the previous segment is tried.
    const int32_t next = index + 1 < count ? index + 1 : count - 1;
    if (next != index) {
        const float fraction = along(next);
        // Before the first segment's start the projection stays on it, with a negative fraction.
        if ((fraction >= 0.0f && fraction <= 1.0f) || index == 0) {
            u = fraction;
            return next;
        }
    }
    const int32_t previous = index > 0 ? index - 1 : 0;
    // Measured from point index toward the previous point. The value is not clamped, so it can
    // fall outside 0 to 1.
    u = along(previous);
    return previous;
}

void NztTraject::AdvanceCursor() {
    const float dt50 = FrameTiming.frameFactor;
    const int32_t count = PointCount();
    previousPoint = currentPoint;
    // The negated test also sends a NaN factor to the single-point step.
    if (!(dt50 <= 50.0f)) {
        // Above 50 (a stalled frame): one point.
        const int32_t next = currentPoint + 1;
        SetCursorPoint(*this, next >= 0 && next < count ? next : 0);
        return;
    }
    // A cursor already on the last point wraps to 0 on this step, so the last point is held for
    // exactly one step.
    if (currentPoint >= count - 1 || currentPoint < 0) {
        SetCursorPoint(*this, 0);
        return;
    }
    firstDuePoint = currentPoint + 1;
    cursorTime += dt50;
    // With 5 points, currentPoint 3, cursorTime 3.0 and a factor of 0.8: 3.8 rounds to 4. With a
    // factor of 0.3: 3.3 rounds to 3, so pointUnchanged becomes 1.
    int32_t next = RoundToInt(cursorTime);
    if (next < 0) {
        next = 0;
        cursorTime = 0.0f;
    }
    if (next > count - 1) {
        next = count - 1;
        cursorTime = static_cast<float>(next);
    }
    currentPoint = next;
    pointUnchanged = currentPoint == previousPoint ? 1 : 0;
}

int32_t SelectTraject(NztTraject* traject) {
    TrajectTable.selected = traject;
    TrajectTable.selectedIndex = -1;
    // A null trajectory leaves selected null and the index at -1.
    for (int32_t i = 0; traject && i < TrajectTable.count; ++i) {
        if (TrajectTable.entries[i] == traject) {
            TrajectTable.selectedIndex = i;
            break;
        }
    }
    return TrajectTable.selectedIndex;
}

NztTraject* FindTrajectByName(const char* name) {
    TrajectTable.selectedIndex = -1;
    if (!name) return nullptr;
    for (int32_t i = 0; i < TrajectTable.count; ++i) {
        NztTraject* t = TrajectTable.entries[i];
        // Among duplicate names, the first in table order wins.
        if (t && strcasecmp(t->name, name) == 0) {
            TrajectTable.selectedIndex = i;
            return t;
        }
    }
    return nullptr;
}

NztTraject* CreateTraject() {
    // The table grows before the append, so the slot at count always exists.
    if (TrajectTable.count >= TrajectTable.capacity) GrowTable();
    NztTraject* t = new NztTraject;
    t->points.assign(1, DefaultPoint());
    std::snprintf(t->name, sizeof t->name, "Traj%d", TrajectTable.count);
    TrajectTable.entries[TrajectTable.count++] = t;
    return t;
}

NztTraject* LoadTraject(const char* name) {
    if (!name || !*name) return nullptr;
    // Looked up by the name as the record can hold it, so that a long name finds its record again.
    char stem[256];
    CopyName(stem, name);
    // A record already loaded is returned without changing the selection.
    if (NztTraject* found = FindTrajectByName(stem)) return found;
    // The record is made before the read, so a failed read leaves it in the table with its default
    // point.
    NztTraject* t = CreateTraject();
    CopyName(t->name, stem);
    char fileName[QvPathMax];
    if (!IsPlainName(stem)) {
        std::fprintf(stderr, "traject: name refused for a file: %s\n", stem);
    } else if (FormatPath(fileName, sizeof fileName, "TRAJECTS/%s.Qvt", stem)) {
        ReadTrajectFile(fileName, t);
        // The record is known by the name it was loaded under, whatever name the file holds, so
        // that the next load of that name finds it rather than reading it again.
        CopyName(t->name, stem);
    }
    SelectTraject(t);
    return t;
}

void DeleteTraject(int32_t index) {
    if (index < 0 || index >= TrajectTable.count) return;
    NztTraject* t = TrajectTable.entries[index];
    if (TrajectTable.selected == t) TrajectTable.selected = nullptr;
    // The camera is told while the record is still alive, before it is deleted.
    ForgetCameraTraject(t);
    // Keeps the selection index on the same record after the slots shift down.
    if (TrajectTable.selectedIndex == index) {
        TrajectTable.selectedIndex = -1;
    } else if (TrajectTable.selectedIndex > index) {
        --TrajectTable.selectedIndex;
    }
    delete t;
    TrajectTable.count--;
    for (int32_t i = index; i < TrajectTable.count; ++i) TrajectTable.entries[i] = TrajectTable.entries[i + 1];
    TrajectTable.entries[TrajectTable.count] = nullptr;
}

void DeleteAllTrajects() {
    // Back to front, so no slot is shifted.
    for (int32_t i = TrajectTable.count - 1; i >= 0; --i) DeleteTraject(i);
    delete[] TrajectTable.entries;
    // Capacity returns to 0, so the next CreateTraject allocates again.
    TrajectTable = TrajectTableState{};
}

int ReadTrajectStream(NztFile& stream, const char* fileName, NztTraject* traject) {
    if (!traject) return 0;
    BinReader in(stream);
    char magic[18];
    in.Read(magic, sizeof magic);
    const uint32_t version = in.U32();
    if (!in.Ok()) return Fault(fileName, "file ends inside the header");
    // The comparison covers all 18 bytes, including the NUL.
    if (std::memcmp(magic, TrajectFileMagic, sizeof magic) != 0) return Fault(fileName, "not a trajectory file");
    if (version != TrajectOldFileVersion && version != TrajectFileVersion) {
        std::fprintf(stderr, "traject: %s: unknown version %u\n", fileName, version);
        return 0;
    }
    char name[256];
    std::vector<NztTrajectPoint> points;
    // Everything is read into locals first, so a failing file leaves the trajectory as it was.
    if (!ReadTrajectPoints(in, version, fileName, name, points)) return 0;
    traject->points = std::move(points);
    std::memcpy(traject->name, name, sizeof name);
    // Only currentPoint resets; the other cursor fields keep their values.
    traject->currentPoint = 0;
    return 1;
}

int ReadTrajectFile(const char* fileName, NztTraject* traject) {
    if (!fileName || !traject) return 0;
    NztFile stream;
    if (!stream.OpenRead(fileName, PackTrees[PackTrajects])) return 0;
    const int read = ReadTrajectStream(stream, fileName, traject);
    // Closed whether or not the read succeeded.
    stream.Close();
    return read;
}

int WriteTrajectFile(const char* fileName) {
    const NztTraject* t = TrajectTable.selected;
    if (!t || !fileName) return 0;
    char path[QvPathMax];
    const char* resolved = DataPath(fileName);
    // Fails on an empty resolved path or one too long for the buffer.
    if (!*resolved || !FormatPath(path, sizeof path, "%s", resolved)) return 0;
    // The folders exist before the temporary file is opened.
    MakePathFolders(path);
    AtomicSave save;
    if (!save.Open(path)) return 0;
    BinWriter out(save.Stream());
    out.Bytes(TrajectFileMagic, sizeof TrajectFileMagic);
    out.U32(TrajectFileVersion);
    // The full 256-byte field is written, matching the fixed header size.
    out.Text(t->name, sizeof t->name);
    out.U32(static_cast<uint32_t>(t->points.size()));
    for (const NztTrajectPoint& p : t->points) {
        // Position, then target, then four orientation floats: 40 bytes a point, as
        // TrajectPointBytes expects.
        for (const Vec3* v : {&p.position, &p.target}) {
            out.F32(v->x);
            out.F32(v->y);
            out.F32(v->z);
        }
        for (float f : p.orientation) out.F32(f);
    }
    return save.Commit() ? 1 : 0;
}

void RecordTrajectPoint() {
    NztTraject* t = TrajectTable.selected;
    if (!t) return;
    const int32_t i = t->currentPoint;
    if (i < 0 || i >= t->PointCount()) return;
    NztTrajectPoint& p = t->points[static_cast<size_t>(i)];
    p.position = MainCamera.eye;
    p.target = MainCamera.lookTarget;
    t->UpdatePointOrientation(i);
    // When the cursor is on the last point, repeated recording extends the trajectory. With one
    // point: point 0 is filled, a copy is appended, and the cursor moves to point 1, the copy,
    // which the next recording fills.
    t->points.push_back(t->points.back());
    SetCursorPoint(*t, i + 1);
}

void TrajectEditCommand(int command) {
    // Create is the only command that needs no selection.
    if (command == TrajectCmdCreate) {
        SelectTraject(CreateTraject());
        return;
    }
    NztTraject* t = TrajectTable.selected;
    if (!t) return;
    switch (command) {
        case TrajectCmdSave: SaveSelectedTraject(); break;
        case TrajectCmdRewind: t->Rewind(); break;
        case TrajectCmdRecord: RecordTrajectPoint(); break;
        case TrajectCmdPlayStep: PlayStep(*t); break;
        case TrajectCmdJumpNext: JumpToNextPoint(*t); break;
        // Any other command value is ignored.
        default: break;
    }
}
