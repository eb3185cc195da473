/*
 * Tests the trajectory module: reading and writing trajectory files from loose data files or a
 * pack tree, the global trajectory table (create, find, select, delete), point queries on one
 * trajectory, the playback cursor driven by the frame factor, and the edit commands that record
 * the main camera into the selected trajectory or move it along that trajectory. The fixture saves
 * the frame timing and camera control globals and restores them afterwards, resets the main
 * camera, clears the pack slot and empties the table, so no test sees another's state. Files are
 * built in memory by the datakit helpers and written into a data folder owned by each test. Most
 * tests are table-driven: a local Case array run under SCOPED_TRACE so a failure names its case.
 */
#include "camera/traject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/binio.h"
#include "core/nztmath.h"
#include "core/pack.h"
#include "core/scratch.h"
#include "datakit/pack.h"
#include "datakit/traject.h"
#include "game/frame.h"

namespace {

// Orientation is stored w first (see the half-turn check in the old-file test), so the default {1,
// 0, 0, 0} is the identity.
datakit::QvtPoint Point(Vec3 position, Vec3 target, std::array<float, 4> orientation = {1, 0, 0, 0}) {
    datakit::QvtPoint p;
    p.position = {position.x, position.y, position.z};
    p.target = {target.x, target.y, target.z};
    p.orientation = orientation;
    return p;
}

// A tolerance of 0 demands exact equality; callers pass it where a value must pass through a
// reader or writer unchanged.
void ExpectVec(const Vec3& actual, const Vec3& expected, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Quaternions are always compared with a fixed 1e-5 tolerance, and the failing component is named
// in the message.
void ExpectQuat(const float* actual, const float* expected, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// Three points whose stored orientations are deliberately not those of their directions, so that
// a reader that recomputes them is caught.
datakit::QvtSpec ThreePointPath(const std::string& name) {
    datakit::QvtSpec spec;
    spec.name = name;
    // The last orientation is far from unit length and holds a 1e-7 component, so a reader that
    // normalized or rounded it would fail the exact comparisons.
    spec.points = {Point({1, 2, 3}, {4, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f}),
                   Point({-10, 0.25f, 7}, {0, 0, 0}, {0, 1, 0, 0}),
                   Point({100, 200, 300}, {100, 200, 400}, {0.25f, -0.75f, 1e-7f, 3})};
    return spec;
}

// Each test starts from an empty table, a data folder of its own, no trajectory pack and the
// camera and frame timing as they were.
class Trajects : public ::testing::Test {
 protected:
    // The timing and control blocks are copied here because tests overwrite frameFactor, smoothing
    // and the controlled trajectory.
    void SetUp() override {
        BuildSinCosTables();
        savedTiming = FrameTiming;
        savedControl = CameraControl;
    }
    // The pack slot must be cleared because the round-trip test points it at a tree local to that
    // test, which is gone once the test returns.
    void TearDown() override {
        DeleteAllTrajects();
        PackTrees[PackTrajects] = nullptr;
        FrameTiming = savedTiming;
        CameraControl = savedControl;
        MainCamera = CNztCamera{};
    }
    // A trajectory in the table holding the given positions (targets 1000 along x from them).
    NztTraject* Holding(const std::vector<Vec3>& positions) {
        // A new trajectory starts with one default point, so that point is dropped before the
        // given positions are added. Targets 1000 along x keep every target far from every
        // position, so a lookup by target cannot be answered from the positions.
        NztTraject* t = CreateTraject();
        t->points.clear();
        for (const Vec3& p : positions) {
            NztTrajectPoint point{};
            point.position = p;
            point.target = p + Vec3{1000.0f, 0.0f, 0.0f};
            t->points.push_back(point);
        }
        return t;
    }

    // data.Data(p) names a path inside the test's data folder, WriteData writes bytes there, and
    // root() reaches the folder above it, where the data folder is "Datas".
    DataFolderScope data;
    FrameTimingState savedTiming;
    CameraControlBlock savedControl;
};

TEST_F(Trajects, RoundTripThroughTheWriterFromLooseFilesAndThePack) {
    const std::vector<uint8_t> bytes = datakit::MakeQvt(ThreePointPath("Path"));
    datakit::PackFolderSpec folder{"TRAJECTS", {datakit::PackFile("Path.Qvt", bytes)}, {}};
    // A pack with one folder, TRAJECTS, holding the same file bytes that the loose pass writes.
    const std::vector<uint8_t> packBytes = datakit::MakePack({folder});
    QvzPackTree tree;
    BinReader packIn(packBytes.data(), packBytes.size());
    std::string fault;
    // The fault string receives the reason if the pack does not parse, so the assertion can print
    // it.
    ASSERT_TRUE(tree.Serialize(packIn, nullptr, &fault)) << fault;

    // Each pass starts from an empty table, no loose trajectory folder and an empty path cache, so
    // the second pass cannot reuse the first one's file or lookup.
    for (bool fromPack : {false, true}) {
        SCOPED_TRACE(fromPack ? "pack" : "loose file");
        DeleteAllTrajects();
        std::filesystem::remove_all(data.Data("trajects"));
        ClearPathCache();
        if (fromPack) {
            PackTrees[PackTrajects] = &tree;
        } else {
            data.WriteData("trajects/path.qvt", bytes);  // found whatever the case of its name
        }
        NztTraject* t = LoadTraject("Path");
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->name, "Path");
        const datakit::QvtSpec spec = ThreePointPath("Path");
        ASSERT_EQ(t->PointCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const datakit::QvtPoint& p = spec.points[i];
            // Tolerance 0: the positions and targets must come back bit for bit.
            ExpectVec(t->points[i].position, {p.position[0], p.position[1], p.position[2]}, "position", 0);
            ExpectVec(t->points[i].target, {p.target[0], p.target[1], p.target[2]}, "target", 0);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(t->points[i].orientation[k], p.orientation[k]);
        }
        // Loading into an empty table is expected to select the new record at index 0.
        EXPECT_EQ(TrajectTable.selected, t);
        EXPECT_EQ(TrajectTable.selectedIndex, 0);

        // The pack is unhooked before writing, so the written file is looked for on disk.
        PackTrees[PackTrajects] = nullptr;
        ASSERT_EQ(WriteTrajectFile("TRAJECTS/Copy.Qvt"), 1);
        // On the loose pass the lowercase "trajects" folder exists and the copy is expected inside
        // it; on the pack pass that folder was removed, so the copy lands in TRAJECTS as named. In
        // both cases the bytes must equal the original file.
        EXPECT_EQ(data.root().Read("Datas/" + std::string(fromPack ? "TRAJECTS" : "trajects") + "/Copy.Qvt"), bytes);
    }
}

// Old files (version 10000) store no target: each point is expected to gain one 10 units ahead
// along the facing of its stored orientation, and an orientation recomputed from that direction.
// For example, identity at the origin gives (0, 0, -10), and a quarter turn about x at (1, 2, 3)
// gives (1, 12, 3).
TEST_F(Trajects, OldFilesGainATargetTenUnitsAheadAndTheFacingOfIt) {
    const float h = 0.70710678f;
    struct Case {
        const char* what;
        Vec3 position;
        std::array<float, 4> turn;
        Vec3 target;
    } cases[] = {
        {"identity at the origin faces -z", {0, 0, 0}, {1, 0, 0, 0}, {0, 0, -10}},
        {"a quarter turn about y faces -x", {5, 0, 0}, {h, 0, h, 0}, {-5, 0, 0}},
        {"a quarter turn about x faces up", {1, 2, 3}, {h, h, 0, 0}, {1, 12, 3}},
    };
    datakit::QvtSpec spec;
    spec.version = 10000;
    spec.name = "Old";
    for (const Case& c : cases) {
        datakit::QvtOldPoint p;
        // Junk in the unused field checks that the reader ignores it.
        p.unused = 0xDEADBEEF;
        p.position = {c.position.x, c.position.y, c.position.z};
        p.orientation = c.turn;
        spec.oldPoints.push_back(p);
    }
    data.WriteData("TRAJECTS/Old.Qvt", datakit::MakeQvt(spec));
    NztTraject* t = LoadTraject("Old");
    ASSERT_EQ(t->PointCount(), 3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ExpectVec(t->points[i].position, c.position, c.what, 0);
        ExpectVec(t->points[i].target, c.target, c.what);
        float facing[4];
        // The expected orientation is the one DirectionToQuat gives for target minus position, not
        // the stored turn.
        DirectionToQuat(c.target - c.position, facing);
        ExpectQuat(t->points[i].orientation, facing, c.what);
    }
    // Facing -z is half a turn of yaw: w = cos(pi / 2), y = sin(pi / 2).
    const float halfTurn[4] = {0, 0, 1, 0};
    ExpectQuat(t->points[0].orientation, halfTurn, "half a turn");
}

// A file declaring no points is expected to yield one default point.
TEST_F(Trajects, AFileOfNoPointsGivesOnePointAtTheOrigin) {
    datakit::QvtSpec spec;
    spec.name = "Nothing";
    data.WriteData("TRAJECTS/Nothing.Qvt", datakit::MakeQvt(spec));
    NztTraject t;
    // Four points and a cursor on 3 beforehand show that the read replaces the points and resets
    // the cursor to 0.
    t.points.resize(4);
    t.currentPoint = 3;
    ASSERT_EQ(ReadTrajectFile("TRAJECTS/Nothing.Qvt", &t), 1);
    ASSERT_EQ(t.PointCount(), 1);
    ExpectVec(t.points[0].position, {0, 0, 0}, "position", 0);
    ExpectVec(t.points[0].target, {0, 0, 0}, "target", 0);
    const float identity[4] = {1, 0, 0, 0};
    ExpectQuat(t.points[0].orientation, identity, "default orientation");
    EXPECT_EQ(t.currentPoint, 0);
}

// Every case must make the read return 0, write exactly one stderr line prefixed with the file
// name, and leave the name, points and cursor as they were.
TEST_F(Trajects, MalformedFilesAreRefusedWithOneLineAndLeaveTheTrajectoryAsItWas) {
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each case starts from the valid three-point spec and changes one field, so only that field
    // can be why the file is refused.
    auto with = [](auto change) {
        datakit::QvtSpec spec = ThreePointPath("Bad");
        change(spec);
        return datakit::MakeQvt(spec);
    };
    // The magic carries an extra character where the NUL is expected, and the next case changes
    // its last letter.
    cases.push_back({"magic without its NUL", with([](datakit::QvtSpec& s) { s.magic = "NztC Traject FileX"; })});
    cases.push_back({"other magic", with([](datakit::QvtSpec& s) { s.magic = "NztC Traject Filf"; })});
    // 9999 and 10002 sit on either side of the versions read elsewhere in this file; 0 is the
    // zeroed case.
    for (uint32_t version : {9999u, 10002u, 0u})
        cases.push_back({"version " + std::to_string(version), with([&](datakit::QvtSpec& s) { s.version = version; })});
    // Counts of 4 (one more than the three points present) and two huge ones; int64_t keeps
    // 0xFFFFFFFF positive in the trace text.
    for (int64_t count : {int64_t{4}, int64_t{0x7FFFFFFF}, int64_t{0xFFFFFFFF}})
        cases.push_back({"count " + std::to_string(count), with([&](datakit::QvtSpec& s) { s.declaredCount = count; })});
    // An old-format file declaring 3 points but holding 2 checks the count against the data for
    // that format too.
    datakit::QvtSpec old;
    old.version = 10000;
    old.oldPoints.resize(2);
    datakit::QvtSpec oldOverCount = old;
    oldOverCount.declaredCount = 3;
    cases.push_back({"old count 3 of 2", datakit::MakeQvt(oldOverCount)});
    // Every truncation of both valid files, from 0 bytes to one byte short of whole, must be
    // refused.
    for (const std::vector<uint8_t>& whole : {datakit::MakeQvt(ThreePointPath("Bad")), datakit::MakeQvt(old)}) {
        for (size_t cut = 0; cut < whole.size(); ++cut)
            cases.push_back({"cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()),
                             std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))});
    }

