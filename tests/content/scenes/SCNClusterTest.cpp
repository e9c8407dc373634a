/*
 * Checks how grass items are grouped into clusters by cell and turned into meshes that sway, fade
 * with distance and are released. Each test writes a blade model and a floor scene with grass
 * items. It sends a "Clr" command that assigns the model to the items' colour, groups the items
 * with BuildClusters, then builds or renders single clusters. The assignment has to come before a
 * cluster's build, and later commands such as KillGrass act on the presence flags that a build
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/scenes/vyxSCNCluster.h"
#include "content/scenes/vyxSCNRenderer.h"
#include "platform/system/vyxRandom.h"

using modeltest::CPmWriter;
using scntest::AddGrid;
using scntest::CScnWriter;
using scntest::LogCapture;

namespace {

// A blade of weed: a vertical quad `height` tall, 20 wide, alpha-tested.
CPmWriter Blade(float height) {
    CPmWriter pm;
    pm.AddVertex(-10, 0, 0);
    pm.AddVertex(10, 0, 0);
    pm.AddVertex(10, height, 0);
    pm.AddVertex(-10, height, 0);
    // The two triangles share the diagonal 0-2, so each blade is 4 vertices and 2 faces; four
    // present blades give the 16 vertices and 8 faces checked below.
    pm.AddTriangle(0, 2, 1, 0, {0, 1, 1, 0, 1, 1});
    pm.AddTriangle(0, 3, 2, 0, {0, 1, 0, 0, 1, 0});
    pm.AddMaterial("kelp", vyxSCN::kMaterialAlphaTested);
    return pm;
}

class SCNClusterTest : public scntest::SCNFixture {
protected:
    // A floor with the grass items (colour 10, 20, 30 unless given), the blade "weed" written.
    SCNLoader* Meadow(const std::vector<CScnWriter::Vec3>& items, float height = 100.0f, int r = 10) {
        dir.Write("weed.pm", modeltest::AsText(Blade(height).Build()));
        CScnWriter w;
        AddGrid(w, "floor", -1000, -1000, 2000, 1, 0, 0);
        w.AddMaterial("sand");
        // Every item stands on an upward normal with colour (r, 20, 30); the default r of 10
        // matches the "Clr 10 20 30" the tests send.
        for (const auto& p : items) w.AddGrass(p, {0, 1, 0}, r, 20, 30);
        return Load(w);
    }
    void Build(SCNLoader* scene) {
        // Groups only once: a scene that already has clusters keeps them, so the indices passed to
        // BuildCluster stay valid.
        if (scene->Clusters().empty()) scene->BuildClusters(engine.get());
    }
    bool BuildCluster(SCNLoader* scene, std::size_t i) {
        // Builds cluster i against the scene's cluster context; the result is false when the build
        // leaves nothing to draw, as with a percent of 0.
        return scene->Clusters()[i]->Build(engine.get(), Device(), scene->ClusterContext(engine.get(), 256.0f));
    }
};

}  // namespace

TEST(SCNCellKeyTest, CellsAreThousandUnitsWithNegativeNumbersCountedFrom1024) {
    // Coordinates divide by 1000 truncating toward zero: -500 and 500 both land in cell 0, -1500
    // gives -1, stored as 1024 + 1 = 1025, and 1,025,500 also gives 1025, so distant cells can
    // share a key.
    const float a[3] = {-500, 0, 0}, b[3] = {500, 0, 0}, c[3] = {-1500, 0, 0}, d[3] = {1025500, 0, 0};
    EXPECT_EQ(CSCNCluster::CellKey(a), CSCNCluster::CellKey(b));
    EXPECT_EQ(CSCNCluster::CellKey(a), 0u);
    EXPECT_EQ(CSCNCluster::CellKey(c), 1025u);
    EXPECT_EQ(CSCNCluster::CellKey(c), CSCNCluster::CellKey(d));
    const float e[3] = {1000, 2000, -3000};   // x 1, y 2, z 1024 + 3
    // x takes the low 11 bits, z starts at bit 11 and y at bit 22.
    EXPECT_EQ(CSCNCluster::CellKey(e), 1u | 1027u << 11 | 2u << 22);
    const float far[3] = {std::nanf(""), 1e30f, -1e30f};
    EXPECT_EQ(CSCNCluster::CellKey(far), 0u);
}

TEST_F(SCNClusterTest, ItemsGroupByCellWithTheirModelsBoxesAndAMargin) {
    // Three items fall in cell 0 and the one at x = -1500 in cell 1025. The box is the items' feet
    // widened by the blade's half-width of 10 (-500 - 10 = -510, 600 + 10 = 610) and rises to the
    // blade height of 100.
    SCNLoader* scene = Meadow({{-500, 0, 0}, {500, 0, 0}, {-1500, 0, 0}, {600, 0, 300}});
    Cmd(scene, "Clr 10 20 30 weed");
    LogCapture log;
    Build(scene);
    EXPECT_TRUE(log.Has("2 clusters"));
    ASSERT_EQ(scene->Clusters().size(), 2u);
    const CSCNCluster& near = *scene->Clusters()[0];   // key 0 sorts first
    EXPECT_EQ(near.Items(), (std::vector<std::uint32_t>{0, 1, 3}));
    EXPECT_FLOAT_EQ(near.GetBoxMin().x, -510.0f);
    EXPECT_FLOAT_EQ(near.GetBoxMax().x, 610.0f);
    EXPECT_FLOAT_EQ(near.GetBoxMax().y, 100.0f);
    // The radius is half the box diagonal plus a fixed margin of 300.
    EXPECT_FLOAT_EQ(near.GetRadius(), (near.GetBoxMax() - near.GetBoxMin()).Length() * 0.5f + 300.0f);
    EXPECT_EQ(scene->Clusters()[1]->Items(), (std::vector<std::uint32_t>{2}));
}

TEST_F(SCNClusterTest, PresenceFollowsThePercentOfTheColoursAssignment) {
    const std::vector<CScnWriter::Vec3> items = {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {150, 0, 0}};
    for (int percent : {0, 100}) {
        SCNLoader* scene = Meadow(items);
        // The words after the model are the minimum and maximum scale and the percent of items
        // present.
        Cmd(scene, "Clr 10 20 30 weed 1 1 " + std::to_string(percent));
        Build(scene);
        const bool built = BuildCluster(scene, 0);
        const CSCNCluster& cluster = *scene->Clusters()[0];
        if (percent == 0) {
            // Nothing present: the cluster is empty for good.
            EXPECT_FALSE(built);
            EXPECT_TRUE(cluster.Items().empty());
            EXPECT_EQ(cluster.GetMesh(), nullptr);
        } else {
            ASSERT_TRUE(built);
            for (int i = 0; i < 4; ++i) EXPECT_TRUE(cluster.IsPresent(i));
            EXPECT_EQ(cluster.GetMesh()->GetNumVertices(), 16u);
            EXPECT_EQ(cluster.GetMesh()->GetNumFaces(), 8u);
            ASSERT_EQ(cluster.Subsets().size(), 1u);
            EXPECT_TRUE(cluster.Subsets()[0].alphaTested);
        }
    }
}

TEST_F(SCNClusterTest, ItemsWithoutAnAssignmentAddNothingAndARebuildLooksTheSame) {
    SCNLoader* scene = Meadow({{0, 0, 0}, {100, 0, 0}});
    Cmd(scene, "Grass 200 0 0 0 1 0 1 2 3");   // a colour nobody assigned
    Cmd(scene, "Clr 10 20 30 weed 0.5 2 100");
    Build(scene);
    ASSERT_EQ(scene->Clusters().size(), 1u);
    CSCNCluster& cluster = *scene->Clusters()[0];
    ASSERT_TRUE(BuildCluster(scene, 0));
    EXPECT_FALSE(cluster.IsPresent(2));
    // Only the two weed blades are built, 2 x 4 vertices; the unassigned item 2 is marked absent.
    EXPECT_EQ(cluster.GetMesh()->GetNumVertices(), 8u);
    // The seed fixes the turns, sizes and heights: a rebuild gives the same box.
    const Vector3D box = cluster.GetBoxMax();
    // Reseeding the global generator between the two builds checks that the result does not depend
    // on where that generator's sequence stands.
    vyxPlatform::CRandom::Seed(12345);
    ASSERT_TRUE(BuildCluster(scene, 0));
    EXPECT_FLOAT_EQ(cluster.GetBoxMax().x, box.x);
    EXPECT_FLOAT_EQ(cluster.GetBoxMax().y, box.y);
    // Sizes between 0.5 and 2 times the blade, jittered in height by 0.9 .. 1.1.
    EXPECT_GE(box.y, 100.0f * 0.5f * 0.9f);
    EXPECT_LE(box.y, 100.0f * 2.0f * 1.1f);
}

TEST_F(SCNClusterTest, TallModelsStandUprightAndSwayOnSlopes) {
    dir.Write("kelp.pm", modeltest::AsText(Blade(1500).Build()));
    CScnWriter w;
    AddGrid(w, "floor", -1000, -1000, 2000, 1, 0, 0);
    w.AddMaterial("sand");
    // The normal leans 45 degrees toward +x, yet the blade must stay vertical; with scale 1..1 and
    // percent 100 it keeps its full 1500 height, so y > 1000 in the loop picks out only its top
    // vertices.
    w.AddGrass({0, 0, 0}, {0.7071f, 0.7071f, 0}, 1, 1, 1);   // on a 45 degree slope
    SCNLoader* scene = Load(w);
    Cmd(scene, "Clr 1 1 1 kelp 1 1 100");
    Build(scene);
    ASSERT_TRUE(BuildCluster(scene, 0));
    ID3DXMesh* mesh = scene->Clusters()[0]->GetMesh();
    BYTE* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)));
    // The buffer is read through CSCNCluster::SVertex, so this layout must match what the cluster
    // writes: a position, a blend weight and a packed colour.
    const auto* v = reinterpret_cast<const CSCNCluster::SVertex*>(data);
    float lowestWeight = 1.0f;
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        // Upright: the top vertices are straight above the foot, at most 10 units aside.
        if (v[i].position[1] > 1000.0f) {
            EXPECT_LE(std::hypot(v[i].position[0], v[i].position[2]), 10.01f);
        } else {
            EXPECT_FLOAT_EQ(v[i].weight, 1.0f);   // the foot does not move
        }
        lowestWeight = std::min(lowestWeight, v[i].weight);
        EXPECT_GE(v[i].weight, 0.0f);
        EXPECT_EQ(v[i].colour >> 24, 0xFFu);
    }
    mesh->UnlockVertexBuffer();
    EXPECT_LT(lowestWeight, 1.0f);   // the top sways
}

TEST_F(SCNClusterTest, AClusterBeyondSixteenBitIndicesFailsOnceUntilItsItemsChange) {
    // 17,000 blades of 4 vertices: 68,000 vertices in one cell.
    std::vector<CScnWriter::Vec3> items;
    for (int i = 0; i < 17000; ++i)
        items.push_back({static_cast<float>(i % 130) * 7.0f, 0, static_cast<float>(i / 130) * 7.0f});
    SCNLoader* scene = Meadow(items);
    Cmd(scene, "Clr 10 20 30 weed 1 1 100");
    // Grass is drawn only with the camera below the water, so the renders below do try to build
    // the cluster.
    Water(true);
    engine->LookAt(Vector3D(450, 300, -300), Vector3D(450, 0, 450), 0.0f);
    LogCapture log;
    // Three frames but one logged failure: once creation fails the cluster stops retrying.
    for (int frame = 0; frame < 3; ++frame) scene->Render(Device(), engine.get());
    EXPECT_EQ(log.Count("CSCNCluster: failed to create mesh (68000 vtx,34000 tri)"), 1);
    ASSERT_EQ(scene->Clusters().size(), 1u);
    EXPECT_TRUE(scene->Clusters()[0]->HasFailed());
    // Killing an item (or a reset) lets it try again; the same count fails once more.
    Cmd(scene, "KillGrass 0 5");
    EXPECT_FALSE(scene->Clusters()[0]->HasFailed());
    scene->Render(Device(), engine.get());
    EXPECT_EQ(log.Count("CSCNCluster: failed to create mesh (67996 vtx,33998 tri)"), 1);
}

TEST_F(SCNClusterTest, ClustersFadeBetween400And500UnitsAndLetGoOfTheirMeshBeyond) {
    // GrassAlpha(distance, near, far) is 255 up to near, falls linearly to 0 at far and is -1
    // beyond; at 450 it is 255 x 50/100 = 127.5, truncated to 127.
    EXPECT_EQ(CSCNRenderer::GrassAlpha(-20, 400, 500), 255);
    EXPECT_EQ(CSCNRenderer::GrassAlpha(400, 400, 500), 255);
    EXPECT_EQ(CSCNRenderer::GrassAlpha(450, 400, 500), 127);
    EXPECT_EQ(CSCNRenderer::GrassAlpha(500, 400, 500), 0);
    EXPECT_EQ(CSCNRenderer::GrassAlpha(500.5f, 400, 500), -1);

    SCNLoader* scene = Meadow({{0, 0, 0}});
    Cmd(scene, "Clr 10 20 30 weed 1 1 100");
    Water(true);
    Build(scene);
    CSCNCluster& cluster = *scene->Clusters()[0];
    const Vector3D centre = cluster.GetCentre();
    const auto viewFrom = [&](float d) {
        // The camera stands d + radius from the centre, so d is the distance past the cluster's
        // bounding sphere, and a negative d puts the camera inside it.
        const float back = d + cluster.GetRadius();
        engine->LookAt(centre - Vector3D(0, 0, back), centre, 0.0f);
        recorder->ClearCalls();
        scene->Render(Device(), engine.get());
    };
    viewFrom(450);
    ASSERT_NE(cluster.GetMesh(), nullptr);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_TEXTUREFACTOR], 0x7FFFFFFFu);
    EXPECT_FALSE(cluster.IsCameraInside());
    // The sway: world matrix 1 moves the tops, blended by each vertex's weight.
    EXPECT_NE(CountCalls("SetRenderState(VERTEXBLEND, 1)"), 0);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_VERTEXBLEND], static_cast<DWORD>(D3DVBF_DISABLE));
    viewFrom(-10);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_TEXTUREFACTOR], 0xFFFFFFFFu);
    EXPECT_TRUE(cluster.IsCameraInside());
    viewFrom(600);
    // Past 500 the alpha is -1 and the cluster releases its mesh.
    EXPECT_EQ(cluster.GetMesh(), nullptr);
    // Above water no grass is drawn.
    engine->GetWater()->SetBelow(false);
    viewFrom(100);
    EXPECT_EQ(cluster.GetMesh(), nullptr);
}
