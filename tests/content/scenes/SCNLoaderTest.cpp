#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/scenes/vyxSCNBoxTree.h"
#include "content/scenes/vyxSCNSubMesh.h"
#include "content/scenes/vyxSCNVertexVariants.h"

using scntest::AddGrid;
using scntest::CScnWriter;
using scntest::LoadOptions;
using scntest::LogCapture;

namespace {

class SCNLoaderTest : public scntest::SCNFixture {};

vyxSCN::SVertex V(float x, float y, float z, std::uint32_t colour = 0xFFFFFFFF) { return {{x, y, z}, colour}; }

vyxSCN::SFace F(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t material,
                std::array<float, 6> uv = {0, 0, 1, 0, 0, 1}) {
    vyxSCN::SFace f{};
    f.vertex[0] = a;
    f.vertex[1] = b;
    f.vertex[2] = c;
    for (int k = 0; k < 3; ++k) {
        f.u[k] = uv[k * 2];
        f.v[k] = -uv[k * 2 + 1];
    }
    f.material = material;
    return f;
}

std::uint8_t Alpha(const vyxSCN::SVertex& v) { return static_cast<std::uint8_t>(v.colour >> 24); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sub-meshes

TEST(SCNSubMeshTest, ASeamBetweenTwoMaterialsGetsBlendedCopiesOfTheLowerMaterialsFaces) {
    // A fan around vertex 0: faces 0 and 1 of material 2, face 2 of material 5.
    CSCNSubMesh sub({}, {V(0, 0, 0), V(10, 0, 0), V(10, 0, 10), V(0, 0, 10), V(-10, 0, 0)},
                    {F(0, 1, 2, 2), F(0, 2, 3, 2), F(0, 3, 4, 5)});
    sub.BlendBorders();
    // One copy of material 5 for each face of material 2 at vertex 0 (vertex 3 lies on the seam too).
    ASSERT_EQ(sub.faces.size(), 5u);
    EXPECT_EQ(sub.vertices.size(), 11u);
    EXPECT_EQ(sub.faces[3].material, 5u);
    EXPECT_EQ(sub.faces[4].material, 5u);
    // Face 0 copies: opaque only at vertex 0 (its corner 0).
    const vyxSCN::SFace& first = sub.faces[3];
    EXPECT_EQ(Alpha(sub.vertices[first.vertex[0]]), 255);
    EXPECT_EQ(Alpha(sub.vertices[first.vertex[1]]), 0);
    EXPECT_EQ(Alpha(sub.vertices[first.vertex[2]]), 0);
    // Face 1 copies: opaque at vertex 0 and at vertex 3, both on the seam.
    const vyxSCN::SFace& second = sub.faces[4];
    EXPECT_EQ(Alpha(sub.vertices[second.vertex[0]]), 255);
    EXPECT_EQ(Alpha(sub.vertices[second.vertex[1]]), 0);
    EXPECT_EQ(Alpha(sub.vertices[second.vertex[2]]), 255);
    EXPECT_FLOAT_EQ(sub.vertices[second.vertex[2]].position[2], 10.0f);
    sub.ComputeBounds();
    EXPECT_TRUE(sub.hasAlpha);
}

TEST(SCNSubMeshTest, NoSeamNoCopies) {
    CSCNSubMesh sub({}, {V(0, 0, 0), V(1, 0, 0), V(1, 0, 1), V(0, 0, 1)}, {F(0, 1, 2, 3), F(0, 2, 3, 3)});
    sub.BlendBorders();
    EXPECT_EQ(sub.faces.size(), 2u);
    EXPECT_EQ(sub.vertices.size(), 4u);
    sub.ComputeBounds();
    EXPECT_FALSE(sub.hasAlpha);
}

TEST(SCNSubMeshTest, TangentFramesSkipFacesWithoutTextureExtent) {
    // Face 0 is mapped properly; face 1 gives all three corners the same texture coordinates.
    CSCNSubMesh sub({}, {V(0, 0, 0), V(10, 0, 0), V(0, 0, 10), V(0, 10, 0), V(0, 10, 10)},
                    {F(0, 1, 2, 0, {0, 0, 1, 0, 0, 1}), F(0, 3, 4, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f})});
    sub.ComputeTangentFrames();
    for (const CSCNSubMesh::STangentFrame& frame : sub.frames) {
        for (const Vector3D& v : {frame.normal, frame.tangent, frame.binormal}) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            EXPECT_NEAR(v.Length(), 1.0f, 1e-4f);
        }
    }
    // Vertex 1 belongs to face 0 only: the face's normal -(e1 x e2) and its tangent along -x... +x.
    EXPECT_NEAR(sub.frames[1].normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(sub.frames[1].tangent.x), 1.0f, 1e-5f);
    // Vertices 3 and 4 have only the unmapped face: the fallback frame, not NaN.
    EXPECT_NEAR(sub.frames[3].normal.y, 1.0f, 1e-5f);
}