    // Each case starts from a trajectory named Before with two points and the cursor on 1, so any
    // partial update before the failure would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.WriteData("TRAJECTS/Bad.Qvt", c.bytes);
        NztTraject t;
        std::snprintf(t.name, sizeof t.name, "Before");
        t.points.resize(2);
        t.points[1].position = {7, 8, 9};
        t.currentPoint = 1;
        // stderr is captured for each read so its message can be checked line by line.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadTrajectFile("TRAJECTS/Bad.Qvt", &t), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind(prefix, 0) == 0 holds only when the message starts with the prefix.
        EXPECT_EQ(err.rfind("traject: TRAJECTS/Bad.Qvt: ", 0), 0u) << err;
        // A count of one newline means exactly one line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_STREQ(t.name, "Before");
        ASSERT_EQ(t.PointCount(), 2);
        ExpectVec(t.points[1].position, {7, 8, 9}, "kept point", 0);
        EXPECT_EQ(t.currentPoint, 1);
    }

    // A missing file is no fault of the data: nothing is said.
    NztTraject t;
    // A missing file returns 0 like a bad one, but must write nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadTrajectFile("TRAJECTS/Missing.Qvt", &t), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Trajects, LoadingByNameReadsOnceAndKeepsWhatCouldNotBeRead) {
    data.WriteData("TRAJECTS/Path.Qvt", datakit::MakeQvt(ThreePointPath("Path")));
    // A file whose stored name is not its file name.
    data.WriteData("TRAJECTS/Renamed.Qvt", datakit::MakeQvt(ThreePointPath("Original")));
    // Readable only by a name that climbs out of the trajectory folder.
    data.WriteData("Escape.Qvt", datakit::MakeQvt(ThreePointPath("Escape")));

    // Null and empty names are expected to give no record at all.
    EXPECT_EQ(LoadTraject(nullptr), nullptr);
    EXPECT_EQ(LoadTraject(""), nullptr);

    NztTraject* path = LoadTraject("Path");
    // The second lookup differs only in case and must return the same record without growing the
    // table.
    EXPECT_EQ(LoadTraject("PATH"), path);  // names match ignoring case
    EXPECT_EQ(TrajectTable.count, 1);
    EXPECT_EQ(path->PointCount(), 3);

    struct Case {
        const char* name;
        int points;
    } cases[] = {
        {"Ghost", 1},           // missing: the record stays with its single default point
        {"Renamed", 3},         // known by the name it was loaded under
        {"../Escape", 1},       // not a plain name: never read
        {"TRAJECTS\\Path", 1},  // nor this one
    };
    // Each case is expected to append one record named as asked, select it at the old count, and
    // return it again on a second load with no new record. Ghost and the two path-like names keep
    // the single default point of a new record; Renamed holds its file's 3 points but keeps the
    // name it was loaded by, not the stored "Original".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = TrajectTable.count;
        NztTraject* t = LoadTraject(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->name, c.name);
        EXPECT_EQ(t->PointCount(), c.points);
        EXPECT_EQ(TrajectTable.count, before + 1);
        EXPECT_EQ(TrajectTable.selected, t);
        EXPECT_EQ(TrajectTable.selectedIndex, before);
        // The second load finds the record instead of adding another.
        EXPECT_EQ(LoadTraject(c.name), t);
        EXPECT_EQ(TrajectTable.count, before + 1);
    }

    // A name longer than the record holds finds its record again by the part it keeps.
    const std::string longName(400, 'L');
    // The 400-character name is expected to be cut to 255 characters, and the same long name must
    // still find that record.
    NztTraject* longOne = LoadTraject(longName.c_str());
    EXPECT_EQ(std::strlen(longOne->name), 255u);
    EXPECT_EQ(LoadTraject(longName.c_str()), longOne);
}

