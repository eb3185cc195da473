// What releasing or replacing an object reaches in the rooms below the world, and the start-up step
// that fills the hooks those rooms declare for the ones above them.
#pragma once

// Installs the engine's own answers to the object core's hooks (ObjectServices, objects/base3d.h);
// tests that put fakes there call it afterwards.
void ResetObjectHooks();

// Fills every hook of the rooms of the world (objects, collision, camera, effects) that a higher
// room answers: the object core's services, the posing queries and the collision-grid rebuild
// (collision), the game lights' kind and the carried light (effects), the scene objects' kind
// (world). The first step of InstallEngineHooks; test, fuzz and benchmark programs run it before
// main (tools/worldhooks).
void InstallWorldHooks();
