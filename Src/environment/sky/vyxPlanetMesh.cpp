/*
 * Builds the shared planet sphere for a device. A CDomeBuilder of radius 20 with 16 segments over
 * rings 0..16 supplies positions, unit normals and texture coordinates. These are interleaved into
 * 32-byte vertices and uploaded with mode 0 strip indices.
 */
#include "environment/sky/vyxPlanetMesh.h"

#include <vector>

#include "engine/vyxScene.h"
#include "environment/sky/vyxDomeBuilder.h"

namespace {
struct SPlanetVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Eight floats, matching kFVF's position, normal and one texture set.
static_assert(sizeof(SPlanetVertex) == 32);
}  // namespace

bool CPlanetMesh::Create(IDirect3DDevice8* device) {
    // Dropping the old buffers first lets Create be called again on the same object.
    Release();
    CDomeBuilder builder;
    builder.SetRadius(20.0f);
    builder.SetTessellation(16, 16, 0, 16);
    const auto positions = builder.BuildPositions();
    const auto normals = builder.BuildDirections();
    const auto uvs = builder.BuildTexCoords(true);
    std::vector<SPlanetVertex> vertices(positions.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = {positions[i].x, positions[i].y, positions[i].z, normals[i].x, normals[i].y, normals[i].z,
                       uvs[i].first,   uvs[i].second};
    return m_mesh.Create(device, vyxLib::GetEngine(), vertices.data(), static_cast<UINT>(vertices.size()),
                         sizeof(SPlanetVertex), kFVF, builder.BuildStripIndices(0));
}