// Names are Traj0 and Traj1 from creation order; "TRAJ1" is expected to match b ignoring case.
TEST_F(Trajects, FindingByNameMovesOnlyTheSelectionIndex) {
    NztTraject* a = CreateTraject();
    NztTraject* b = CreateTraject();
    EXPECT_EQ(SelectTraject(a), 0);
    EXPECT_EQ(FindTrajectByName("TRAJ1"), b);
    // The find moves only selectedIndex, to 1, while selected stays a.
    EXPECT_EQ(TrajectTable.selectedIndex, 1);
    EXPECT_EQ(TrajectTable.selected, a);
    // A miss sets selectedIndex to -1.
    EXPECT_EQ(FindTrajectByName("Traj7"), nullptr);
    EXPECT_EQ(TrajectTable.selectedIndex, -1);
    NztTraject outside;
    // Selecting a record outside the table returns -1 but still sets selected to it.
    EXPECT_EQ(SelectTraject(&outside), -1);
    EXPECT_EQ(TrajectTable.selected, &outside);
    // The selection is cleared so it does not point at the local record after this test returns.
    SelectTraject(nullptr);
}

// 23 creations are expected to number names Traj0 to Traj22, each with one point at the origin and
// the cursor on 0.
TEST_F(Trajects, CreatedTrajectoriesAreNumberedAndTheTableGrows) {
    for (int i = 0; i < 23; ++i) {
        NztTraject* t = CreateTraject();
        EXPECT_EQ(std::string(t->name), "Traj" + std::to_string(i));
        ASSERT_EQ(t->PointCount(), 1);
        ExpectVec(t->points[0].position, {0, 0, 0}, "position", 0);
        EXPECT_EQ(t->currentPoint, 0);
    }
    EXPECT_EQ(TrajectTable.count, 23);
    // With 23 records the table is expected to have grown to 30 slots, with slot 23 empty.
    EXPECT_EQ(TrajectTable.capacity, 30);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(std::string(TrajectTable.entries[i]->name), "Traj" + std::to_string(i));
    EXPECT_EQ(TrajectTable.entries[23], nullptr);
}

