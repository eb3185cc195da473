// The game started where no display can be reached (a plain SSH session): it says so and stops,
// instead of running on, unseen, on a driver that draws into memory.
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// Nothing tells SDL which driver to take, as in a user's shell: no X display, no Wayland display,
// no SDL_VIDEODRIVER (the test run pins x11, which would hide the fallback).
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
    {
        Child game("/usr/bin/env",
                   {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "WAYLAND_SOCKET", "-u", "SDL_VIDEODRIVER",
                    "USERPROFILE=" + (root / "user").string(), "QUORVANE_NO_MESSAGE_BOX=1", "ALSOFT_DRIVERS=null",
                    (BinaryDir() / "quorvane").string()},
                   root / "work", {}, root / "game.err");
        ASSERT_TRUE(game.started());
        // The game ends by itself; the limit only bounds a game that runs on.
        const bool ended = game.WaitFor(120s);
        const std::string said = ReadFile(root / "game.err");
        ASSERT_TRUE(ended) << "the game ran on with no display\n" << said;
        EXPECT_TRUE(WIFEXITED(game.status()) && WEXITSTATUS(game.status()) == 1) << Describe(game.status()) << "\n"
                                                                                  << said;
        const std::string line = "window: no display could be opened (DISPLAY is not set";
        const size_t at = said.find(line);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(line, at + 1), std::string::npos) << said;
        const std::string rest = said.substr(at, said.find('\n', at) - at);
        EXPECT_NE(rest.find("xvfb-run"), std::string::npos) << rest;
        EXPECT_NE(rest.find("ssh -X"), std::string::npos) << rest;
        // Nothing of the game started behind it (no sound, no data): the only other line there may
        // be is the Wayland library's, when SDL looked for a compositor without a runtime folder.
        std::istringstream lines(said);
        for (std::string l; std::getline(lines, l);)
            EXPECT_TRUE(l.rfind("window: ", 0) == 0 || l.rfind("error: XDG_RUNTIME_DIR", 0) == 0) << l;
    }
}

}  // namespace
