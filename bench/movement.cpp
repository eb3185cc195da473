// 200 sample heroes walking over a terrain under the animation state machine, a whole update pass
// (actions, behaviour, posing, ground following) each frame; the same pass over 1,000 heroes that
// no input drives (the argument), half keeping their distance from a standing hero (order 6), half
// walking a patrol round (order 8), under the state machine and with their collision; beside it the
// collision queries alone that the 200 characters' ground following asks each frame. All report the
// time per character. The crowds of 4,000 and 10,000 are the 1,000 crowd's block laid side by side
// (2 x 2 and 5 x 2 blocks), so that the cost per character of a larger crowd is set beside that of
// the same world, only more of it (see World). Then 100 more heroes on the same terrain under the
// same two orders, each updated with its collision: characters per millisecond, to set beside the
// plain skinning kernel of bench_skinning.
//
// Run under callgrind (scripts/bench-instructions), each crowd also counts the instructions of ten
// frames of its own after it has settled, and dumps them with the frames and characters they were
// counted over.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "camera/traject.h"
#include "character/entity.h"
#include "character/movement.h"
#include "collision/collide.h"
#include "collision/collquery.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "datakit/mesh.h"
#include "datakit/movement.h"
#include "instructions.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "terrain.h"
#include "world/framepass.h"
#include "world/scnobject.h"

