// A set of world objects told apart by address alone, never followed: what a pass that lets go of
// many objects at once (a level torn down) looks each reference up in, whether the object it names
// is still whole or not.
#pragma once

#include <unordered_set>

class NztBase3D;

using ObjectSet = std::unordered_set<const NztBase3D*>;
