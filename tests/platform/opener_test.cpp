// What a process started through the desktop's opener inherits of the game's signal actions.
#include "platform/opener.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/scratch.h"
#include "platform/signals.h"

namespace {

// The game, set up as it is at start, opens a document; the opener it starts (a stand-in first on
// the PATH, which writes its SigIgn line of /proc into the file it is asked to open) finds a write
// past a file-size limit ending it, as any program expects, while the game itself ignores it.
TEST(Opener, TheOpenerStartsWithTheFileSizeSignalAtItsDefault) {
    ScratchDir dir;
    dir.Write("bin/xdg-open", "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    ASSERT_EQ(chmod((dir / "bin/xdg-open").c_str(), 0755), 0);
    const std::string seen = dir / "seen";
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        signal(SIGXFSZ, SIG_DFL);
        KeepFileSizeLimitFromEndingTheProcess();
        struct sigaction now;
        if (sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) _exit(2);
        const char* path = std::getenv("PATH");
        setenv("PATH", (dir / "bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        _exit(ShellOpenTarget(seen.c_str()) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!dir.Exists("seen") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<uint8_t> line = dir.Read("seen");
    unsigned long long ignored = 0;
    ASSERT_EQ(std::sscanf(std::string(line.begin(), line.end()).c_str(), "SigIgn: %llx", &ignored), 1)
        << "the opener did not run";
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ ignored in the opener: SigIgn " << std::hex << ignored;
}

}  // namespace