// Three records t0, t1, t2; t2 selected at index 2 and t1 held by the camera control.
TEST_F(Trajects, DeletingClosesTheGapAndDropsReferences) {
    CreateTraject();
    NztTraject* t1 = CreateTraject();
    NztTraject* t2 = CreateTraject();
    SelectTraject(t2);
    CameraControl.traject = t1;
    // Removing t0 shifts t1 and t2 down; -1 and 2 are then out of range and change nothing.
    DeleteTraject(0);
    DeleteTraject(-1);
    DeleteTraject(2);  // beyond the count now: nothing
    ASSERT_EQ(TrajectTable.count, 2);
    EXPECT_EQ(TrajectTable.entries[0], t1);
    EXPECT_EQ(TrajectTable.entries[1], t2);
    EXPECT_EQ(TrajectTable.entries[2], nullptr);
    EXPECT_EQ(TrajectTable.selected, t2);
    // The selection stays on t2 while its index follows the shift from 2 to 1.
    EXPECT_EQ(TrajectTable.selectedIndex, 1);
    DeleteTraject(0);
    // Deleting t1 must also clear the camera control's pointer to it.
    EXPECT_EQ(CameraControl.traject, nullptr);
    DeleteTraject(0);
    EXPECT_EQ(TrajectTable.count, 0);
    // Deleting the selected record clears both the pointer and the index.
    EXPECT_EQ(TrajectTable.selected, nullptr);
    EXPECT_EQ(TrajectTable.selectedIndex, -1);
    DeleteAllTrajects();
    // Deleting all is expected to free the slot storage as well, not just empty it.
    EXPECT_EQ(TrajectTable.entries, nullptr);
    EXPECT_EQ(TrajectTable.capacity, 0);
}

