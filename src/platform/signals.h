// The signal actions the game sets for itself, and what the processes it starts get back.
#pragma once

#include <signal.h>

// Has SIGXFSZ ignored when it is at its default action (which ends the process), so that a write
// past the process's file-size limit (ulimit -f) fails with EFBIG, as a full disk fails it: the
// GL driver's cache, a plug-in's file, stderr sent to a file and every save then meet a failed
// write that they check, instead of the game ending without a word. A handler someone else set is
// left in place. The game calls it first thing; savers call it again, for the tools and tests that
// use them without the game's start-up. Safe to call from any thread.
void KeepFileSizeLimitFromEndingTheProcess();

// Fills `set` with the signals whose action the game sets for itself: the processes it starts
// get their default action back (posix_spawnattr_setsigdefault), as any program expects.
void SignalsToDefaultInChildren(sigset_t* set);
