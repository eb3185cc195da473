#include "datakit/eventrecord.h"
#include "datakit/scene.h"
#include "seeds.h"

namespace {

// An owner (kind, id) before each file: the seeds load into a crate, the guard, a counter and the
// map of the fuzz world's level.
std::vector<std::pair<std::string, fuzzseeds::Bytes>> MakeEvtWorldSeeds() {
    datakit::EventRecordSpec ownCounter;  // names its owner, by placeholder and by name
    ownCounter.action = 32;
    ownCounter.param = -2;
    ownCounter.paramName = "Score";
    ownCounter.condIndex = ownCounter.condKind = -2;
    datakit::EventRecordSpec toPlayer;
    toPlayer.action = 8;
    toPlayer.targetId = toPlayer.targetKind = -3;
    toPlayer.target2Id = 1;
    toPlayer.target2Kind = 4;
    datakit::EventRecordSpec byName;  // an interface object found by name
    byName.action = 35;
    byName.param = 7;
    byName.paramName = "Map";
    auto file = [](uint8_t kind, int8_t id, uint32_t version, const std::vector<datakit::EventRecordSpec>& records,
                   std::optional<uint32_t> count = std::nullopt) {
        fuzzseeds::Bytes bytes = {static_cast<uint8_t>(kind - 4), static_cast<uint8_t>(id)};
        std::vector<datakit::EventBytes> stored;
        for (const auto& r : records) stored.push_back(datakit::MakeEventRecords({r}, version));
        const fuzzseeds::Bytes body = datakit::MakeUserEventFile(version, stored, count);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    return {
        {"crate.evt", file(4, 1, 10262, {toPlayer, byName})},
        {"guard.evt", file(5, 1, 10262, {ownCounter, toPlayer})},
        {"counter.evt", file(12, 0, 10262, {ownCounter, byName, toPlayer})},
        {"map-old.evt", file(15, 0, 10250, {byName, ownCounter})},
        {"huge-count.evt", file(13, 0, 10262, {toPlayer}, 0x7FFFFFFF)},
    };
}

fuzzseeds::Registration evtWorldSeeds("evtworld", MakeEvtWorldSeeds);

}  // namespace
