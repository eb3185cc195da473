// Test, fuzz and benchmark programs drive the engine's rooms without the game's start-up. This file,
// compiled into every program that links the data kit, fills the hooks of the rooms of the world
// before main, as the game's start-up does (InstallWorldHooks). Until then those tables hold only
// constants (empty slots), so no order of static construction can see them half made.
#include "world/objectlinks.h"

namespace {

[[maybe_unused]] const bool WorldHooksInstalled = (InstallWorldHooks(), true);

}  // namespace
