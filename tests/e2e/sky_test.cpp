// The sample level's sky as a player sees it: the sun where the level's running time of day puts it
// and the moon opposite it, each found in the picture once the player has turned the hero toward it
// and lowered the view under it with the right button.
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <vector>

using namespace e2e;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;
// How far to the right of a body the view is turned to look for it: clear of the hero, who stands
// in the middle of the picture, and well inside its left half. Nearer (30 degrees puts it some 70
// pixels from the hero), the sun's disc sinks into the glow round the hero and shows too few
// pixels of its colour.
constexpr float kAside = 40.0f * kDegree;

// The direction of the sun from the middle of the world at time of day `degrees`, with the level's
// sun path (tilted 45 degrees, not rolled): lowest at midnight (0 degrees), highest at noon (180),
// always on the west (+x) side of the sky and above the horizon from 90 to 270 degrees. The moon
// stands opposite it.
std::array<float, 3> SunDirection(float degrees) {
    const float a = degrees * kDegree, tilt = 45.0f * kDegree;
    return {std::sin(tilt), -std::cos(a) * std::cos(tilt), -std::sin(a) * std::cos(tilt)};
}

// The time of day `seconds` of game time after the level began at `start`: the level's day runs
// 0.25 degrees a second from 90 to 270 degrees and 0.75 a second otherwise (taken a tenth of a
// second at a time).
float TimeOfDayAfter(float start, float seconds) {
    float a = start;
    for (int i = 0; i < static_cast<int>(seconds * 10.0f); ++i) {
        a += (a >= 90.0f && a <= 270.0f) ? 0.025f : 0.075f;
        if (a >= 360.0f) a -= 360.0f;
    }
    return a;
}

float Wrap(float radians) {
    return std::remainder(radians, 2.0f * kPi);
}

// The colours of the two discs over the night-blue sky: the sun white-hot going golden (full red,
// much less blue), the moon a cool pale grey (red and green alike, a little more blue). Little
// else the level shows has either once the welcome message has gone: the hero and the stones are
// grey without a tint, the ground green, the crates brown; the sun's own halo and flares take the
// moon's grey over the sky. The hero's flame-coloured streamer is drawn in while it stands, but its
// breathing sways the shoulders the streamer hangs on, and the thin ribbon left between them, hidden
// in the hero's body, shows white-hot at a pixel or two of the shoulder joints now and then: a
// disc is therefore looked for as a patch of its colour (DiscShows), never as single pixels.
bool SunColour(int r, int g, int b) {
    return r >= 240 && g >= 190 && b <= r - 35;
}
bool MoonColour(int r, int g, int b) {
    return r >= 150 && r <= 240 && std::abs(r - g) <= 2 && b - r >= 6 && b - r <= 25;
}

// The largest patch of pixels in `colour` (each touching the next, corners included) of a 640 x 480
// screenshot outside the interface: below the status panel, above the bag at the bottom and clear
// of the mini-map in the top-right corner.
struct Patch {
    int pixels = 0, left = 640, right = -1;  // its pixels and its columns [left, right]
};
Patch LargestPatch(const std::string& shot, bool (*colour)(int, int, int)) {
    constexpr int kTop = 45, kBottom = 420, kWidth = 640, kMapLeft = 530, kMapBottom = 110;
    const std::string rows = TgaRows(shot, kTop, kBottom);
    std::vector<char> in(static_cast<size_t>((kBottom - kTop) * kWidth), 0);
    const auto at = [&](int x, int y) { return static_cast<size_t>((y - kTop) * kWidth + x); };
    for (int y = kTop; y < kBottom; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t p = at(x, y) * 4;  // blue, green, red, alpha
            in[at(x, y)] = (x < kMapLeft || y >= kMapBottom) &&
                           colour(static_cast<uint8_t>(rows[p + 2]), static_cast<uint8_t>(rows[p + 1]),
                                  static_cast<uint8_t>(rows[p]));
        }
    Patch largest;
    std::vector<std::pair<int, int>> open;
    for (int y = kTop; y < kBottom; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!in[at(x, y)]) continue;
            Patch patch;
            in[at(x, y)] = 0;
            open.assign(1, {x, y});
            while (!open.empty()) {
                const auto [px, py] = open.back();
                open.pop_back();
                ++patch.pixels;
                patch.left = std::min(patch.left, px);
                patch.right = std::max(patch.right, px);
                for (int ny = py - 1; ny <= py + 1; ++ny)
                    for (int nx = px - 1; nx <= px + 1; ++nx)
                        if (nx >= 0 && nx < kWidth && ny >= kTop && ny < kBottom && in[at(nx, ny)]) {
                            in[at(nx, ny)] = 0;
                            open.emplace_back(nx, ny);
                        }
            }
            if (patch.pixels > largest.pixels) largest = patch;
        }
    return largest;
}

