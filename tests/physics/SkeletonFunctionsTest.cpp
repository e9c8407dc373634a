// The skeleton functions' front ends: names and bones looked up, forces and sub-bones stored, bone
// links to bodies replaced and cut cleanly, positions read, and skeletons going with their object.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "PhysicsFixture.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

// Builds a two-bone skeleton, "diver" (Pelvis as root, Spine under it at 10,20,30), and registers
// it in the world's skeleton map so that scripts reach it by name. Each test then calls the
// skeleton_ script functions and checks what they stored: bone fields, joints linking bones to
// bodies, rag-doll motion, ray hits, and skeletons removed along with their object. RagDollBone
// gives a bone a rag-doll box body. The link, copy and ray tests need that body, because a bone
// without one has nothing to join.
class SkeletonFunctions : public PhysicsFixture {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        auto skeleton = std::make_unique<CSkeleton>(world);
        skeleton->AddBone("Pelvis", -1);
        skeleton->AddBone("Spine", 0);
        skeleton->Bone(1)->matrix.SetPosition(Vector3D(10, 20, 30));
        // The raw pointer is taken before the move, because the moved-from unique_ptr is empty
        // afterwards; the world's map owns the skeleton from here on.
        diver = skeleton.get();
        world->Skeletons()["diver"] = std::move(skeleton);
    }
    // Gives the bone a rag-doll bone of its own, as building the rag doll does.
    void RagDollBone(int index) {
        // Each call makes a new rag doll and keeps only the latest one in doll; every test here
        // calls it once.
        doll = kit::CreateRagDoll(world->Kit());
        kit::CKitShape* shape = kit::CreateBox(world->Kit(), 0.2f, 0.5f, 0.2f, nullptr);
        const Matrix4D at = Matrix4D::Translation(0, -5, 0);
        const float size[3] = {0.2f, 0.5f, 0.2f};
        diver->Bone(index)->ragDollBone = kit::RagDollAddBone(doll, nullptr, diver->Bone(index), 1, at.Data(), shape, size);
        kit::ReleaseShape(world->Kit(), shape);
    }

    CSkeleton* diver = nullptr;
    kit::CKitRagDoll* doll = nullptr;
};

TEST_F(SkeletonFunctions, UnknownSkeletonsAndBonesDoNothing) {
    // An unknown skeleton, an unknown bone, a world handle of 0 and a call with no names all give
    // the same fixed "0,0,0".
    EXPECT_EQ(Results("skeleton_bonegetpos(world, 'nobody', 'Spine')"), "0,0,0");
    EXPECT_EQ(Results("skeleton_bonegetpos(world, 'diver', 'Tail')"), "0,0,0");
    EXPECT_EQ(Results("skeleton_bonegetpos(0, 'diver', 'Spine')"), "0,0,0");
    EXPECT_EQ(Results("skeleton_bonegetpos(world)"), "0,0,0");
    for (const char* call : {"skeleton_subbone(world, 'nobody', 'Spine', 'x')", "skeleton_boneforce(world, 'diver', 'Tail', 1)",
                             "skeleton_setlimits(world, 'nobody', 3)", "skeleton_addragdoll(world)",
                             "skeleton_copy(world, 'diver', 0)", "skeleton_breakrope(world, 'diver', 77)"})
        EXPECT_EQ(Results(call), "") << call;
    // A file that cannot be read registers nothing.
    ASSERT_EQ(Run("skeleton(world, 'swimmer', 'missing.skel')"), 0);
    EXPECT_EQ(world->FindSkeleton("swimmer"), nullptr);
}