TEST(SCNVertexVariantsTest, CornersShareABufferVertexOnlyWithinTheTolerance) {
    // Vertex 0 is used by three faces whose coordinates at it differ by 0.0005 and by 0.002.
    CSCNSubMesh sub({}, {V(0, 0, 0), V(10, 0, 0), V(0, 0, 10), V(-10, 0, 0)},
                    {F(0, 1, 2, 0, {0.1f, 0.1f, 1, 0, 0, 1}), F(0, 2, 3, 0, {0.1005f, 0.1f, 0, 1, 1, 1}),
                     F(0, 3, 1, 0, {0.102f, 0.1f, 1, 1, 1, 0})});
    std::vector<CSCNSubMesh> subs{sub};
    std::vector<std::uint8_t> bytes;
    const std::uint32_t count = CSCNVertexVariants::Build(subs, {}, bytes);
    // Vertex 0: two variants; vertices 1, 2 and 3 one each (their two corners agree).
    EXPECT_EQ(subs[0].faceIndex[0].index[0], subs[0].faceIndex[1].index[0]);
    EXPECT_NE(subs[0].faceIndex[0].index[0], subs[0].faceIndex[2].index[0]);
    EXPECT_EQ(count, 5u);
    ASSERT_EQ(bytes.size(), count * sizeof(CSCNVertexVariants::SVertex));
    const auto* vertices = reinterpret_cast<const CSCNVertexVariants::SVertex*>(bytes.data());
    // Numbered vertex by vertex: vertex 0's variants first, the first corner's coordinates kept.
    EXPECT_EQ(subs[0].faceIndex[0].index[0], 0u);
    EXPECT_FLOAT_EQ(vertices[0].u, 0.1f);
    EXPECT_FLOAT_EQ(vertices[0].v, 0.1f);
    EXPECT_FLOAT_EQ(vertices[1].u, 0.102f);
}

TEST(SCNVertexVariantsTest, ColoursGoThroughTheColourThenTheLightFactors) {
    CSCNVertexVariants::SOptions o;
    o.add[0] = 10.6f;   // 200 + 10.6 -> 210, x 1.5 -> 315 -> 255, x 0.5 -> 127
    o.multiply[0] = 1.5f;
    o.light[0] = 0.5f;
    o.multiply[1] = -1.0f;   // held at 0
    o.light[2] = 2.0f;       // 100 x 2
    EXPECT_EQ(CSCNVertexVariants::BakeColour(0x80C8FF64u, o), 0x807F00C8u);
    // Light-map mode takes the second coordinates from the face, else from the caustic projection.
    CSCNSubMesh sub({}, {V(512, 0, 1024), V(0, 0, 0), V(1, 0, 0)}, {F(0, 1, 2, 0)});
    sub.faces[0].lu[0] = 0.25f;
    sub.faces[0].lv[0] = -0.75f;
    for (bool lightmaps : {false, true}) {
        std::vector<CSCNSubMesh> subs{sub};
        CSCNVertexVariants::SOptions options;
        options.lightmaps = lightmaps;
        options.causticScale = 256.0f;
        std::vector<std::uint8_t> bytes;
        CSCNVertexVariants::Build(subs, options, bytes);
        const auto* v = reinterpret_cast<const CSCNVertexVariants::SVertex*>(bytes.data());
        EXPECT_FLOAT_EQ(v[0].u2, lightmaps ? 0.25f : 2.0f);
        EXPECT_FLOAT_EQ(v[0].v2, lightmaps ? 0.75f : 4.0f);
    }
}

