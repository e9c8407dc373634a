/*
 * Tests D3DX meshes on a RecordingDevice, whose logged call strings let a test check the exact
 * draw calls a mesh issues. A mesh is filled by locking its vertex, index and attribute buffers in
 * turn and copying data in. The tests then check the index-size limit, vertex size from the FVF,
 * adjacency by position, attribute sorting with DrawSubset, and cloning into device memory. Every
 * buffer taken from a mesh is released, and each mesh must Release to zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/vyxD3DX8.h"
#include "support/RecordingDevice.h"

namespace {

struct Vertex {
    float x, y, z;
    float u, v;
};
// Position plus one 2D coordinate set: 12 + 8 = 20 bytes, the size of Vertex.
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_TEX1;

// Four faces over six vertices; vertices 4 and 5 repeat the positions of 1 and 2.
ID3DXMesh* MakeMesh(IDirect3DDevice8* device, const DWORD attributes[4]) {
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(4, 6, D3DXMESH_SYSTEMMEM, kFVF, device, &mesh), D3D_OK);
    // Returning null after the failed EXPECT lets the caller's ASSERT_NE stop the test.
    if (!mesh) return nullptr;
    const Vertex vertices[6] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0},
                                {1, 1, 0, 0, 0}, {1, 0, 0, 1, 1}, {0, 1, 0, 1, 1}};
    // Faces: 0 = (0,1,2), 1 = (2,1,3), 2 = (5,4,3), 3 = (0,2,1).
    const WORD indices[12] = {0, 1, 2, 2, 1, 3, 5, 4, 3, 0, 2, 1};
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, vertices, sizeof vertices);
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    std::memcpy(data, indices, sizeof indices);
    mesh->UnlockIndexBuffer();
    DWORD* attributeData = nullptr;
    mesh->LockAttributeBuffer(0, &attributeData);
    std::memcpy(attributeData, attributes, 4 * sizeof(DWORD));
    mesh->UnlockAttributeBuffer();
    return mesh;
}

TEST(D3DXMesh, SixteenBitIndicesReachNoFurtherThan65535Vertices) {
    RecordingDevice rec;
    ID3DXMesh* mesh = nullptr;
    // With 16-bit indices the call refuses 65536 vertices and sets no mesh; with D3DXMESH_32BIT
    // the same count is accepted.
    EXPECT_EQ(D3DXCreateMeshFVF(1, 65536, D3DXMESH_SYSTEMMEM, kFVF, rec.Device(), &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    ASSERT_EQ(D3DXCreateMeshFVF(1, 65536, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kFVF, rec.Device(), &mesh), D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 65536u);
    EXPECT_EQ(mesh->Release(), 0u);
    // The grass clusters' format: one blend weight, a colour and two coordinate sets (36 bytes).
    const DWORD grass = D3DFVF_XYZB1 | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, D3DXMESH_SYSTEMMEM, grass, rec.Device(), &mesh), D3D_OK);
    IDirect3DVertexBuffer8* vb = nullptr;
    mesh->GetVertexBuffer(&vb);
    D3DVERTEXBUFFER_DESC desc;
    vb->GetDesc(&desc);
    // XYZB1 is 12 + 4 bytes, DIFFUSE 4 and TEX2 two sets of 8: 16 + 4 + 16 = 36 bytes per vertex,
    // for 4 vertices.
    EXPECT_EQ(desc.Size, 4u * 36u);
    // GetVertexBuffer handed out a reference; it is dropped here so the mesh can Release to zero.
    vb->Release();
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST(D3DXMesh, AdjacencyJoinsFacesAcrossEdgesAtTheSamePositions) {
    RecordingDevice rec;
    // A quad of two faces; the second uses copies of the shared corners (as split texture seams do).
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 6, D3DXMESH_SYSTEMMEM, kFVF, rec.Device(), &mesh), D3D_OK);
    const Vertex vertices[6] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0},
                                {1, 1, 0, 0, 0}, {1, 0, 0, 1, 1}, {0, 1, 0, 1, 1}};
    const WORD indices[6] = {0, 1, 2, 5, 4, 3};
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, vertices, sizeof vertices);
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    std::memcpy(data, indices, sizeof indices);
    mesh->UnlockIndexBuffer();
    DWORD adjacency[6];
    // Three entries per face, one per edge in order (v0,v1), (v1,v2), (v2,v0), with 0xFFFFFFFF for
    // no neighbour. Epsilon 0 demands exact positions. Face 0's edge (1,2) and face 1's edge (5,4)
    // both run between (1,0,0) and (0,1,0), so entry 1 names face 1 and entry 3 names face 0.
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(adjacency, adjacency + 6),
              (std::vector<DWORD>{0xFFFFFFFF, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST(D3DXMesh, AnAttributeSortMakesEachSubsetOneDraw) {
    RecordingDevice rec;
    const DWORD attributes[4] = {2, 0, 1, 0};
    ID3DXMesh* mesh = MakeMesh(rec.Device(), attributes);
    ASSERT_NE(mesh, nullptr);
    DWORD remap[4];
    // Attributes {2,0,1,0} sort to old faces 1, 3, 2, 0, and remap[i] names the old face now in
    // slot i.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, remap, nullptr), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(remap, remap + 4), (std::vector<DWORD>{1, 3, 2, 0}));
    BYTE* data = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    WORD first[3];
    std::memcpy(first, data, sizeof first);
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(first[0], 2);  // the old face 1 (2, 1, 3) comes first
    rec.Recorder()->ClearCalls();
    ASSERT_EQ(mesh->DrawSubset(0), D3D_OK);
    // Subset 0 is the two faces at indices 0..5: minimum index 0, all 6 vertices in range, start
    // index 0 and 2 triangles.
    EXPECT_EQ(rec.CallsStartingWith("DrawIndexedPrimitive"),
              (std::vector<std::string>{"DrawIndexedPrimitive(TRIANGLELIST, 0, 6, 0, 2)"}));
    rec.Recorder()->ClearCalls();
    mesh->DrawSubset(2);
    // Subset 2 is the single face now in slot 3, so it starts at index 9.
    EXPECT_EQ(rec.CallsStartingWith("DrawIndexedPrimitive"),
              (std::vector<std::string>{"DrawIndexedPrimitive(TRIANGLELIST, 0, 6, 9, 1)"}));
    rec.Recorder()->ClearCalls();
    mesh->DrawSubset(7);  // no faces: nothing drawn
    EXPECT_TRUE(rec.CallsStartingWith("DrawIndexedPrimitive").empty());
    // Unbinds the stream and index buffers set on the device during the draws before the mesh is
    // released.
    rec.Device()->SetStreamSource(0, nullptr, 0);
    rec.Device()->SetIndices(nullptr, 0);
    EXPECT_EQ(mesh->Release(), 0u);
}

TEST(D3DXMesh, ClonesCarryTheDataIntoDeviceMemory) {
    RecordingDevice rec;
    const DWORD attributes[4] = {0, 1, 0, 1};
    ID3DXMesh* mesh = MakeMesh(rec.Device(), attributes);
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* clone = nullptr;
    // Asking for an FVF other than the source's is answered with E_NOTIMPL.
    EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_WRITEONLY, D3DFVF_XYZ, rec.Device(), &clone), E_NOTIMPL);
    // WRITEONLY without SYSTEMMEM puts the clone's buffers in the default pool with write-only
    // usage.
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_WRITEONLY, kFVF, rec.Device(), &clone), D3D_OK);
    IDirect3DVertexBuffer8* vb = nullptr;
    clone->GetVertexBuffer(&vb);
    D3DVERTEXBUFFER_DESC desc;
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_TRUE(desc.Usage & D3DUSAGE_WRITEONLY);
    BYTE* data = nullptr;
    vb->Lock(0, 0, &data, D3DLOCK_READONLY);
    Vertex fourth;
    // Vertex 3 is (1,1,0); reading it back shows the vertex data was copied.
    std::memcpy(&fourth, data + 3 * sizeof(Vertex), sizeof fourth);
    vb->Unlock();
    vb->Release();
    EXPECT_EQ(fourth.x, 1.0f);
    EXPECT_EQ(fourth.y, 1.0f);
    DWORD* cloned = nullptr;
    clone->LockAttributeBuffer(0, &cloned);
    // Face 1 had attribute 1 in the source, so the attributes were copied too.
    EXPECT_EQ(cloned[1], 1u);
    clone->UnlockAttributeBuffer();
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(mesh->Release(), 0u);
}

}  // namespace