// A body's disc shows in the shot: a patch of at least 12 pixels of its colour, some 4 across (the
// sun's disc shows some 30, the moon's some 80, at this window's size).
constexpr int kDiscPixels = 12;
bool DiscShows(const std::string& shot, bool (*colour)(int, int, int)) {
    return LargestPatch(shot, colour).pixels >= kDiscPixels;
}

class E2eSky : public E2eRun {
protected:
    fs::path Err() const { return root_ / "game.err"; }
    // The game time of the last position report (0 before the first).
    float Now() const {
        float seconds = 0.0f;
        LastReportTime(Err(), &seconds);
        return seconds;
    }
    // The last "movement: <who> at x y z" line.
    bool LastAt(const std::string& who, float out[3]) const { return LastMovementAt(ReadFile(Err()), who, out); }
    // The way the view looks (radians, atan2(x, z)): from the camera's eye to the hero.
    bool View(float* bearing, float* eyeHeight, float eye[3]) const {
        float hero[3];
        if (!LastAt("player", hero) || !LastAt("camera", eye)) return false;
        *bearing = std::atan2(hero[0] - eye[0], hero[2] - eye[2]);
        *eyeHeight = eye[1] - hero[1];
        return true;
    }
    // Turns the hero with Left and Right until the view, come to rest behind it, looks along
    // `target` (a bearing, given the game time of the last report) within 5 degrees. The hero is
    // turned by the heading the game reports (HeroDriver::TurnTo) to the bearing less the angle
    // the resting view was last seen to lie off the hero's heading, so that what the view shows,
    // and no time on the clock, settles the turn.
    bool TurnViewTo(const std::function<float(float)>& target, std::chrono::seconds limit = 120s) {
        HeroDriver hero(Err(), limit);
        float off = 0.0f;
        for (;;) {
            const auto heading = [&](const PlayerReport& r) { return target(r.time) - off; };
            if (!hero.TurnTo(heading, 2.0f * kDegree)) return false;
            // The view at rest: the eye within 0.2 of where the report before left it.
            float bearing = 0.0f, height = 0.0f, eye[3], last[3] = {0.0f, -1.0e9f, 0.0f};
            for (bool resting = false; !resting;) {
                if (!hero.Next()) return false;
                if (!View(&bearing, &height, eye)) continue;
                resting = std::hypot(eye[0] - last[0], eye[1] - last[1], eye[2] - last[2]) < 0.2f;
                std::copy(eye, eye + 3, last);
            }
            if (std::fabs(Wrap(target(hero.now().time) - bearing)) <= 5.0f * kDegree) return true;
            off = Wrap(bearing - hero.now().heading);
        }
    }

