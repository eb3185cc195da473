#include "objects/drawcache.h"

#include <algorithm>

#include "model/mesh.h"
#include "objects/base3d.h"
#include "render/glext.h"
#include "render/renderstate.h"
#include "render/texture.h"

namespace {

// The mesh binds the object's float[3] placement fields as Vec3 (base3d.cpp checks the layout).
Vec3* AsVec3(float* p) {
    return reinterpret_cast<Vec3*>(p);
}

}  // namespace

void SetTextureCached(uint32_t texture) {
    SelectClientActiveTexture(0);
    if (texture == BoundTextureId) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    BoundTextureId = texture;
}

void SetBlendMode(uint32_t mode) {
    SelectBlendMode(mode);
}

void SetCullFaceCached(NztBaseObject* object) {
    SwitchCullFace(object->twoSided == 0);
    NztMesh* mesh = object->mesh;
    if (mesh == nullptr) return;
    mesh->SelectDrawLod(static_cast<uint32_t>(std::max(object->lod, 0)));
    mesh->Position = AsVec3(object->Position);
    mesh->Matrix = object->rotation;
    mesh->InverseMatrix = object->secondRotation;
    mesh->PosedVertices = object->vertices.empty() ? nullptr : object->vertices.data();
    mesh->PosedNormals = object->normals.empty() ? nullptr : object->normals.data();
    mesh->PendingPose = &object->pendingPose;
    mesh->VertexColours = object->colours.empty() ? nullptr : object->colours.data();
    // The texture wave runs on each object's own phase: the render pass draws the objects of a
    // type one after another, long after the update pass bound the last of them.
    mesh->WavePhase = &object->packedWord;
    mesh->MeshAlpha = object->opacity;
    mesh->Owner = object;
}
