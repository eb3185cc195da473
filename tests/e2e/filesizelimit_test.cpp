// The game under a file-size limit (ulimit -f) on a first run, its GL driver's cache folder still
// empty: it runs, every write past the limit fails instead of ending it (the driver's cache, the
// log sent to a file, a screenshot, the user configuration, each save in one line with the old file
// kept), and it ends with exit code 0.
#include "e2e_support.h"

namespace e2e {
namespace {

// Named E2e* so that it runs alone like the other end-to-end suites: it sends keys through XTEST.
class E2eFileSizeLimit : public E2eRun {
protected:
    fs::path Err() const { return root_ / "game.err"; }
    // Waits until the log holds the text (a log read through a pipe may come a moment late).
    bool AwaitLogText(const std::string& text, std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (ReadFile(Err()).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    int LinesWith(const std::string& text) {
        std::istringstream lines(ReadFile(Err()));
        int n = 0;
        for (std::string line; std::getline(lines, line);) n += line.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(E2eFileSizeLimit, TheGameRunsUnderAFileSizeLimitAndItsSavesFailInOneLine) {
    ASSERT_NO_FATAL_FAILURE(MakeSampleData({}));
    const fs::path shots = root_ / "Datas" / "SCREENSHOTS";
    const fs::path config = root_ / "user" / "QuorvaneGame.cfg";
    struct Case {
        const char* what;
        int kilobytes;      // ulimit -f, in bash's units of 1024 bytes
        bool logInAFile;    // else the log goes through a pipe, which no limit cuts
    } cases[] = {
        {"16 kB, the log through a pipe", 16, false},
        {"nothing may be written", 0, false},
        {"1 kB, the log in a file", 1, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(shots, ignored);
        fs::remove_all(root_ / "user", ignored);
        fs::create_directories(root_ / "user");
        fs::remove(Err(), ignored);
        ASSERT_TRUE(WriteWindowedConfig(10008));
        const std::string before = ReadFile(config);
        const fs::path cache = root_ / ("shadercache" + std::to_string(run++));
        fs::create_directories(cache);
        // The log's pipe is made before the limit, so that what reads it is not limited.
        const std::string script = std::string(c.logInAFile ? "" : "exec 2> >(exec cat >&2); ") + "ulimit -f " +
                                   std::to_string(c.kilobytes) + " || exit 99; exec \"$0\" \"$@\"";
        auto game = LaunchGame({}, root_ / "work",
                               {"USERPROFILE=" + (root_ / "user").string(), "QUORVANE_NO_MESSAGE_BOX=1",
                                "QUORVANE_TRACE_MOVEMENT=1", "MESA_SHADER_CACHE_DIR=" + cache.string()},
                               Err(), {"/bin/bash", "-c", script});
        ASSERT_TRUE(game->started());
        ASSERT_TRUE(game->running()) << "the game ended at start: " << Describe(game->status()) << "\n"
                                     << ReadFile(Err());
        // Frames run: the hero's position is reported, or the log in a file has reached the limit.
        if (c.logInAFile) {
            const auto deadline = std::chrono::steady_clock::now() + 180s;
            while (LogSize(Err()) < static_cast<size_t>(c.kilobytes) * 1024 && game->running() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(100ms);
            ASSERT_EQ(LogSize(Err()), static_cast<size_t>(c.kilobytes) * 1024) << Describe(game->status());
        } else {
            float at[3];
            ASSERT_TRUE(AwaitPlayerPosition(at)) << Describe(game->status()) << "\n" << ReadFile(Err());
        }
        // F11: the frame that reads it makes the screenshot folder, then cannot write the shot (1.2 MB)
        // and says so, in a log that may be past the limit too.
        ASSERT_EQ(std::system("xdotool mousemove 20 20"), 0);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::is_directory(shots) && game->running() && std::chrono::steady_clock::now() < deadline)
            ASSERT_EQ(std::system("xdotool keydown F11 sleep 0.3 keyup F11"), 0);
        ASSERT_TRUE(fs::is_directory(shots)) << Describe(game->status()) << "\n" << ReadFile(Err());
        if (!c.logInAFile) {
            EXPECT_TRUE(AwaitLogText("Shot000.tga: save failed (File too large)")) << ReadFile(Err());
        }

        game->Signal(SIGTERM);
        ASSERT_TRUE(game->WaitFor(60s)) << "no exit within a minute of SIGTERM\n" << ReadFile(Err());
        EXPECT_TRUE(WIFEXITED(game->status()) && WEXITSTATUS(game->status()) == 0)
            << Describe(game->status()) << "\n" << ReadFile(Err());
        // The configuration's 40 bytes fit any limit but 0; there the old file stays, and one line
        // says why.
        const std::string saved = ReadFile(config);
        if (c.kilobytes != 0) {
            ASSERT_EQ(saved.size(), 40u);
            EXPECT_EQ(static_cast<uint8_t>(saved[0]) | static_cast<uint8_t>(saved[1]) << 8, 10009);
        } else {
            EXPECT_EQ(saved, before);
            EXPECT_TRUE(AwaitLogText("QuorvaneGame.cfg: save failed (File too large); the previous file is kept"))
                << ReadFile(Err());
            EXPECT_EQ(LinesWith("QuorvaneGame.cfg"), 1) << ReadFile(Err());
        }
        // No temporary or part of a file is left anywhere.
        EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "user"), fs::directory_iterator()), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 0);
    }
}

}  // namespace
}  // namespace e2e
