/*
 * Checks that scene files built by the writer read back record for record, write back to the same
 * bytes, lose only faces naming missing vertices and keep over-long names bounded, and that a
 * sub-mesh with too many vertices cannot be written. FullScene builds the shared two-sub-mesh
 * scene with every kind of extra. ReadBytes reads it under the name "test.scn", which the log
 * checks look for. Put patches raw values at offsets taken from the writer's Layout. The
 * parameterized suite applies one damage per case to a fresh version 2 scene and expects a refusal
 * with a log line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ScnWriter.h"
#include "content/scenes/vyxSCNImage.h"
#include "support/LogCapture.h"

using vyxWriters::CScnWriter;

namespace {

using testsupport::LogCapture;

// Two sub-meshes, every kind of extra.
CScnWriter FullScene(int version) {
    CScnWriter w;
    w.SetVersion(version);
    w.SetLightmapFolder("maps");
    // The true argument gives the floor the flag that reads back as kSubMeshBlendBorders.
    w.AddSubMesh("floor", true);
    w.AddVertex(-10, 0, -10, 0xFF102030);
    w.AddVertex(10, 0, -10);
    w.AddVertex(10, 5, 10);
    // Material 1, then texture and light-map coordinates; the v values come back negated, so 0.25
    // reads as -0.25 and 0.6 as -0.6.
    w.AddFace(0, 1, 2, 1, {0, 0.25f, 1, 0.5f, 1, 1}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    w.AddSubMesh("wall");
    w.AddVertex(0, 0, 0);
    w.AddVertex(0, 100, 0);
    w.AddVertex(5, 0, 40);
    w.AddFace(0, 1, 2, 0, {0, 0, 0, 1, 1, 0});
    w.AddHelper("Spawn", 1, 2, 3);
    // The colour 10, 20, 30 reads back packed as 0x0A141E.
    w.AddGrass({4, 5, 6}, {0, 1, 0}, 10, 20, 30);
    // The two strings read back joined by a space, as "rock big".
    w.AddReference("rock", "big", {7, 8, 9}, 0.5f);
    w.AddCamera("intro", {0, 50, -100}, {0, 0, 0});
    w.AddMaterial("sand");
    w.AddMaterial("weed", vyxSCN::kMaterialAlphaTested);
    return w;
}

// extras defaults to true, so helpers, grass, references, cameras and materials are read unless a
// test asks otherwise.
bool ReadBytes(CSCNImage& image, const std::vector<std::uint8_t>& bytes, bool extras = true) {
    return image.Read(bytes.data(), bytes.size(), extras, "test.scn");
}

template <typename T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
    // The value is copied in host byte order; the caller must keep at + sizeof(T) within the
    // vector, since nothing here grows it.
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace

TEST(SCNImageTest, AWrittenSceneReadsBackRecordForRecord) {
    const CScnWriter writer = FullScene(1);
    const std::vector<std::uint8_t> bytes = writer.Build();
    // The layout of the file: 400 + 2 x 92 + 6 x 16 + 2 x 64, then 76 + 32 + 140 + 160 + 2 x 80.
    ASSERT_EQ(bytes.size(), 400u + 184 + 96 + 128 + 76 + 32 + 140 + 160 + 160);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "SCN ");
    EXPECT_EQ(bytes[4], 1);
    std::uint32_t subMeshes = 0, materials = 0;
    // The header keeps the sub-mesh count at offset 340 and the material count at 328, four bytes
    // each.
    std::memcpy(&subMeshes, bytes.data() + 340, 4);
    std::memcpy(&materials, bytes.data() + 328, 4);
    EXPECT_EQ(subMeshes, 2u);
    EXPECT_EQ(materials, 2u);

    CSCNImage image;
    ASSERT_TRUE(ReadBytes(image, bytes));
    EXPECT_STREQ(image.header.lightmapFolder, "maps");
    ASSERT_EQ(image.subMeshes.size(), 2u);
    const CSCNImage::SSubMesh& floor = image.subMeshes[0];
    EXPECT_STREQ(floor.header.name, "floor");
    EXPECT_EQ(floor.header.flags, vyxSCN::kSubMeshBlendBorders);
    ASSERT_EQ(floor.vertices.size(), 3u);
    EXPECT_EQ(floor.vertices[0].colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(floor.header.boxMax[1], 5.0f);
    ASSERT_EQ(floor.faces.size(), 1u);
    // v is stored negated, the light-map v too.
    EXPECT_FLOAT_EQ(floor.faces[0].v[0], -0.25f);
    EXPECT_FLOAT_EQ(floor.faces[0].lv[2], -0.6f);
    EXPECT_EQ(floor.faces[0].material, 1u);
    EXPECT_FLOAT_EQ(image.header.boxMin[2], -10.0f);
    EXPECT_FLOAT_EQ(image.header.boxMax[1], 100.0f);
    ASSERT_EQ(image.helpers.size(), 1u);
    EXPECT_STREQ(image.helpers[0].name, "Spawn");
    ASSERT_EQ(image.grass.size(), 1u);
    EXPECT_EQ(image.grass[0].colour, 0x0A141Eu);
    ASSERT_EQ(image.references.size(), 1u);
    EXPECT_STREQ(image.references[0].text, "rock big");
    ASSERT_EQ(image.cameras.size(), 1u);
    EXPECT_FLOAT_EQ(image.cameras[0].eye[2], -100.0f);
    ASSERT_EQ(image.materials.size(), 2u);
    EXPECT_EQ(image.materials[1].flags, vyxSCN::kMaterialAlphaTested);

    // Written again, the image gives the same bytes.
    std::vector<std::uint8_t> again;
    // Writing the parsed image must rebuild the writer's exact bytes, which also covers the
    // negated v values.
    ASSERT_TRUE(image.Write(again));
    EXPECT_EQ(again, bytes);
}

TEST(SCNImageTest, WithoutTheExtrasEverythingAfterTheFacesIsIgnored) {
    std::vector<std::uint8_t> bytes = FullScene(1).Build();
    // With extras off the reader stops after the faces, so the cut end is never reached and the
    // extra lists stay empty.
    bytes.resize(bytes.size() - 10);   // a damaged material block does not matter
    CSCNImage image;
    ASSERT_TRUE(ReadBytes(image, bytes, false));
    EXPECT_EQ(image.subMeshes.size(), 2u);
    EXPECT_TRUE(image.materials.empty());
    EXPECT_TRUE(image.helpers.empty());
    EXPECT_TRUE(image.grass.empty());
}

TEST(SCNImageTest, FacesNamingMissingVerticesAreSkippedAndNamesAreBounded) {
    CScnWriter w;
    w.AddSubMesh("m");
    for (int i = 0; i < 3; ++i) w.AddVertex(static_cast<float>(i), 0, 0);
    w.AddFace(0, 1, 2, 0, {});
    w.AddFace(0, 1, 2, 0, {});
    w.AddFace(0, 1, 2, 0, {});
    w.AddHelper("h", 0, 0, 0);
    w.AddMaterial("stone");
    CScnWriter::Layout layout;
    std::vector<std::uint8_t> bytes = w.Build(&layout);
    // Faces are 64 bytes apart; setting corner 1 of face 1 to 3 points one past the three
    // vertices, so it and face 2 are dropped and the log reports 2 faces.
    Put<std::uint32_t>(bytes, layout.faces[0] + 64 + 4, 3);        // face 1, corner 1: vertex 3 of 3
    Put<std::uint32_t>(bytes, layout.faces[0] + 128, 0xFFFFFFFF);  // face 2, corner 0
    // 64 name bytes with no terminator are cut to 63 characters; the 63 bytes written into the
    // sub-mesh name come back as 62, and both are counted in "2 names".
    std::memset(bytes.data() + layout.helpers, 'x', 64);             // a helper name without its end
    std::memset(bytes.data() + layout.subMeshes[0], 'y', 63);       // the sub-mesh name likewise

    LogCapture log;
    CSCNImage image;
    ASSERT_TRUE(ReadBytes(image, bytes));
    ASSERT_EQ(image.subMeshes[0].faces.size(), 1u);
    EXPECT_TRUE(log.Has("test.scn"));
    EXPECT_TRUE(log.Has("2 faces"));
    EXPECT_EQ(std::strlen(image.helpers[0].name), 63u);
    EXPECT_EQ(std::strlen(image.subMeshes[0].header.name), 62u);
    EXPECT_TRUE(log.Has("2 names"));
}

TEST(SCNImageTest, WritingRefusesASubMeshBeyondSixteenBitCounts) {
    CSCNImage image;
    // 70000 vertices will not fit a 16-bit count, so Write fails, leaves the output empty and
    // names the 65535 limit.
    image.header = CSCNImage::MakeHeader(1);
    image.subMeshes.resize(1);
    image.subMeshes[0].vertices.resize(70000);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(image.Write(bytes, &error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("65535"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Refused files

namespace {

// One damage case: its name becomes the test name, apply edits the built bytes using the writer's
// offsets, and why is text the last log line must contain.
struct SceneDamage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&, const CScnWriter::Layout&)> apply;
    const char* why;   // a part of the log line
};

// Lets googletest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& out, const SceneDamage& d) { return out << d.name; }

class SCNRejectionTest : public ::testing::TestWithParam<SceneDamage> {};

// The version byte reads as signed, so 0xFF is reported as -1 and 128 as -128; offset 340 holds
// the sub-mesh count and 336 the grass count.
const SceneDamage kDamages[] = {
    {"WrongMagic", [](auto& b, auto&) { b[0] = 'X'; }, "not a scene file"},
    {"VersionZero", [](auto& b, auto&) { b[4] = 0; }, "version 0"},
    {"VersionMinusOne", [](auto& b, auto&) { b[4] = 0xFF; }, "version -1"},
    {"Version128", [](auto& b, auto&) { b[4] = 128; }, "version -128"},
    {"NoSubMeshes", [](auto& b, auto&) { Put<std::uint32_t>(b, 340, 0); }, "no sub-meshes"},
    {"ShorterThanHeader", [](auto& b, auto&) { b.resize(399); }, "header"},
    {"Empty", [](auto& b, auto&) { b.clear(); }, "header"},
    {"MoreSubMeshesThanBytes", [](auto& b, auto&) { Put<std::uint32_t>(b, 340, 0x7FFFFFFF); }, "sub-meshes"},
    {"VerticesCut", [](auto& b, auto& l) { b.resize(l.vertices[1] + 20); }, "vertices cut short"},
    {"FacesCut", [](auto& b, auto& l) { b.resize(l.faces[1] + 63); }, "faces cut short"},
    {"VertexCountBeyondBytes", [](auto& b, auto& l) { Put<std::uint16_t>(b, l.subMeshes[1] + 64, 0xFFFF); },
     "cut short"},
    {"HelpersCut", [](auto& b, auto& l) { b.resize(l.helpers + 75); }, "helpers"},
    {"GrassCountBeyondBytes", [](auto& b, auto&) { Put<std::uint32_t>(b, 336, 0xFFFFFFFF); }, "grass"},
    {"ReferencesCut", [](auto& b, auto& l) { b.resize(l.references + 100); }, "references"},
    {"CamerasCut", [](auto& b, auto& l) { b.resize(l.cameras + 1); }, "cameras"},
    {"MaterialsCut", [](auto& b, auto& l) { b.resize(l.end - 1); }, "materials"},
};

}  // namespace

TEST_P(SCNRejectionTest, IsRefusedWithALogLineNamingTheFile) {
    CScnWriter::Layout layout;
    // Every case starts from freshly built bytes, so one damage never leaks into the next.
    std::vector<std::uint8_t> bytes = FullScene(2).Build(&layout);
    GetParam().apply(bytes, layout);
    LogCapture log;
    CSCNImage image;
    // A refused file must leave the image's sub-mesh and material lists empty.
    EXPECT_FALSE(ReadBytes(image, bytes));
    EXPECT_TRUE(image.subMeshes.empty());
    EXPECT_TRUE(image.materials.empty());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("test.scn"), std::string::npos) << log.lines.back();
    EXPECT_NE(log.lines.back().find(GetParam().why), std::string::npos) << log.lines.back();
}

// Each damage's name becomes its test name, so the names must stay unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Damages, SCNRejectionTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });
