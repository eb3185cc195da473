/*
 * Ignores SIGXFSZ only while its action is still the plain default, and names SIGXFSZ as the one
 * signal that started processes get back at default.
 */
#include "platform/signals.h"

void KeepFileSizeLimitFromEndingTheProcess() {
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void SignalsToDefaultInChildren(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGXFSZ);
}
