// Segment chains built along a model: count + 1 points, segment boxes from the model's vertices
// (thin ones widened), vertices skinned to the segment over their depth, bodies that hang as a
// chain, a break that leaves one gap and one more point, and the tube's vertices.
#include <gtest/gtest.h>

#include <string>

#include "PhysicsFixture.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

class SegmentChain : public PhysicsFixture {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        WriteModel("hose", physicstest::Block(2, 20, 100));
        ASSERT_EQ(Run("hose = InsertObject('hose', 0, 300, 0)"), 0);
    }
    CSkeleton* Hose() { return world->FindSkeleton("hose"); }
};

TEST_F(SegmentChain, RefusesWhatCannotMakeAChain) {
    ASSERT_EQ(Run("flat = InsertObject('quad', 0, 0, 0)"
                  " skeleton_segments(world, 'none', hose, 0) skeleton_segments(world, 'negative', hose, -2)"
                  " skeleton_segments(world, 'nomodel', 0, 4) skeleton_segments(world, 'flat', flat, 4)"),
              0);
    for (const char* name : {"none", "negative", "nomodel", "flat"}) EXPECT_EQ(world->FindSkeleton(name), nullptr) << name;
    ASSERT_EQ(Run("skeleton_segments(world, 'hose', hose, 4)"), 0);
    CSkeleton* first = Hose();
    ASSERT_EQ(Run("skeleton_segments(world, 'hose', hose, 8)"), 0);
    EXPECT_EQ(Hose(), first);
    EXPECT_EQ(first->Bones().size(), 4u);
}

TEST_F(SegmentChain, SegmentsRunAlongTheModelWithTheirVertices) {
    ASSERT_EQ(Run("skeleton_segments(world, 'hose', hose, 4)"), 0);
    CSkeleton* chain = Hose();
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->Bones().size(), 4u);
    EXPECT_EQ(chain->Bones()[2].name, "seg2");
    EXPECT_EQ(chain->Bones()[2].parent, 1);
    EXPECT_EQ(chain->GetBoundObject(), Model("hose"));
    EXPECT_TRUE(chain->IsCapsules());
    ASSERT_EQ(chain->SegmentPoints().size(), 5u);
    // Points 50 apart along z from the model's front, at its place.
    for (size_t i = 0; i < 5; ++i) {
        const Vector3D p = chain->SegmentPoints()[i].point;
        EXPECT_NEAR(p.z, -100.0f + 50.0f * static_cast<float>(i), 1e-3f) << i;
        EXPECT_NEAR(p.y, 300.0f, 1e-3f) << i;
    }
    // Vertices at the ends go to the first and the last segment.
    size_t links = 0;
    for (const CSkeletonBone& bone : chain->Bones()) links += bone.vertexLinks.size();
    EXPECT_EQ(links, 8u);
    EXPECT_EQ(chain->Bones()[0].vertexLinks.size(), 4u);
    EXPECT_EQ(chain->Bones()[3].vertexLinks.size(), 4u);
    EXPECT_NEAR(chain->Bones()[3].vertexLinks[0].offset.z, 50.0f, 1e-3f);
    // Segment boxes: 4 across in x widened by 5 each side, 40 in y kept, the segment's length in z.
    const CSkelFile::SBone& box = chain->FileBones()[0];
    EXPECT_FLOAT_EQ(box.boxMin.x, -7.0f);
    EXPECT_FLOAT_EQ(box.boxMax.x, 7.0f);
    EXPECT_FLOAT_EQ(box.boxMin.y, -20.0f);
    EXPECT_FLOAT_EQ(box.boxMax.z, 50.0f);
    // Middle segments without vertices span the model's box, widened where it is thin.
    EXPECT_FLOAT_EQ(chain->FileBones()[1].boxMax.y, 20.0f);
}

TEST_F(SegmentChain, ABreakLeavesOneGapAndOneMorePoint) {
    ASSERT_EQ(Run("skeleton_segments(world, 'hose', hose, 4, 1, 1, 1, 0.2, 1, 3) skeleton_addragdoll(world, 'hose', 0)"), 0);
    CSkeleton* chain = Hose();
    ASSERT_TRUE(chain->IsTube());
    for (int i = 0; i < 4; ++i) ASSERT_NE(chain->Bones()[static_cast<size_t>(i)].body, nullptr) << i;
    CTubeMesh mesh;
    chain->BuildTubeMesh(mesh);
    EXPECT_EQ(mesh.Vertices().size(), 120u);
    // A body of no bone of the chain changes nothing.
    ASSERT_EQ(Run("other = InsertObject('cube', 0, 0, 0) newbox(world, other)"), 0);
    EXPECT_FALSE(chain->BreakRope(Body("other")));
    kit::CKitBody* cut = chain->Bones()[2].body;
    ASSERT_NE(CBodyData::Of(cut)->chainJoint, nullptr);
    lua_pushnumber(L(), static_cast<lua_Number>(kit::BodyId(cut)));
    lua_setglobal(L(), "cut");
    ASSERT_EQ(Run("skeleton_breakrope(world, 'hose', cut)"), 0);
    EXPECT_EQ(CBodyData::Of(cut)->chainJoint, nullptr);
    ASSERT_EQ(chain->SegmentPoints().size(), 6u);
    int gaps = 0;
    for (size_t i = 0; i + 1 < chain->SegmentPoints().size(); ++i) gaps += !chain->SegmentPoints()[i].connected;
    EXPECT_EQ(gaps, 1);
    EXPECT_FALSE(chain->SegmentPoints()[2].connected);
    EXPECT_EQ(chain->SegmentPoints()[3].bone, 2);
    chain->BuildTubeMesh(mesh);
    EXPECT_EQ(mesh.Vertices().size(), 120u);
    // A second break of the same bone finds no joint left.
    ASSERT_EQ(Run("skeleton_breakrope(world, 'hose', cut)"), 0);
    EXPECT_EQ(chain->SegmentPoints().size(), 6u);
}

TEST_F(SegmentChain, TheTubeStandsInForTheModelAndHangsFromItsBodies) {
    ASSERT_EQ(Run("skeleton_segments(world, 'hose', hose, 4, 1, 1, 1, 0.2, 1, 3) skeleton_addragdoll(world, 'hose', 0)"), 0);
    CSkeleton* chain = Hose();
    Step(0.5f);
    chain->Update(engine.get(), nullptr, false);
    Vector3D c;
    for (const CSkeleton::SSegmentPoint& p : chain->SegmentPoints()) c += p.point * 0.2f;
    engine->LookAt(c + Vector3D(0, 0, -800), c, 0.0f);
    engine->UpdateFrustum();
    recorder->ClearCalls();
    chain->Update(engine.get(), engine->GetDevice(), false);
    EXPECT_FALSE(Model("hose")->IsRenderable());
    int draws = 0;
    for (const std::string& call : recorder->Calls()) draws += call == "DrawPrimitive(TRIANGLELIST, 0, 40)";
    EXPECT_EQ(draws, 1);
    // The points follow the bodies: the chain sank from where it was built.
    EXPECT_LT(chain->SegmentPoints()[4].point.y, 300.0f);
}

}  // namespace