TEST(SCNBoxTreeTest, NearestLeavesPairFirstAndEveryLeafIsReached) {
    const auto leaf = [](float x) {
        return CSCNBoxTree::SLeaf{Vector3D(x - 1, 0, -1), Vector3D(x + 1, 1, 1), Vector3D(x, 0.5f, 0), 1.5f};
    };
    CSCNBoxTree tree;
    tree.Build({leaf(0), leaf(100), leaf(2), leaf(103), leaf(50)});
    ASSERT_FALSE(tree.Empty());
    const auto& nodes = tree.Nodes();
    // Leaves 0 and 2 pair first (distance 2), then 100 and 103.
    ASSERT_EQ(nodes.size(), 9u);
    EXPECT_EQ(nodes[5].left, 0);
    EXPECT_EQ(nodes[5].right, 2);
    EXPECT_EQ(nodes[6].left, 1);
    EXPECT_EQ(nodes[6].right, 3);
    EXPECT_FLOAT_EQ(nodes[5].radius, (Vector3D(3, 1, 1) - Vector3D(-1, 0, -1)).Length());
    // A frustum that holds everything hands over each sub-mesh once.
    CFrustum all;
    for (int p = 0; p < CFrustum::PlaneCount; ++p) all.SetPlane(p, 0, 0, 0, 1);
    std::multiset<int> seen;
    tree.Cull(all, [](const CSCNBoxTree::SNode&) { return false; }, [&](int s) { seen.insert(s); });
    EXPECT_EQ(seen, (std::multiset<int>{0, 1, 2, 3, 4}));
    // One plane x <= 60 keeps the three leaves left of it.
    CFrustum half = all;
    half.SetPlane(CFrustum::Right, -1, 0, 0, 60);
    seen.clear();
    tree.Cull(half, [](const CSCNBoxTree::SNode&) { return false; }, [&](int s) { seen.insert(s); });
    EXPECT_EQ(seen, (std::multiset<int>{0, 2, 4}));
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(SCNLoaderTest, ALoadedSceneKeepsItsSubMeshesMaterialsAndExtras) {
    CScnWriter w;
    AddGrid(w, "floor", 0, 0, 100, 2, 0, 0);
    AddGrid(w, "ledge", 200, 0, 100, 1, 50, 1);
    w.AddMaterial("sand");
    w.AddMaterial("rockhidden");
    w.AddHelper("Anchor", 5, 6, 7);
    w.AddCamera("intro", {0, 10, 0}, {0, 0, 100});
    LogCapture log;
    SCNLoader* scene = Load(w);
    ASSERT_TRUE(scene->IsLoaded());
    EXPECT_TRUE(log.Has("Loading scene: scene.scn"));
    EXPECT_TRUE(log.Has("Total subs: 2"));
    EXPECT_TRUE(log.Has("\t\tfloor [9 vtx 8 tris] hasalpha = false"));
    EXPECT_TRUE(log.Has("Total materials: 2"));
    EXPECT_TRUE(log.Has("Total attribs: 2"));
    // 4 faces x 3 indices x 4 bytes per index of the two sub-meshes: 10 faces, 120 bytes, 0 kb.
    EXPECT_TRUE(log.Has("SCNLoader: Reset (13 vtx, size VB: 0 kb), size IB: 0 kb"));
    EXPECT_EQ(scene->GetFaceCount(), 10u);
    EXPECT_EQ(scene->Materials()[0].Name(), "sand");
    EXPECT_TRUE(scene->Materials()[1].IsHidden());
    EXPECT_FALSE(scene->Attributes()[1].visible);
    EXPECT_FLOAT_EQ(scene->GetBoxMax().x, 300.0f);
    EXPECT_FLOAT_EQ(scene->SubMeshes()[1].centre.y, 50.0f);
    Vector3D p;
    EXPECT_TRUE(scene->GetHelper("anchor", p, false));
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    EXPECT_FALSE(scene->GetHelper("nothing", p, false));
    ASSERT_NE(scene->GetVertexBuffer(), nullptr);
    ASSERT_NE(scene->GetIndexBuffer(), nullptr);
    // The index buffer is 32-bit and holds three indices for every face.
    EXPECT_EQ(CountCalls("CreateIndexBuffer(120, "), 1);
}

TEST_F(SCNLoaderTest, WithoutExtrasOnlyTheGeometryIsKept) {
    CScnWriter w;
    AddGrid(w, "floor", 0, 0, 100, 1, 0, 0);
    w.AddMaterial("sand");
    w.AddHelper("Anchor", 5, 6, 7);
    SCNLoader* scene = Load(w, {.extras = false});
    EXPECT_EQ(scene->SubMeshes().size(), 1u);
    EXPECT_TRUE(scene->Materials().empty());
    EXPECT_TRUE(scene->Attributes().empty());
    EXPECT_TRUE(scene->BoxTree().Empty());
    EXPECT_EQ(scene->GetVertexBuffer(), nullptr);
    Vector3D p;
    EXPECT_FALSE(scene->GetHelper("Anchor", p, false));
    EXPECT_EQ(scene->EnumTriangles(nullptr), 2);
    EXPECT_EQ(scene->Render(Device(), engine.get()), 0);
}

TEST_F(SCNLoaderTest, AMissingOrDamagedFileLeavesTheSceneEmpty) {
    LogCapture log;
    scenes.push_back(std::make_unique<SCNLoader>(engine.get(), "nowhere.scn", nullptr, false, false, false, true));
    EXPECT_FALSE(scenes.back()->IsLoaded());
    EXPECT_TRUE(log.Has("nowhere.scn"));
    const std::vector<std::uint8_t> bad(400, 0);
    scenes.push_back(std::make_unique<SCNLoader>(engine.get(), "memory", &bad, false, false, false, true));
    EXPECT_FALSE(scenes.back()->IsLoaded());
    scenes.back()->OnReset(Device(), engine.get());
    EXPECT_EQ(scenes.back()->GetVertexBuffer(), nullptr);
    EXPECT_EQ(scenes.back()->Render(Device(), engine.get()), 0);
}

TEST_F(SCNLoaderTest, AttributesPutAlphaTestedMaterialsLastAndLightmapsSplitBySubMesh) {
    CScnWriter w;
    AddGrid(w, "a", 0, 0, 10, 1, 0, 0);    // material 0: weed, alpha-tested
    AddGrid(w, "b", 20, 0, 10, 1, 0, 1);   // material 1: sand
    AddGrid(w, "c", 40, 0, 10, 1, 0, 1);
    w.AddMaterial("weed", vyxSCN::kMaterialAlphaTested);
    w.AddMaterial("sand");
    w.SetLightmapFolder("maps");

    SCNLoader* plain = Load(w);
    // Keys 0 (weed's plain attribute, empty), 1 (sand), 0 + 2 (weed, alpha-tested).
    const auto& attributes = plain->Attributes();
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].material, 0u);
    EXPECT_EQ(attributes[1].material, 1u);
    EXPECT_EQ(attributes[2].material, 0u);
    EXPECT_TRUE(attributes[2].alpha);
    EXPECT_FALSE(attributes[1].alpha);
    EXPECT_EQ(plain->SubMeshes()[0].faceIndex[0].attribute, 2u);
    EXPECT_EQ(plain->SubMeshes()[2].faceIndex[1].attribute, 1u);
    EXPECT_TRUE(attributes[0].lightmapName.empty());

    SCNLoader* lit = Load(w, {.lightmaps = true, .tangents = true}, "lit");
    ASSERT_EQ(lit->Attributes().size(), 3u);
    EXPECT_EQ(lit->Attributes()[2].lightmapName, "maps\\cLightingMap");
    EXPECT_EQ(lit->Attributes()[2].material, 1u);
    EXPECT_EQ(lit->SubMeshes()[1].faceIndex[0].attribute, 1u);
    // Light maps never come with tangent frames.
    EXPECT_FALSE(lit->AreTangentsRequested());
    EXPECT_TRUE(lit->SubMeshes()[0].frames.empty());
}

