/*
 * Tests CPMObject on templates built with CPmWriter: the per-object vertex arrays and how they
 * fare across evict and reset, helper lookup, frame bookkeeping, material hiding, segment picking,
 * bone and triangle links between objects, decals, triangle enumeration and face normals. Each
 * template is written into the fixture's temporary directory and loaded by ModelFixture::Template.
 * Objects come from Object, which keeps them alive until TearDown, or are made locally. Most tests
 * use FacingQuad, a ±10 square at z 0 with triangle 0 the upper-left half (material 0) and
 * triangle 1 the lower-right half (material 1). They place it at z 50, so segments running along z
 * from 0 to 100 cross it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "content/models/ModelFixture.h"
#include "engine/vyxIntersectInfo.h"
#include "math/vyxQuaternion.h"

using modeltest::CAlfWriter;
using modeltest::CPmWriter;
using modeltest::FacingQuad;
using modeltest::Slide;

namespace {

// Adds nothing to ModelFixture. Its SetUp gives a recording device, the "sea" level, and a camera
// at (0, 0, -100) looking at the origin.
class PMObjectTest : public modeltest::ModelFixture {};

// Compares each component separately against the same tolerance.
void ExpectNear(const Vector3D& v, float x, float y, float z, float tolerance = 1e-3f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST_F(PMObjectTest, SetTemplateGivesTheVertexArraysAndThePrefixAtOnce) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    ASSERT_NE(tmpl, nullptr);
    CPMObject object;
    EXPECT_EQ(object.AsPMObject(), &object);
    EXPECT_EQ(object.AsTransformable(), &object);
    object.SetTemplate(tmpl);
    EXPECT_EQ(object.GetScriptPrefix(), "boat");
    ASSERT_EQ(object.GetVertexCount(), 4u);
    // Corner 2 of FacingQuad is (half, half, 0) with half = 10.
    ExpectNear(object.GetVertex(2), 10, 10, 0);
    // The vertex array holds four floats a vertex, and the fourth is 1. Other tests reach x, y and
    // z as [i * 4], [i * 4 + 1] and [i * 4 + 2].
    EXPECT_EQ(object.GetVertices()[3], 1.0f);
    // Normals exist too: the quad faces -z.
    ASSERT_EQ(object.GetVertexNormals().size(), 4u);
    // The absolute value is taken because only the axis of the normal is checked here, not its
    // sign.
    EXPECT_NEAR(std::fabs(object.GetVertexNormals()[0].z), 1.0f, 1e-5f);

    // Evicted, the arrays go; a reset brings them back.
    object.OnEvict();
    EXPECT_EQ(object.GetVertexCount(), 0u);
    object.OnReset(Device(), engine.get());
    EXPECT_EQ(object.GetVertexCount(), 4u);
    // A null template clears the script prefix and the vertex arrays alike.
    object.SetTemplate(nullptr);
    EXPECT_EQ(object.GetScriptPrefix(), "");
    EXPECT_EQ(object.GetVertexCount(), 0u);
}

TEST_F(PMObjectTest, HelpersArePlacedWithTheObjectUnlessLocal) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* object = Object(tmpl, Vector3D(100, 0, 50), 2.0f);
    Vector3D p;
    // The helper is stored as "Mast" and found as "mAsT", so lookup ignores case. At scale 2 and
    // position (100, 0, 50), the helper's (0, 8, 0) maps to (100, 16, 50).
    ASSERT_TRUE(object->GetHelper("mAsT", p, false));
    ExpectNear(p, 100, 16, 50);
    // With local set, the template's own coordinates come back, with no scale or position applied.
    ASSERT_TRUE(object->GetHelper("Mast", p, true));
    ExpectNear(p, 0, 8, 0);
    EXPECT_FALSE(object->GetHelper("keel", p, false));
}

TEST_F(PMObjectTest, SetFrameKeepsThePreviousFrame) {
    CPMObject* object = Object(Template("boat", FacingQuad()));
    // The previous frame starts at -1, before any SetFrame. Each SetFrame then moves the current
    // frame into it.
    EXPECT_EQ(object->GetPrevFrame(), -1.0f);
    object->SetFrame(3.5f);
    object->SetFrame(4.0f);
    EXPECT_EQ(object->GetPrevFrame(), 3.5f);
    EXPECT_EQ(object->GetFrame(), 4.0f);
}

TEST_F(PMObjectTest, UpdateOfAChildOfAHiddenParentRaisesNothing) {
    CPMObject* parent = Object(Template("boat", FacingQuad()));
    CPMObject* child = Object(parent->GetTemplate());
    ASSERT_TRUE(child->SetParent(parent));
    EXPECT_TRUE(child->Update(engine.get()));
    parent->SetRenderable(false);
    // Once the parent is not renderable, Update of the child reports false and RenderNow draws
    // nothing.
    EXPECT_FALSE(child->Update(engine.get()));
    EXPECT_EQ(child->RenderNow(Device(), engine.get()), 0);
}

TEST_F(PMObjectTest, HiddenMaterialsIgnoreIndicesPastTheTemplate) {
    CPMObject* object = Object(Template("boat", FacingQuad()));
    // The quad has materials 0 and 1 only, so index 2 is ignored and reports not hidden.
    object->SetMatInvis(2, 1);
    EXPECT_FALSE(object->IsMaterialHidden(2));
    // Mode 2 is the one the picking and decal tests use to leave a material out.
    object->SetMatInvis(1, 2);
    EXPECT_TRUE(object->IsMaterialHidden(1));
    EXPECT_FALSE(object->IsMaterialDrawHidden(1));   // only 1 keeps it from being drawn
    object->SetMatInvis(1, 1);
    EXPECT_TRUE(object->IsMaterialDrawHidden(1));
    EXPECT_FALSE(object->IsMaterialHidden(0));
}

// ---------------------------------------------------------------------------------------------
// Picking

struct PickCase {
    // Used as the printed name and, after cleaning, as the test name.
    const char* label;
    Vector3D from, to;
    int triangle;       // -1: no hit
    float x, y;         // the hit point
    int hiddenMaterial; // -1: none
};

// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.label; }

class PMObjectPick : public PMObjectTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PMObjectPick, TheSegmentHitsTheRightTriangle) {
    const PickCase& c = GetParam();
    // The quad placed at (0, 0, 50), twice as big.
    CPMObject* object = Object(Template("boat", FacingQuad()), Vector3D(0, 0, 50), 2.0f);
    // Mode 2 hides the material from picking; see the "hidden material" case.
    if (c.hiddenMaterial >= 0) object->SetMatInvis(c.hiddenMaterial, 2);
    CIntersectInfo hit;
    const bool found = object->IntersectLine(engine.get(), hit, c.from, c.to);
    ASSERT_EQ(found, c.triangle >= 0) << c.label;
    if (!found) return;
    EXPECT_EQ(hit.triangle, c.triangle) << c.label;
    // FacingQuad gives triangle k material k, so the material index must equal the triangle index.
    EXPECT_EQ(hit.materialIndex, c.triangle) << c.label;
    EXPECT_EQ(hit.object, object);
    ExpectNear(hit.point, c.x, c.y, 50);
    EXPECT_NEAR(std::fabs(hit.normal.z), 1.0f, 1e-4f);
    // Explicit coordinates are interpolated: u runs across the quad from 0 to 1.
    EXPECT_NEAR(hit.u, (c.x + 20.0f) / 40.0f, 1e-3f) << c.label;
}

// "ends before the quad" stops at z 49, one short of the plane at z 50. "beside" passes x 30,
// outside ±20. (5, -15) lies below the diagonal y = x, so it is triangle 1. Hiding material 0
// removes the upper-left hit, while hiding material 1 leaves it.
INSTANTIATE_TEST_SUITE_P(
    Segments, PMObjectPick,
    ::testing::Values(PickCase{"upper left", Vector3D(-10, 10, 0), Vector3D(-10, 10, 100), 0, -10, 10, -1},
                      PickCase{"lower right", Vector3D(10, -10, 0), Vector3D(10, -10, 100), 1, 10, -10, -1},
                      PickCase{"from behind", Vector3D(5, -15, 100), Vector3D(5, -15, 0), 1, 5, -15, -1},
                      PickCase{"ends before the quad", Vector3D(-10, 10, 0), Vector3D(-10, 10, 49), -1, 0, 0, -1},
                      PickCase{"beside the quad", Vector3D(30, 0, 0), Vector3D(30, 0, 100), -1, 0, 0, -1},
                      PickCase{"hidden material", Vector3D(-10, 10, 0), Vector3D(-10, 10, 100), -1, 0, 0, 0},
                      PickCase{"other material hidden", Vector3D(-10, 10, 0), Vector3D(-10, 10, 100), 0, -10, 10, 1}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so "upper left"
        // becomes "upper_left".
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(PMObjectTest, PickingFollowsThePosedVerticesAndSkipsHiddenObjects) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    // Physics moved the vertices 100 to the right.
    for (unsigned i = 0; i < object->GetVertexCount(); ++i) object->GetVertices()[i * 4] += 100.0f;
    // Picking would otherwise reject segments by the template's bounds, which no longer enclose
    // the moved vertices.
    object->SetBoxTest(false);   // the template box no longer holds them
    CIntersectInfo hit;
    // The segment at the quad's old place misses, because the posed vertices, not the template
    // ones, are tested.
    EXPECT_FALSE(object->IntersectLine(engine.get(), hit, Vector3D(-5, 5, 0), Vector3D(-5, 5, 100)));
    // (95, 5) is (-5, 5) relative to the moved quad, above the diagonal, so it is triangle 0.
    ASSERT_TRUE(object->IntersectLine(engine.get(), hit, Vector3D(95, 5, 0), Vector3D(95, 5, 100)));
    EXPECT_EQ(hit.triangle, 0);
    // A non-renderable object is skipped by picking even where its triangles lie.
    object->SetRenderable(false);
    EXPECT_FALSE(object->IntersectLine(engine.get(), hit, Vector3D(95, 5, 0), Vector3D(95, 5, 100)));
}

// The quad faces -z (its corners run counter-clockwise seen from there): its normal points there
// whichever side the segment comes from, and v is the file's v negated, as the texture is drawn.
TEST_F(PMObjectTest, PickingGivesTheNormalOfTheDrawnSideAndTheDrawnCoordinates) {
    CPMObject* object = Object(Template("boat", FacingQuad()), Vector3D(0, 0, 50));
    for (const float z : {0.0f, 100.0f}) {
        CIntersectInfo hit;
        // The end z is 50 - (z - 50): from 0 it runs to 100, and from 100 to 0, which is the same
        // segment reversed.
        ASSERT_TRUE(object->IntersectLine(engine.get(), hit, Vector3D(-5, 5, z), Vector3D(-5, 5, 50 - (z - 50))));
        EXPECT_EQ(hit.triangle, 0);
        ExpectNear(hit.normal, 0, 0, -1);
        // A quarter from corner 0 (v 1), a quarter from corner 1 (v 0), half from corner 2 (v 0).
        EXPECT_NEAR(hit.u, 0.25f, 1e-4f);
        EXPECT_NEAR(hit.v, -0.25f, 1e-4f);
    }
    // Turned a half round about y, the quad faces +z.
    object->SetTransform(Vector3D(0, 0, 50), Vector3D(1, 1, 1), Quaternion(0, 1, 0, 0));
    CIntersectInfo hit;
    // After the half turn, the segment comes from +z toward the side that is now drawn.
    ASSERT_TRUE(object->IntersectLine(engine.get(), hit, Vector3D(5, 5, 100), Vector3D(5, 5, 0)));
    ExpectNear(hit.normal, 0, 0, 1);
}

TEST_F(PMObjectTest, PickingAPlanarMappedTemplateGivesThePlaneCoordinates) {
    CPmWriter pm;
    for (auto [x, y] : {std::pair{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}) pm.AddVertex(x, y, 0);
    // u = 0.1 x + 1, v = 0.05 y - 2
    pm.AddPlanarTriangle(0, 2, 3, 0, {0.1f, 0, 0, 1}, {0, 0.05f, 0, -2});
    pm.AddPlanarTriangle(0, 1, 2, 0, {0.1f, 0, 0, 1}, {0, 0.05f, 0, -2});
    pm.AddMaterial("rock");
    CPMObject* object = Object(Template("rock", pm), Vector3D(0, 0, 50));
    CIntersectInfo hit;
    // At (4, 6): u = 0.1 * 4 + 1 = 1.4, and v = 0.05 * 6 - 2 = -1.7, which is reported negated as
    // 1.7.
    ASSERT_TRUE(object->IntersectLine(engine.get(), hit, Vector3D(4, 6, 0), Vector3D(4, 6, 100)));
    EXPECT_NEAR(hit.u, 1.4f, 1e-4f);
    EXPECT_NEAR(hit.v, -(0.3f - 2.0f), 1e-4f);
}

// ---------------------------------------------------------------------------------------------
// Links

TEST_F(PMObjectTest, ABoneLinkedChildFollowsTheParentsBoneAndFrame) {
    CPmWriter pm = FacingQuad();
    CPMTemplate* tmpl = Template("fish", pm);
    // Three frames at step 10 translate the single bone "root" by 0, 10 and 20 along x.
    Animation("fish", "swim", Slide(4, 10.0f, 3));
    CPMObject* parent = Object(tmpl, Vector3D(100, 0, 0));
    const int swim = tmpl->FindAnimation("swim");
    ASSERT_EQ(swim, 0);
    parent->SetAnimationByID(swim);
    CPMObject* child = Object(tmpl, Vector3D(1, 2, 3));
    ASSERT_TRUE(child->SetParent(parent));
    // The bone is named "root" and linked as "ROOT", so bone lookup ignores case.
    child->LinkWithBone("ROOT");
    parent->SetFrame(2.0f);
    child->RecalcTransform();
    Matrix4D bone;
    ASSERT_TRUE(tmpl->GetBoneMatrix(swim, 0, 2, bone));
    // The child's local matrix comes first, then the bone's frame, then the parent's matrix. With
    // identity rotations, frame 2 gives (1 + 20 + 100, 2, 3) = (121, 2, 3).
    const Vector3D expected = Vector3D() * (child->GetLocalMatrix() * bone * *parent->GetMatrix());
    ExpectNear(child->GetWorldMatrix()->GetPosition(), expected.x, expected.y, expected.z);
    // SetFrame on the parent moves the child at once.
    parent->SetFrame(1.0f);
    ASSERT_TRUE(tmpl->GetBoneMatrix(swim, 0, 1, bone));
    const Vector3D moved = Vector3D() * (child->GetLocalMatrix() * bone * *parent->GetMatrix());
    ExpectNear(child->GetWorldMatrix()->GetPosition(), moved.x, moved.y, moved.z);
    // Frame 1 gives (111, 2, 3): the bone's x step of 10 separates the two positions.
    EXPECT_GT(std::fabs(moved.x - expected.x) + std::fabs(moved.z - expected.z), 1.0f);
}

TEST_F(PMObjectTest, ABoneTheAnimationLacksIsForgottenAndThePlainChainUsed) {
    CPMTemplate* tmpl = Template("fish", FacingQuad());
    Animation("fish", "swim", Slide(4, 10.0f));
    CPMObject* parent = Object(tmpl, Vector3D(100, 0, 0));
    parent->SetAnimationByID(tmpl->FindAnimation("swim"));
    CPMObject* child = Object(tmpl, Vector3D(1, 2, 3));
    ASSERT_TRUE(child->SetParent(parent));
    // Slide has only the bone "root", so "tail" cannot be found in the animation.
    child->LinkWithBone("tail");
    child->SetDirty();
    child->RecalcTransform();
    EXPECT_TRUE(child->GetLinkedBone().empty());
    // With the link dropped, only the parent's (100, 0, 0) and the child's (1, 2, 3) add up.
    ExpectNear(child->GetWorldMatrix()->GetPosition(), 101, 2, 3);
}

TEST_F(PMObjectTest, ATriangleLinkRidesOnTheTriangleAndRefusesBadIndices) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* deck = Object(tmpl, Vector3D(0, 0, 0));
    CPMObject* crate = Object(tmpl, Vector3D(3, 4, -5));
    // FacingQuad has triangles 0 and 1 only, so 2 and negative indices other than -1 are refused,
    // and so is linking an object to itself.
    EXPECT_FALSE(crate->LinkWithTri(deck, 2));
    EXPECT_FALSE(crate->LinkWithTri(deck, -7));
    EXPECT_FALSE(crate->LinkWithTri(crate, 0));
    EXPECT_EQ(crate->GetLinkedObject(), nullptr);
    ASSERT_TRUE(crate->LinkWithTri(deck, 1));

    // The deck moves and the crate keeps its place relative to the triangle.
    deck->SetTransform(Vector3D(50, 0, 0), Vector3D(1, 1, 1), Quaternion());
    crate->RenderNow(Device(), engine.get());
    // The deck moved 50 along x, so the crate goes from (3, 4, -5) to (53, 4, -5).
    ExpectNear(crate->GetMatrix()->GetPosition(), 53, 4, -5);
    // The deck's vertices move (a deformer, physics): the crate follows the triangle's corners.
    for (unsigned i = 0; i < deck->GetVertexCount(); ++i) deck->GetVertices()[i * 4 + 1] += 7.0f;
    crate->RenderNow(Device(), engine.get());
    ExpectNear(crate->GetMatrix()->GetPosition(), 53, 11, -5);

    // -1 is accepted and ends the link.
    EXPECT_TRUE(crate->LinkWithTri(deck, -1));
    EXPECT_EQ(crate->GetLinkedObject(), nullptr);
}

TEST_F(PMObjectTest, ATriangleLinkEndsWhenTheOtherObjectGoes) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    auto deck = std::make_unique<CPMObject>();
    deck->SetTemplate(tmpl);
    CPMObject* crate = Object(tmpl, Vector3D(3, 4, -5));
    ASSERT_TRUE(crate->LinkWithTri(deck.get(), 0));
    deck.reset();
    EXPECT_EQ(crate->GetLinkedObject(), nullptr);
    EXPECT_EQ(crate->GetLinkedTriangle(), -1);
    crate->RenderNow(Device(), engine.get());   // nothing reads the deleted object
    // With no link, the crate keeps its own transform.
    ExpectNear(crate->GetMatrix()->GetPosition(), 3, 4, -5);
}

// ---------------------------------------------------------------------------------------------
// Decals

TEST_F(PMObjectTest, ADecalTakesTheTrianglesAroundThePointThatItsSquareCovers) {
    // A strip of four quads along x, each 20 wide: a small decal at x = 5 covers only the first.
    CPmWriter pm;
    // Vertex 2i sits at (20i, 0, 0) and 2i + 1 at (20i, 0, 20). Quad i is triangles 2i and 2i + 1,
    // and quad 3 (triangles 6 and 7) uses material 1.
    for (int i = 0; i <= 4; ++i) {
        pm.AddVertex(static_cast<float>(i * 20), 0, 0);
        pm.AddVertex(static_cast<float>(i * 20), 0, 20);
    }
    for (int i = 0; i < 4; ++i) {
        const int a = i * 2, b = i * 2 + 1, c = i * 2 + 2, d = i * 2 + 3;
        pm.AddTriangle(a, b, d, i == 3 ? 1 : 0, {0, 0, 0, 1, 1, 1});
        pm.AddTriangle(a, d, c, i == 3 ? 1 : 0, {0, 0, 1, 1, 1, 0});
    }
    pm.AddMaterial("deck");
    pm.AddMaterial("rail");
    CPMObject* object = Object(Template("deck", pm));
    // A decal of size 4 centred at x 5, z 10 covers x 3..7 and z 8..12, inside quad 0, so only
    // triangles 0 and 1 are taken.
    ASSERT_TRUE(object->AddDecal(engine.get(), "scorch", Vector3D(5, 0, 10), Vector3D(0, 1, 0), 4.0f, 0, 0));
    ASSERT_EQ(object->GetDecals().size(), 1u);
    const CPMObject::SDecal& decal = object->GetDecals()[0];
    EXPECT_EQ(decal.textureFactor, 0xFFFFFFFFu);
    ASSERT_EQ(decal.entries.size(), 2u);
    for (const CPMObject::SDecalEntry& entry : decal.entries) {
        EXPECT_LT(entry.triangle, 2u);
        // Corner coordinates: (x - 5) / 4 + 0.5 and the same along z, whatever the sign.
        const auto& tri = object->GetTemplate()->GetTriangles()[entry.triangle];
        for (int c = 0; c < 3; ++c) {
            const Vector3D p = object->GetVertex(tri.vertex[c]);
            EXPECT_NEAR(std::fabs(entry.u[c] - 0.5f), std::fabs((p.x - 5.0f) / 4.0f), 1e-3f);
            EXPECT_NEAR(std::fabs(entry.v[c] - 0.5f), std::fabs((p.z - 10.0f) / 4.0f), 1e-3f);
        }
    }

    // A big decal over the last quad leaves out the hidden material.
    object->SetMatInvis(1, 2);
    // Size 40 at x 70 covers x 50..90, which is quads 2 and 3. Quad 3's material is hidden, so
    // only triangles 4 and 5 can remain.
    ASSERT_TRUE(object->AddDecal(engine.get(), "scorch", Vector3D(70, 0, 10), Vector3D(0, 1, 0), 40.0f, 0, 0));
    for (const CPMObject::SDecalEntry& entry : object->GetDecals()[1].entries) EXPECT_LT(entry.triangle, 6u);
    EXPECT_FALSE(object->GetDecals()[1].entries.empty());
    object->ClearDecals();
    EXPECT_TRUE(object->GetDecals().empty());
}

TEST_F(PMObjectTest, EnumTrianglesHandsOverThePlacedCornersUnlessCulled) {
    CPMObject* object = Object(Template("boat", FacingQuad()), Vector3D(0, 0, 50));
    std::vector<float> corners;
    std::vector<std::uint32_t> ids;
    // Each call receives the three placed corners as nine floats (x, y, z per corner) and the
    // triangle's index.
    CPMObject::TriangleCollector collect = [&](const float* nine, std::uint32_t id) {
        corners.insert(corners.end(), nine, nine + 9);
        ids.push_back(id);
    };
    EXPECT_EQ(object->EnumTriangles(collect, engine->GetFrustum()), 2);
    ASSERT_EQ(corners.size(), 18u);
    // The first corner's z includes the object's position of 50.
    EXPECT_FLOAT_EQ(corners[2], 50.0f);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 1}));
    // The radius is the distance from the quad's centre to a corner: sqrt(10² + 10²) ≈ 14.14.
    EXPECT_NEAR(object->GetSphereRadius(), std::sqrt(2.0f) * 10.0f, 1e-3f);
    object->SetTransform(Vector3D(0, 0, -5000), Vector3D(1, 1, 1), Quaternion());   // behind the camera
    corners.clear();
    // The count is still 2 when the object lies outside the frustum, but the callback is never
    // called.
    EXPECT_EQ(object->EnumTriangles(collect, engine->GetFrustum()), 2);
    EXPECT_TRUE(corners.empty());
}

// Face normals are made when asked for, from the vertices the last normals were computed from.
TEST_F(PMObjectTest, FaceNormalsFollowTheVerticesWhenAskedFor) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject object;
    object.SetTemplate(tmpl);
    const auto expectFaces = [&] {
        const vyxPM::STriangle* triangles = tmpl->GetTriangles();
        ASSERT_EQ(object.GetFaceNormals().size(), tmpl->GetNumTriangles());
        for (unsigned t = 0; t < tmpl->GetNumTriangles(); ++t) {
            const Vector3D p0 = object.GetVertex(triangles[t].vertex[0]);
            const Vector3D p1 = object.GetVertex(triangles[t].vertex[1]);
            const Vector3D p2 = object.GetVertex(triangles[t].vertex[2]);
            // The check is bitwise, so the expectation uses the same cross product of the same
            // differences in the same order.
            const Vector3D expected = kivMath::Cross(p0 - p1, p2 - p0);
            EXPECT_EQ(std::memcmp(&expected, &object.GetFaceNormals()[t], sizeof expected), 0) << t;
        }
    };
    expectFaces();
    // Vertex 2 pulled toward the camera: both triangles tilt.
    object.GetVertices()[2 * 4 + 2] = -7.5f;
    // Face normals change only here, when normals are computed again.
    object.ComputeNormals();
    expectFaces();
    EXPECT_NE(object.GetFaceNormals()[0].x, 0.0f);
}