namespace {

constexpr int kCharacters = 200;
constexpr int kOrdered = 100;
constexpr float kExtent = kTiles * kQuads * kQuadSize;

class World {
public:
    explicit World(int characters) {
        char pattern[] = "/tmp/quorvane-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder_ = std::string(pattern) + "/";
        for (const auto& [name, bytes] : datakit::SampleModelFiles()) datakit::WriteModelFile(folder_ + name, bytes);
        for (const auto& [name, bytes] : datakit::SampleMovementFiles()) datakit::WriteModelFile(folder_ + name, bytes);
        SetDataFolder(folder_.c_str());
        BuildSinCosTables();
        BuildRandomTable();
        AllocObjectLists();
        ResetAnimDefaults();
        ClearKeyStates();
        std::fill(std::begin(ActionEnabled), std::end(ActionEnabled), uint8_t{1});
        FrameTiming.frameTime = 0.02f;
        FrameTiming.frameFactor = 1.0f;
        // A crowd larger than the 200 heroes is made of blocks of the 1,000 crowd's ground, one block
        // a thousand characters (1 x 1, 2 x 2 for 4,000, 5 x 2 for 10,000), each block the 1,000
        // crowd again: its hero standing in the middle, its own patrol round, its 1,000 characters
        // on the same rows 7.19 apart, made and registered block after block as the 1,000 crowd is
        // made. So every crowd stands at the same density and meets the same mix of behaviour (with
        // one target for all, most of a larger crowd would only walk towards the middle, which
        // would grow ever denser). Every block's hero stands as the first, the player, stands
        // (SetPlayerEntity leaves it undriven): a hero that walked in some blocks, with a gait and
        // heading of its own, would change the crowd's work with its size. The ground is cut into
        // 4 x 4 tiles whatever its size, each tile of the blocks' quads 5 wide (12 x 12 quads for
        // one block, 60 x 24 for 5 x 2): the global collision grid is laid 5 x 5 over the whole ground, so each of its cells holds the
        // same 2.56 tiles on average at every size (1.6 along each axis, the tiles 1.25 cells wide),
        // and each tile's own grid the same triangles a cell. What then grows with the crowd itself
        // (the character index, the working set) shows in the time per character.
        if (characters > kCharacters) {
            const int blocks = std::max(1, static_cast<int>(std::lround(static_cast<double>(characters) / 1000.0)));
            blocksZ_ = 1;
            for (int d = 1; d * d <= blocks; ++d)
                if (blocks % d == 0) blocksZ_ = d;
            blocksX_ = blocks / blocksZ_;
        }
        extentX_ = kExtent * static_cast<float>(blocksX_);
        extentZ_ = kExtent * static_cast<float>(blocksZ_);
        BuildTerrain();
        if (characters <= kCharacters) {
            // 15 to a row 15 apart, all driven by the keys.
            for (int i = 0; i < characters; ++i) {
                const float p[3] = {5.0f + static_cast<float>(i % 15) * 15.0f, 8.0f,
                                    5.0f + static_cast<float>(i / 15) * 15.0f};
                if (!AddHero(p, i)) break;
            }
        } else {
            const int blocks = blocksX_ * blocksZ_;
            const int perBlock = characters / blocks;
            patrols_.resize(static_cast<size_t>(blocks));
            // One hero standing in the middle of each block (the first one is the player), the crowd
            // under orders in a square over its block around it.
            for (int b = 0; b < blocks; ++b) {
                const float centre[3] = {BlockCentre(b % blocksX_), 8.0f, BlockCentre(b / blocksX_)};
                NztEntity* hero = AddHero(centre, 0);
                if (hero == nullptr) break;
                hero->inputDriven = 0;
                hero->animStateMachine = 0;
            }
            const int perRow = static_cast<int>(std::ceil(std::sqrt(perBlock)));
            const float spacing = (kExtent - 10.0f) / static_cast<float>(perRow);
            for (int b = 0; b < blocks && heroes_.size() == static_cast<size_t>(blocks); ++b) {
                const float x0 = static_cast<float>(b % blocksX_) * kExtent;
                const float z0 = static_cast<float>(b / blocksX_) * kExtent;
                for (int i = 0; i < perBlock; ++i) {
                    const float p[3] = {x0 + 5.0f + static_cast<float>(i % perRow) * spacing, 8.0f,
                                        z0 + 5.0f + static_cast<float>(i / perRow) * spacing};
                    if (AddOrdered(p, i, b, true) == nullptr) break;
                }
            }
            counted_ = &ordered_;
        }
        if (!heroes_.empty()) SetPlayerEntity(heroes_[0]);
        // Everybody the keys drive walks forward and turns left now and then.
        KeyStates.actions[MoveButton::Forward] = 1;
    }
    ~World() {
        PlayerEntity = nullptr;
        RemoveAllEntities();
        RemoveAllScnObjects();
        FreeCollideGrid();
        DeleteAllMeshData();
        DeleteAllAnims();
        FreeTypeTables();
        FreeObjectLists();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    void Step() {
        std::memcpy(KeyStates.previousActions, KeyStates.actions, kGameActionCount);
        KeyStates.actions[MoveButton::Left] = (frame_ / 25) % 4 == 0 ? 1 : 0;
        FrameAccumulators.tickA = frame_ % 5 == 0 ? 0.0f : 0.05f;
        ++frame_;
        UpdateObjects();
        LateUpdateObjects();
        // Keep everyone on the terrain.
        for (const std::vector<NztEntity*>* list : {&heroes_, &ordered_}) {
            for (NztEntity* e : *list) {
                for (int k : {0, 2}) {
                    const float extent = k == 0 ? extentX_ : extentZ_;
                    if (e->Position[k] < 1.0f || e->Position[k] > extent - 1.0f) {
                        float p[3] = {e->Position[0], e->Position[1], e->Position[2]};
                        p[k] = extent * 0.5f;
                        e->SetPosition(p);
                    }
                }
            }
        }
    }

    // Steps the world until it has run `frames` frames in all.
    void Settle(int frames) {
        while (frame_ < frames) Step();
    }

    // The queries the ground following of every character asks in a frame on the ground: the
    // standing surface under it and the four tilt probes.
    void QueriesOnly() {
        for (NztEntity* e : heroes_) {
            float floor = 0.0f, surface = 0.0f;
            StandingProbe probe;
            const Vec3 p{e->Position[0], e->Position[1], e->Position[2]};
            FindStandingSurface(p, e->stepHeight, -4000000.0f, &floor, &surface, &probe, e);
            int32_t pitch = 0, roll = 0;
            ComputeSurfaceTilt(e, &pitch, &roll);
            benchmark::DoNotOptimize(surface);
            benchmark::DoNotOptimize(pitch);
        }
    }

    // The characters a frame is reported for: the heroes, or the ordered crowd of a large world.
    size_t count() const { return counted_->size(); }

    // The ordered crowd of BM_OrderedCrowdFrame, made on first use: 50 under order 6 against the
    // player, 50 under order 8, ten to a row 20 apart.
    std::vector<NztEntity*>& Ordered() {
        if (!ordered_.empty() || heroes_.empty()) return ordered_;
        for (int i = 0; i < kOrdered; ++i) {
            const float p[3] = {20.0f + static_cast<float>(i % 10) * 20.0f, 8.0f,
                                kExtent * 0.5f + static_cast<float>(i / 10) * 20.0f};
            if (AddOrdered(p, i, 0, false) == nullptr) break;
        }
        return ordered_;
    }

private:
    NztEntity* AddHero(const float p[3], int i) {
        NztEntity* e = GetEntityType("Hero1001");
        if (e == nullptr) return nullptr;
        e->inputDriven = 1;
        e->animStateMachine = 1;
        e->gait = static_cast<uint8_t>(i % 3);
        e->gaitInUse = e->gait;
        e->SetYaw((i * 397) & 0xFFF);
        e->SetPosition(p);
        heroes_.push_back(e);
        return e;
    }

    float BlockCentre(int b) const { return (static_cast<float>(b) + 0.5f) * kExtent; }

    // A hero under orders in block `block`: even ones under order 6 against the hero of their block
    // (near 30, keep 60, far 120), odd ones under order 8 on a looping round of side 120 about the
    // block's centre with arrival radius 4.
    NztEntity* AddOrdered(const float p[3], int i, int block, bool stateMachine) {
        if (patrols_.empty()) patrols_.resize(1);
        if (block < 0 || static_cast<size_t>(block) >= patrols_.size() || static_cast<size_t>(block) >= heroes_.size())
            return nullptr;
        NztTraject& patrol = patrols_[static_cast<size_t>(block)];
        if (patrol.points.empty()) {
            const float cx = BlockCentre(block % blocksX_);
            const float cz = BlockCentre(block / blocksX_);
            for (float x : {-60.0f, 60.0f})
                for (float z : {-60.0f, 60.0f})
                    patrol.points.push_back({{cx + x, 0, cz + (x < 0 ? -z : z)}, {cx, 0, cz}, {1, 0, 0, 0}});
        }
        NztEntity* e = GetEntityType("Hero1001");
        if (e == nullptr) return nullptr;
        e->SetPosition(p);
        e->visibilityTest = 0;
        e->animStateMachine = stateMachine ? 1 : 0;
        const float radii[5] = {0.0f, 30.0f, 60.0f, 120.0f, 4.0f};
        for (int k = 0; k < 5; ++k) {
            e->radii[k] = radii[k];
            e->radiiSquared[k] = radii[k] * radii[k];
        }
        if (i % 2 == 0) {
            e->SetTarget(heroes_[static_cast<size_t>(block)]);
            e->SetOrder(6);
        } else {
            e->SetTraject(&patrol, 1, 0, 1, 1.0f);
            e->SetOrder(8);
            e->SetAnim(e->GetAnimByName("MoveWalk"), 0, nullptr, i % 24);
        }
        ordered_.push_back(e);
        return e;
    }

    // The terrain of the benchmarks, or for more than one block a height field as large as all of
    // them (the same kind of heights, going on across the blocks' borders) cut into 4 x 4 tiles.
    void BuildTerrain() {
        if (blocksX_ == 1 && blocksZ_ == 1) {
            const std::vector<float> h = TerrainHeights(3.0f);
            for (int tx = 0; tx < kTiles; ++tx) {
                for (int tz = 0; tz < kTiles; ++tz) {
                    NztMesh* mesh = CreateMeshData();
                    FillTerrainTile(mesh, h, tx, tz, 3.0f, [](int, int) { return 1u; });
                    AddTile(mesh);
                }
            }
        } else {
            const int quadsX = blocksX_ * kTiles * kQuads, quadsZ = blocksZ_ * kTiles * kQuads;
            std::mt19937 rng(20241210);
            std::uniform_real_distribution<float> height(0.0f, 3.0f);
            std::vector<float> field(static_cast<size_t>(quadsX + 1) * static_cast<size_t>(quadsZ + 1));
            for (float& v : field) v = height(rng);
            for (int tx = 0; tx < kTiles; ++tx)
                for (int tz = 0; tz < kTiles; ++tz) AddTile(FieldTile(field, quadsZ + 1, tx, tz));
        }
        BuildCollideGrid();
    }

    // Tile (tx, tz) of the 4 x 4 over a field of corner heights (x major, `side` corners along z),
    // laid out as FillTerrainTile lays a tile out: two triangles a quad, every word 1.
    NztMesh* FieldTile(const std::vector<float>& h, int side, int tx, int tz) const {
        const int qx = blocksX_ * kQuads, qz = blocksZ_ * kQuads;  // quads a tile along x and z
        NztMesh* mesh = CreateMeshData();
        auto corner = [&](int x, int z) {
            return Vec3{x * kQuadSize, h[static_cast<size_t>(x) * static_cast<size_t>(side) + static_cast<size_t>(z)],
                        z * kQuadSize};
        };
        for (int x = tx * qx; x < (tx + 1) * qx; ++x) {
            for (int z = tz * qz; z < (tz + 1) * qz; ++z) {
                const Vec3 quad[6] = {corner(x, z),     corner(x, z + 1), corner(x + 1, z),
                                      corner(x + 1, z), corner(x, z + 1), corner(x + 1, z + 1)};
                for (const Vec3& v : quad) {
                    mesh->CollisionTriangles.push_back(static_cast<uint32_t>(mesh->CollisionVertices.size()));
                    mesh->CollisionVertices.push_back(v);
                }
                mesh->CollisionTriangleWords.push_back(1);
                mesh->CollisionTriangleWords.push_back(1);
            }
        }
        mesh->CollisionVertexCount = static_cast<uint32_t>(mesh->CollisionVertices.size());
        mesh->CollisionTriangleCount = static_cast<uint32_t>(mesh->CollisionTriangleWords.size());
        mesh->PosedCollisionVertices = mesh->CollisionVertices;
        const float box[6] = {tx * qx * kQuadSize, 0.0f, tz * qz * kQuadSize, (tx + 1) * qx * kQuadSize, 3.0f,
                              (tz + 1) * qz * kQuadSize};
        std::copy(box, box + 6, mesh->OwnCollisionBounds);
        return mesh;
    }

    static void AddTile(NztMesh* mesh) {
        NztScnObject* o = CreateScnObject(mesh);
        o->CopyCollision(mesh);
        o->UpdateCollision();
        o->registered = 1;
    }

    std::string folder_;
    int blocksX_ = 1, blocksZ_ = 1;  // blocks along x and z
    float extentX_ = kExtent, extentZ_ = kExtent;
    std::vector<NztEntity*> heroes_;
    std::vector<NztEntity*> ordered_;
    const std::vector<NztEntity*>* counted_ = &heroes_;
    std::vector<NztTraject> patrols_;  // one a block, made before any character takes one
    int frame_ = 0;
};

// One world at a time (the object lists are global): made again when another size is asked for.
World& TheWorld(int characters = kCharacters) {
    static std::unique_ptr<World> world;
    static int made = 0;
    if (!world || made != characters) {
        world.reset();
        world = std::make_unique<World>(characters);
        made = characters;
    }
    return *world;
}

void PerCharacter(benchmark::State& state, size_t count) {
    state.counters["per_character"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["characters"] = static_cast<double>(count);
}

// The first frames of a crowd are not like the rest: everybody turns towards the first goal of
// their order (each turn builds the character's collision grid again), and the crowd then draws
// in about the heroes and along the patrol rounds. A crowd is timed only once it has settled, after
// the same number of frames for every size, so that the sizes are set side by side in the same
// state. The larger crowd takes longer to settle: the share of characters whose grid is built again
// in a frame (a turn) is down to a few in a hundred by frame 150 in the crowd of 1,000, but still
// near a third there in the crowd of 10,000, which comes down to a few in a hundred only by frame 350.
constexpr int kSettleFrames = 400;

// Under callgrind: the instructions of kCountedFrames frames of the settled crowd, over its
// characters (bench/instructions.h).
constexpr int kCountedFrames = 10;
void CountInstructions(World& world, const benchmark::State& state) {
    const int64_t size = state.range(0);
    CountInstructionsOnce(
        size, [] {}, [&world] { for (int f = 0; f < kCountedFrames; ++f) world.Step(); },
        [&] {
            return "BM_MovementFrame/" + std::to_string(size) + " frames=" + std::to_string(kCountedFrames) +
                   " characters=" + std::to_string(world.count());
        });
}

void BM_MovementFrame(benchmark::State& state) {
    World& world = TheWorld(static_cast<int>(state.range(0)));
    world.Settle(kSettleFrames);
    CountInstructions(world, state);
    for (auto _ : state) world.Step();
    PerCharacter(state, world.count());
}
BENCHMARK(BM_MovementFrame)->Arg(kCharacters)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CollisionQueriesAlone(benchmark::State& state) {
    World& world = TheWorld(kCharacters);
    for (auto _ : state) world.QueriesOnly();
    PerCharacter(state, world.count());
}
BENCHMARK(BM_CollisionQueriesAlone)->Unit(benchmark::kMicrosecond);

// One iteration updates each ordered character once as the update pass does (life and actions,
// behaviour with its order, animation, posing with the collision sweep, ground following). Items
// are characters; chars_per_ms is characters per millisecond.
void BM_OrderedCrowdFrame(benchmark::State& state) {
    World& world = TheWorld();
    std::vector<NztEntity*>& crowd = world.Ordered();
    if (crowd.size() != static_cast<size_t>(kOrdered)) {
        state.SkipWithError("the sample hero did not load");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        FrameAccumulators.tickA = frame++ % 5 == 0 ? 0.0f : 0.05f;
        for (NztEntity* e : crowd) {
            e->SelectAction();
            e->RunActionStack();
            e->Update();
        }
        benchmark::DoNotOptimize(crowd.back()->Position[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOrdered);
    state.counters["chars_per_ms"] =
        benchmark::Counter(static_cast<double>(kOrdered) / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OrderedCrowdFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