TEST_F(SkeletonFunctions, BonesAreFoundIgnoringCaseAndKeepWhatScriptsGive) {
    ASSERT_EQ(Run("skeleton_subbone(world, 'diver', 'SPINE', 'Bip01 Spine') skeleton_subbone(world, 'diver', 'spine', 'Bip01 Spine1')"
                  " skeleton_boneforce(world, 'diver', 'pelvis', 1, 2, 3) skeleton_boneforce(world, 'diver', 'Pelvis', 1)"
                  " skeleton_setlimits(world, 'diver', 0.5) skeleton_yforce(world, 'diver', 7)"),
              0);
    EXPECT_EQ(diver->Bone(1)->subBones, (std::vector<std::string>{"Bip01 Spine", "Bip01 Spine1"}));
    // The force holds the second and third numbers of the first call. The later call, which gives
    // one number, leaves them as they were.
    EXPECT_FLOAT_EQ(diver->Bone(0)->force.x, 2.0f);
    EXPECT_FLOAT_EQ(diver->Bone(0)->force.z, 3.0f);
    EXPECT_FLOAT_EQ(diver->GetLimit(), 0.5f);
    EXPECT_FLOAT_EQ(diver->GetVerticalForce(), 7.0f);
    // The Spine's matrix position set in SetUp comes back through the lower-case name.
    EXPECT_EQ(Results("skeleton_bonegetpos(world, 'diver', 'spine')"), "10,20,30");
    // A null name matches no bone and gives -1.
    EXPECT_EQ(diver->FindBone(nullptr), -1);
}

TEST_F(SkeletonFunctions, ABoneLinkIsReplacedAndCutCleanly) {
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box)"), 0);
    // No rag-doll bone yet: nothing to link.
    ASSERT_EQ(Run("skeleton_bonelink(world, 'diver', 'Spine', box)"), 0);
    EXPECT_EQ(diver->Bone(1)->linkJoint, nullptr);
    RagDollBone(1);
    ASSERT_EQ(Run("skeleton_bonelink(world, 'diver', 'Spine', box, 0, -500, 0)"), 0);
    ASSERT_NE(diver->Bone(1)->linkJoint, nullptr);
    // Linking the same bone again replaces the earlier joint, so the box still counts one joint
    // rather than two.
    ASSERT_EQ(Run("skeleton_bonelink(world, 'diver', 'Spine', box, 0, -400, 0)"), 0);
    EXPECT_EQ(kit::BodyJointCount(Body("box")), 1);
    // Changing the bone's limits adjusts the existing link without adding a joint to the box.
    ASSERT_EQ(Run("skeleton_bonelimits(world, 'diver', 'Spine', 0, 1, 0, 0.5, 0.1)"), 0);
    EXPECT_EQ(kit::BodyJointCount(Body("box")), 1);
    // The body goes: the link goes with it, and unlinking afterwards touches nothing.
    ASSERT_EQ(Run("deleteobj(world, box)"), 0);
    EXPECT_EQ(diver->Bone(1)->linkJoint, nullptr);
    // With the link already cut by the body's deletion, unlinking and setting limits must find
    // nothing to free; the step below then runs with no dangling joint.
    ASSERT_EQ(Run("skeleton_boneunlink(world, 'diver', 'Spine') skeleton_bonelimits(world, 'diver', 'Spine', 0, 1, 0, 1)"),
              0);
    Step(0.1f);
}

TEST_F(SkeletonFunctions, CopyGivesTheRagDollTheObjectsMotion) {
    RagDollBone(0);
    ASSERT_EQ(Run("box = InsertObject('cube', 0, -500, 0) newbox(world, box)"), 0);
    const float v[3] = {1, 2, 3}, w[3] = {0, 4, 0};
    kit::BodySetVelocity(Body("box"), v);
    kit::BodySetOmega(Body("box"), w);
    // The rag-doll body takes the box's velocity (1,2,3) and spin (0,4,0), checked through the z
    // of one and the y of the other.
    ASSERT_EQ(Run("skeleton_copy(world, 'diver', box)"), 0);
    float got[3];
    kit::BodyGetVelocity(kit::RagDollBoneGetBody(diver->Bone(0)->ragDollBone), got);
    EXPECT_FLOAT_EQ(got[2], 3.0f);
    kit::BodyGetOmega(kit::RagDollBoneGetBody(diver->Bone(0)->ragDollBone), got);
    EXPECT_FLOAT_EQ(got[1], 4.0f);
}

