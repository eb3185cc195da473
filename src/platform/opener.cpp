#include "platform/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include "platform/signals.h"

extern char** environ;

namespace {

// Openers started before; reaped once they end so that none stays a zombie.
std::vector<pid_t> RunningOpeners;

void ReapOpeners() {
    for (size_t i = 0; i < RunningOpeners.size();) {
        if (waitpid(RunningOpeners[i], nullptr, WNOHANG) != 0) {
            RunningOpeners[i] = RunningOpeners.back();
            RunningOpeners.pop_back();
        } else {
            ++i;
        }
    }
}

bool SpawnProcess(const char* const* argv) {
    ReapOpeners();
    // The opener and what it starts run with the default actions of the signals the game set for
    // itself (a write past a file-size limit would otherwise fail in them, perhaps unchecked).
    posix_spawnattr_t attributes;
    int error = posix_spawnattr_init(&attributes);
    if (error == 0) {
        sigset_t restored;
        SignalsToDefaultInChildren(&restored);
        error = posix_spawnattr_setsigdefault(&attributes, &restored);
        if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        if (error == 0)
            error = posix_spawnp(&pid, argv[0], nullptr, &attributes, const_cast<char* const*>(argv), environ);
        posix_spawnattr_destroy(&attributes);
        if (error == 0) {
            RunningOpeners.push_back(pid);
            return true;
        }
    }
    std::fprintf(stderr, "shell: cannot start %s (error %d)\n", argv[0], error);
    return false;
}

ShellSpawner Spawner = SpawnProcess;

}  // namespace

void SetShellSpawner(ShellSpawner spawner) { Spawner = spawner != nullptr ? spawner : SpawnProcess; }

bool ShellOpenTarget(const char* target) {
    if (target == nullptr || target[0] == 0 || target[0] == '-') return false;
    const char* argv[] = {"xdg-open", target, nullptr};
    return Spawner(argv);
}
