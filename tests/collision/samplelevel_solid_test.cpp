// The sample level as the data tool writes it, played frame by frame with the hero walked by the
// forward key into every side of the pieces it can reach: the slope and its far side, the ledge,
// the dais and a lookout's walls. Whatever it walks into, the hero either steps up onto it or is
// held back by it: at no frame does it stand below the top of the solid ground under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collision/collide.h"
#include "collision/collquery.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "game/frame.h"
#include "objects/events.h"
#include "platform/wincodes.h"
#include "scene/sample_level_fixture.h"

namespace {

uint8_t HeldKeys[256] = {};
void HeldKeyboard(uint8_t table[256]) { std::memcpy(table, HeldKeys, 256); }

class GlSampleLevelSolid : public SampleLevelWorld {
protected:
    void BeforeStart() override {
        // As the game does after a level load.
        FreeCollideGrid();
        ASSERT_GT(BuildCollideGrid(), 0u);
    }
    void SetUp() override {
        SampleLevelWorld::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(PlayerEntity, nullptr);
        // The guard and the watcher far off in a corner, out of the hero's way.
        for (uint32_t i = 0; i < EntityCount; ++i) {
            NztEntity* e = EntityList[i];
            if (e == nullptr || e == PlayerEntity) continue;
            const float corner[3] = {-400.0f, 0.0f, 400.0f};
            e->SetPosition(corner);
        }
        InputServices.getKeyboardState = HeldKeyboard;
        std::memset(HeldKeys, 0, sizeof HeldKeys);
        // As the game's start-up leaves them: every action on, the player driven by the keys.
        std::memset(ActionEnabled, 1, sizeof ActionEnabled);
        PlayerEntity->inputDriven = PlayerEntity->animStateMachine = 1;
    }
    void TearDown() override {
        ResetInputHooks();
        std::memset(ActionEnabled, 0, sizeof ActionEnabled);
        SampleLevelWorld::TearDown();
    }

    static void Frame() {
        FrameTiming.frameTime = 0.02f;
        FrameTiming.frameFactor = 1.0f;
        AdvanceAccumulators(FrameTiming.frameTime);
        GameTick();
        RunDeferredActions();
        UpdateDelayedActions(FrameTiming.frameTime);
    }

    // The top of the solid ground under (x, z): the highest solid surface below a point far above
    // it, the characters left out.
    static float TopAt(float x, float z) {
        float floor = 0.0f, surface = 0.0f;
        GroundHeightAt({x, 2000.0f, z}, 0.0f, -1.0e6f, &floor, &surface, PlayerEntity);
        return floor;
    }
};

TEST_F(GlSampleLevelSolid, TheHeroStepsUpOntoWhatItWalksIntoOrIsHeldBackNeverInsideIt) {
    // Headings (4096 a turn): 0 faces +z, 1024 +x, 2048 -z, -1024 -x. `face`: how far along its
    // heading (x or z) the hero must walk: the face it meets, or a point on what it steps onto.
    // The slope rises 14 over z -188..-132 between x 80 and 120, its far side comes down again to
    // z -76; their low walls stand along x 78..80 and 120..122. The ledge spans x 130..190 and
    // z -190..-130, 14 high; the dais x -9..15 and z -14.34..9.66, 15 high. Pos 2's lookout has
    // its floor's top at 245 and its walls' inner faces at x -294 and -238, z -540 and -484.
    const struct Case {
        const char* what;
        float x, y, z;
        int32_t yaw;
        float face;
    } cases[] = {
        {"the slope's east side, 3.25 up", 60, 0, -175, 1024, 78},
        {"the slope's east side, 5.75 up", 60, 0, -165, 1024, 78},
        {"the slope's west side, from beside the ledge", 126, 0, -170, -1024, 122},
        {"the far side's east side", 60, 0, -100, 1024, 78},
        {"the far side's west side", 140, 0, -100, -1024, 122},
        {"from on the slope to its west side", 101, 4.5f, -170, 1024, 120},
        {"from on the slope to its east side", 101, 4.5f, -170, -1024, 80},
        {"from on the far side to its west side", 101, 6, -100, 1024, 120},
        {"from on the far side to its east side", 101, 6, -100, -1024, 80},
        {"up the slope from its low end", 101, 0, -205, 0, -140},
        {"up the far side from its low end", 101, 0, -60, 2048, -120},
        {"the ledge's east face, from beside the slope", 126, 0, -160, 1024, 130},
        {"the ledge's south face", 140, 0, -210, 0, -190},
        {"the ledge's north face", 160, 0, -110, 2048, -130},
        {"the ledge's west face", 210, 0, -160, -1024, 190},
        {"off the ledge's east edge and on", 140, 14, -175, -1024, 122},
        {"the dais's east face", -30, 0, 0, 1024, -9},
        {"the lookout's north wall", -270, 245, -512, 0, -484},
        {"the lookout's south wall", -270, 245, -512, 2048, -540},
        {"the lookout's west wall", -270, 245, -512, 1024, -238},
        {"the lookout's east wall", -270, 245, -512, -1024, -294},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(HeldKeys, 0, sizeof HeldKeys);
        const float at[3] = {c.x, c.y, c.z};
        PlayerEntity->SetPosition(at);
        PlayerEntity->SetYaw(c.yaw);
        for (int i = 0; i < 10; ++i) Frame();
        const bool alongX = c.yaw == 1024 || c.yaw == -1024;
        const float sign = (c.yaw == 1024 || c.yaw == 0) ? 1.0f : -1.0f;
        auto along = [&] { return PlayerEntity->Position[alongX ? 0 : 2]; };
        const float start = along();
        ASSERT_LT(sign * (c.face - start), 200.0f);
        HeldKeys[VK_UP] = 0x80;
        // Up held until the hero has come within 3 units of the face, and 25 frames more against
        // it; at most for the walk at a walking pace and a second more.
        const int most = static_cast<int>(std::fabs(c.face - start) / 0.4f) + 50;
        int past = -1;
        float worst = 0.0f;
        std::string where;
        for (int i = 0; i < most && past < 25; ++i) {
            Frame();
            const float* p = PlayerEntity->Position;
            const float below = TopAt(p[0], p[2]) - p[1];
            if (below > worst) {
                worst = below;
                char line[96];
                std::snprintf(line, sizeof line, "at %.2f %.2f %.2f", p[0], p[1], p[2]);
                where = line;
            }
            if (past >= 0) ++past;
            else if (sign * (c.face - along()) < 3.0f) past = 0;
        }
        EXPECT_LT(worst, 0.25f) << "the hero stood " << worst << " below the top of the ground under it " << where;
        EXPECT_GE(past, 0) << "the hero stopped at " << along() << ", short of " << c.face;
    }
    std::memset(HeldKeys, 0, sizeof HeldKeys);
}

}  // namespace
