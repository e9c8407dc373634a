#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AlfWriter.h"
#include "PmWriter.h"
#include "content/models/vyxALFAnimation.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "support/TempDir.h"

using testsupport::AsText;
using testsupport::TempDir;
using vyxWriters::CAlfWriter;
using vyxWriters::CPmWriter;

namespace {

std::unique_ptr<CALFAnimation> Parse(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
    return std::unique_ptr<CALFAnimation>(vyxLib::ParseALF(bytes.data(), bytes.size(), error));
}

// Two bones over three vertices: "body" moves by (frame, 0, 0) at each frame; "tail" turns by 90
// degrees about z and moves up by 10 at every frame.
CAlfWriter Swim(int frames = 4) {
    CAlfWriter alf("swim");
    const int body = alf.AddBone("body");
    const int tail = alf.AddBone("Tail");
    for (int f = 0; f < frames; ++f) {
        alf.AddFrame(body, CAlfWriter::Translation(float(f), 0, 0));
        alf.AddFrame(tail, CAlfWriter::Rotation('z', 90, 0, 10, 0));
    }
    alf.AddVertex(1, 2, 3, body);
    alf.AddVertex(4, 0, 0, tail);
    alf.AddVertex(0, 5, 0, tail);
    return alf;
}

}  // namespace

TEST(ALFParseTest, ReadsNameBonesFramesAndVertices) {
    std::string error;
    auto animation = Parse(Swim().Build(), &error);
    ASSERT_NE(animation, nullptr) << error;
    EXPECT_EQ(animation->GetName(), "swim");
    ASSERT_EQ(animation->GetNumBones(), 2u);
    EXPECT_EQ(animation->GetBone(1).name, "Tail");
    EXPECT_EQ(animation->GetNumFrames(), 4);
    EXPECT_FLOAT_EQ(animation->GetBone(0).Frame(3)[3], 3.0f);
    ASSERT_EQ(animation->GetNumVertices(), 3u);
    EXPECT_FLOAT_EQ(animation->Vertices()[2].y, 5.0f);
    EXPECT_EQ(animation->Vertices()[2].bone, 1);
    EXPECT_EQ(animation->FindBone("TAIL"), 1);
    EXPECT_EQ(animation->FindBone("fin"), -1);
}

TEST(ALFParseTest, WideVertexRecordsReadLikeCompactOnes) {
    CAlfWriter wide = Swim();
    wide.SetWideVertices(true);
    auto a = Parse(Swim().Build());
    auto b = Parse(wide.Build());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetNumVertices(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(a->Vertices()[i].x, b->Vertices()[i].x);
        EXPECT_FLOAT_EQ(a->Vertices()[i].y, b->Vertices()[i].y);
        EXPECT_EQ(a->Vertices()[i].bone, b->Vertices()[i].bone);
    }
}

TEST(ALFParseTest, SixtyThreeCharacterNameEndsAtTheLayoutByte) {
    CAlfWriter alf = Swim();
    alf.SetName(std::string(70, 'n'));
    auto animation = Parse(alf.Build());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetName(), std::string(63, 'n'));
}

