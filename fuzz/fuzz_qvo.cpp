// Mesh files (".QVo") from untrusted bytes, loaded as LOD 0 and LOD 1 of one mesh; and the same
// bytes read as a loose file, which must load as they do from memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/nztfile.h"
#include "core/nztmath.h"
#include "model/mesh.h"
#include "objects/posing.h"

namespace {

// A file in memory that holds the input, for the loose-file reader.
bool OpenAsFile(const uint8_t* data, size_t size, NztFile* file) {
    static const int fd = memfd_create("fuzz.QVo", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    for (size_t at = 0; at < size;) {
        const ssize_t put = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
        if (put <= 0) return false;
        at += static_cast<size_t>(put);
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return file->OpenFile(path, NztFileRead);
}

template <class A, class B>
bool SameArray(const A& a, const B& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// The loose file and the memory stream give the same answer and, when accepted, the same arrays.
void CompareWithLooseFile(const uint8_t* data, size_t size) {
    NztFile file;
    if (!OpenAsFile(data, size, &file)) return;
    NztMesh fromFile, fromMemory;
    NztFile memory;
    memory.OpenMemory(data, static_cast<uint32_t>(size));
    const int loose = ParseMeshFile(&fromFile, &file, 0, 0, "fuzz.QVo");
    const int packed = ParseMeshFile(&fromMemory, &memory, 0, 0, "fuzz.QVo");
    if (loose != packed) __builtin_trap();
    if (loose) {
        const MeshLod &a = fromFile.Lods[0], &b = fromMemory.Lods[0];
        if (!SameArray(a.Vertices, b.Vertices) || !SameArray(a.Normals, b.Normals) ||
            !SameArray(a.ShadingVectors, b.ShadingVectors) || !SameArray(a.TexCoords, b.TexCoords) ||
            !SameArray(a.IndexList, b.IndexList) || a.Bones.size() != b.Bones.size() ||
            a.Materials.size() != b.Materials.size() ||
            std::memcmp(&fromFile.BoxMin, &fromMemory.BoxMin, 12) != 0 ||
            std::memcmp(&fromFile.BoxMax, &fromMemory.BoxMax, 12) != 0)
            __builtin_trap();
        for (size_t i = 0; i < a.Bones.size(); ++i)
            if (!SameArray(a.Bones[i].Vertices, b.Bones[i].Vertices) ||
                !SameArray(a.Bones[i].Weights, b.Bones[i].Weights))
                __builtin_trap();
        for (size_t i = 0; i < a.Materials.size(); ++i)
            if (!SameArray(a.Materials[i].Indices, b.Materials[i].Indices)) __builtin_trap();
    }
    FreeMesh(&fromFile);
    FreeMesh(&fromMemory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tables = (BuildSinCosTables(), true);
    (void)tables;
    if (size > UINT32_MAX) return 0;
    NztMesh mesh;
    for (uint32_t lod : {0u, 1u}) {
        NztFile stream;
        stream.OpenMemory(data, static_cast<uint32_t>(size));
        ParseMeshFile(&mesh, &stream, lod, 1, "fuzz.QVo");
    }
    // Walk what was accepted the way the engine does next.
    mesh.SelectLod(1);
    mesh.SelectDrawLod(0);
    const float scroll[3] = {0.5f, 0.25f, 1.0f};
    ScrollMeshTexCoords(scroll, &mesh);
    mesh.SelectLod(0);
    MeshPickHit hit;
    PickMeshTriangle(&mesh, MeshPickView{}, 400.0f, 300.0f, &hit);
    SetMeshRestPose(&mesh, nullptr);
    FreeMesh(&mesh);
    CompareWithLooseFile(data, size);
    return 0;
}