// Each query is run against positions and again, shifted 1000 along x, against targets. In the
// last case the query (0, 2.1, 2.9) is 2.102 from (0, 0, 3), 2.9 from (0, 2, 0) and 3.58 from the
// origin, so point 1 wins only if y and z both count. The tie cases expect point 0 to win over
// later equals, but among other tied points the highest index to win (3 over 1).
TEST_F(Trajects, NearestPointsByPositionAndByTarget) {
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        Vec3 query;
        int32_t expected;
    } cases[] = {
        {"one point is not measured", {{500, 0, 0}}, {0, 0, 0}, 0},
        {"nearest", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {12, 0, 0}, 1},
        {"point 0 wins its ties", {{1, 0, 0}, {5, 0, 0}, {1, 0, 0}}, {1, 0, 0}, 0},
        {"point 0 wins ties at equal distance", {{-1, 0, 0}, {1, 0, 0}}, {0, 0, 0}, 0},
        {"the highest other tied point wins", {{50, 0, 0}, {1, 0, 0}, {9, 0, 0}, {1, 0, 0}}, {1, 0, 0}, 3},
        {"all three axes count", {{0, 0, 0}, {0, 0, 3}, {0, 2, 0}}, {0, 2.1f, 2.9f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NztTraject* t = Holding(c.points);
        EXPECT_EQ(t->NearestPointByPosition(c.query), c.expected);
        // The targets lie 1000 along x from the positions: measured on their own.
        EXPECT_EQ(t->NearestPointByTarget(c.query + Vec3{1000, 0, 0}), c.expected);
    }
}

// Indexes -1, the count (2) and 1000 must return false and leave out untouched.
TEST_F(Trajects, GetPointOnlyWithinThePoints) {
    NztTraject* t = Holding({{1, 2, 3}, {4, 5, 6}});
    for (int32_t index : {-1, 2, 1000}) {
        Vec3 out = {9, 9, 9};
        EXPECT_FALSE(t->GetPoint(index, out));
        ExpectVec(out, {9, 9, 9}, "untouched", 0);
    }
    Vec3 out{};
    EXPECT_TRUE(t->GetPoint(1, out));
    ExpectVec(out, {4, 5, 6}, "point 1", 0);
}

// Targets lie on x at 0, 10, 20 and positions elsewhere, and every query sits 3 off that line in
// y, which the projection must ignore. From point 1, x = 15 gives u 0.5 toward point 2; x = 5 is
// behind, so the previous segment is used with u = (10 - 5) / 10 = 0.5 toward point 0; x = 25
// gives -1.5 toward point 0 rather than 1.5 toward point 2. Point 0 always uses the next segment,
// whatever u becomes.
TEST_F(Trajects, ProjectionOnTheTargetPath) {
    // Targets at x = 0, 10, 20 (positions elsewhere, so that they cannot be mistaken for them).
    NztTraject* t = CreateTraject();
    t->points.assign(3, NztTrajectPoint{});
    for (int i = 0; i < 3; ++i) {
        t->points[i].target = {10.0f * i, 0, 0};
        t->points[i].position = {0, 500.0f, -300.0f * i};
    }
    struct Case {
        const char* what;
        int32_t index;
        float x;
        int32_t end;
        float u;
    } cases[] = {
        {"within the first segment", 0, 5, 1, 0.5f},
        {"before the first point stays on the first segment", 0, -5, 1, -0.5f},
        {"beyond the first segment from point 0 too", 0, 25, 1, 2.5f},
        {"within the next segment", 1, 15, 2, 0.5f},
        {"behind: the previous segment", 1, 5, 0, 0.5f},
        {"beyond the last point: the previous segment", 1, 25, 0, -1.5f},
        {"the last point has only the previous segment", 2, 15, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float u = 99;
        EXPECT_EQ(t->ProjectOnSegment(c.index, {c.x, 3, 0}, u), c.end);
        EXPECT_NEAR(u, c.u, 1e-6f);
    }
    // Out of range or too few points: 0, u untouched.
    for (int32_t index : {-1, 3}) {
        float u = 99;
        EXPECT_EQ(t->ProjectOnSegment(index, {5, 0, 0}, u), 0);
        EXPECT_EQ(u, 99);
    }
    // A new trajectory has one point, so there is no segment.
    NztTraject* single = CreateTraject();
    float u = 99;
    EXPECT_EQ(single->ProjectOnSegment(0, {5, 0, 0}, u), 0);
    EXPECT_EQ(u, 99);
    // A segment of no length is not divided by: the fraction is the plain dot product, 0 here.
    NztTraject* still = Holding({{0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(still->ProjectOnSegment(0, {1000, 0, 0}, u), 1);
    EXPECT_EQ(u, 0);
}

// frameFactor is the frame time times 50, so the cursor moves 50 points a second. cursorTime gains
// the factor each step and currentPoint is expected to be it rounded half to even, capped at the
// last point, with a move past the last point wrapping both to 0. At 60 frames a second five steps
// give 250/60 = 4.17, so point 4 with point 3 before it. The cases expect firstDuePoint to be the
// point after the previous one, and pointUnchanged 1 only when the point stayed. A factor of 60
// advances exactly one point, while 50 still adds 50 and is capped at point 4.
TEST_F(Trajects, TheCursorStepsByTheFrameFactor) {
    struct Case {
        const char* what;
        float dt50;
        int32_t current;
        float time;
        int steps;
        int32_t expectCurrent;
        float expectTime;
        int32_t expectFirstDue;
        int32_t expectPrevious;
        uint8_t expectUnchanged;
    } cases[] = {
        // 50 points a second of game time at every frame rate.
        {"60 frames a second: a frame's share of a point", 50.0f / 60.0f, 0, 0, 1, 1, 50.0f / 60.0f, 1, 0, 0},
        {"60 frames a second: five frames, 4.2 points", 50.0f / 60.0f, 0, 0, 5, 4, 250.0f / 60.0f, 4, 3, 0},
        {"100 frames a second: half a point stays on point 0", 0.5f, 0, 0, 1, 0, 0.5f, 1, 0, 1},
        {"100 frames a second: a point every other frame", 0.5f, 0, 0, 2, 1, 1.0f, 1, 0, 0},
        {"the last point wraps to 0 at 60 frames a second", 50.0f / 60.0f, 4, 4, 1, 0, 0, 0, 4, 0},
        {"50 frames a second: a point a frame", 1.0f, 2, 2, 1, 3, 3, 3, 2, 0},
        {"a stalled frame is a whole step", 60.0f, 2, 2, 1, 3, 3, 3, 2, 0},
        {"25 frames a second: two points", 2.0f, 0, 0, 1, 2, 2, 1, 0, 0},
        {"ties round to even", 2.5f, 0, 0, 1, 2, 2.5f, 1, 0, 0},
        {"capped at the last point", 3.0f, 2, 2, 1, 4, 4, 3, 2, 0},
        {"from the last point back to 0", 2.0f, 4, 4, 1, 0, 0, 0, 4, 0},
        {"a step that stays on its point", 1.2f, 1, 0, 1, 1, 1.2f, 2, 1, 1},
        {"the largest fractional factor", 50.0f, 0, 0, 1, 4, 4, 1, 0, 0},
    };
    // Five points leave room for the wrap and cap cases.
    NztTraject* t = Holding({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameTiming.frameFactor = c.dt50;
        t->currentPoint = c.current;
        t->cursorTime = c.time;
        // 7 is neither 0 nor 1, so either expected value shows the field was written.
        t->pointUnchanged = 7;
        for (int i = 0; i < c.steps; ++i) t->AdvanceCursor();
        EXPECT_EQ(t->currentPoint, c.expectCurrent);
        // FLOAT_EQ allows the few ulps that summing 50/60 five times can drift.
        EXPECT_FLOAT_EQ(t->cursorTime, c.expectTime);
        EXPECT_EQ(t->firstDuePoint, c.expectFirstDue);
        EXPECT_EQ(t->previousPoint, c.expectPrevious);
        EXPECT_EQ(t->pointUnchanged, c.expectUnchanged);
    }
}

TEST_F(Trajects, RewindPutsTheCursorOnPointZero) {
    NztTraject* t = Holding({{1, 2, 3}, {4, 5, 6}});
    // Holding leaves orientations zeroed, so point 0's is computed here to give the rewind
    // something to copy.
    t->UpdatePointOrientation(0);
    t->currentPoint = t->firstDuePoint = 1;
    t->cursorTime = 1.5f;
    t->pointUnchanged = 1;
    t->Rewind();
    EXPECT_EQ(t->currentPoint, 0);
    EXPECT_EQ(t->firstDuePoint, 0);
    EXPECT_EQ(t->cursorTime, 0.0f);
    EXPECT_EQ(t->pointUnchanged, 0);
    ExpectVec(t->cursorPosition, {1, 2, 3}, "cursor position", 0);
    ExpectQuat(t->cursorOrientation, t->points[0].orientation, "cursor orientation");
}

TEST_F(Trajects, RecordingStoresTheCameraAndAppendsACopyOfTheLastPoint) {
    // The create command is expected to add a record and select it.
    TrajectEditCommand(TrajectCmdCreate);
    NztTraject* t = TrajectTable.selected;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TrajectTable.selectedIndex, 0);

    MainCamera.eye = {1, 2, 3};
    MainCamera.lookTarget = {1, 2, 13};
    // Recording stores the camera eye and look target in the current point and appends a copy of
    // the last point. The direction (0, 0, 10) gives the identity orientation, and the cursor
    // moves to the copy: point 1, cursor time 1.
    TrajectEditCommand(TrajectCmdRecord);
    ASSERT_EQ(t->PointCount(), 2);
    ExpectVec(t->points[0].position, {1, 2, 3}, "recorded eye", 0);
    ExpectVec(t->points[0].target, {1, 2, 13}, "recorded target", 0);
    const float facingZ[4] = {1, 0, 0, 0};
    ExpectQuat(t->points[0].orientation, facingZ, "looking along +z");
    ExpectVec(t->points[1].position, {1, 2, 3}, "appended copy", 0);
    EXPECT_EQ(t->currentPoint, 1);
    EXPECT_EQ(t->firstDuePoint, 1);
    EXPECT_EQ(t->cursorTime, 1.0f);

    MainCamera.eye = {20, 0, 0};
    MainCamera.lookTarget = {30, 0, 0};
    TrajectEditCommand(TrajectCmdRecord);
    ASSERT_EQ(t->PointCount(), 3);
    ExpectVec(t->points[1].position, {20, 0, 0}, "second eye", 0);
    float facingX[4];
    DirectionToQuat({10, 0, 0}, facingX);
    ExpectQuat(t->points[1].orientation, facingX, "looking along +x");

    // Recording into an earlier point still appends a copy of the last one.
    TrajectEditCommand(TrajectCmdRewind);
    MainCamera.eye = {-5, -5, -5};
    TrajectEditCommand(TrajectCmdRecord);
    ASSERT_EQ(t->PointCount(), 4);
    ExpectVec(t->points[0].position, {-5, -5, -5}, "re-recorded point 0", 0);
    ExpectVec(t->points[3].position, {20, 0, 0}, "copy of the last", 0);
    EXPECT_EQ(t->currentPoint, 1);
}

TEST_F(Trajects, SavingWritesUnderTheDataFolderAndReadsBack) {
    // With nothing selected the write returns 0.
    EXPECT_EQ(WriteTrajectFile("TRAJECTS/None.Qvt"), 0);  // nothing selected
    TrajectEditCommand(TrajectCmdCreate);
    MainCamera.eye = {1, 2, 3};
    MainCamera.lookTarget = {4, 5, 6};
    TrajectEditCommand(TrajectCmdRecord);
    TrajectEditCommand(TrajectCmdSave);
    // The save is expected to land inside the data folder, named after the selected record, to
    // leave no temporary beside it, and to write nothing under the working directory.
    EXPECT_TRUE(std::filesystem::exists(data.Data("TRAJECTS/Traj0.Qvt")));
    EXPECT_EQ(data.root().Names("Datas/TRAJECTS"), std::vector<std::string>{"Traj0.Qvt"});  // no temporary
    EXPECT_FALSE(std::filesystem::exists("TRAJECTS/Traj0.Qvt"));

    DeleteAllTrajects();
    NztTraject* t = LoadTraject("Traj0");
    // The two points are the recorded one and its appended copy.
    ASSERT_EQ(t->PointCount(), 2);
    ExpectVec(t->points[0].position, {1, 2, 3}, "position", 0);
    ExpectVec(t->points[0].target, {4, 5, 6}, "target", 0);
    ExpectVec(t->points[1].target, {4, 5, 6}, "copy", 0);
}

TEST_F(Trajects, PlayingAStepMovesTheCameraAndTheCursor) {
    struct Case {
        const char* what;
        float smoothing[3];
        float dt50;
        Vec3 eye;
        int32_t current;
    } cases[] = {
        {"factors of 1 jump", {1, 1, 1}, 1.0f, {10, 20, 30}, 1},
        {"factors above 1 jump too", {1, 2, 1.5f}, 2.0f, {10, 20, 30}, 2},
        // Two steps of 1/50 s: 1 - (1 - factor)^2 of the way.
        {"each axis by its factor over the frame's steps", {0.25f, 0.5f, 0.1f}, 2.0f, {4.375f, 15, 5.7f}, 2},
        {"one factor below 1 eases every axis", {1, 1, 0.5f}, 1.0f, {10, 20, 15}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAllTrajects();
        NztTraject* t = Holding({{10, 20, 30}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
        SelectTraject(t);
        std::memcpy(CameraControl.smoothing, c.smoothing, sizeof c.smoothing);
        FrameTiming.frameFactor = c.dt50;
        MainCamera.eye = {0, 0, 0};
        TrajectEditCommand(TrajectCmdPlayStep);
        ExpectVec(MainCamera.eye, c.eye, "eye");
        ExpectVec(MainCamera.lookAtPoint, {10, 20, 30}, "look-at point", 0);
        ExpectVec(MainCamera.aimPoint, {10, 20, 30}, "aim point", 0);
        EXPECT_EQ(t->currentPoint, c.current);
    }
}

TEST_F(Trajects, JumpingPutsTheCameraOnTheNextPointAndWraps) {
    NztTraject* t = Holding({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    SelectTraject(t);
    // Three points: jumps from point 0 go to 1, 2, then wrap to 0 and on to 1, so x is 2, 3, 1, 2.
    const float expected[] = {2, 3, 1, 2};
    for (float x : expected) {
        const int32_t before = t->currentPoint;
        TrajectEditCommand(TrajectCmdJumpNext);
        EXPECT_EQ(t->previousPoint, before);
        EXPECT_EQ(t->firstDuePoint, t->currentPoint);
        // A jump is expected to set cursorTime to the new point's index, so later stepping starts
        // from it.
        EXPECT_EQ(t->cursorTime, static_cast<float>(t->currentPoint));
        for (const Vec3* v : {&MainCamera.eye, &MainCamera.lookAtPoint, &MainCamera.aimPoint})
            ExpectVec(*v, {x, 0, 0}, "camera on the point", 0);
    }
}

TEST_F(Trajects, CommandsWithoutASelectionDoNothing) {
    MainCamera.eye = {7, 7, 7};
    // Command numbers 1 to 6 and an unknown -1 with nothing selected must add no record and leave
    // the camera where it was.
    for (int command : {1, 2, 3, 4, 5, 6, -1}) {
        SCOPED_TRACE(command);
        TrajectEditCommand(command);
        EXPECT_EQ(TrajectTable.count, 0);
        ExpectVec(MainCamera.eye, {7, 7, 7}, "camera", 0);
    }
    // No save ran, so not even the trajectory folder may exist.
    EXPECT_FALSE(std::filesystem::exists(data.Data("TRAJECTS")));
}

}  // namespace