namespace {

struct DamageCase {
    const char* label;
    void (*damage)(CAlfWriter&);
    const char* fault;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class ALFDamageTest : public ::testing::TestWithParam<DamageCase> {};

}  // namespace

TEST_P(ALFDamageTest, DamagedFileIsRefusedWithItsFault) {
    CAlfWriter alf = Swim();
    GetParam().damage(alf);
    std::string error;
    EXPECT_EQ(Parse(alf.Build(), &error), nullptr);
    EXPECT_EQ(error, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ALFDamageTest,
    ::testing::Values(
        DamageCase{"NoBones", [](CAlfWriter& a) { a = CAlfWriter("empty"); }, "no bones"},
        DamageCase{"ZeroFrames", [](CAlfWriter& a) { a.OverrideFrameCount(0, 0); }, "a bone without frames"},
        DamageCase{"NegativeFrames", [](CAlfWriter& a) { a.OverrideFrameCount(1, -3); }, "a bone without frames"},
        DamageCase{"FewerFramesThanTheFirstBone", [](CAlfWriter& a) { a.OverrideFrameCount(1, 2); },
                   "a bone with too few frames"},
        DamageCase{"FrameCountBeyondData", [](CAlfWriter& a) { a.OverrideFrameCount(1, 30000); }, "frames cut short"},
        DamageCase{"VertexCountBeyondData", [](CAlfWriter& a) { a.OverrideVertexCount(4); }, "vertices cut short"},
        DamageCase{"VertexNamesAMissingBone", [](CAlfWriter& a) { a.AddVertex(0, 0, 0, 2); },
                   "a vertex names a bone the file does not have"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ALFParseTest, FileEndingAtEachBoundaryIsRefused) {
    CAlfWriter::Layout layout;
    const auto bytes = Swim().Build(&layout);
    struct Cut {
        std::size_t size;
        const char* fault;
    };
    const std::vector<Cut> cuts = {{0, "shorter than its header"},
                                   {67, "shorter than its header"},
                                   {layout.bones[0], "bone records cut short"},
                                   {layout.bones[0] + 72, "frames cut short"},
                                   {layout.bones[1], "bone records cut short"},
                                   {layout.bones[1] + 71, "bone records cut short"},
                                   {layout.vertices - 1, "frames cut short"},
                                   {layout.vertices, "vertices cut short"},
                                   {layout.end - 1, "vertices cut short"}};
    for (const Cut& cut : cuts) {
        std::string error;
        const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + cut.size);
        EXPECT_EQ(Parse(head, &error), nullptr) << cut.size;
        EXPECT_EQ(error, cut.fault) << cut.size;
    }
    // Every shorter image, whatever the cut.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + size);
        EXPECT_EQ(Parse(head), nullptr) << size;
    }
    EXPECT_NE(Parse(bytes), nullptr);
}

namespace {

class ALFTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        CVirtualFile::ResetArchivesForTests();
        engine.LoadEmptyLevel("sea");
        level = engine.GetLevel();
        CPmWriter pm;
        pm.AddVertex(1, 2, 3);
        pm.AddVertex(4, 0, 0);
        pm.AddVertex(0, 5, 0);
        dir.Write("levels/fish.pm", AsText(pm.Build()));
        CLevel fishLevel(&engine, "levels\\", "fish");
        ASSERT_TRUE(fish.Load(&fishLevel, "fish.pm", &engine, 0, false));
    }
    void TearDown() override { CVirtualFile::ResetArchivesForTests(); }

    void SaveAnimation(const std::string& name, const CAlfWriter& alf) {
        dir.Write("animations/fish/" + name + ".alf", AsText(alf.Build()));
    }
    std::string Log() { return dir.Read("log.txt"); }

    TempDir dir;
    CEngine engine;
    CLevel* level = nullptr;
    CPMTemplate fish{"fish"};
};

void ExpectPosition(const float* v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-4f);
    EXPECT_NEAR(v[1], y, 1e-4f);
    EXPECT_NEAR(v[2], z, 1e-4f);
}

}  // namespace

TEST_F(ALFTemplateTest, AnimationLoadsOnceByNameIgnoringCase) {
    SaveAnimation("swim", Swim());
    EXPECT_EQ(fish.FindAnimation("swim"), 0);
    EXPECT_EQ(fish.GetNumAnimations(), 1u);
    // Gone from disk: a second lookup must not read it again.
    dir.Write("animations/fish/swim.alf", "");
    EXPECT_EQ(fish.FindAnimation("SWIM"), 0);
    EXPECT_EQ(fish.GetNumAnimations(), 1u);
    EXPECT_STREQ(fish.GetAnimationName(0), "swim");
    EXPECT_EQ(fish.GetAnimationName(1), nullptr);
    EXPECT_EQ(fish.GetNumberOfFrames(0), 4);
    EXPECT_EQ(fish.GetNumberOfFrames(1), 0);
    EXPECT_EQ(fish.GetNumberOfFrames(-1), 0);
}

TEST_F(ALFTemplateTest, FileWhoseInnerNameDiffersIsStillLoadedOnce) {
    CAlfWriter alf = Swim();
    alf.SetName("Swim_v2");
    SaveAnimation("dart", alf);
    EXPECT_EQ(fish.FindAnimation("dart"), 0);
    EXPECT_EQ(fish.FindAnimation("dart"), 0);
    EXPECT_EQ(fish.FindAnimation("swim_V2"), 0);
    EXPECT_EQ(fish.GetNumAnimations(), 1u);
}