    struct Sky {
        std::vector<std::string> makedata;  // options of the sample data
        float startTimeOfDay;               // where the level's day starts (degrees)
        bool sun;                           // the body looked for: the sun, or the moon opposite it
    };
    // The body stands where the time of day puts it: not in the start view, which looks north;
    // turned toward it (aimed 40 degrees to its side, so that the hero does not stand in front of
    // it) with the view lowered under it, the picture shows its disc, and nowhere the other body,
    // which is below the ground.
    void ExpectBodyWhereTheTimeOfDayPutsIt(const Sky& c) {
        ASSERT_NO_FATAL_FAILURE(MakeSampleData(c.makedata));
        ASSERT_TRUE(WriteWindowedConfig(0));
        auto game = StartGame();
        float start[3];
        ASSERT_TRUE(AwaitPlayerPosition(start)) << ReadFile(Err());
        const fs::path shots = root_ / "Datas" / "SCREENSHOTS";
        bool (*body)(int, int, int) = c.sun ? SunColour : MoonColour;
        bool (*other)(int, int, int) = c.sun ? MoonColour : SunColour;
        // Where the body stands at `seconds` of game time (the reports' stamps, from the level's
        // start).
        const auto direction = [&](float seconds) {
            std::array<float, 3> d = SunDirection(TimeOfDayAfter(c.startTimeOfDay, seconds));
            if (!c.sun)
                for (float& v : d) v = -v;
            return d;
        };
        {
            const auto d = direction(Now());
            ASSERT_GT(d[1], 0.3f) << "the case's body is not up in the sky";
        }
        // The welcome message (pale gold) is gone after eight seconds of game time.
        ASSERT_TRUE(AwaitGameTime(Err(), 10.0f, 180s)) << ReadFile(Err());
        std::string first;
        ASSERT_TRUE(ShootUntil(
            shots, [](const std::string&) { return true; }, first));
        EXPECT_FALSE(DiscShows(first, body))
            << LargestPatch(first, body).pixels << " pixels of the body's colour in the start view";

        const auto aim = [&](float seconds) {
            const auto d = direction(seconds);
            return std::atan2(d[0], d[2]) - kAside;
        };
        ASSERT_TRUE(TurnViewTo(aim)) << "the view did not come round to the body";
        // The view lowered: the right button held while the mouse goes up, until the eye has come
        // down to the hero's feet, looking up past it.
        KeyPipe mouse;
        ASSERT_TRUE(DragWithRightButton(mouse, Err(), {{320, 460}, {320, 380}, {320, 300}, {320, 220}, {320, 140}, {320, 60}}))
            << ReadFile(Err());
        std::string shot;
        bool lowered = false, shown = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!lowered && std::chrono::steady_clock::now() < deadline) {
            if (!AwaitPositionReports(Err(), PositionReports(Err()), 1, 60s)) break;
            float bearing, height, eye[3];
            lowered = View(&bearing, &height, eye) && height < 5.0f;
        }
        if (lowered)
            shown = ShootUntil(
                shots, [&](const std::string& s) { return DiscShows(s, body); }, shot, 60s);
        float bearing = 0, height = 0, eye[3];
        View(&bearing, &height, eye);
        const float wanted = aim(Now());
        ASSERT_TRUE(ReleaseRightButton(mouse, Err())) << ReadFile(Err());
        EXPECT_TRUE(lowered) << "the view did not come down: the eye is " << height << " over the hero";
        const Patch disc = LargestPatch(shot, body);
        EXPECT_TRUE(shown) << disc.pixels << " pixels of the body's colour; the view looks along "
                           << bearing / kDegree << " degrees, the body stands at "
                           << (wanted + kAside) / kDegree;
        // The view was turned to the right of the body: its disc stands left of the hero.
        EXPECT_LT(disc.right, 320) << "the body is not left of the hero";
        // The sun in view brings its halo and lens flares as it shows (more of them each frame it
        // stays clear), and over the night-blue sky they take the moon's cool pale grey: the sun
        // is the body looked for there, and the moon, below the ground, is looked for only in the
        // start view. The moon's night has no flare, and nothing there takes the sun's colours but
        // the streamer's stray pixels at the hero's shoulders.
        const std::string& without = c.sun ? first : shot;
        EXPECT_FALSE(DiscShows(without, other))
            << LargestPatch(without, other).pixels << " pixels of the other body's colour in the "
            << (c.sun ? "start view" : "shot: it shows too");
        if (HasFailure()) {
            std::ofstream(fs::temp_directory_path() / "quorvane-e2e-sky-start.tga", std::ios::binary)
                << first;
            std::ofstream(fs::temp_directory_path() / "quorvane-e2e-sky.tga", std::ios::binary) << shot;
        }
        game->Signal(SIGTERM);
        ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(Err());
    }
};

