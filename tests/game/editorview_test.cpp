// The editor frame on the sample level through real keys (xdotool, the X server's own key events
// read through the window's messages and the keyboard table): what the trajectory keys bring into
// view is drawn, though nothing of the world is updated there.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/traject.h"
#include "core/input.h"
#include "game/entry.h"
#include "game/frame.h"
#include "game/hooks.h"
#include "game/sample_level_frames.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/registry.h"
#include "platform/window.h"
#include "render/renderstate.h"
#include "support/gl_pixels.h"
#include "world/framepass.h"

namespace {

class GlRealInputEditor : public SampleLevelFrames {
protected:
    void SetUp() override {
        SampleLevelFrames::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ResetInputHooks();  // the keyboard the X server reports
        FrameFunction = GameFrame;
        // The keys go where the pointer is: there is no window manager to give the focus.
        SDL_ShowWindow(window_);
        ASSERT_EQ(std::system("xdotool search --sync --onlyvisible --name '^level$' > /dev/null"), 0);
        ASSERT_EQ(std::system("xdotool mousemove 100 100"), 0);
        Pump();
        ClearKeyStates();
    }
    void TearDown() override {
        SDL_HideWindow(window_);
        Pump();
        ClearWindowMessages();
        ClearKeyStates();
        FrameFunction = GameFrame;
        RunMode = RunModeState{};
        DeleteAllTrajects();
        MainCamera = CNztCamera{};
        SampleLevelFrames::TearDown();
    }
    // The window's messages to the game's window procedure.
    static void Pump() {
        WindowMessage m;
        while (PeekWindowMessage(&m)) MainWndProc(m.window, m.message, m.wParam, m.lParam);
    }
    // One pass of the main loop, 1/50 s after the last.
    void Frame() {
        Pump();
        counter_.now += 20'000;
        FrameFunction();
    }
    // The key tapped (an xdotool name); frames run until `done` holds, or thirty seconds have passed.
    bool Tap(const std::string& key, const std::function<bool()>& done) {
        if (std::system(("xdotool key " + key).c_str()) != 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
        }
        Frame();  // and the key seen up again
        return true;
    }
    // The key held until `done` holds (frames run meanwhile), or thirty seconds have passed; then let
    // go and seen up.
    bool Hold(const std::string& key, const std::function<bool()>& done) {
        if (std::system(("xdotool keydown " + key).c_str()) != 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ok = true;
        while (!done() && (ok = std::chrono::steady_clock::now() < deadline)) Frame();
        ok = std::system(("xdotool keyup " + key).c_str()) == 0 && ok;
        Frame();
        return ok;
    }
    static void Look(const Vec3& eye, const Vec3& target) {
        MainCamera.eye = eye;
        MainCamera.lookTarget = target;
    }
};

// The world drawn as it stands, read back.
std::vector<uint8_t> Drawn() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderObjects();
    return ReadBackPixels(SampleLevelFrames::kWidth, SampleLevelFrames::kHeight);
}

int ChangedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int changed = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        int off = 0;
        for (size_t k = i; k < i + 3; ++k) off += std::abs(a[k] - b[k]);
        if (off > 24) ++changed;
    }
    return changed;
}

// A level script's record of the action, run as the level runs it.
void RunScript(int32_t action, int32_t param, int32_t param2, const Vec3& point = {0, 0, 0}) {
    EventRecord r = BlankEventRecord();
    r.Action = action;
    r.Param = param;
    r.Param2 = param2;
    r.SetValueF(0, point.x);
    r.SetValueF(1, point.y);
    r.SetValueF(2, point.z);
    for (int k = 10; k < 13; ++k) r.SetValueF(k, 1.0f);  // every axis placed
    GameEventObject.ExecuteAction(&r);
    RunDeferredActions();
}

// The hero stands before the north wall facing it, so that the camera behind it has the level at its
// back, when a level script enters the editor frame. A trajectory's point looks back over the field
// from above; the jump to it (F6) and the play of it (F5, held) each bring into view what the start
// left out, crates, trees, the dais, the guard, and the frame draws it: hidden, they leave pixels
// changed.
TEST_F(GlRealInputEditor, WhatTheTrajectoryKeysBringIntoViewIsDrawn) {
    RunScript(ActionPlacePlayer, 0, 0, {0, 0, 420});
    for (int i = 0; i < 150; ++i) Frame();  // the camera catches up with the hero
    std::vector<NztBaseObject*> outOfView;
    for (int32_t i = 0; i < ObjectRegistry.count; ++i) {
        auto* o = dynamic_cast<NztBaseObject*>(ObjectRegistry.objects[i]);
        if (o != nullptr && o->mesh != nullptr && o->visible == 0) outOfView.push_back(o);
    }
    ASSERT_GT(outOfView.size(), 20u) << "the start view leaves out too little";
    const Vec3 startEye = MainCamera.eye, startTarget = MainCamera.lookTarget;

    RunScript(ActionSystemCommand, 13, 0);
    ASSERT_EQ(FrameFunction, &EditorFrame);
    const int32_t before = TrajectTable.count;
    ASSERT_TRUE(Tap("F1", [&] { return TrajectTable.count == before + 1; }));
    NztTraject* t = TrajectTable.selected;
    ASSERT_NE(t, nullptr);
    const Vec3 eye{0, 80, 200}, target{0, 0, -300};
    Look(eye, target);
    ASSERT_TRUE(Tap("F4", [&] { return t->PointCount() == 2; }));

    const auto near = [&] {
        const float* p = RenderState.cameraPosition;
        const Vec3 d{p[0] - eye.x, p[1] - eye.y, p[2] - eye.z};
        return d.x * d.x + d.y * d.y + d.z * d.z < 1.0f;
    };
    const struct {
        const char* key;
        bool held;
    } moves[] = {{"F6", false}, {"F5", true}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.key);
        // Back at the start view, at the trajectory's first point.
        Look(startEye, startTarget);
        Frame();
        ASSERT_TRUE(Tap("F3", [&] { return t->currentPoint == 0; }));
        ASSERT_FALSE(near());
        ASSERT_TRUE(move.held ? Hold(move.key, near) : Tap(move.key, near));
        const std::vector<uint8_t> shown = Drawn();
        for (NztBaseObject* o : outOfView) o->shown = 0;
        const std::vector<uint8_t> hidden = Drawn();
        for (NztBaseObject* o : outOfView) o->shown = 1;
        EXPECT_GT(ChangedPixels(shown, hidden), 2000);
    }
}

}  // namespace