TEST_F(ALFTemplateTest, MissingOrDamagedFileGivesMinusOneAndALogLine) {
    EXPECT_EQ(fish.FindAnimation("fly"), -1);
    EXPECT_NE(Log().find("Warning: unable to load .ALF 'animations\\fish\\fly.alf'\n"), std::string::npos) << Log();
    SaveAnimation("bad", CAlfWriter("bad"));
    EXPECT_EQ(fish.FindAnimation("bad"), -1);
    EXPECT_NE(Log().find("Err: .ALF 'animations\\fish\\bad.alf' refused: no bones\n"), std::string::npos) << Log();
    EXPECT_EQ(fish.GetNumAnimations(), 0u);
}

TEST_F(ALFTemplateTest, TemplateWithoutAPathCannotLoadAnimations) {
    SaveAnimation("swim", Swim());
    CPMTemplate bare("fish");
    EXPECT_EQ(bare.FindAnimation("swim"), -1);
    EXPECT_EQ(bare.GetNumAnimations(), 0u);
}

TEST_F(ALFTemplateTest, BoneMatrixUsesTheFrameOfTheMagnitudeAndTheEnginesAxes) {
    CAlfWriter alf("swim");
    const int bone = alf.AddBone("body");
    for (int f = 0; f < 10; ++f) alf.AddFrame(bone, CAlfWriter::Translation(float(f), 0, 0));
    SaveAnimation("swim", alf);
    ASSERT_EQ(fish.FindAnimation("swim"), 0);
    struct Case {
        int frame;
        float expected;
    };
    for (const Case& c : {Case{3, 3}, Case{13, 3}, Case{-1, 1}, Case{-12, 2}, Case{-10, 0}}) {
        Matrix4D m;
        ASSERT_TRUE(fish.GetBoneMatrix(0, 0, c.frame, m));
        // Row 3 is the translation column of the stored matrix.
        EXPECT_FLOAT_EQ(m(3, 0), c.expected) << c.frame;
    }
    // Rows: columns 1 and 2 of the stored matrix, then column 0 negated.
    Matrix4D m;
    ASSERT_TRUE(fish.GetBoneMatrix(0, 0, 0, m));
    EXPECT_FLOAT_EQ(m(0, 1), 1);
    EXPECT_FLOAT_EQ(m(1, 2), 1);
    EXPECT_FLOAT_EQ(m(2, 0), -1);
    EXPECT_FLOAT_EQ(m(3, 3), 1);
    EXPECT_FALSE(fish.GetBoneMatrix(0, 1, 0, m));
    EXPECT_FALSE(fish.GetBoneMatrix(0, -1, 0, m));
    EXPECT_FALSE(fish.GetBoneMatrix(1, 0, 0, m));
    EXPECT_EQ(fish.FindBone(0, "BODY"), 0);
    EXPECT_EQ(fish.FindBone(1, "body"), -1);
}

TEST_F(ALFTemplateTest, PosingMovesEachVertexWithItsBone) {
    SaveAnimation("swim", Swim());
    ASSERT_EQ(fish.FindAnimation("swim"), 0);
    std::vector<float> vertices(3 * 4, 1.0f);
    ASSERT_TRUE(fish.ComputePose(0, 2, vertices.data(), 3));
    ExpectPosition(&vertices[0], 3, 2, 3);    // (1, 2, 3) + (2, 0, 0)
    ExpectPosition(&vertices[4], 0, 14, 0);   // (4, 0, 0) turned to (0, 4, 0), up 10
    ExpectPosition(&vertices[8], -5, 10, 0);  // (0, 5, 0) turned to (-5, 0, 0), up 10
    EXPECT_FLOAT_EQ(vertices[3], 1.0f);       // w is left alone

    // Negative frames pose the frame of their magnitude: -3 of 4 frames is frame 3.
    ASSERT_TRUE(fish.ComputePose(0, -3, vertices.data(), 3));
    ExpectPosition(&vertices[0], 4, 2, 3);
    ASSERT_TRUE(fish.ComputePose(0, 6, vertices.data(), 3));
    ExpectPosition(&vertices[0], 3, 2, 3);
}

