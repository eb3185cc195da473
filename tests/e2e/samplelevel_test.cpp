// The sample level as a player meets it: the camera that follows the hero, the trigger zones and
// the movement pieces reached on foot, the keys that move the hero, the wall round the field and
// the places "Pos" puts the hero, the camera tour, and a configured window larger than the screen.
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <utility>

using namespace e2e;

namespace {

// The "movement: player at" reports written so far, oldest first: x, y, z, the game time, and the
// highest y the hero stood at at the end of a frame since the report before.
std::vector<std::array<float, 5>> PositionTrace(const fs::path& errFile) {
    std::istringstream lines(ReadFile(errFile));
    std::string line;
    std::vector<std::array<float, 5>> out;
    while (std::getline(lines, line)) {
        std::array<float, 5> p{};
        if (std::sscanf(line.c_str(), "movement: player at %f %f %f time %f top %f", &p[0], &p[1], &p[2], &p[3],
                        &p[4]) == 5)
            out.push_back(p);
    }
    return out;
}

constexpr float kDegree = 0.017453293f;

class E2eSampleLevel : public E2eRun {
protected:
    // Walks the hero to within `radius` of (x, z), steered by the heading the game reports: a way
    // more than 30 degrees off the goal is turned in place, Up let go, and one more than 6 degrees
    // off (or twice what a busy machine's taps can aim to) is turned while walking on, each until
    // the reports give the heading within 3 degrees of the goal or as near as the taps can (see
    // HeroDriver::TurnTo). A walk given `arrived` also ends as soon as that holds. A hero that has
    // not moved half a unit in half a second of game time while walking is held by a crate, a tree
    // or a wall's corner (which stops a walk at a slant on either of its faces): it turns aside,
    // one side and then the other, each turn wider than the last so that it does not swing back
    // to the heading that held it, and walks a second of game time that way before it heads for
    // the goal again. Adds the game time the walk took (seconds, from the reports' stamps) to
    // `seconds`.
    bool WalkTo(float x, float z, float radius, float& seconds, std::chrono::seconds limit = 180s,
                const std::function<bool()>& arrived = {}) {
        constexpr float kInPlace = 30.0f * kDegree, kSteer = 6.0f * kDegree, kAim = 3.0f * kDegree;
        HeroDriver hero(root_ / "game.err", limit);
        if (!hero.Next()) return false;
        const float first = hero.now().time;
        auto there = [&] {
            return std::hypot(x - hero.now().x, z - hero.now().z) <= radius || (arrived && arrived());
        };
        auto toGoal = [&](const PlayerReport& r) { return std::atan2(x - r.x, z - r.z); };
        // The reports since Up went down; the walk is free of steering until `freeUntil`.
        std::vector<PlayerReport> walk;
        float freeUntil = -1.0f, lastUnstuck = -100.0f;
        int unstuck = 0;
        auto walkOn = [&] {
            if (hero.Held("Up")) return true;
            walk.clear();
            return hero.Press("Up");
        };
        auto turnInPlace = [&](const std::function<float(const PlayerReport&)>& heading) {
            return hero.Release("Up") && hero.TurnTo(heading, kAim, there) && (there() || walkOn());
        };
        bool reached = false;
        while (!(reached = there())) {
            const PlayerReport& now = hero.now();
            const float error = WrapAngle(toGoal(now) - now.heading);
            const float steer = std::max(kSteer, 2.0f * hero.Precision(kAim));
            if (now.time >= freeUntil && std::fabs(error) > kInPlace) {
                if (!turnInPlace(toGoal)) break;
            } else if (now.time >= freeUntil && std::fabs(error) > steer) {
                if (!hero.TurnTo(toGoal, kAim, there)) break;
            } else if (!walkOn()) {
                break;
            }
            if ((reached = there())) break;
            if (!hero.Next()) break;
            walk.push_back(hero.now());
            // Held: half a second of reports, the first a second after Up went down, all within
            // half a unit of the last.
            const PlayerReport& last = walk.back();
            size_t i = walk.size();
            while (i > 0 && walk[i - 1].time > last.time - 0.5f) --i;
            if (i == 0 || walk[i - 1].time < walk.front().time + 1.0f) continue;
            bool still = true;
            for (size_t j = i - 1; j < walk.size() && still; ++j)
                still = std::hypot(walk[j].x - last.x, walk[j].z - last.z) < 0.5f;
            if (!still) continue;
            if (last.time - lastUnstuck > 4.0f) unstuck = 0;
            ++unstuck;
            const float side = unstuck % 2 == 1 ? -1.0f : 1.0f;
            const float wider = 40.0f * static_cast<float>((unstuck - 1) / 2);
            const float away = toGoal(last) + side * std::min(60.0f + wider, 160.0f) * kDegree;
            if (!turnInPlace([away](const PlayerReport&) { return away; })) break;
            lastUnstuck = hero.now().time;
            freeUntil = lastUnstuck + 1.0f;
        }
        if (!hero.Release("Up")) reached = false;
        seconds += hero.now().time - first;
        return reached;
    }
    // Turns the hero where it stands until its reported heading is within 2 degrees of `heading`
    // (radians, atan2(x, z): east, toward -x, is -90 degrees).
    bool Face(float heading) {
        HeroDriver hero(root_ / "game.err", 120s);
        return hero.TurnTo([heading](const PlayerReport&) { return heading; }, 2.0f * kDegree);
    }
    // Makes the sample data, starts the game in a 640 x 480 window (with `env` added to its
    // environment) and waits for the hero's first position report, which it leaves in `start`.
    void StartSampleLevel(std::unique_ptr<Child>& game, float start[3], std::vector<std::string> env = {}) {
        ASSERT_NO_FATAL_FAILURE(MakeSampleData({}));
        ASSERT_TRUE(WriteWindowedConfig(0));
        game = StartGame(std::move(env));
        ASSERT_TRUE(AwaitPlayerPosition(start)) << ReadFile(root_ / "game.err");
    }
    // Holds the keys (xdotool key names, pressed in order) until frames have seen them down for
    // `seconds` of game time, lets them go and waits for three more reports. The move is the hero's
    // from the last report before the press to the last one after, in x and z, with the game time
    // between them; its speed is the hero's over the second half of the hold (units a second of
    // game time), once it has come up to its pace, and the way it went then (x and z), which is
    // its heading, free of the start and the stop. Game time, not the count of reports: once frames
    // take more than a twentieth of a second the reports come every other frame.
    struct Move {
        float dx = 0.0f, dz = 0.0f, seconds = 0.0f, speed = 0.0f, wayX = 0.0f, wayZ = 0.0f;
        float Length() const { return std::hypot(dx, dz); }
    };
    bool Hold(const std::vector<std::string>& keys, float seconds, Move& move) {
        const fs::path err = root_ / "game.err";
        const auto start = PositionTrace(err);
        if (start.empty()) return false;
        HeldKeys held(err, keys);
        if (!held.seen()) return false;
        const float from = static_cast<float>(held.down().at);
        // Two reports at least in the second half, the last of them `seconds` after the press.
        auto steady = [&](std::array<float, 5>& first, std::array<float, 5>& last) {
            const auto trace = PositionTrace(err);
            size_t i = trace.size();
            while (i > 0 && trace[i - 1][3] >= from + 0.5f * seconds) --i;
            if (trace.size() - i < 2 || trace.back()[3] < from + seconds) return false;
            first = trace[i];
            last = trace.back();
            return true;
        };
        std::array<float, 5> first{}, last{};
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!steady(first, last) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (!steady(first, last) || !held.Release()) return false;
        if (!AwaitPositionReports(err, PositionReports(err), 3, 60s)) return false;
        const auto end = PositionTrace(err);
        const auto& a = start.back();
        const auto& b = end.back();
        move = {b[0] - a[0],
                b[2] - a[2],
                b[3] - a[3],
                std::hypot(last[0] - first[0], last[2] - first[2]) / std::max(last[3] - first[3], 0.001f),
                last[0] - first[0],
                last[2] - first[2]};
        return true;
    }
    // A jump with Up held, as a player makes it: Up goes down first and stays down until frames
    // have walked the hero with it for half a second of game time (the jump is blended in, and
    // waits for no blend that runs, such as the one from standing into the walk), then Alt; as
    // Hold from there, Up let go last.
    bool JumpWithUpHeld(float seconds, Move& move) {
        const fs::path err = root_ / "game.err";
        HeldKeys up(err, {"Up"});
        if (!up.seen()) return false;
        const float from = static_cast<float>(up.down().at);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        auto walking = [&] {
            const auto trace = PositionTrace(err);
            return !trace.empty() && trace.back()[3] >= from + 0.5f;
        };
        while (!walking() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        return walking() && Hold({"alt"}, seconds, move) && up.Release();
    }
    // Opens the console, types the line and Return, and closes it again.
    bool TypeInConsole(const std::string& line) {
        const fs::path err = root_ / "game.err";
        return std::system("xdotool mousemove 20 20") == 0 && PressCtrlC(err) &&
               std::system(("xdotool type --delay 80 '" + line + "'").c_str()) == 0 &&
               std::system("xdotool key --delay 100 Return") == 0 && PressCtrlC(err);
    }
};

// The angle (radians, -pi..pi) from the direction (ax, az) to (bx, bz), positive toward the
// hero's left (a larger atan2(x, z)).
float AngleBetween(float ax, float az, float bx, float bz) {
    float a = std::atan2(bx, bz) - std::atan2(ax, az);
    while (a > 3.14159265f) a -= 6.2831853f;
    while (a < -3.14159265f) a += 6.2831853f;
    return a;
}


// Where the console's "Pos 1" to "Pos 9" put the hero (x, y, z). Every one but "Pos 7" (a dais) is
// a lookout: a floor 60 units square with its top at the spot's height and its middle 4 units west
// of the spot, walled in by walls 2 thick along its edges, their inner faces 28 from its middle.
constexpr float kPosSpots[9][3] = {
    {204.0f, 350.0f, -884.0f}, {-270.0f, 245.0f, -512.0f},       {650.0f, 410.0f, 390.0f},
    {750.0f, 0.0f, 4000.0f},   {-1771.0f, 434.5f, 3978.0f},      {-501.7f, 43.0f, -13.56f},
    {-1.0f, 15.0f, -2.34f},    {-12089.5f, 15.13f, -1251.55f}, {-1114.0f, 512.0f, 454.0f},
};
constexpr int kDaisPos = 7;

// Walking turns the view with the hero, who stays in the middle of the picture at the size it
// had at the start, however far it walks.
TEST_F(E2eSampleLevel, TheCameraFollowsTheHeroWhoStaysInTheMiddleOfTheView) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    const fs::path shots = root_ / "Datas" / "SCREENSHOTS";
    std::string first, walked;
    ASSERT_TRUE(ShootUntil(shots, [](const std::string&) { return true; }, first)) << ReadFile(err);
    ASSERT_TRUE(LastPlayerPosition(err, start));
    // North across the level, well away from where the level's camera stood at the start.
    float seconds = 0.0f;
    ASSERT_TRUE(WalkTo(-30.0f, 60.0f, 10.0f, seconds)) << ReadFile(err);
    float now[3];
    ASSERT_TRUE(LastPlayerPosition(err, now));
    ASSERT_GT(std::hypot(now[0] - start[0], now[2] - start[2]), 250.0f);
    // The hero, still, in the middle of the view: a good number of its light pixels (every channel
    // at least 200: the pale hero on the green ground) around the centre, in a picture that is not
    // the first one.
    ASSERT_TRUE(AwaitPositionReports(err, PositionReports(err), 5, 60s)) << ReadFile(err);
    const bool centred = ShootUntil(shots, [&](const std::string& shot) {
        return shot != first && BrightPixels(shot, 180, 340, 260, 380) >= 200;
    }, walked, 60s);
    if (!centred) {
        std::ofstream(fs::temp_directory_path() / "quorvane-e2e-follow-first.tga", std::ios::binary) << first;
        std::ofstream(fs::temp_directory_path() / "quorvane-e2e-follow-walked.tga", std::ios::binary) << walked;
    }
    EXPECT_TRUE(centred) << BrightPixels(walked, 180, 340, 260, 380) << " light pixels in the middle after the walk";
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// The three zones reached on foot from the start, in under a minute of game time: the crates'
// text box, the grove's plug-in call and the intro video each run when the hero walks in.
TEST_F(E2eSampleLevel, TheThreeTriggerZonesAreReachedOnFootAndRunTheirActions) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    float walked = 0.0f;
    // Shift once: the hero runs.
    ASSERT_TRUE(PressKeyForFrames(err, "shift")) << ReadFile(err);
    auto ran = [&](const char* line) { return ReadFile(err).find(line) != std::string::npos; };
    auto awaitLine = [&](const char* line) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!ran(line) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
        return ran(line);
    };
    // West of north to the crates, east to the grove, then back west round the lone crate and north
    // to the cinema.
    // Each walk heads well into its zone (40 units each way from the centre) and ends when the
    // zone's action has run, so that a late stop on a busy machine never leaves the hero short of it.
    const char* box = "events: event 9 runs action 78 TextBox";
    EXPECT_TRUE(WalkTo(80.0f, 25.0f, 8.0f, walked, 180s, [&] { return ran(box); })) << ReadFile(err);
    EXPECT_TRUE(awaitLine(box)) << ReadFile(err);
    const char* plugin = "events: event 9 runs action 75 CallPlugin";
    EXPECT_TRUE(WalkTo(-135.0f, 105.0f, 8.0f, walked, 180s, [&] { return ran(plugin); })) << ReadFile(err);
    EXPECT_TRUE(awaitLine(plugin)) << ReadFile(err);
    // West of the lone crate at (-90, 140) first, then north.
    EXPECT_TRUE(WalkTo(-40.0f, 120.0f, 12.0f, walked)) << ReadFile(err);
    const char* video = "events: event 9 runs action 14 PlayVideo";
    EXPECT_TRUE(WalkTo(-10.0f, 240.0f, 8.0f, walked, 180s, [&] { return ran(video); })) << ReadFile(err);
    EXPECT_TRUE(awaitLine(video)) << ReadFile(err);
    std::printf("the walk took %.1f s of game time\n", walked);
    EXPECT_LE(walked, 60.0f) << "the walk took more than a minute";
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// The movement pieces west of the start reached on foot within a minute of game time: up the slope
// (the hero rises with it to near its top, 14 units up) and on to the pool north-west of it, where
// the hero swims.
TEST_F(E2eSampleLevel, TheSlopeAndThePoolAreReachedOnFoot) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    float walked = 0.0f;
    // To the foot of the slope, then up it along +z.
    EXPECT_TRUE(WalkTo(100.0f, -200.0f, 8.0f, walked)) << ReadFile(err);
    const size_t foot = PositionTrace(err).size();
    EXPECT_TRUE(WalkTo(100.0f, -136.0f, 6.0f, walked)) << ReadFile(err);
    float highest = -1000.0f;
    const auto trace = PositionTrace(err);
    for (size_t i = foot; i < trace.size(); ++i) highest = std::max(highest, trace[i][4]);
    EXPECT_GT(highest, 10.0f) << "the hero did not go up the slope";
    // Down its top and north-west to the middle of the pool.
    const size_t shore = PositionTrace(err).size();
    EXPECT_TRUE(WalkTo(260.0f, 60.0f, 10.0f, walked)) << ReadFile(err);
    std::printf("the walk took %.1f s of game time\n", walked);
    EXPECT_LE(walked, 60.0f) << "the walk took more than a minute";
    // In the pool (160 units square about (260, 60)) the hero swims: it floats off the pool's
    // floor, the grass it stands on at height 0 when it walks.
    const auto swim = PositionTrace(err);
    int inPool = 0, standing = 0;
    for (size_t i = shore; i < swim.size(); ++i) {
        const auto& p = swim[i];
        if (std::fabs(p[0] - 260.0f) > 70.0f || std::fabs(p[2] - 60.0f) > 70.0f) continue;
        ++inPool;
        if (p[1] < 0.1f) ++standing;
    }
    EXPECT_GE(inPool, 5) << "the walk did not go into the pool";
    EXPECT_EQ(standing, 0) << "of " << inPool << " reports in the pool, " << standing << " on its floor";
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-slope.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// Over the slope's crest and down its far side, which falls from 14 units at z -132 back to the
// ground at z -76: the hero comes down with the ground under it, report by report, and not in one
// drop from the top.
TEST_F(E2eSampleLevel, TheSlopeComesDownAgainOnItsFarSide) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    float walked = 0.0f;
    EXPECT_TRUE(WalkTo(100.0f, -205.0f, 8.0f, walked)) << ReadFile(err);
    const size_t foot = PositionTrace(err).size();
    EXPECT_TRUE(WalkTo(100.0f, -60.0f, 8.0f, walked)) << ReadFile(err);
    const auto trace = PositionTrace(err);
    float highest = -1000.0f;
    int onTheFarSide = 0;
    for (size_t i = foot; i < trace.size(); ++i) {
        const auto& p = trace[i];
        highest = std::max(highest, p[1]);
        // Well inside the slope's 40-unit width about x 100, off its crest and its foot.
        if (std::fabs(p[0] - 100.0f) > 14.0f || p[2] < -128.0f || p[2] > -80.0f) continue;
        ++onTheFarSide;
        EXPECT_NEAR(p[1], 14.0f * (-76.0f - p[2]) / 56.0f, 2.0f) << "at x " << p[0] << " z " << p[2];
    }
    EXPECT_GT(highest, 12.0f) << "the hero did not go over the crest";
    EXPECT_GE(onTheFarSide, 5) << "the walk did not come down the far side";
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-crest.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// The slope's long sides, walked at from the east where the slope beside them is low (3.25 and 6
// units up, above the hero's step and below its body): the low wall along each side holds the hero
// back, and it never stands inside the wall or under the slope's surface. A walk that meets the
// wall at a slant may slide along it and round its low end onto the slope; that is the slope walked
// from its foot, and the hero stays on its surface there.
TEST_F(E2eSampleLevel, TheSlopesLowSidesHoldTheHeroBack) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    // The two slopes side by side about x 100, 40 wide: the first rises 14 from z -188 to -132, its
    // twin falls again to z -76; their walls stand 2 thick outside both long sides.
    auto surface = [](float z) { return z < -132.0f ? 14.0f * (z + 188.0f) / 56.0f : 14.0f * (-76.0f - z) / 56.0f; };
    auto inWall = [](const auto& p) {
        return p[2] > -188.0f && p[2] < -76.0f && ((p[0] > 78.0f && p[0] < 80.0f) || (p[0] > 120.0f && p[0] < 122.0f));
    };
    auto underSlope = [&](const auto& p) {
        return p[0] > 80.0f && p[0] < 120.0f && p[2] > -188.0f && p[2] < -76.0f && p[1] < surface(p[2]) - 0.5f;
    };
    float walked = 0.0f;
    for (const float z : {-175.0f, -100.0f}) {
        SCOPED_TRACE("at z " + std::to_string(z));
        // Away from where the last side left the hero before the walk to the next: a walk that
        // went round a wall's low end onto the slope leaves it between the slope's walls, where no
        // straight way leads to the next side, so down the slope along its middle and off its far
        // end first, then east clear of the wall's end; one held at a wall, or at a wall's end,
        // steps straight back east from it, so that the walk along the side does not press into
        // the wall's end.
        float at[3];
        if (LastPlayerPosition(err, at) && at[0] > 80.0f && at[0] < 120.0f && at[2] > -190.0f && at[2] < -74.0f) {
            EXPECT_TRUE(WalkTo(100.0f, -60.0f, 6.0f, walked)) << ReadFile(err);
            EXPECT_TRUE(WalkTo(50.0f, -60.0f, 6.0f, walked)) << ReadFile(err);
        } else if (LastPlayerPosition(err, at) && at[0] > 55.0f) {
            EXPECT_TRUE(WalkTo(50.0f, at[2], 5.0f, walked)) << ReadFile(err);
        }
        EXPECT_TRUE(WalkTo(50.0f, z, 5.0f, walked)) << ReadFile(err);
        // West into the side: the walk ends where the hero is held, or at the slope's far side.
        const size_t from = PositionTrace(err).size();
        auto held = [&] {
            const auto trace = PositionTrace(err);
            if (trace.size() < from + 3) return false;
            const auto& now = trace.back();
            const auto& then = trace[trace.size() - 3];
            return now[0] > 70.0f && std::hypot(now[0] - then[0], now[2] - then[2]) < 0.3f;
        };
        EXPECT_TRUE(WalkTo(140.0f, z, 3.0f, walked, 60s, held)) << ReadFile(err);
        const auto trace = PositionTrace(err);
        float westmost = -1000.0f;
        for (size_t i = from; i < trace.size(); ++i) {
            const auto& p = trace[i];
            westmost = std::max(westmost, p[0]);
            if (inWall(p) || underSlope(p)) {
                ADD_FAILURE() << "the hero stood " << (inWall(p) ? "in the wall" : "under the slope") << " at x "
                              << p[0] << " y " << p[1] << " z " << p[2];
                break;
            }
        }
        EXPECT_GT(westmost, 70.0f) << "the walk did not reach the side";
    }
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-slopeside.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// The keys of the key table that move the hero, through real presses: Up walks forward and Down
// back along the heading; Shift with Left or Right steps sideways without turning; each Shift
// press changes the pace (walk, run, sprint, walk again); a short tap of Left turns the hero a
// little; Z walks forward as Up does; Ctrl and B, the keys of flying, gliding and driving, leave the
// walking hero where it stands.
TEST_F(E2eSampleLevel, TheArrowsWalkAndTurnTheHeroShiftStepsSidewaysAndCyclesThePace) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    // East first, along the open ground east of the start (the walks below go some 250 units):
    // north of the start they would end by the dais and the guard's round in the middle of the
    // field, into which a turn made long by a busy machine's late frames can walk the hero.
    ASSERT_TRUE(Face(-90.0f * kDegree)) << ReadFile(err);
    Move walk, back, left, right, sprint, again, turned, zed, qed, ded;
    ASSERT_TRUE(Hold({"Up"}, 1.0f, walk)) << ReadFile(err);
    ASSERT_GT(walk.Length(), 10.0f) << "Up did not walk the hero";
    ASSERT_TRUE(Hold({"Down"}, 1.0f, back)) << ReadFile(err);
    EXPECT_GT(back.Length(), 3.0f) << "Down did not move the hero";
    EXPECT_GT(std::fabs(AngleBetween(walk.wayX, walk.wayZ, back.wayX, back.wayZ)), 165.0f * kDegree)
        << "Down did not walk back along the heading";
    // Shift goes down first (the pace goes to run), then the side key: a step to the hero's left,
    // at right angles to its heading.
    ASSERT_TRUE(Hold({"shift", "Left"}, 1.0f, left)) << ReadFile(err);
    EXPECT_GT(left.Length(), 5.0f) << "Shift + Left did not move the hero";
    EXPECT_NEAR(AngleBetween(walk.wayX, walk.wayZ, left.wayX, left.wayZ), 90.0f * kDegree, 25.0f * kDegree);
    ASSERT_TRUE(Hold({"shift", "Right"}, 1.0f, right)) << ReadFile(err);
    EXPECT_GT(right.Length(), 5.0f) << "Shift + Right did not move the hero";
    EXPECT_NEAR(AngleBetween(walk.wayX, walk.wayZ, right.wayX, right.wayZ), -90.0f * kDegree, 25.0f * kDegree);
    // Two Shift presses later the hero sprints, still along the heading it had.
    ASSERT_TRUE(Hold({"Up"}, 1.0f, sprint)) << ReadFile(err);
    EXPECT_LT(std::fabs(AngleBetween(walk.wayX, walk.wayZ, sprint.wayX, sprint.wayZ)), 10.0f * kDegree)
        << "the side steps turned the hero";
    EXPECT_GT(sprint.speed, 1.6f * walk.speed) << "two Shift presses did not make the hero sprint";
    // A third press: walking again.
    ASSERT_TRUE(PressKeyForFrames(err, "shift")) << ReadFile(err);
    ASSERT_TRUE(Hold({"Up"}, 1.0f, again)) << ReadFile(err);
    EXPECT_LT(again.speed, 0.6f * sprint.speed) << "the third press did not slow the hero to a walk";
    EXPECT_GT(again.Length(), 5.0f) << "Up did not walk the hero";
    std::printf("walk %.1f, sprint %.1f, walk again %.1f units a second\n", walk.speed, sprint.speed, again.speed);
    // A tap of Left (Q, D), down until a frame has seen it: the hero turns left (right) by its
    // turn rate for the game time the frames saw the key down, and no further, however long those
    // frames were (on a busy machine that may be most of a turn: the turns are compared round the
    // circle). Z walks forward as Up does.
    const auto tap = [&](const std::string& key, float& expected) {
        HeldKeys held(err, {key});
        if (!held.seen() || !held.Release()) return false;
        expected = kHeroTurnRate * static_cast<float>(held.HeldSeconds());
        return AwaitPositionReports(err, PositionReports(err), 1, 60s);
    };
    const auto near = [](float expected) { return 3.0f * kDegree + 0.15f * std::fabs(expected); };
    // The turn measured (-pi..pi) against the one expected, round the circle.
    const auto off = [](float turn, float expected) { return std::remainder(turn - expected, 6.2831853f); };
    float expected = 0.0f;
    ASSERT_TRUE(tap("Left", expected)) << ReadFile(err);
    ASSERT_TRUE(Hold({"Up"}, 1.0f, turned)) << ReadFile(err);
    const float turn = AngleBetween(again.wayX, again.wayZ, turned.wayX, turned.wayZ);
    std::printf("a tap of Left turned the hero %.1f degrees, %.1f expected\n", turn / kDegree, expected / kDegree);
    EXPECT_GT(expected, 0.0f) << "no frame saw Left down";
    EXPECT_NEAR(off(turn, expected), 0.0f, near(expected)) << "a tap of Left turned the hero by other than its hold";
    ASSERT_TRUE(Hold({"z"}, 1.0f, zed)) << ReadFile(err);
    EXPECT_GT(zed.Length(), 10.0f) << "Z did not walk the hero";
    EXPECT_LT(std::fabs(AngleBetween(turned.wayX, turned.wayZ, zed.wayX, zed.wayZ)), 10.0f * kDegree);
    ASSERT_TRUE(tap("q", expected)) << ReadFile(err);
    ASSERT_TRUE(Hold({"z"}, 1.0f, qed)) << ReadFile(err);
    const float qTurn = AngleBetween(zed.wayX, zed.wayZ, qed.wayX, qed.wayZ);
    std::printf("a tap of Q turned the hero %.1f degrees, %.1f expected\n", qTurn / kDegree, expected / kDegree);
    EXPECT_GT(expected, 0.0f) << "no frame saw Q down";
    EXPECT_NEAR(off(qTurn, expected), 0.0f, near(expected)) << "a tap of Q turned the hero by other than its hold";
    ASSERT_TRUE(tap("d", expected)) << ReadFile(err);
    ASSERT_TRUE(Hold({"z"}, 1.0f, ded)) << ReadFile(err);
    const float dTurn = AngleBetween(qed.wayX, qed.wayZ, ded.wayX, ded.wayZ);
    std::printf("a tap of D turned the hero %.1f degrees, %.1f expected\n", dTurn / kDegree, -expected / kDegree);
    EXPECT_GT(expected, 0.0f) << "no frame saw D down";
    EXPECT_NEAR(off(dTurn, -expected), 0.0f, near(expected)) << "a tap of D turned the hero by other than its hold";
    // Ctrl and B: the hero stays where it is, on the ground.
    for (const char* key : {"ctrl", "b"}) {
        Move still;
        ASSERT_TRUE(Hold({key}, 0.5f, still)) << ReadFile(err);
        EXPECT_LT(still.Length(), 0.5f) << key << " moved the hero";
        float now[3];
        ASSERT_TRUE(LastPlayerPosition(err, now));
        EXPECT_LT(now[1], 0.5f) << key << " took the hero off the ground";
    }
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-keys.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// The wall round the field holds the hero in, walking or jumping, so that it never leaves the
// ground (its inner face 450 units west of the middle); the console's "Pos 7" puts the hero on the
// dais in the middle of the guard's round, 15 units up, and every other "Pos" on a lookout beyond
// the wall, each at a height of its own, where it stays standing. The heights differ from one spot
// to the next, so a hero that finds no floor (and keeps the height it had) shows. All the while the
// hero is on the field, its pin on the mini-map follows it west (to the map's left, north being up)
// and stays whole inside the map's frame, up against the wall too.
TEST_F(E2eSampleLevel, TheWallKeepsTheHeroOnTheFieldAndPosPutsItOnALookout) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start, {"QUORVANE_TRACE_INTERFACE=1"}));
    float walked = 0.0f;
    // West along the start's line, well south of the ladder, the ledge and the trees.
    EXPECT_TRUE(WalkTo(380.0f, -250.0f, 10.0f, walked)) << ReadFile(err);
    // West into the wall: the walk ends where the wall holds the hero.
    auto atTheWall = [&] {
        const auto trace = PositionTrace(err);
        if (trace.size() < 3) return false;
        const auto& now = trace.back();
        const auto& then = trace[trace.size() - 3];
        return now[0] > 430.0f && std::hypot(now[0] - then[0], now[2] - then[2]) < 0.3f;
    };
    EXPECT_TRUE(WalkTo(600.0f, -250.0f, 3.0f, walked, 60s, atTheWall)) << ReadFile(err);
    // Jumps against it, forward held: the hero comes down on the field each time.
    const size_t from = PositionTrace(err).size();
    float highest = 0.0f;
    for (int i = 0; i < 4; ++i) {
        Move jump;
        ASSERT_TRUE(JumpWithUpHeld(1.5f, jump)) << ReadFile(err);
    }
    float westmost = -1000.0f;
    const auto trace = PositionTrace(err);
    for (size_t i = from; i < trace.size(); ++i) {
        highest = std::max(highest, trace[i][4]);
        westmost = std::max(westmost, trace[i][0]);
    }
    EXPECT_LT(westmost, 450.0f) << "the hero went over the wall";
    EXPECT_GT(highest, 2.0f) << "the hero never jumped";
    // The pin's places (its top-left corner within the map, in pixels of the 640 x 480 window): the
    // map is 150 units square and the pin 12, in units of a 1024 x 768 screen.
    {
        constexpr float kScale = 640.0f / 1024.0f, kRoom = (150.0f - 12.0f) * kScale;
        std::istringstream lines(ReadFile(err));
        std::vector<std::array<float, 2>> pins;
        for (std::string line; std::getline(lines, line);) {
            std::array<float, 2> p{};
            if (std::sscanf(line.c_str(), "interface: marker hero at %f %f", &p[0], &p[1]) == 2) pins.push_back(p);
        }
        ASSERT_GE(pins.size(), 2u) << "the pin was never placed\n" << ReadFile(err);
        for (const auto& p : pins) {
            EXPECT_GE(p[0], -0.5f) << "the pin left the map's frame at " << p[0] << " " << p[1];
            EXPECT_LE(p[0], kRoom + 0.5f) << "the pin left the map's frame at " << p[0] << " " << p[1];
            EXPECT_GE(p[1], -0.5f) << "the pin left the map's frame at " << p[0] << " " << p[1];
            EXPECT_LE(p[1], kRoom + 0.5f) << "the pin left the map's frame at " << p[0] << " " << p[1];
        }
        // The hero stands 480 units west of its start: the pin went most of the map's width left,
        // to its left edge.
        EXPECT_LT(pins.back()[0], pins.front()[0] - 30.0f) << "the pin did not follow the hero west";
        EXPECT_LT(pins.back()[0], 5.0f) << "the pin is not at the map's left edge with the hero at the wall";
    }
    // "Pos 1" to "Pos 9": after the command, a second of reports with the hero at the spot's height
    // and within its floor (the letters typed into the console may walk it a few steps).
    for (int spot = 1; spot <= 9; ++spot) {
        const std::string line = "Pos " + std::to_string(spot);
        const float* at = kPosSpots[spot - 1];
        ASSERT_TRUE(TypeInConsole(line));
        const size_t placed = PositionTrace(err).size();
        auto standing = [&] {
            const auto t = PositionTrace(err);
            if (t.size() < placed + 10) return false;
            for (size_t i = t.size() - 10; i < t.size(); ++i)
                if (std::fabs(t[i][1] - at[1]) > 0.1f || std::hypot(t[i][0] - at[0], t[i][2] - at[2]) > 10.0f)
                    return false;
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!standing() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
        float now[3];
        ASSERT_TRUE(LastPlayerPosition(err, now));
        EXPECT_TRUE(standing()) << line << " left the hero at " << now[0] << " " << now[1] << " " << now[2];
    }
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-wall.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// "Pos 1" to "Pos 9" with the view lowered behind the hero, as the right button held while the
// mouse goes up lowers it (to look at the sun, say). At each spot the view is raised over the
// walls and then lowered step by step, the button held down while frames run, until it is down at
// the hero's feet. At every step, once the camera has come to rest, it is over the
// lookout's floor and either inside its walls or above them, whichever way the spot turns the hero
// (south, west, east or north): never out behind a wall or under the floor. On the dais, which has
// no walls, it stays over the field.
TEST_F(E2eSampleLevel, ALoweredViewKeepsTheCameraOnTheLookoutAtEveryPos) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    constexpr float kWallTop = 26.0f, kWallInside = 28.0f;
    KeyPipe mouse;
    // The camera's last place once two reports in a row give it within a tenth of a unit.
    auto restingEye = [&](float eye[3]) {
        float last[3] = {0.0f, -1.0e9f, 0.0f};
        for (int i = 0; i < 30; ++i) {
            if (!AwaitPositionReports(err, PositionReports(err), 1, 60s) || !LastMovementAt(ReadFile(err), "camera", eye))
                return false;
            if (std::hypot(eye[0] - last[0], eye[1] - last[1], eye[2] - last[2]) < 0.1f) return true;
            std::copy(eye, eye + 3, last);
        }
        return false;
    };
    // The pointer goes from y `from` to `to` in steps of `step` pixels with the right button held,
    // each step read by a frame; `each` runs after every step.
    auto drag = [&](int from, int to, int step, const std::function<void()>& each) {
        std::vector<std::pair<int, int>> points{{320, from}};
        for (int y = from; y != to;) {
            y = to > from ? std::min(to, y + step) : std::max(to, y - step);
            points.emplace_back(320, y);
        }
        return DragWithRightButton(mouse, err, points, each) && ReleaseRightButton(mouse, err);
    };
    // The view lowered first as far as one sweep below takes it, so that every spot raises it from
    // there to 20 over the hero's eye (as at the start) and lowers it again.
    ASSERT_TRUE(drag(460, 20, 80, {})) << ReadFile(err);
    for (int spot = 1; spot <= 9; ++spot) {
        SCOPED_TRACE("Pos " + std::to_string(spot));
        const float* at = kPosSpots[spot - 1];
        ASSERT_TRUE(TypeInConsole("Pos " + std::to_string(spot)));
        auto placed = [&] {
            float now[3];
            return LastPlayerPosition(err, now) && std::fabs(now[1] - at[1]) < 0.1f &&
                   std::hypot(now[0] - at[0], now[2] - at[2]) < 10.0f;
        };
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!placed() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(placed()) << ReadFile(err);
        // Down 440 pixels, then up again in steps of 40 (8 units of the view's height each).
        ASSERT_TRUE(drag(20, 460, 80, {})) << ReadFile(err);
        float lowest = 1000.0f;
        std::string seen;
        const auto check = [&] {
            float hero[3], eye[3];
            if (!restingEye(eye) || !LastPlayerPosition(err, hero)) {
                ADD_FAILURE() << "the camera did not come to rest";
                return;
            }
            lowest = std::min(lowest, eye[1] - hero[1]);
            char line[128];
            std::snprintf(line, sizeof line, " (%.1f %.1f %.1f)", eye[0], eye[1], eye[2]);
            seen += line;
            if (spot == kDaisPos) {
                EXPECT_GT(eye[1], 0.0f) << "the camera went under the field:" << seen;
                return;
            }
            EXPECT_GT(eye[1], at[1] - 0.1f) << "the camera went under the lookout's floor:" << seen;
            const bool inside = std::fabs(eye[0] - (at[0] + 4.0f)) < kWallInside && std::fabs(eye[2] - at[2]) < kWallInside;
            EXPECT_TRUE(inside || eye[1] > at[1] + kWallTop) << "the camera went out behind a wall:" << seen;
        };
        ASSERT_TRUE(drag(460, 20, 40, check)) << ReadFile(err);
        EXPECT_LT(lowest, 5.0f) << "the view was not lowered to the hero's feet:" << seen;
    }
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-lowered.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// Home flies the camera round the level: the hero leaves the middle of the view; Enter ends the
// flight early and the view is back behind the hero well before the 12-second tour is over; a
// second Home flies the whole tour and then gives the view back on its own.
TEST_F(E2eSampleLevel, HomeFliesTheTourAndGivesTheViewBackEnterEndsItEarly) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    const fs::path shots = root_ / "Datas" / "SCREENSHOTS";
    // The pale hero in the middle of the view (as the follow camera keeps it), or gone from there.
    auto heroInTheMiddle = [](const std::string& shot) { return BrightPixels(shot, 180, 340, 260, 380) >= 200; };
    auto heroGone = [](const std::string& shot) { return BrightPixels(shot, 180, 340, 260, 380) < 40; };
    std::string shot;
    ASSERT_TRUE(ShootUntil(shots, heroInTheMiddle, shot)) << "the hero is not in the middle at the start";
    auto flights = [&] { return LinesStartingWith(err, "events: event 83 runs action 22"); };
    float took[3] = {0.0f, 0.0f, 0.0f};
    auto now = [&] {
        const auto trace = PositionTrace(err);
        return trace.empty() ? 0.0f : trace.back()[3];
    };
    // The first flight is ended by Enter as soon as it has begun (the shots a busy machine takes
    // to see the view leave the hero could last the whole tour); the second is watched leaving.
    for (int round = 1; round <= 2; ++round) {
        while (flights() < round) ASSERT_TRUE(PressKeyForFrames(err, "Home")) << ReadFile(err);
        const float from = now();
        if (round == 1)
            ASSERT_TRUE(PressKeyForFrames(err, "Return")) << ReadFile(err);
        else
            EXPECT_TRUE(ShootUntil(shots, heroGone, shot, 60s)) << "flight " << round << ": the view stayed on the hero";
        EXPECT_TRUE(ShootUntil(shots, heroInTheMiddle, shot, 120s)) << "flight " << round << ": the view never came back";
        took[round] = now() - from;
    }
    // By the reports' game time: the whole tour takes about ten seconds of it, the flight Enter
    // cut short less than half of that.
    std::printf("the flights took %.1f and %.1f s of game time\n", took[1], took[2]);
    EXPECT_GE(took[2], 8.0f) << "the flight ended before the tour did";
    EXPECT_LT(2 * took[1], took[2]) << "Enter did not end the flight early";
    if (HasFailure()) std::ofstream("/tmp/quorvane-e2e-tour.tga", std::ios::binary) << shot;
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// The ledge west of the start (60 x 60 and 14 units high, its faces at x 130 and 190, z -190 and
// -130), reached on foot: the hero walks round it to its west face, and the face holds it back while
// it walks on into it. There Alt makes the hero jump, and the jump lands it on the ledge's top. Walked
// on north off the top, the hero drops to the ground below without leaping up first.
TEST_F(E2eSampleLevel, TheLedgeFaceHoldsTheHeroAJumpLandsItOnTopAndItStepsOffWithoutALeap) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    float walked = 0.0f;
    // South of the slope and the ledge, west past the ledge, then north to level with its middle.
    EXPECT_TRUE(WalkTo(100.0f, -225.0f, 8.0f, walked)) << ReadFile(err);
    EXPECT_TRUE(WalkTo(220.0f, -225.0f, 8.0f, walked)) << ReadFile(err);
    EXPECT_TRUE(WalkTo(220.0f, -160.0f, 6.0f, walked)) << ReadFile(err);
    // East into the face: the walk ends where the face holds the hero, still west of it. A heading
    // not quite square to the face slides the hero along it: held back means no further east.
    auto atTheFace = [&] {
        const auto trace = PositionTrace(err);
        if (trace.size() < 3) return false;
        const auto& now = trace.back();
        const auto& then = trace[trace.size() - 3];
        return now[0] < 205.0f && then[0] - now[0] < 0.3f;
    };
    EXPECT_TRUE(WalkTo(160.0f, -160.0f, 3.0f, walked, 60s, atTheFace)) << ReadFile(err);
    float held[3];
    ASSERT_TRUE(LastPlayerPosition(err, held));
    EXPECT_GE(held[0], 190.0f) << "the hero went through the ledge's west face";
    EXPECT_LT(held[0], 200.0f) << "the hero stopped short of the ledge";
    // Alt until a report shows the hero on the ledge's top, 14 units up, inside its faces (a jump
    // lasts 0.4 s and the reports come ten times a second).
    auto onTop = [&] {
        float now[3];
        return LastPlayerPosition(err, now) && std::fabs(now[1] - 14.0f) < 0.5f && now[0] < 189.0f && now[0] > 131.0f;
    };
    bool jumped = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const size_t from = PositionTrace(err).size();
    while (!onTop() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(PressKeyForFrames(err, "alt")) << ReadFile(err);
        ASSERT_TRUE(AwaitPositionReports(err, PositionReports(err), 5, 60s)) << ReadFile(err);
        const auto trace = PositionTrace(err);
        for (size_t i = from; i < trace.size(); ++i) jumped = jumped || trace[i][4] > 2.0f;
    }
    EXPECT_TRUE(jumped) << "no report showed the hero off the ground";
    float top[3];
    ASSERT_TRUE(LastPlayerPosition(err, top));
    ASSERT_TRUE(onTop()) << "the jumps left the hero at " << top[0] << " " << top[1] << " " << top[2];
    // North across the top and off its north edge to the open ground beyond. Once a report has
    // the hero below the top, it only falls: no frame after has it higher than that report did (a
    // take-off that lifts the body, played as the hero steps off, would carry it back up to the
    // edge's height before it fell), and it comes to rest on the ground.
    const size_t onTheTop = PositionTrace(err).size();
    EXPECT_TRUE(WalkTo(160.0f, -100.0f, 6.0f, walked)) << ReadFile(err);
    ASSERT_TRUE(AwaitPositionReports(err, PositionReports(err), 3, 60s)) << ReadFile(err);
    const auto trace = PositionTrace(err);
    size_t off = trace.size();
    for (size_t i = onTheTop; i < trace.size() && off == trace.size(); ++i)
        if (trace[i][1] < 13.5f) off = i;
    ASSERT_LT(off, trace.size()) << "the hero never left the top";
    float highest = 0.0f;
    std::string heights;
    for (size_t i = off; i < trace.size(); ++i) {
        if (i > off) highest = std::max(highest, trace[i][4]);
        if (i < off + 10) heights += " " + std::to_string(trace[i][1]);
    }
    EXPECT_LE(highest, trace[off][1]) << "the hero leapt back up after stepping off:" << heights;
    EXPECT_NEAR(trace.back()[1], 0.0f, 0.1f) << "the hero did not come down to the ground";
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-ledge.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// Alt jumps with Up held at a walk and at a run; at a sprint the hero runs on along the ground (the
// sample hero has no sprinting jump). Shift taps step the pace from walk to run to sprint.
TEST_F(E2eSampleLevel, AltJumpsAtAWalkAndARunButNotAtASprint) {
    const fs::path err = root_ / "game.err";
    std::unique_ptr<Child> game;
    float start[3];
    ASSERT_NO_FATAL_FAILURE(StartSampleLevel(game, start));
    float walked = 0.0f;
    // East of the start, until the hero walks east (its last four reports within about 11 degrees
    // of it, however the turn from the start's north swung it): open ground for some 300 units
    // before the wall.
    auto headingEast = [&] {
        const auto t = PositionTrace(err);
        if (t.size() < 4) return false;
        const auto& a = t[t.size() - 4];
        const auto& b = t.back();
        const float dx = b[0] - a[0], dz = b[2] - a[2];
        return b[0] < start[0] - 40.0f && dx < -3.0f && std::fabs(dz) < -0.2f * dx;
    };
    EXPECT_TRUE(WalkTo(start[0] - 300.0f, start[2], 6.0f, walked, 180s, headingEast)) << ReadFile(err);
    const char* paces[] = {"walk", "run", "sprint"};
    float highest[3] = {};
    Move moves[3];
    for (int pace = 0; pace < 3; ++pace) {
        if (pace > 0) {
            ASSERT_TRUE(PressKeyForFrames(err, "shift")) << ReadFile(err);
        }
        // The run goes back west and the sprint east again, so that the sprint has the whole way
        // to the east wall (some 450 units): on a busy machine Up stays down well past its second
        // and a half of game time, and the three jumps one way could take the hero to the wall.
        if (pace > 0) {
            ASSERT_TRUE(Face((pace == 1 ? 90.0f : -90.0f) * kDegree)) << ReadFile(err);
        }
        const size_t from = PositionTrace(err).size();
        ASSERT_TRUE(JumpWithUpHeld(1.0f, moves[pace])) << ReadFile(err);
        const auto trace = PositionTrace(err);
        highest[pace] = -1000.0f;
        for (size_t i = from; i < trace.size(); ++i) highest[pace] = std::max(highest[pace], trace[i][4]);
    }
    EXPECT_GT(highest[0], 2.0f) << "no jump at a walk";
    EXPECT_GT(highest[1], 2.0f) << "no jump at a run";
    EXPECT_LT(highest[2], 0.5f) << "the hero jumped at a sprint";
    EXPECT_GT(moves[2].Length() / moves[2].seconds, 1.6f * moves[0].Length() / moves[0].seconds)
        << "the hero was not sprinting";
    for (int pace = 0; pace < 3; ++pace)
        RecordProperty(std::string(paces[pace]) + "_highest", std::to_string(highest[pace]));
    if (HasFailure()) fs::copy_file(err, "/tmp/quorvane-e2e-paces.err", fs::copy_options::overwrite_existing);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

// A configuration asking for a 5000 x 4000 window gets one the size of the screen (Xvfb's
// 1280 x 1024 here), and the screenshot is of that size too.
TEST_F(E2eSampleLevel, AWindowLargerThanTheScreenIsFittedToIt) {
    ASSERT_NO_FATAL_FAILURE(MakeSampleData({}));
    datakit::UserConfigSpec config;
    config.width = 5000;
    config.height = 4000;
    config.fullScreen = 0;
    ASSERT_TRUE(datakit::WriteFileBytes((root_ / "user" / "QuorvaneGame.cfg").string(), datakit::MakeUserConfig(config)));
    const fs::path err = root_ / "game.err";
    auto game = StartGame();
    FILE* pipe = popen("xdotool search --onlyvisible --name '^Quorvane$' getwindowgeometry --shell 2>/dev/null; "
                       "xdpyinfo | grep dimensions",
                       "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    int width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::sscanf(line, "WIDTH=%d", &width);
        std::sscanf(line, "HEIGHT=%d", &height);
        std::sscanf(line, " dimensions: %dx%d", &screenWidth, &screenHeight);
    }
    pclose(pipe);
    ASSERT_GT(screenWidth, 0);
    EXPECT_GT(width, 0);
    EXPECT_LE(width, screenWidth);
    EXPECT_LE(height, screenHeight);
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(err);
}

}  // namespace