TEST_F(SCNLoaderTest, FacesNamingMissingMaterialsAreDrawnWithTheDefaultMaterial) {
    CScnWriter w;
    AddGrid(w, "a", 0, 0, 10, 1, 0, 7);
    w.AddMaterial("sand");
    LogCapture log;
    SCNLoader* scene = Load(w);
    EXPECT_TRUE(log.Has("2 faces name a material it does not have"));
    ASSERT_EQ(scene->Materials().size(), 2u);
    EXPECT_TRUE(scene->Materials()[1].standIn);
    EXPECT_EQ(scene->Materials()[1].material, engine->FindMaterial("default"));
    EXPECT_EQ(scene->Attributes().back().material, 1u);
}

TEST_F(SCNLoaderTest, TangentFramesNeedTheSettingAndMakeSixtyByteVertices) {
    CScnWriter w;
    AddGrid(w, "a", 0, 0, 10, 1, 0, 0);
    w.AddMaterial("sand");
    EXPECT_FALSE(Load(w, {.tangents = true})->AreTangentsActive());
    engine->SetConfig("BumpMapping", "1");
    SCNLoader* scene = Load(w, {.tangents = true}, "bumped");
    EXPECT_TRUE(scene->AreTangentsActive());
    EXPECT_EQ(scene->SubMeshes()[0].frames.size(), 4u);
    EXPECT_EQ(CountCalls("CreateVertexBuffer(" + std::to_string(scene->GetVertexCount() * 60) + ", "), 1);
}