TEST_F(ALFTemplateTest, UpdatePoseUsesTheIntegerPartOfTheFrame) {
    SaveAnimation("swim", Swim());
    std::vector<float> vertices(3 * 4);
    EXPECT_FALSE(fish.UpdatePose(0, 1.0f, vertices.data(), 3));   // nothing loaded yet
    ASSERT_EQ(fish.FindAnimation("swim"), 0);
    ASSERT_TRUE(fish.UpdatePose(0, 2.9f, vertices.data(), 3));
    EXPECT_NEAR(vertices[0], 3, 1e-5f);
    ASSERT_TRUE(fish.UpdatePose(0, -1.7f, vertices.data(), 3));   // toward zero: -1, frame 1
    EXPECT_NEAR(vertices[0], 2, 1e-5f);
    // A frame with no integer part poses frame 0.
    ASSERT_TRUE(fish.UpdatePose(0, std::nanf(""), vertices.data(), 3));
    EXPECT_NEAR(vertices[0], 1, 1e-5f);
    ASSERT_TRUE(fish.UpdatePose(0, 1e30f, vertices.data(), 3));
    EXPECT_NEAR(vertices[0], 1, 1e-5f);
    EXPECT_FALSE(fish.UpdatePose(-1, 0.0f, vertices.data(), 3));
    EXPECT_FALSE(fish.UpdatePose(1, 0.0f, vertices.data(), 3));
}

TEST_F(ALFTemplateTest, CompactAndWideFilesPoseIdentically) {
    CAlfWriter wide = Swim();
    wide.SetWideVertices(true);
    wide.SetName("wide");
    SaveAnimation("swim", Swim());
    SaveAnimation("wide", wide);
    ASSERT_EQ(fish.FindAnimation("swim"), 0);
    ASSERT_EQ(fish.FindAnimation("wide"), 1);
    std::vector<float> a(12), b(12);
    fish.ComputePose(0, 1, a.data(), 3);
    fish.ComputePose(1, 1, b.data(), 3);
    EXPECT_EQ(a, b);
}

TEST_F(ALFTemplateTest, AnimationWithMoreVerticesThanTheObjectPosesOnlyTheObjectsVertices) {
    CAlfWriter alf = Swim();
    for (int i = 0; i < 5; ++i) alf.AddVertex(9, 9, 9, 0);
    SaveAnimation("swim", alf);
    ASSERT_EQ(fish.FindAnimation("swim"), 0);
    // Exactly the object's size on the heap, so that a write past its end is caught.
    auto vertices = std::make_unique<float[]>(3 * 4);
    ASSERT_TRUE(fish.ComputePose(0, 0, vertices.get(), fish.GetNumVertices()));
    ExpectPosition(&vertices[8], -5, 10, 0);
    Matrix4D none(1.0f);
    CPMTemplate::BoneTransforms extra{{"body", none}};
    ASSERT_TRUE(fish.ComputePose(0, 0, vertices.get(), 3, &extra));
    ExpectPosition(&vertices[8], -5, 10, 0);
    // A shorter animation (8 vertices) poses its own vertices and leaves the rest.
    std::vector<float> more(10 * 4, 7.0f);
    ASSERT_TRUE(fish.ComputePose(0, 0, more.data(), 10));
    EXPECT_FLOAT_EQ(more[7 * 4], 9.0f);
    EXPECT_FLOAT_EQ(more[10 * 4 - 2], 7.0f);
}

TEST_F(ALFTemplateTest, ExtraBoneTransformsAndTheHierarchyCorrectTheBones) {
    SaveAnimation("swim", Swim());
    ASSERT_EQ(fish.FindAnimation("swim"), 0);
    // The tail hangs from the body: an extra turn of the body carries the tail along.
    fish.AddRecalcHierarchy("tail", "body");
    std::vector<float> vertices(12);

    // Without extra transforms the hierarchy is not used.
    ASSERT_TRUE(fish.ComputePose(0, 2, vertices.data(), 3));
    ExpectPosition(&vertices[4], 0, 14, 0);

    // An identity extra transform changes nothing: the tail's correction cancels out.
    CPMTemplate::BoneTransforms extra{{"body", Matrix4D(1.0f)}};
    ASSERT_TRUE(fish.ComputePose(0, 2, vertices.data(), 3, &extra));
    ExpectPosition(&vertices[0], 3, 2, 3);
    ExpectPosition(&vertices[4], 0, 14, 0);

    // Raise the body by 100 (row-vector extra, applied before the frame): body vertices and,
    // through the hierarchy, the tail's move with it.
    extra["body"] = Matrix4D::Translation(0, 100, 0);
    ASSERT_TRUE(fish.ComputePose(0, 2, vertices.data(), 3, &extra));
    ExpectPosition(&vertices[0], 3, 102, 3);
    ExpectPosition(&vertices[4], 0, 114, 0);
    ExpectPosition(&vertices[8], -5, 110, 0);

    // An extra transform on the tail alone: x moved by 1 before the tail's turn becomes y + 1.
    CPMTemplate::BoneTransforms tailOnly{{"Tail", Matrix4D::Translation(1, 0, 0)}};
    fish.AddRecalcHierarchy("tail", "nothing");   // a parent that no bone has: no correction
    ASSERT_TRUE(fish.ComputePose(0, 2, vertices.data(), 3, &tailOnly));
    ExpectPosition(&vertices[0], 3, 2, 3);
    ExpectPosition(&vertices[4], 0, 15, 0);
}

