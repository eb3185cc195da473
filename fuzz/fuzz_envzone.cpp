// The environment-zone section of scene files over arbitrary bytes: a section is read whole or
// refused with its fault, never holds more records than the input has room for, loads into the
// list and writes back the bytes it read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/binio.h"
#include "effects/sky.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BinReader in(data, size);
    EnvironmentZoneSection section;
    std::string fault;
    if (!ReadEnvironmentZoneSection(in, &section, &fault)) {
        if (fault.empty()) __builtin_trap();
        return 0;
    }
    if (section.zones.size() * EnvironmentZoneBytes > size) __builtin_trap();
    LoadEnvironmentZoneSection(section);
    if (ZonesEnabled != 0 && ZonesEnabled != 1) __builtin_trap();
    if (section.present != 0) {
        if (EnvironmentZoneCount < 0 || size_t(EnvironmentZoneCount) != section.zones.size())
            __builtin_trap();
        EnvironmentZoneSection kept;
        CaptureEnvironmentZoneSection(&kept);
        std::vector<uint8_t> out;
        BinWriter w(out);
        WriteEnvironmentZoneSection(w, kept);
        // The enabled word comes back as 0 or 1; the rest is byte for byte.
        if (out.size() != in.Position() || std::memcmp(out.data() + 8, data + 8, out.size() - 8) != 0)
            __builtin_trap();
    }
    FreeEnvironmentZones();
    ZonesEnabled = 0;
    return 0;
}