TEST_F(SCNLoaderTest, EnumTrianglesGivesTheCornersAndSubMeshFaceIds) {
    CScnWriter w;
    AddGrid(w, "a", 0, 0, 10, 1, 0, 0);
    AddGrid(w, "b", 20, 0, 10, 1, 5, 0);
    w.AddMaterial("sand");
    SCNLoader* scene = Load(w);
    std::vector<std::uint32_t> ids;
    std::vector<float> corners;
    CEngineObject::TriangleCollector collect = [&](const float* c, std::uint32_t id) {
        ids.push_back(id);
        corners.insert(corners.end(), c, c + 9);
    };
    // Through the engine object's operation, as the physics collects a level.
    static_cast<CEngineObject*>(scene)->EnumTriangles(&collect, nullptr);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 1, 0x10000, 0x10001}));
    ASSERT_EQ(corners.size(), 36u);
    // Face 0 of "b": (20, 5, 0), (30, 5, 10), (20, 5, 10).
    EXPECT_FLOAT_EQ(corners[18 + 1], 5.0f);
    EXPECT_FLOAT_EQ(corners[18 + 3], 30.0f);
    EXPECT_FLOAT_EQ(corners[18 + 5], 10.0f);
}

// Border blending adds faces past what a 16-bit face id holds: they move to new sub-meshes after
// every other, so that each face keeps an id of its own and the other sub-meshes keep theirs.
TEST_F(SCNLoaderTest, FacesBlendedPastTheIdRangeMoveToNewSubMeshesAtTheEnd) {
    CScnWriter w;
    w.AddSubMesh("seam", true);
    for (int v = 0; v < 4; ++v) w.AddVertex(static_cast<float>(v), 0, static_cast<float>(v % 2));
    // 65535 faces whose materials alternate on the same corners: each of material 0 gets a copy.
    for (int f = 0; f < 0xFFFF; ++f) {
        if (f % 2 == 0) w.AddFace(0, 1, 2, 0, {0, 0, 1, 0, 0, 1});
        else w.AddFace(1, 2, 3, 1, {0, 0, 1, 0, 0, 1});
    }
    AddGrid(w, "after", 20, 0, 10, 1, 5, 0);
    w.AddMaterial("sand");
    w.AddMaterial("weed");
    LogCapture log;
    SCNLoader* scene = Load(w);
    const auto& subs = scene->SubMeshes();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0].faces.size(), 0xFFFFu);
    EXPECT_EQ(subs[1].name, "after");
    EXPECT_EQ(subs[2].name, "seam");
    EXPECT_EQ(subs[2].faces.size(), 32768u);            // the copies, each on three vertices of its own
    EXPECT_EQ(subs[2].vertices.size(), 3u * 32768u);
    EXPECT_EQ(subs[2].faceIndex.size(), 32768u);
    EXPECT_EQ(subs[2].faces[0].material, 1u);
    EXPECT_TRUE(log.Has("Err: Scene [scene.scn]: sub-mesh 0 has 98303 faces with its blended borders, split in 2"));

    std::set<std::uint32_t> ids;
    std::vector<std::uint32_t> after;
    const int count = scene->EnumTriangles([&](const float*, std::uint32_t id) {
        ids.insert(id);
        if (id >> 16 == 1) after.push_back(id);
    });
    EXPECT_EQ(count, 0xFFFF + 2 + 32768);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(after, (std::vector<std::uint32_t>{0x10000, 0x10001}));
    EXPECT_EQ(*ids.rbegin(), 2u << 16 | 32767u);
}

