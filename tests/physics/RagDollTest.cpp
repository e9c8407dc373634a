// Skeletons with bodies: rag-doll bones weigh 0.3 x their volume and chain bodies 2 x, cone limits
// are doubled near the root, a ten-bone rag doll dropped on a floor comes to rest with its joints
// holding, bones follow their bodies, and a bound object is skinned to its bones, frozen and hidden
// out of view. The "skeleton" animation aligns the bones and assigns the vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsFixture.h"
#include "SkelWriter.h"

namespace {

using vyxWriters::CSkelWriter;
namespace kit = vyxPlatform::physics;

// `count` bones of 20 x 8 x 8 units in a row along the file's x axis, 50 up, each the parent of the next.
CSkelWriter Row(int count, float height = 50.0f) {
    CSkelWriter w;
    for (int i = 0; i < count; ++i)
        w.AddBone("b" + std::to_string(i), i ? "b" + std::to_string(i - 1) : "", {0, -4, -4}, {20, 4, 4},
                  {20.0f * static_cast<float>(i), 0, height});
    return w;
}

class RagDoll : public physicstest::PhysicsFixture {
protected:
    CSkeleton* Load(const std::string& name, const CSkelWriter& writer) {
        dir.Write(name + ".skel", modeltest::AsText(writer.Build()));
        EXPECT_EQ(Run("skeleton(world, '" + name + "', '" + name + ".skel')"), 0);
        return world->FindSkeleton(name.c_str());
    }
    float Mass(kit::CKitBody* body) {
        float m, ixx, iyy, izz;
        kit::BodyGetMass(body, &m, &ixx, &iyy, &izz);
        return m;
    }
    Matrix4D Place(kit::CKitBody* body) {
        Matrix4D m;
        kit::BodyGetMatrix(body, m.Data());
        return m;
    }
};

TEST_F(RagDoll, BonesWeighTheirVolumeAndLimitsDoubleNearTheRoot) {
    CSkeleton* doll = Load("doll", Row(4));
    ASSERT_NE(doll, nullptr);
    ASSERT_EQ(Run("skeleton_setlimits(world, 'doll', 0.5) skeleton_addragdoll(world, 'doll', 1)"), 0);
    ASSERT_NE(doll->GetRagDoll(), nullptr);
    const float volume = 0.2f * 0.08f * 0.08f;
    for (int i = 0; i < 4; ++i) {
        kit::CKitRagDollBone* bone = doll->Bone(i)->ragDollBone;
        ASSERT_NE(bone, nullptr);
        EXPECT_NEAR(Mass(kit::RagDollBoneGetBody(bone)), 0.3f * volume, 1e-7f) << i;
        float cone, twist;
        kit::RagDollBoneGetLimits(bone, &cone, &twist);
        EXPECT_NEAR(cone, (i < 2 ? 2.0f : 1.0f) * 0.5f * 0.47123889f, 1e-6f) << i;
        EXPECT_NEAR(twist, 0.5f * 0.15707964f, 1e-6f) << i;
    }
    // A second call adds nothing.
    kit::CKitRagDoll* first = doll->GetRagDoll();
    ASSERT_EQ(Run("skeleton_addragdoll(world, 'doll', 1)"), 0);
    EXPECT_EQ(doll->GetRagDoll(), first);
}

TEST_F(RagDoll, ChainBodiesWeighTwiceTheirVolumeAndAreJoined) {
    CSkeleton* chain = Load("chain", Row(3));
    ASSERT_NE(chain, nullptr);
    chain->SetCapsules(false);
    ASSERT_EQ(Run("skeleton_addragdoll(world, 'chain', 0)"), 0);
    for (int i = 0; i < 3; ++i) {
        kit::CKitBody* body = chain->Bone(i)->body;
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(Mass(body), 2.0f * 0.2f * 0.08f * 0.08f, 1e-7f);
        EXPECT_EQ(CBodyData::Of(body)->chainJoint != nullptr, i > 0);
        EXPECT_TRUE(CBodyData::Of(body)->noGravity);
    }
    // Bones follow their chain bodies in scene units.
    Step(0.2f);
    chain->Update(engine.get(), nullptr, false);
    const Vector3D p = Place(chain->Bone(2)->body).GetPosition() * 100.0f;
    EXPECT_NEAR((chain->Bone(2)->matrix.GetPosition() - p).Length(), 0.0f, 1e-3f);
}

TEST_F(RagDoll, ATenBoneRagDollSettlesOnAFloorWithItsJointsHolding) {
    // Deep under the surface, where only the bones' own weight pulls them.
    kit::CKitShape* slab = kit::CreateBox(world->Kit(), 40, 1, 40, Matrix4D::Translation(0, -5.5f, 0).Data());
    kit::CKitBody* floor = kit::CreateBody(world->Kit(), slab);
    kit::ReleaseShape(world->Kit(), slab);
    ASSERT_NE(floor, nullptr);
    CSkeleton* doll = Load("doll", Row(10, -450.0f));
    ASSERT_EQ(Run("skeleton_addragdoll(world, 'doll', 1)"), 0);
    const auto body = [doll](int i) { return kit::RagDollBoneGetBody(doll->Bone(i)->ragDollBone); };
    // Where each joint sits on the parent's body.
    std::vector<Vector3D> pivots(10);
    for (int i = 1; i < 10; ++i) pivots[static_cast<size_t>(i)] = Place(body(i)).GetPosition() * Place(body(i - 1)).GetInverse();
    const auto centre = [&]() {
        Vector3D c;
        for (int i = 0; i < 10; ++i) c += Place(body(i)).GetPosition() * 0.1f;
        return c;
    };
    Step(4.0f);
    const Vector3D settled = centre();
    Step(1.0f);
    const Vector3D later = centre();
    EXPECT_LT(std::fabs(later.y - settled.y), 0.05f);
    EXPECT_LT(settled.y, -4.8f);
    for (int i = 0; i < 10; ++i) {
        const Vector3D at = Place(body(i)).GetPosition();
        EXPECT_GT(at.y, -5.5f) << "bone " << i << " fell through the floor";
        // The transform callback keeps the bone matrices on their bodies.
        EXPECT_NEAR((doll->Bone(i)->matrix.GetPosition() - at * 100.0f).Length(), 0.0f, 0.01f);
        if (i == 0) continue;
        // Under the engine's gravity of 980 the chain's weight holds its joints a little open at rest.
        const Vector3D joint = pivots[static_cast<size_t>(i)] * Place(body(i - 1));
        EXPECT_LT((joint - at).Length(), 0.02f) << "joint " << i;
    }
}

// A diver of four blocks standing on each other, as the demo's: legs, hips, chest, head.
CSkelWriter Blocks(float height) {
    CSkelWriter w;
    struct SBlock {
        const char* bone;
        float y, h, w, d;
    };
    const SBlock blocks[] = {{"legs", 0, 60, 14, 9}, {"hips", 60, 40, 17, 11}, {"chest", 100, 50, 20, 12},
                             {"head", 150, 30, 11, 11}};
    for (size_t i = 0; i < 4; ++i) {
        const SBlock& b = blocks[i];
        w.AddBone(b.bone, i ? blocks[i - 1].bone : "", {-b.w, -b.d, 0}, {b.w, b.d, b.h}, {0, 0, height + b.y});
    }
    return w;
}

struct SSettle {
    const char* name;
    float gravity;
    bool blocks;   // else a row of ten thin bones
};
void PrintTo(const SSettle& c, std::ostream* out) { *out << c.name; }

class Settles : public RagDoll, public ::testing::WithParamInterface<SSettle> {};

// Dropped 30 units onto the level's floor deep under the surface, a rag doll lands with its joints
// holding and comes to rest within a few seconds, at real gravity and at the engine's own.
TEST_P(Settles, OnTheLevelsFloor) {
    const SSettle& c = GetParam();
    vyxLib::SetPhysicsGravity(c.gravity);
    ASSERT_EQ(Run("f = InsertObject('floor', 0, -500, 0) geometry(world, f)"), 0);
    CSkeleton* doll = Load("doll", c.blocks ? Blocks(-470.0f) : Row(10, -462.0f));
    ASSERT_NE(doll, nullptr);
    ASSERT_EQ(Run("skeleton_addragdoll(world, 'doll', 1)"), 0);
    const int n = static_cast<int>(doll->Bones().size());
    const auto body = [doll](int i) { return kit::RagDollBoneGetBody(doll->Bone(i)->ragDollBone); };
    std::vector<Vector3D> pivots(static_cast<size_t>(n));
    for (int i = 1; i < n; ++i)
        pivots[static_cast<size_t>(i)] = Place(body(i)).GetPosition() * Place(body(doll->Bone(i)->parent)).GetInverse();
    float stretch = 0.0f;
    int asleep = 0;
    const float dt = engine->GetFrameTime();
    for (float t = 0; t < 6.0f && asleep < n; t += dt) {
        world->Update(engine.get());
        asleep = 0;
        for (int i = 0; i < n; ++i) {
            asleep += kit::IsBodyFrozen(body(i)) ? 1 : 0;
            if (i == 0) continue;
            const Vector3D joint = pivots[static_cast<size_t>(i)] * Place(body(doll->Bone(i)->parent));
            stretch = std::max(stretch, (joint - Place(body(i)).GetPosition()).Length() * 100.0f);
        }
    }
    EXPECT_EQ(asleep, n) << "bones at rest after 6 s";
    EXPECT_LT(stretch, 3.0f) << "the most a joint opened, centimetres";
    for (int i = 0; i < n; ++i) EXPECT_GT(Place(body(i)).GetPosition().y * 100.0f, -520.0f) << "bone " << i;
}

INSTANTIATE_TEST_SUITE_P(Dolls, Settles,
                         ::testing::Values(SSettle{"DiverAtRealGravity", 9.8f, true},
                                           SSettle{"DiverAtTheEnginesGravity", 980.0f, true},
                                           SSettle{"RowAtRealGravity", 9.8f, false}),
                         [](const ::testing::TestParamInfo<SSettle>& info) { return std::string(info.param.name); });

// A model whose "skeleton" animation has one bone "Bip" 10 units up at frame 0, and a current
// animation "swim" moving it 30 units along x.
class BoundSkeleton : public RagDoll {
protected:
    void SetUp() override {
        RagDoll::SetUp();
        modeltest::CAlfWriter rest("skeleton");
        const int bip = rest.AddBone("Bip");
        rest.AddFrame(bip, modeltest::CAlfWriter::Translation(0, 10, 0));
        for (int v = 0; v < 8; ++v) rest.AddVertex(0, 0, 0, bip);
        Animation("cube", "skeleton", rest);
        modeltest::CAlfWriter swim("swim");
        const int b = swim.AddBone("Bip");
        swim.AddFrame(b, modeltest::CAlfWriter::Translation(30, 10, 0));
        for (int v = 0; v < 8; ++v) swim.AddVertex(0, 0, 0, b);
        Animation("cube", "swim", swim);
        CSkelWriter w;
        w.AddBone("Root", "", {-10, -10, -10}, {10, 10, 10}, {0, 0, 0});
        diver = Load("diver", w);
        ASSERT_NE(diver, nullptr);
    }
    CSkeleton* diver = nullptr;
};

TEST_F(BoundSkeleton, WithoutASkeletonAnimationNothingIsAlignedOrAssigned) {
    ASSERT_EQ(Run("plank = InsertObject('plank', 0, 0, 0) skeleton_subbone(world, 'diver', 'Root', 'Bip')"
                  " skeleton_align(world, 'diver', plank) skeleton_vtxassign(world, 'diver', plank)"),
              0);
    EXPECT_EQ(diver->GetBoundObject(), nullptr);
    EXPECT_TRUE(diver->Bone(0)->vertexLinks.empty());
}

TEST_F(BoundSkeleton, AlignPosesTheBonesAndSkinningFollowsThem) {
    ASSERT_EQ(Run("diver = InsertObject('cube', 0, 0, 0) SetAnimation(diver, 'swim')"
                  " skeleton_subbone(world, 'diver', 'Root', 'Bip')"
                  " skeleton_align(world, 'diver', diver) skeleton_vtxassign(world, 'diver', diver)"),
              0);
    CPMObject* model = Model("diver");
    ASSERT_EQ(diver->GetBoundObject(), model);
    EXPECT_FALSE(model->IsBoxTest());
    // The swim pose moves the bone 30 along x from where the skeleton pose has it.
    Matrix4D fileWorld = diver->FileBones()[0].world;
    fileWorld.Transpose();
    EXPECT_NEAR((diver->Bone(0)->matrix.GetPosition() - fileWorld.GetPosition()).x, 30.0f, 1e-3f);
    ASSERT_EQ(diver->Bone(0)->vertexLinks.size(), 8u);
    // Skinned: every linked vertex lands at its offset through the bone, relative to the bones' centre.
    diver->Bone(0)->vertexLinks.push_back({100000, Vector3D()});   // a link beyond the model is skipped
    engine->LookAt(Vector3D(0, 0, -500), Vector3D(0, 0, 0), 0.0f);
    engine->UpdateFrustum();
    diver->Update(engine.get(), nullptr, false);
    EXPECT_TRUE(model->IsRenderable());
    EXPECT_TRUE(model->AreVerticesSetExternally());
    const Vector3D c = diver->Bone(0)->matrix.GetPosition();
    const Vector3D expected = diver->Bone(0)->vertexLinks[0].offset * diver->Bone(0)->matrix - c;
    EXPECT_NEAR((model->GetVertex(0) - expected).Length(), 0.0f, 1e-3f);
    EXPECT_NEAR((model->GetWorldMatrix()->GetPosition() - c).Length(), 0.0f, 1e-3f);
    // Drawn twice in a frame, the object keeps the skinned vertices: its animation does not pose it.
    SetTime(engine->GetTime() + 1.0f);
    model->RenderNow(Device(), engine.get());
    model->RenderNow(Device(), engine.get());
    EXPECT_NEAR((model->GetVertex(0) - expected).Length(), 0.0f, 1e-3f);
    // Out of view the bodies freeze and the object hides; back in view it thaws.
    engine->LookAt(Vector3D(0, 0, -500), Vector3D(0, 0, -1000), 0.0f);
    engine->UpdateFrustum();
    diver->Update(engine.get(), nullptr, false);
    EXPECT_FALSE(model->IsRenderable());
    EXPECT_TRUE(diver->IsFrozen());
    engine->LookAt(Vector3D(0, 0, -500), Vector3D(0, 0, 0), 0.0f);
    engine->UpdateFrustum();
    diver->Update(engine.get(), nullptr, false);
    EXPECT_TRUE(model->IsRenderable());
    EXPECT_FALSE(diver->IsFrozen());
}

// The moment the skeleton takes over, each skinned vertex stands where the object's animation drew
// it: for any bone frame, vertices away from the bone's origin, an object moved and turned.
struct SBoneFrame {
    const char* name;
    modeltest::CAlfWriter::Frame frame;
};
void PrintTo(const SBoneFrame& f, std::ostream* out) { *out << f.name; }

class SkinnedAsDrawn : public RagDoll, public ::testing::WithParamInterface<SBoneFrame> {};

TEST_P(SkinnedAsDrawn, WhenTheSkeletonTakesOver) {
    using modeltest::CAlfWriter;
    const auto animation = [](const char* name, const CAlfWriter::Frame& frame) {
        CAlfWriter alf(name);
        const int bone = alf.AddBone("Bip");
        alf.AddFrame(bone, frame);
        for (int i = 0; i < 8; ++i)
            alf.AddVertex(i & 1 ? 50.0f : -50.0f, i & 2 ? 20.0f : -20.0f, i & 4 ? 100.0f : -100.0f, bone);
        return alf;
    };
    Animation("plank", "skeleton", animation("skeleton", CAlfWriter::Rotation('y', 30, 0, 10, 0)));
    Animation("plank", "swim", animation("swim", GetParam().frame));
    CSkelWriter w;
    w.AddBone("Root", "", {-10, -10, -10}, {10, 10, 10}, {5, -3, 40});
    CSkeleton* diver = Load("diver", w);
    ASSERT_NE(diver, nullptr);
    ASSERT_EQ(Run("diver = InsertObject('plank', 30, -20, 60, 0.3, 0.8, -0.2) SetAnimation(diver, 'swim')"), 0);
    CPMObject* model = Model("diver");
    CPMTemplate* tmpl = model->GetTemplate();
    std::vector<float> drawn(8 * 4, 0.0f);
    ASSERT_TRUE(tmpl->ComputePose(tmpl->FindAnimation("swim"), 0, drawn.data(), 8));
    const Matrix4D placed = *model->GetWorldMatrix();
    ASSERT_EQ(Run("skeleton_subbone(world, 'diver', 'Root', 'Bip')"
                  " skeleton_align(world, 'diver', diver) skeleton_vtxassign(world, 'diver', diver)"),
              0);
    engine->LookAt(Vector3D(0, 0, -800), Vector3D(0, 0, 0), 0.0f);
    engine->UpdateFrustum();
    diver->Update(engine.get(), nullptr, false);
    ASSERT_TRUE(model->AreVerticesSetExternally());
    const Matrix4D& now = *model->GetWorldMatrix();
    for (unsigned k = 0; k < 8; ++k) {
        const Vector3D expected = Vector3D(drawn[k * 4], drawn[k * 4 + 1], drawn[k * 4 + 2]) * placed;
        EXPECT_NEAR((model->GetVertex(k) * now - expected).Length(), 0.0f, 1e-2f) << "vertex " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SkinnedAsDrawn,
    ::testing::Values(SBoneFrame{"Identity", modeltest::CAlfWriter::Identity()},
                      SBoneFrame{"QuarterTurnAboutX", modeltest::CAlfWriter::Rotation('x', 90)},
                      SBoneFrame{"QuarterTurnAboutY", modeltest::CAlfWriter::Rotation('y', 90)},
                      SBoneFrame{"QuarterTurnAboutZ", modeltest::CAlfWriter::Rotation('z', 90)},
                      SBoneFrame{"Translation", modeltest::CAlfWriter::Translation(15, -40, 25)}),
    [](const ::testing::TestParamInfo<SBoneFrame>& info) { return std::string(info.param.name); });

// The frame of the align draws the object before the skeleton skins it: it keeps the pose it was
// drawn in, not that of the "skeleton" animation the align has just loaded.
TEST_F(BoundSkeleton, TheFrameOfTheAlignDrawsTheObjectAsBefore) {
    ASSERT_EQ(Run("diver = InsertObject('cube', 0, 0, 0) skeleton_subbone(world, 'diver', 'Root', 'Bip')"), 0);
    CPMObject* model = Model("diver");
    model->RenderNow(Device(), engine.get());
    std::vector<Vector3D> before;
    for (unsigned k = 0; k < 8; ++k) before.push_back(model->GetVertex(k));
    ASSERT_EQ(Run("skeleton_align(world, 'diver', diver) skeleton_vtxassign(world, 'diver', diver)"), 0);
    SetTime(engine->GetTime() + 1.0f);
    model->RenderNow(Device(), engine.get());
    for (unsigned k = 0; k < 8; ++k) EXPECT_NEAR((model->GetVertex(k) - before[k]).Length(), 0.0f, 1e-4f) << k;
}

TEST_F(BoundSkeleton, AChainBuiltAfterAnAlignStartsWhereTheObjectIs) {
    ASSERT_EQ(Run("diver = InsertObject('cube', 1000, -300, 500, 0, 0.6, 0) SetAnimation(diver, 'swim')"
                  " skeleton_subbone(world, 'diver', 'Root', 'Bip') skeleton_align(world, 'diver', diver)"),
              0);
    const Vector3D aligned = diver->Bone(0)->matrix.GetPosition();
    EXPECT_GT(aligned.x, 900.0f);
    diver->SetCapsules(false);
    ASSERT_EQ(Run("skeleton_addragdoll(world, 'diver', 0)"), 0);
    ASSERT_NE(diver->Bone(0)->body, nullptr);
    EXPECT_NEAR((Place(diver->Bone(0)->body).GetPosition() * 100.0f - aligned).Length(), 0.0f, 0.01f);
}

TEST_F(BoundSkeleton, BoneForcesPushRagDollBones) {
    ASSERT_EQ(Run("skeleton_addragdoll(world, 'diver', 1)"), 0);
    kit::CKitBody* body = kit::RagDollBoneGetBody(diver->Bone(0)->ragDollBone);
    const float before = Place(body).GetPosition().x;
    ASSERT_EQ(Run("skeleton_boneforce(world, 'diver', 'Root', 5, 0, 0)"), 0);
    Step(1.0f / 30.0f);
    EXPECT_GT(Place(body).GetPosition().x, before);
    EXPECT_EQ(diver->Bone(0)->force.x, 0.0f);
}

}  // namespace
