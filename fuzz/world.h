// The world the fuzz targets that apply data build once per process: a data folder of the sample
// models (the ground left out, see fuzz_sceneworld.cpp), the tables a level load reads, the event
// wiring the game installs at start-up, and the player.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "character/entity.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "datakit/mesh.h"
#include "effects/rope.h"
#include "game/eventwiring.h"
#include "objects/objtype.h"
#include "objects/registry.h"

inline void FuzzRequire(bool holds) {
    if (!holds) __builtin_trap();
}

// The data folder's path, ending in '/'.
inline const std::string& StartFuzzWorld() {
    static std::string root;
    if (!root.empty()) return root;
    static char folder[] = "/tmp/qv_fuzz_world_XXXXXX";
    FuzzRequire(mkdtemp(folder) != nullptr);
    root = std::string(folder) + "/";
    for (const auto& [name, bytes] : datakit::SampleModelFiles()) {
        if (name.find("Ground") != std::string::npos) continue;
        FuzzRequire(datakit::WriteModelFile(root + name, bytes));
    }
    std::filesystem::create_directories(root + "USER");
    FuzzRequire(SetDataFolder(root.c_str()));
    ClearPathCache();
    BuildSinCosTables();
    BuildRandomTable();
    AllocObjectLists();
    ResetAnimDefaults();
    InitRopePools();
    InstallEventWiring();
    PlayerEntity = GetEntityType("Hero1001");
    FuzzRequire(PlayerEntity != nullptr);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return root;
}