// The level's sky and light by the time of day, in the start view. The sky behind everything is
// the clear colour of the time of day: (0.175, 0.175, 0.5) times the sky colour read between the
// colour keys, (33, 31, 81) at mid-morning, where the level's day starts, and (9, 9, 57) at
// midnight. The world is lit by the sky light of the time of day: the field, in the ground left of
// the hero (clear of the hero, the welcome message, the slope and the interface), is less than 60%
// as bright at midnight as at mid-morning.
TEST_F(E2eSky, TheSkyAndTheLightFollowTheTimeOfDay) {
    const fs::path shots = root_ / "Datas" / "SCREENSHOTS";
    struct Seen {
        int sky = 0;
        double field = 0.0;
    };
    auto look = [&](const std::vector<std::string>& makedata, const int clear[3], Seen& seen) {
        ASSERT_NO_FATAL_FAILURE(MakeSampleData(makedata));
        ASSERT_TRUE(WriteWindowedConfig(0));
        auto game = StartGame();
        float start[3];
        ASSERT_TRUE(AwaitPlayerPosition(start)) << ReadFile(Err());
        ASSERT_TRUE(AwaitPositionReports(Err(), PositionReports(Err()), 20, 120s)) << ReadFile(Err());
        std::string shot;
        ASSERT_TRUE(ShootUntil(shots, [](const std::string&) { return true; }, shot));
        // The sky: rows 50 to 110, between the status panel and the mini-map.
        seen.sky = CountPixels(shot, 50, 110, 0, 530, [&](int r, int g, int b) {
            return std::abs(r - clear[0]) <= 2 && std::abs(g - clear[1]) <= 2 && std::abs(b - clear[2]) <= 2;
        });
        double sum = 0.0;
        const int pixels = CountPixels(shot, 240, 330, 0, 220, [&](int r, int g, int b) {
            sum += 0.3 * r + 0.59 * g + 0.11 * b;
            return true;
        });
        seen.field = pixels > 0 ? sum / pixels : 0.0;
        game->Signal(SIGTERM);
        ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(Err());
    };
    Seen day, night;
    const int dayClear[3] = {33, 31, 81}, nightClear[3] = {9, 9, 57};
    ASSERT_NO_FATAL_FAILURE(look({}, dayClear, day));
    ASSERT_NO_FATAL_FAILURE(look({"--time-of-day", "0"}, nightClear, night));
    constexpr int kSkyPixels = 60 * 530;
    std::printf("sky %d and %d of %d; field %.1f by day, %.1f by night\n", day.sky, night.sky, kSkyPixels, day.field,
                night.field);
    EXPECT_GT(day.sky, kSkyPixels * 9 / 10) << "the sky is not the clear colour of mid-morning";
    EXPECT_GT(night.sky, kSkyPixels * 9 / 10) << "the sky is not the clear colour of midnight";
    EXPECT_LT(night.field, 0.6 * day.field) << "the field is lit by night as by day";
}

// The level as it starts: mid-morning, the sun 27 degrees up in the south-west, behind the start
// view.
TEST_F(E2eSky, TheSunStandsWhereTheRunningTimeOfDayPutsIt) {
    ExpectBodyWhereTheTimeOfDayPutsIt({{}, 130.0f, true});
}

// The level's data started at another time of day: an hour before midnight, the moon
// stands 43 degrees up in the east, opposite the sun.
TEST_F(E2eSky, TheMoonStandsOppositeTheSunByNight) {
    ExpectBodyWhereTheTimeOfDayPutsIt({{"--time-of-day", "345"}, 345.0f, false});
}

}  // namespace
