// The calls that lower floors make up into the game, the ui and the world, installed at start-up.
#pragma once

// The first start-up step: the hooks of the rooms of the world (InstallWorldHooks), the character
// links, the run-mode switch of the frame clock, the game half of input, the music events, where an
// object's sounds play, the bars drawn over objects and the inventory keys. The action table and
// the hooks of the scene and the interface are InstallEventWiring's (game/eventwiring.h); the hooks
// table of docs/ARCHITECTURE.md names which step fills each hook.
void InstallEngineHooks();