TEST_F(SkeletonFunctions, ARayFindsTheObjectARagDollBoneDrives) {
    RagDollBone(0);
    ASSERT_EQ(Run("diverModel = InsertObject('cube', 500, 0, 0)"), 0);
    diver->Bind(Model("diverModel"));
    // The model sits at x 500, away from the ray at x 0. The hit names it because the rag-doll
    // bone it drives is what the ray met. The result has 7 numbers: the first is 1 for a hit, the
    // fifth is the model's handle.
    const std::vector<double> hit = Numbers("intersectall(world, 0, -500, -200, 0, -500, 200)");
    ASSERT_EQ(hit.size(), 7u);
    EXPECT_EQ(hit[0], 1);
    EXPECT_EQ(hit[4], Number("diverModel"));
}

TEST_F(SkeletonFunctions, ASkeletonGoesWithItsObject) {
    ASSERT_EQ(Run("a = InsertObject('cube') b = InsertObject('cube')"), 0);
    diver->Bind(Model("a"));
    // Binding a skeleton turns off the model's box test; deleting the skeleton turns it back on.
    EXPECT_FALSE(Model("a")->IsBoxTest());
    // deleteobj of an object without a body deletes the skeleton bound to it.
    ASSERT_EQ(Run("deleteobj(world, a)"), 0);
    EXPECT_EQ(world->FindSkeleton("diver"), nullptr);
    EXPECT_TRUE(Model("a")->IsBoxTest());
    // Deleting the object itself does the same.
    auto other = std::make_unique<CSkeleton>(world);
    other->Bind(Model("b"));
    world->Skeletons()["other"] = std::move(other);
    ASSERT_EQ(Run("Destroy(b)"), 0);
    // Destroy only queues the removal; the skeleton goes once the level flushes its pending
    // objects.
    level->FlushPending(engine.get());
    EXPECT_EQ(world->FindSkeleton("other"), nullptr);
}

TEST_F(SkeletonFunctions, SegmentsNeedANewNameACountAndAModel) {
    ASSERT_EQ(Run("rope = InsertObject('plank')"), 0);
    // The three calls are refused for a name already taken, a missing count and a missing model,
    // so only "diver" remains.
    for (const char* call : {"skeleton_segments(world, 'diver', rope, 4)", "skeleton_segments(world, 'hose', rope)",
                             "skeleton_segments(world, 'hose', 0, 4)"})
        ASSERT_EQ(Run(call), 0) << call;
    EXPECT_EQ(world->Skeletons().size(), 1u);
    ASSERT_EQ(Run("skeleton_segments(world, 'hose', rope, 4)"), 0);
    EXPECT_NE(world->FindSkeleton("hose"), nullptr);
}

TEST_F(SkeletonFunctions, SegmentAndSubBoneCountsAreLimited) {
    ASSERT_EQ(Run("rope = InsertObject('plank') skeleton_segments(world, 'hose', rope, 1000000000)"
                  " for i = 1, 70 do skeleton_subbone(world, 'diver', 'Spine', 'b' .. i) end"),
              0);
    CSkeleton* hose = world->FindSkeleton("hose");
    ASSERT_NE(hose, nullptr);
    // The count is cut to 1000 segments and logged with the number given.
    EXPECT_EQ(hose->Bones().size(), 1000u);
    EXPECT_TRUE(Logged("skeleton_segments: count 1000000000 limited to 1000"));
    EXPECT_EQ(diver->Bone(1)->subBones.size(), 64u);
    const std::string line = "skeleton_subbone: bone Spine has 64 sub-bones, no more are added";
    // Six calls go past the 64 sub-bones, yet the line is logged only once.
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1);
}

}  // namespace
