/*
 * Tests of the parent and child hierarchy of CTransformable. A child's world matrix is its local
 * matrix followed by its parent's placement, in row-vector order. The tests cover when that is
 * recomputed and in what order, and how the hierarchy keeps siblings in order. They also cover
 * refusing cycles and unlinking on destruction. Node is the smallest concrete transformable. It
 * can append its tag to a shared vector each time it recomputes as a dirty child, which lets a
 * test check the order of the walk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/vyxLog.h"
#include "engine/vyxTransformable.h"
#include "math/vyxMath.h"

namespace {

// The engine hooks do nothing here, so only the transform behaviour of the base class is
// exercised.
class Node : public CTransformable {
public:
    explicit Node(std::vector<std::string>* order = nullptr, std::string tag = "") :
        m_order(order), m_tag(std::move(tag)) {
        SetName(m_tag);
    }
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    void RecalcTransform() override {
        // Roots are skipped by the GetParent check, so a root's own recomputation never shows in
        // the order vector.
        if (m_order && GetParent() && IsDirty()) m_order->push_back(m_tag);
        CTransformable::RecalcTransform();
    }

private:
    std::vector<std::string>* m_order;
    std::string m_tag;
};

// Compares all 16 entries within 1e-4 and names the row and column on failure; the tolerance
// absorbs rounding from the sines and cosines in the rotations.
void ExpectMatrixNear(const Matrix4D& expected, const Matrix4D& actual) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected(r, c), actual(r, c), 1e-4f) << "at " << r << "," << c;
}

// In row-vector order the 0.5 rad turn about y applies first, then the move to (10, 0, -4).
const Matrix4D kParentPlace = Matrix4D::RotationY(0.5f) * Matrix4D::Translation(10, 0, -4);
// A uniform scale of 2, then a move to (1, 2, 3), so entry (3, 0) of the bare local matrix is 1.
const Matrix4D kChildPlace = Matrix4D::Scaling(2, 2, 2) * Matrix4D::Translation(1, 2, 3);

}  // namespace

TEST(Transformable, RootIsPlacedByItsLocalMatrix) {
    Node parent, child;
    parent.SetLocalMatrix(kParentPlace);
    child.SetLocalMatrix(kChildPlace);
    child.SetParent(&parent);
    child.RecalcTransform();
    // Proves that parenting really changed the world matrix, so the checks after unparenting
    // cannot pass merely because both matrices were equal.
    ASSERT_NE(kChildPlace(3, 0), (*child.GetWorldMatrix())(3, 0));
    child.SetParent(nullptr);
    // The world matrix still holds the older value; a root ignores it.
    ExpectMatrixNear(kChildPlace, *child.GetWorldMatrix());
    // A root's placement is its local matrix alone.
    ExpectMatrixNear(kChildPlace, *child.GetMatrix());
    // Unparenting also removes the child from the parent's list.
    EXPECT_TRUE(parent.GetChildren().empty());
}

TEST(Transformable, WorldIsLocalFollowedByTheParentsPlacement) {
    Node parent, child;
    child.SetLocalMatrix(kChildPlace);
    child.SetParent(&parent);
    // The parent is moved after the child joined it; the child follows without an explicit
    // RecalcTransform.
    parent.SetLocalMatrix(kParentPlace);
    // The child's local matrix comes first and the parent's second: kChildPlace * kParentPlace,
    // not the reverse.
    ExpectMatrixNear(kChildPlace * kParentPlace, *child.GetMatrix());
    // A point of the child lands where the row-vector chain puts it.
    const Vector3D p = Vector3D(1, 0, 0) * *child.GetMatrix();
    const Vector3D expected = (Vector3D(1, 0, 0) * kChildPlace) * kParentPlace;
    EXPECT_NEAR(expected.x, p.x, 1e-4f);
    EXPECT_NEAR(expected.y, p.y, 1e-4f);
    EXPECT_NEAR(expected.z, p.z, 1e-4f);
}

TEST(Transformable, SetTransformScalesThenRotatesThenTranslates) {
    Node node;
    // The same half-angle in both slots gives sin² + cos² = 1: a unit quaternion, so Matrix4D(q)
    // is a pure rotation.
    const Quaternion q(0.0f, 0.0f, std::sin(0.125f), std::cos(0.125f));
    node.SetTransform(Vector3D(5, 6, 7), Vector3D(1, 2, 3), q);
    // The first argument goes to the translation and the second to the scaling; the product runs
    // scale, rotate, translate.
    ExpectMatrixNear(Matrix4D::Scaling(1, 2, 3) * Matrix4D(q) * Matrix4D::Translation(5, 6, 7), node.GetLocalMatrix());
}

TEST(Transformable, ParentChangeRecomputesDescendantsChildrenBeforeGrandchildren) {
    std::vector<std::string> order;
    Node root(&order, "root"), a(&order, "a"), b(&order, "b"), a1(&order, "a1");
    a.SetParent(&root);
    b.SetParent(&root);
    a1.SetParent(&a);
    a1.SetLocalMatrix(kChildPlace);
    // Cleared so that only the walk set off by the root's change is recorded.
    order.clear();
    root.SetLocalMatrix(kParentPlace);
    // Depth first: a, then a's subtree (a1), before a's sibling b.
    EXPECT_EQ((std::vector<std::string>{"a", "a1", "b"}), order);
    ExpectMatrixNear(kChildPlace * kParentPlace, *a1.GetMatrix());
    // b keeps an identity local matrix, so its world matrix is the root's placement alone.
    ExpectMatrixNear(kParentPlace, *b.GetMatrix());
}

TEST(Transformable, RemovingAChildKeepsTheOrderOfItsSiblings) {
    Node parent, a, b, c;
    for (Node* n : {&a, &b, &c}) n->SetParent(&parent);
    b.SetParent(nullptr);
    // The middle child's removal keeps a before c, as they were attached.
    EXPECT_EQ((std::vector<CTransformable*>{&a, &c}), parent.GetChildren());
    EXPECT_EQ(nullptr, b.GetParent());
}

TEST(Transformable, NeverParentedObjectIsPlacedAtItsFirstRecalc) {
    Node parent, child;
    parent.SetLocalMatrix(kParentPlace);
    child.SetLocalMatrix(kChildPlace);   // no parent: stays dirty
    child.SetParent(&parent);
    // An explicit recomputation after parenting uses the parent's current placement.
    child.RecalcTransform();
    ExpectMatrixNear(kChildPlace * kParentPlace, *child.GetMatrix());
}

TEST(Transformable, ReparentedChildKeepsItsWorldMatrixUntilATransformChange) {
    Node first, second, child;
    first.SetLocalMatrix(Matrix4D::Translation(100, 0, 0));
    second.SetLocalMatrix(Matrix4D::Translation(0, 50, 0));
    child.SetParent(&first);
    child.RecalcTransform();
    // Reparenting alone does not mark the child dirty, so the RecalcTransform on the next line
    // keeps the first parent's placement.
    child.SetParent(&second);
    child.RecalcTransform();
    ExpectMatrixNear(Matrix4D::Translation(100, 0, 0), *child.GetMatrix());
    EXPECT_EQ((std::vector<CTransformable*>{&child}), second.GetChildren());
    EXPECT_TRUE(first.GetChildren().empty());
    // Only a transform change (here SetDirty) makes the next recomputation use the new parent.
    child.SetDirty();
    child.RecalcTransform();
    ExpectMatrixNear(Matrix4D::Translation(0, 50, 0), *child.GetMatrix());
}

TEST(Transformable, SetParentRefusesACycle) {
    std::vector<std::string> log;
    // The sink collects one line per refused SetParent.
    vyxLib::SetLogSink([&log](const std::string& line) { log.push_back(line); });
    Node root, child, grandchild;
    child.SetParent(&root);
    grandchild.SetParent(&child);
    struct Case {
        Node* object;
        Node* parent;
    };
    // The three cases are an object as its own parent, the root under its grandchild, and a child
    // under its own child.
    for (const Case& c : {Case{&root, &root}, Case{&root, &grandchild}, Case{&child, &grandchild}}) {
        EXPECT_FALSE(c.object->SetParent(c.parent));
    }
    // Cleared before the test ends, so no later log line reaches the local vector captured by
    // reference.
    vyxLib::SetLogSink(nullptr);
    // Each refusal logs once.
    EXPECT_EQ(3u, log.size());
    EXPECT_EQ(nullptr, root.GetParent());
    EXPECT_EQ(&root, child.GetParent());
    EXPECT_EQ((std::vector<CTransformable*>{&grandchild}), child.GetChildren());
    // The hierarchy still propagates without endless recursion.
    root.SetLocalMatrix(kParentPlace);
    ExpectMatrixNear(kParentPlace, *grandchild.GetMatrix());
}

TEST(Transformable, DeletingAnObjectUnlinksItFromParentAndChildren) {
    Node root, child, sibling;
    // Kept on the heap so that it can be destroyed in the middle of the test.
    auto middle = std::make_unique<Node>();
    middle->SetParent(&root);
    sibling.SetParent(&root);
    child.SetParent(middle.get());
    // Destroying the middle node removes it from root's list and clears child's parent; sibling
    // stays in root's list.
    middle.reset();
    EXPECT_EQ((std::vector<CTransformable*>{&sibling}), root.GetChildren());
    EXPECT_EQ(nullptr, child.GetParent());
    child.SetLocalMatrix(kChildPlace);
    // Now a root, the child's matrix is its local matrix.
    ExpectMatrixNear(kChildPlace, *child.GetMatrix());
    // Deleting a leaf: its parent forgets it.
    auto leaf = std::make_unique<Node>();
    leaf->SetParent(&child);
    leaf.reset();
    EXPECT_TRUE(child.GetChildren().empty());
    root.SetLocalMatrix(kParentPlace);   // walks the children left: must not touch the deleted ones
}

TEST(Transformable, IsItsOwnTransformableWithRadiusZero) {
    Node node;
    CEngineObject* object = &node;
    // Through the base pointer, a transformable returns itself.
    EXPECT_EQ(&node, object->AsTransformable());
    EXPECT_EQ(0.0f, node.GetRadius());
}
