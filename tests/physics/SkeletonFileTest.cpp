// SKEL files through the writer: good files load with their bones, parents and matrices brought
// into the engine's axes; damaged ones (wrong magic, version 0, short, bone counts beyond the bytes)
// are refused, and names without a terminator, self-parents and parent loops are repaired and logged.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SkelWriter.h"
#include "physics/vyxPhysicsWorld.h"
#include "support/LogCapture.h"

namespace {

using vyxWriters::CSkelWriter;

// Three bones: Pelvis (root), Spine under it, Head under Spine.
CSkelWriter Diver() {
    CSkelWriter w;
    w.AddBone("Pelvis", "", {-10, -10, 0}, {10, 10, 20}, {10, 20, 30});
    w.AddBone("Spine", "Pelvis", {0, -5, -5}, {40, 5, 5}, {10, 20, 50});
    w.AddBone("Head", "spine", {0, -5, -5}, {20, 5, 5}, {10, 20, 90});
    return w;
}

void SetName(std::vector<std::uint8_t>& bytes, std::size_t bone, std::size_t field, const std::string& text) {
    std::uint8_t* at = bytes.data() + CSkelWriter::BoneAt(bone) + field;
    std::memset(at, 0, 64);
    std::memcpy(at, text.data(), std::min<std::size_t>(text.size(), 64));
}

struct SCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool loads;
    const char* logged;   // a part of the log line, "" for none
};

// The case's name in test listings, not its bytes.
void PrintTo(const SCase& c, std::ostream* os) { *os << c.name; }

class SkeletonFile : public ::testing::TestWithParam<SCase> {
protected:
    CPhysicsWorld world;
};

TEST_P(SkeletonFile, LoadsOrRefuses) {
    std::vector<std::uint8_t> bytes = Diver().Build();
    GetParam().damage(bytes);
    testsupport::LogCapture log;
    CSkeleton skeleton(&world);
    EXPECT_EQ(skeleton.LoadImage(bytes.data(), bytes.size(), "diver.skel"), GetParam().loads);
    if (*GetParam().logged) {
        EXPECT_TRUE(log.Has(GetParam().logged)) << (log.lines.empty() ? "" : log.lines[0]);
    } else {
        EXPECT_TRUE(log.lines.empty()) << log.lines[0];
    }
    if (!GetParam().loads) EXPECT_TRUE(skeleton.Bones().empty());
}

const SCase kCases[] = {
    {"Good", [](auto&) {}, true, ""},
    {"BadMagic", [](auto& b) { b[0] = 'X'; }, false, ""},
    {"VersionZero", [](auto& b) { b[4] = 0; }, false, ""},
    {"VersionNegative", [](auto& b) { b[4] = 0x80; }, false, ""},
    {"ShortHeader", [](auto& b) { b.resize(100); }, false, "shorter than its header"},
    {"TruncatedBones", [](auto& b) { b.resize(b.size() - 1); }, false, "3 bones need more bytes"},
    {"CountBeyondTheBytes", [](auto& b) { b[CSkelWriter::kCountAt + 1] = 0xFF; }, false, "need more bytes"},
    {"NoTerminator", [](auto& b) { SetName(b, 1, 0, std::string(64, 'S')); }, true, "has no terminator"},
    {"SelfParent", [](auto& b) { SetName(b, 1, CSkelWriter::kParentAt, "Spine"); }, true, "its own parent"},
    {"ParentLoop", [](auto& b) { SetName(b, 0, CSkelWriter::kParentAt, "Head"); }, true, "its own ancestor"},
};

INSTANTIATE_TEST_SUITE_P(Files, SkeletonFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.name); });

TEST(SkeletonFileBones, ParentsResolveByNameAndRepairsLeaveNoLoop) {
    CPhysicsWorld world;
    testsupport::LogCapture log;
    CSkelWriter w = Diver();
    w.AddBone("Spine", "Nobody", {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
    std::vector<std::uint8_t> bytes = w.Build();
    CSkeleton skeleton(&world);
    ASSERT_TRUE(skeleton.LoadImage(bytes.data(), bytes.size(), "diver.skel"));
    ASSERT_EQ(skeleton.Bones().size(), 4u);
    EXPECT_EQ(skeleton.Bones()[0].parent, -1);
    EXPECT_EQ(skeleton.Bones()[1].parent, 0);
    EXPECT_EQ(skeleton.Bones()[2].parent, 1);   // "spine" matches "Spine" ignoring case
    EXPECT_EQ(skeleton.Bones()[3].parent, -1);  // an unknown parent makes a root
    EXPECT_EQ(skeleton.FindBone("SPINE"), 1);   // two of one name: the first

    std::vector<std::uint8_t> looped = Diver().Build();
    SetName(looped, 0, CSkelWriter::kParentAt, "Head");
    CSkeleton broken(&world);
    ASSERT_TRUE(broken.LoadImage(looped.data(), looped.size(), "loop.skel"));
    for (size_t i = 0; i < broken.Bones().size(); ++i) {
        int at = broken.Bones()[i].parent;
        for (int steps = 0; at >= 0; ++steps) {
            ASSERT_LT(steps, 3) << "bone " << i << " still loops";
            at = broken.Bones()[static_cast<size_t>(at)].parent;
        }
    }
}

TEST(SkeletonFileBones, MatricesComeIntoTheEnginesAxes) {
    CPhysicsWorld world;
    std::vector<std::uint8_t> bytes = Diver().Build();
    CSkeleton skeleton(&world);
    ASSERT_TRUE(skeleton.LoadImage(bytes.data(), bytes.size(), "diver.skel"));
    // Z-up (x, y, z) becomes (-x, z, -y): x mirrored, then a quarter turn about X.
    Matrix4D pelvis = skeleton.FileBones()[0].world;
    pelvis.Transpose();
    EXPECT_NEAR(pelvis.GetPosition().x, -10.0f, 1e-4f);
    EXPECT_NEAR(pelvis.GetPosition().y, 30.0f, 1e-4f);
    EXPECT_NEAR(pelvis.GetPosition().z, -20.0f, 1e-4f);
    // Local matrices: world x inverse parent world; the spine sits 20 up from the pelvis.
    Matrix4D spine = skeleton.FileBones()[1].local;
    spine.Transpose();
    EXPECT_NEAR((spine.GetPosition() - Vector3D(0, 0, 0)).Length(), 20.0f, 1e-3f);
    // The box keeps its extent (mirrored in x for an unturned bone).
    const CSkelFile::SBone& b = skeleton.FileBones()[1];
    EXPECT_NEAR(b.boxMax.x - b.boxMin.x, 40.0f, 1e-4f);
    EXPECT_NEAR(b.boxMax.y - b.boxMin.y, 10.0f, 1e-4f);
    // Bone matrices stay the identity until the skeleton is aligned or moves.
    EXPECT_FLOAT_EQ(skeleton.Bones()[2].matrix(3, 1), 0.0f);
}

}  // namespace
