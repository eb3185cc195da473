// The game started where no display can be reached (a plain SSH session): it says so and stops,
// instead of running on, unseen, on a driver that draws into memory.
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// Nothing tells SDL which driver to take, as in a user's shell: no SDL_VIDEODRIVER (the test run
// pins x11, which would hide the fallback), no Wayland display; no X display, or one named with no
// server behind it; the runtime folder of a Wayland session either missing or there with no
// compositor in it.
TEST(NoDisplay, TheGameStopsAtOnceSayingNoDisplayCouldBeOpenedAndHowToGetOne) {
    char folder[] = "/tmp/quorvane-nodisplay-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path root = folder;
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removed(&root, [](const fs::path* p) {
        std::error_code ignored;
        fs::remove_all(*p, ignored);
    });
    fs::create_directories(root / "work");
    fs::create_directories(root / "user");
    fs::create_directories(root / "runtime");
    // A display number no X server of this machine answers (its socket is not there).
    std::string absent;
    for (int n = 4071; absent.empty(); ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) absent = ":" + std::to_string(n);
    const struct {
        const char* name;
        std::string display;  // empty: not set
        bool runtimeFolder;
    } cases[] = {
        {"no display, no runtime folder", "", false},
        {"no display, an empty runtime folder", "", true},
        {"a display with no server, no runtime folder", absent, false},
        {"a display with no server, an empty runtime folder", absent, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-u", "DISPLAY",        "-u", "WAYLAND_DISPLAY",
                                         "-u", "WAYLAND_SOCKET", "-u", "SDL_VIDEODRIVER",
                                         "-u", "XDG_RUNTIME_DIR"};
        if (!c.display.empty()) args.push_back("DISPLAY=" + c.display);
        if (c.runtimeFolder) args.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
        for (const std::string& a :
             {"USERPROFILE=" + (root / "user").string(), std::string("QUORVANE_NO_MESSAGE_BOX=1"),
              std::string("ALSOFT_DRIVERS=null"), (BinaryDir() / "quorvane").string()})
            args.push_back(a);
        Child game("/usr/bin/env", args, root / "work", {}, root / "game.err");
        ASSERT_TRUE(game.started());
        // The game ends by itself; the limit only bounds a game that runs on.
        const bool ended = game.WaitFor(120s);
        const std::string said = ReadFile(root / "game.err");
        ASSERT_TRUE(ended) << "the game ran on with no display\n" << said;
        EXPECT_TRUE(WIFEXITED(game.status()) && WEXITSTATUS(game.status()) == 1) << Describe(game.status()) << "\n"
                                                                                  << said;
        // One line, and nothing of the game started behind it (no sound, no data).
        const std::string line = "window: no display could be opened (DISPLAY " +
                                 (c.display.empty() ? std::string("is not set") : "is " + c.display);
        EXPECT_EQ(said.rfind(line, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("xvfb-run"), std::string::npos) << said;
        EXPECT_NE(said.find("ssh -X"), std::string::npos) << said;
    }
}

}  // namespace
