/*
 * Checks that the text descriptions read by CPmWriter::AddDescription and
 * CAlfWriter::AddDescription give bytes the engine's loaders accept, and that bad input is refused
 * with an error naming its line. The model test writes the built bytes into a temporary directory
 * and loads them as a CPMTemplate through a level. The animation test hands its bytes straight to
 * ParseALF. The last test runs a table of bad descriptions through each writer and compares the
 * exact error text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AlfWriter.h"
#include "PmWriter.h"
#include "content/models/vyxALFAnimation.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "support/TempDir.h"

using testsupport::TempDir;

// The text descriptions pelagon-tool builds the demo's models and animations from.

TEST(ModelDescriptionTest, ModelDescriptionBuildsALoadableModel) {
    TempDir dir;
    // Archive state is reset before the load and again at the end, so no state left by other tests
    // touches this load.
    CVirtualFile::ResetArchivesForTests();
    CEngine engine;
    vyxWriters::CPmWriter pm;
    std::string error;
    // The asserts below trace this text: the second vertex carries the normal (0, 1, 0), the
    // triangle uses material 1 ("glass", flags 8), and the tag gives triangle 0 the value 3. uv[7]
    // must read 8, so the leading 0 of the lightmap line is not one of its coordinates.
    ASSERT_TRUE(pm.AddDescription("# a raft\n"
                                  "vertex 0 0 0\n"
                                  "vertex 10 0 0 0 1 0\n"
                                  "vertex 10 0 20\n"
                                  "material deck\n"
                                  "material glass 8\n"
                                  "tri 0 1 2 1 0 0 1 0 1 1\n"
                                  "lightmap 0 1 2 3 4 5 6 7 8\n"
                                  "tag 0 3\n"
                                  "helper mast 5 8 10\n",
                                  error))
        << error;
    const auto bytes = pm.Build();
    dir.Write("raft.pm", std::string(bytes.begin(), bytes.end()));
    CLevel level(&engine, "", "sea");
    CPMTemplate raft("raft");
    ASSERT_TRUE(raft.Load(&level, "raft.pm", &engine, 0, false));
    EXPECT_EQ(raft.GetNumVertices(), 3u);
    ASSERT_NE(raft.GetNormals(), nullptr);
    EXPECT_FLOAT_EQ(raft.GetNormals()[1].y, 1.0f);
    EXPECT_EQ(raft.GetTriangles()[0].material, 1);
    EXPECT_EQ(raft.GetMaterials()[1].flags, 8);
    EXPECT_EQ(raft.GetTriangleTags()[0], 3);
    EXPECT_FLOAT_EQ(raft.GetLightmapUVs()[0].uv[7], 8.0f);
    EXPECT_NE(raft.FindHelper("mast"), nullptr);
    CVirtualFile::ResetArchivesForTests();
}

TEST(ModelDescriptionTest, AnimationDescriptionBuildsFramesOfItsBones) {
    vyxWriters::CAlfWriter alf;
    std::string error;
    // Each move, turn or frame line adds one frame to the latest bone, so "body" and "fin" both
    // get two. The last number of a vertex line is its bone index, which is why vertex 1 belongs
    // to "fin".
    ASSERT_TRUE(alf.AddDescription("name swim\n"
                                   "wide\n"
                                   "bone body\n"
                                   "move 1 2 3\n"
                                   "turn z 90\n"
                                   "bone fin\n"
                                   "frame 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
                                   "frame 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
                                   "vertex 1 0 0 0\n"
                                   "vertex 0 1 0 1\n",
                                   error))
        << error;
    const auto bytes = alf.Build();
    std::unique_ptr<CALFAnimation> animation(vyxLib::ParseALF(bytes.data(), bytes.size(), &error));
    ASSERT_NE(animation, nullptr) << error;
    EXPECT_EQ(animation->GetName(), "swim");
    EXPECT_EQ(animation->GetNumFrames(), 2);
    // Frame 0 is the move statement, so its y component of 2 shows up here.
    EXPECT_FLOAT_EQ(animation->GetBone(0).Frame(0)[7], 2.0f);    // move: translation y
    EXPECT_NEAR(animation->GetBone(0).Frame(1)[1], -1.0f, 1e-6f);  // turn z: x' = cos x - sin y
    EXPECT_EQ(animation->Vertices()[1].bone, 1);
}

TEST(ModelDescriptionTest, BadLinesAreNamed) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Line numbers count from 1 across the whole text. In the second case the triangle names
    // vertex 1 when only vertex 0 exists, and "tag" names triangle 0 before any triangle is
    // declared.
    for (const Case& c : {Case{"vertex 1 2\n", "line 1: vertex X Y Z [NX NY NZ]"},
                          Case{"vertex 0 0 0\ntri 0 0 1 0 0 0 0 0 0 0\n", "line 2: no such vertex"},
                          Case{"tag 0 1\n", "line 1: no such triangle"},
                          Case{"cube 1\n", "line 1: unknown statement 'cube'"}}) {
        vyxWriters::CPmWriter pm;
        std::string error;
        EXPECT_FALSE(pm.AddDescription(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // Frames need a current bone, a vertex's bone index must name a declared bone (only bone 0
    // exists here), and an axis other than x, y or z gets the turn statement's usage text back.
    for (const Case& c : {Case{"move 1 2 3\n", "line 1: a frame before any bone"},
                          Case{"bone b\nvertex 0 0 0 1\n", "line 2: no such bone"},
                          Case{"bone b\nturn w 10\n", "line 2: turn x|y|z DEGREES [TX TY TZ]"}}) {
        vyxWriters::CAlfWriter alf;
        std::string error;
        EXPECT_FALSE(alf.AddDescription(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}
