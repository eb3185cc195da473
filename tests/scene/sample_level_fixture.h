// The sample level as the data tool writes it, made in the test's own data folder, loaded and
// started, in a hidden GL window of the test program's own (the level's models load their
// textures, the inventory's icon is a real one).
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "collision/collide.h"
#include "objects/events.h"
#include "render/texture.h"
#include "scene/scene_fixture.h"
#include "support/gl_window.h"

class SampleLevelWorld : public SceneWorld {
protected:
    static void SetUpTestSuite() { OpenHiddenGlWindow("level", 320, 240, &window_, &context_); }
    static void TearDownTestSuite() { CloseHiddenGlWindow(&window_, &context_); }

    void SetUp() override {
        ASSERT_NE(context_, nullptr) << "no GL context: " << SDL_GetError();
        SceneWorld::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const std::string command = std::string(QV_BINARY_DIR) + "/tools/makedata " + folder + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ClearPathCache();
        // The level's music is not these tests' concern.
        RegisterEventAction(ActionFadeMusic, [](EventRecord*) {});
        ASSERT_EQ(LoadScene((folder + "SCN/Level01.Scn").c_str(), 0, nullptr), 1);
        ASSERT_NO_FATAL_FAILURE(BeforeStart());
        BroadcastStartEvent();
    }
    void TearDown() override {
        // A test that built the world's collision grid leaves none behind over deleted objects.
        FreeCollideGrid();
        SceneWorld::TearDown();
        DeleteAllTextures();
        ClearTextureTable();
    }
    // Runs between the level's load and its start event.
    virtual void BeforeStart() {}

    inline static SDL_Window* window_ = nullptr;
    inline static SDL_GLContext context_ = nullptr;
};