namespace {

// Three bones turning and moving by different odd amounts at each of `frames` frames, `vertices`
// vertices scattered over them.
CAlfWriter Shoal(int vertices, int frames) {
    CAlfWriter alf("shoal");
    const int bones[3] = {alf.AddBone("head"), alf.AddBone("body"), alf.AddBone("tail")};
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < 3; ++b)
            alf.AddFrame(bones[b], CAlfWriter::Rotation("xyz"[b], 7.3f * float(f + b) + 1.1f, 0.37f * float(f),
                                                        -1.9f * float(b), 0.013f * float(f * b)));
    std::uint32_t seed = 7;
    const auto next = [&seed] { return float((seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF) / 327.67f - 50.0f; };
    for (int i = 0; i < vertices; ++i) {
        const float x = next(), y = next(), z = next();
        alf.AddVertex(x, y, z, bones[i % 3]);
    }
    return alf;
}

// The posed record of vertex i of frame index f, worked one row at a time.
void ExpectPosedBitForBit(const CALFAnimation& a, int f, const float* records, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const CALFAnimation::SVertex& v = a.Vertices()[i];
        const float* s = a.GetBone(v.bone).Frame(f);
        const float expected[3] = {s[0] * v.x + s[1] * v.y + s[2] * v.z + s[3],
                                   s[4] * v.x + s[5] * v.y + s[6] * v.z + s[7],
                                   s[8] * v.x + s[9] * v.y + s[10] * v.z + s[11]};
        ASSERT_EQ(std::memcmp(expected, records + i * 4, sizeof expected), 0) << "frame " << f << " vertex " << i;
    }
}

}  // namespace

// Posed records equal the row-by-row sums bit for bit, whether the frame is posed afresh or taken
// from the frames the template keeps; w stays what the object had.
TEST_F(ALFTemplateTest, PosedRecordsAreTheRowSumsBitForBitAndKeepW) {
    constexpr unsigned kVertices = 37;   // not a multiple of four
    SaveAnimation("shoal", Shoal(kVertices, 5));
    ASSERT_EQ(fish.FindAnimation("shoal"), 0);
    const CALFAnimation& a = *fish.GetALFAnimation(0);
    for (int pass = 0; pass < 2; ++pass) {
        for (int frame : {0, 3, 4, 7, -2}) {
            std::vector<float> records(kVertices * 4);
            for (unsigned i = 0; i < kVertices; ++i) records[i * 4 + 3] = 0.5f + float(i);
            ASSERT_TRUE(fish.ComputePose(0, frame, records.data(), kVertices));
            ExpectPosedBitForBit(a, std::abs(frame % 5), records.data(), kVertices);
            for (unsigned i = 0; i < kVertices; ++i) ASSERT_EQ(records[i * 4 + 3], 0.5f + float(i)) << i;
        }
    }
    // A shorter object takes the first records of a kept frame and nothing past its end.
    auto shorter = std::make_unique<float[]>(5 * 4);
    ASSERT_TRUE(fish.ComputePose(0, 3, shorter.get(), 5));
    ExpectPosedBitForBit(a, 3, shorter.get(), 5);
}

// A big animation fills the memory the template keeps for posed frames after a few frames; the
// frames past it are posed directly, with the same results.
TEST_F(ALFTemplateTest, FramesPastTheKeptMemoryArePosedTheSame) {
    constexpr unsigned kVertices = 65000;   // about 1 MB a frame; the file's count is 16 bits
    SaveAnimation("shoal", Shoal(kVertices, 6));
    ASSERT_EQ(fish.FindAnimation("shoal"), 0);
    const CALFAnimation& a = *fish.GetALFAnimation(0);
    ASSERT_EQ(a.GetNumVertices(), kVertices);
    std::vector<float> records(kVertices * 4);
    for (int round = 0; round < 2; ++round)
        for (int frame = 0; frame < 6; ++frame) {
            ASSERT_TRUE(fish.ComputePose(0, frame, records.data(), kVertices));
            ExpectPosedBitForBit(a, frame, records.data(), kVertices);
        }
}