TEST_F(SCNLoaderTest, SubMeshesPastWhatAnIdCanNameAreSkipped) {
    CScnWriter w;
    for (std::size_t s = 0; s <= SCNLoader::kMaxSubMeshes; ++s) w.AddSubMesh("s");
    AddGrid(w, "last", 0, 0, 10, 1, 0, 0);
    LogCapture log;
    SCNLoader* scene = Load(w, {.extras = false});
    EXPECT_EQ(scene->SubMeshes().size(), SCNLoader::kMaxSubMeshes);
    EXPECT_TRUE(log.Has("Err: Scene [scene.scn]: 32770 sub-meshes, the 2 past the 32768 that ids can name are skipped"));
    EXPECT_EQ(scene->EnumTriangles([](const float*, std::uint32_t) {}), 0);
}

// ---------------------------------------------------------------------------------------------
// References

TEST_F(SCNLoaderTest, ReferencesCallTheirClassCreatorWithTheConvertedPosition) {
    RunLua(
        "made = {} "
        "function rock_Create(x, y, z, a, b, c, sx, sy, sz, arg) "
        "  tinsert(made, { x = x, y = y, z = z, sx = sx, arg = arg }) end");
    const std::array<float, 16> raw = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 40, 50, 60, 1};
    for (int version : {1, 2}) {
        CScnWriter w;
        w.SetVersion(version);
        AddGrid(w, "a", 0, 0, 10, 1, 0, 0);
        w.AddMaterial("sand");
        w.AddRawReference("rock small", raw);
        w.AddReference("rock", "big", {100, -20, 300}, 0.3f);
        w.AddRawReference("nobody here", raw);
        LogCapture log;
        SCNLoader* scene = Load(w, {}, "v" + std::to_string(version));
        EXPECT_TRUE(log.Has("nobody_Create"));
        RunLua("n = getn(made) x1 = made[1].x y1 = made[1].y z1 = made[1].z sx = made[1].sx "
               "x2 = made[2].x y2 = made[2].y z2 = made[2].z a1 = made[1].arg "
               "made = {}");
        EXPECT_EQ(LuaNumber("n"), 2);
        if (version == 1) {
            // The row-vector matrix: the translation is its fourth row.
            EXPECT_DOUBLE_EQ(LuaNumber("x1"), 40);
            EXPECT_DOUBLE_EQ(LuaNumber("y1"), 50);
            EXPECT_DOUBLE_EQ(LuaNumber("z1"), 60);
        } else {
            // The translation is the fourth column, mapped through (x, y, z) -> (-x, z, -y).
            EXPECT_DOUBLE_EQ(LuaNumber("x1"), -10);
            EXPECT_DOUBLE_EQ(LuaNumber("y1"), 30);
            EXPECT_DOUBLE_EQ(LuaNumber("z1"), -20);
        }
        EXPECT_DOUBLE_EQ(LuaNumber("sx"), 1);
        // A placement written for either version reads back the same.
        EXPECT_NEAR(LuaNumber("x2"), 100, 1e-4);
        EXPECT_NEAR(LuaNumber("y2"), -20, 1e-4);
        EXPECT_NEAR(LuaNumber("z2"), 300, 1e-4);
        const Matrix4D placed = scene->ReferenceMatrix(scene->References()[1]);
        const Matrix4D expected = Matrix4D::RotationY(0.3f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(placed(r, c), expected(r, c), 1e-5f) << r << "," << c;
        // The last reference's full transform waits in the clipboard.
        const Matrix4D last = scene->ReferenceMatrix(scene->References()[2]);
        EXPECT_EQ(std::memcmp(engine->GetMatrix(CEngine::MATRIX_CLIPBOARD)->Data(), last.Data(), 64), 0);
    }
}
