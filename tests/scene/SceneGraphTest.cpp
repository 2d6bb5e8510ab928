#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarDocumentInstance.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/cameras/CVelmarCamera.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Velmar {
namespace {

// A grouping node that also has content: the unit cube in its own space.
class CUnitCubeNode : public CVelmarTransformNode {
 public:
  void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) override {
    CVelmarBoundingBox box;
    box.minimum = {0, 0, 0};
    box.maximum = {1, 1, 1};
    box.UpdateCorners();
    box.isValid = true;
    boxes.push_back(box);
    CVelmarTransformNode::GetBoundingBoxes(boxes, exclusionMask);
  }
};

CUnitCubeNode* CreateCube(CVelmarDocument* document, CVelmarSceneNode* parent,
                          const CVelmarMatrix& matrix) {
  auto* node = new CUnitCubeNode();
  node->AddToDocument(document);
  node->SetParent(parent);
  CVelmarTransform* transform = CreateTransform(document);
  transform->SetMatrix(matrix);
  node->SetTransform(transform);
  return node;
}

CVelmarTransformNode* CreateNode(CVelmarDocument* document, CVelmarSceneNode* parent) {
  CVelmarTransformNode* node = CreateTransformNode(document);
  node->SetParent(parent);
  return node;
}

std::vector<CVelmarSceneNode*> Children(const CVelmarSceneNode* node) {
  std::vector<CVelmarSceneNode*> children;
  node->GetChildren(children);
  return children;
}

std::vector<CVelmarSceneNode*> Roots(const CVelmarDocument* document) {
  std::vector<CVelmarSceneNode*> roots;
  document->GetRootNodes(roots);
  return roots;
}

void ExpectBox(const CVelmarBoundingBox& box, const CVelmar3DVertex& minimum,
               const CVelmar3DVertex& maximum) {
  EXPECT_TRUE(box.isValid);
  for (const auto& [actual, expected] :
       {std::pair{box.minimum, minimum}, std::pair{box.maximum, maximum}}) {
    EXPECT_NEAR(actual.GetX(), expected.GetX(), 1e-12);
    EXPECT_NEAR(actual.GetY(), expected.GetY(), 1e-12);
    EXPECT_NEAR(actual.GetZ(), expected.GetZ(), 1e-12);
  }
}

TEST(SceneGraphTest, NodeMembersAndTypeNames) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* group = CreateTransformNode(document);
  EXPECT_EQ(group->GetDataMembersCount(), 1);
  EXPECT_TRUE(group->IsGeometryHidden());
  EXPECT_EQ(group->GetName(), CVelmarString("Transform~1"));

  CVelmarCamera* camera = CreateCamera(document);
  EXPECT_EQ(camera->GetDataMembersCount(), 2);
  EXPECT_FALSE(camera->IsGeometryHidden());
  int code = 0;
  CVelmarString name;
  auto* hide = static_cast<bool*>(camera->GetDataMemberInfo(1, &code, &name, false));
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(code, kDataMemberBool);
  EXPECT_EQ(name, CVelmarString("Hide Geometry"));
  *hide = true;
  EXPECT_TRUE(camera->IsGeometryHidden());
  EXPECT_EQ(group->GetDataMemberInfo(1, &code, &name, false), nullptr);

  const std::pair<int, const char*> kinds[] = {
      {0, "Part"}, {1, "Assembly"}, {2, "Transform"}, {7, "Node"}, {-1, "Node"}};
  for (const auto& [kind, typeName] : kinds) {
    group->SetNodeKind(kind);
    EXPECT_EQ(group->GetTypeName(), CVelmarString(typeName)) << kind;
  }
}

TEST(SceneGraphTest, ParentsChildrenAndRoots) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* root = CreateNode(document, nullptr);
  CVelmarTransformNode* a = CreateNode(document, root);
  CVelmarTransformNode* b = CreateNode(document, root);
  CVelmarTransformNode* c = CreateNode(document, root);
  CVelmarCamera* camera = CreateCamera(document);
  EXPECT_EQ(Children(root), (std::vector<CVelmarSceneNode*>{a, b, c}));
  EXPECT_EQ(a->GetParent(false), root);

  const CVelmarID parentId = a->SetParent(root);
  EXPECT_EQ(parentId, root->GetID());
  EXPECT_EQ(Children(root), (std::vector<CVelmarSceneNode*>{b, c, a}))
      << "setting the same parent moves the node to the end";

  b->SetParent(c);
  EXPECT_EQ(Children(root), (std::vector<CVelmarSceneNode*>{c, a}));
  EXPECT_EQ(Children(c), (std::vector<CVelmarSceneNode*>{b}));

  // Cameras come first in the node order.
  EXPECT_EQ(Roots(document), (std::vector<CVelmarSceneNode*>{camera, root}));
  EXPECT_TRUE(a->SetParent(nullptr).IsNull());
  EXPECT_EQ(Roots(document), (std::vector<CVelmarSceneNode*>{camera, root, a}));
}

TEST(SceneGraphTest, SharedTransformsCountLinks) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransform* shared = CreateTransform(document);
  shared->SetMatrix(Translation(1, 2, 3));
  shared->SetName("shared");
  CVelmarTransformNode* first = CreateNode(document, nullptr);
  CVelmarTransformNode* second = CreateNode(document, nullptr);
  first->SetTransform(shared);
  second->SetTransform(shared);
  EXPECT_EQ(shared->GetUserCount(), 2);
  EXPECT_EQ(shared->GetUsers().size(), 2U);

  const CVelmarTransform* copy = shared->CloneInto(document);
  EXPECT_EQ(copy->GetUserCount(), 0);
  EXPECT_TRUE(copy->GetUsers().empty());
  EXPECT_EQ(copy->GetMatrix(), shared->GetMatrix());
  EXPECT_EQ(copy->GetName(), CVelmarString("shared"));
  EXPECT_NE(copy->GetID(), shared->GetID());

  CVelmarTransform* other = CreateTransform(document);
  first->SetTransform(other);
  EXPECT_EQ(shared->GetUserCount(), 1);
  EXPECT_EQ(shared->GetUsers().count(second->GetID()), 1U);
  EXPECT_EQ(shared->GetUsers().count(first->GetID()), 0U);
  EXPECT_EQ(second->GetTransform(), shared);
  EXPECT_EQ(first->GetTransform(), other);
  EXPECT_EQ(other->GetUserCount(), 1);

  first->SetTransform(nullptr);
  EXPECT_EQ(first->GetTransform(), nullptr);
  EXPECT_EQ(other->GetUserCount(), 0);
}

TEST(SceneGraphTest, TransformOfMainDocumentIsCopiedIntoOtherDocuments) {
  CVelmarDocument* mainDocument = CVelmarContext::Instance().GetMainDocument();
  CVelmarTransform* template_ = CreateTransform(mainDocument);
  template_->SetMatrix(Scale(2, 2, 2));
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* node = CreateNode(document, nullptr);
  node->SetTransform(template_);
  ASSERT_NE(node->GetTransform(), nullptr);
  EXPECT_NE(node->GetTransform(), template_);
  EXPECT_EQ(node->GetTransform()->GetDocument(), document);
  EXPECT_EQ(node->GetTransform()->GetMatrix(), template_->GetMatrix());
  EXPECT_EQ(template_->GetUserCount(), 0);
}

TEST(SceneGraphTest, DeletionPropagatesAlongLiveLinks) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* parent = CreateNode(document, nullptr);
  CVelmarTransformNode* child = CreateNode(document, parent);
  CVelmarTransformNode* grandchild = CreateNode(document, child);
  CVelmarTransform* transform = CreateTransform(document);
  child->SetTransform(transform);

  parent->SetDeleted(true);
  EXPECT_TRUE(child->IsDeleted());
  EXPECT_TRUE(child->IsAutoDeleted());
  EXPECT_TRUE(grandchild->IsDeleted()) << "deletion goes down the whole subtree";
  EXPECT_TRUE(transform->IsDeleted()) << "a transform used only by deleted nodes is deleted";

  parent->SetDeleted(false);
  EXPECT_FALSE(child->IsDeleted());
  EXPECT_FALSE(grandchild->IsDeleted());
  EXPECT_FALSE(transform->IsDeleted());

  grandchild->SetDeleted(true);
  parent->SetDeleted(true);
  parent->SetDeleted(false);
  EXPECT_TRUE(grandchild->IsDeleted()) << "a directly deleted node is not restored";
  EXPECT_FALSE(child->IsDeleted());
}

TEST(SceneGraphTest, ChildOfTwoLiveParentsSurvivesOneDeletion) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarDocument* other = CVelmarDocument::Create(true);
  CVelmarTransformNode* parent = CreateNode(document, nullptr);
  CVelmarTransformNode* child = CreateNode(document, parent);
  // Duplicate gives a second instance that lists the same children.
  CVelmarDocumentInstance* instance = CreateDocumentInstance(document);
  child->SetParent(instance);
  const CVelmarDocumentInstance* twin = instance->Duplicate(other);
  EXPECT_EQ(Children(twin), (std::vector<CVelmarSceneNode*>{child}));
  instance->SetDeleted(true);
  EXPECT_FALSE(child->IsDeleted()) << "the twin still lists the child";
  EXPECT_EQ(Children(parent).size(), 0U);
}

TEST(SceneGraphTest, WorldMatrixMultipliesFromOutermostAncestor) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* root = CreateNode(document, nullptr);
  CVelmarTransformNode* middle = CreateNode(document, root);
  CVelmarTransformNode* leaf = CreateNode(document, middle);
  CVelmarTransform* translate = CreateTransform(document);
  translate->SetMatrix(Translation(1, 0, 0));
  CVelmarTransform* scale = CreateTransform(document);
  scale->SetMatrix(Scale(2, 2, 2));
  CVelmarTransform* lift = CreateTransform(document);
  lift->SetMatrix(Translation(0, 0, 5));
  root->SetTransform(translate);
  middle->SetTransform(scale);
  leaf->SetTransform(lift);

  std::vector<CVelmarSceneNode*> chain;
  leaf->GetAncestorChain(chain);
  EXPECT_EQ(chain, (std::vector<CVelmarSceneNode*>{root, middle, leaf}));

  CVelmar3DVertex p(1, 0, 0);
  p.TransformPoint(leaf->GetWorldMatrix(false));
  EXPECT_EQ(p, CVelmar3DVertex(3, 0, 0)) << "scale first, then translate";
  CVelmar3DVertex q(0, 0, 0);
  q.TransformPoint(leaf->GetWorldMatrix(true));
  EXPECT_EQ(q, CVelmar3DVertex(1, 0, 10));
  EXPECT_EQ(root->GetWorldMatrix(false), CVelmarMatrix());
}

TEST(SceneGraphTest, BoundingBoxOfDocument) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* root = CreateNode(document, nullptr);
  CVelmarTransform* rootTransform = CreateTransform(document);
  rootTransform->SetMatrix(Translation(10, 0, 0));
  root->SetTransform(rootTransform);
  CreateCube(document, root, Scale(2, 3, 4));
  CUnitCubeNode* moved = CreateCube(document, root, Translation(0, -5, 0));
  CUnitCubeNode* hidden = CreateCube(document, root, Translation(100, 100, 100));
  hidden->SetHidden(true);
  CUnitCubeNode* deleted = CreateCube(document, moved, Translation(-100, 0, 0));
  deleted->SetDeleted(true);

  ExpectBox(document->GetBoundingBox(0), {10, -5, 0}, {12, 3, 4});
  EXPECT_EQ(document->GetBoundingBox(0).GetCenter(), CVelmar3DVertex(11, -1, 2));

  root->SetHidden(true);
  const CVelmarBoundingBox none = document->GetBoundingBox(0);
  EXPECT_FALSE(none.isValid) << "hidden roots give the empty box";
  EXPECT_EQ(none.minimum, CVelmar3DVertex(1.79769313e+308, 1.79769313e+308, 1.79769313e+308));
  EXPECT_EQ(none.maximum, CVelmar3DVertex(-1.79769313e+308, -1.79769313e+308, -1.79769313e+308));
}

TEST(SceneGraphTest, DocumentInstancesPlaceTheirDocument) {
  CVelmarDocument* part = CVelmarDocument::Create(true);
  CreateCube(part, nullptr, Translation(1, 1, 1));
  CVelmarDocument* assembly = CVelmarDocument::Create(true);
  CVelmarTransformNode* group = CreateNode(assembly, nullptr);
  CVelmarDocumentInstance* instance = CreateDocumentInstance(assembly);
  instance->SetParent(group);
  instance->SetDocument(part);
  CVelmarTransform* placement = CreateTransform(assembly);
  placement->SetMatrix(Translation(0, 0, 10));
  instance->SetTransform(placement);

  ExpectBox(assembly->GetBoundingBox(0), {1, 1, 11}, {2, 2, 12});
  EXPECT_FALSE(assembly->GetBoundingBox(kKindDocumentInstance).isValid);

  std::vector<CVelmarSceneNode*> nodes;
  assembly->GetNodes(nodes, true);
  ASSERT_EQ(nodes.size(), 3U);
  EXPECT_EQ(nodes[1], instance);
  EXPECT_EQ(nodes[2]->GetDocument(), part);

  // A node of the part finds its way up through the instance.
  std::vector<CVelmarSceneNode*> chain;
  nodes[2]->GetAncestorChain(chain);
  EXPECT_EQ(chain, (std::vector<CVelmarSceneNode*>{group, instance, nodes[2]}));
  CVelmar3DVertex origin;
  origin.TransformPoint(nodes[2]->GetWorldMatrix(true));
  EXPECT_EQ(origin, CVelmar3DVertex(1, 1, 11));

  // Deleting the last instance deletes the part's roots; undeleting restores them.
  instance->SetDeleted(true);
  EXPECT_TRUE(nodes[2]->IsDeleted());
  instance->SetDeleted(false);
  EXPECT_FALSE(nodes[2]->IsDeleted());

  instance->SetDocument(nullptr);
  std::vector<CVelmarDocumentInstance*> instances;
  part->GetInstances(instances);
  EXPECT_TRUE(instances.empty());
  EXPECT_FALSE(assembly->GetBoundingBox(0).isValid);
}

TEST(SceneGraphTest, CyclesEndEveryWalk) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CUnitCubeNode* cube = CreateCube(document, nullptr, CVelmarMatrix());
  CVelmarDocumentInstance* self = CreateDocumentInstance(document);
  self->SetParent(cube);
  self->SetDocument(document);
  CVelmarTransformNode* a = CreateNode(document, nullptr);
  CVelmarTransformNode* b = CreateNode(document, a);
  a->SetParent(b);
  b->SetParent(a);

  std::vector<CVelmarSceneNode*> nodes;
  document->GetNodes(nodes, true);
  EXPECT_EQ(nodes.size(), 4U);
  ExpectBox(document->GetBoundingBox(0), {0, 0, 0}, {1, 1, 1});
  std::vector<CVelmarBoundingBox> boxes;
  a->GetBoundingBoxes(boxes, 0);
  EXPECT_TRUE(boxes.empty());
  std::vector<CVelmarSceneNode*> chain;
  a->GetAncestorChain(chain);
  EXPECT_EQ(chain.size(), 2U);
  std::set<CVelmarEntity*> collected;
  document->CollectNodes(collected, kKindTransformNode | kKindDocumentInstance);
  EXPECT_EQ(collected.size(), 2U);
  EXPECT_TRUE(document->ImportReferences(nullptr, kKindTransform));
  EXPECT_NE(a->CopyInto(nullptr, nullptr), nullptr);
  self->SetDeleted(true);
  self->SetDeleted(false);
  EXPECT_FALSE(cube->IsDeleted());
}

TEST(SceneGraphTest, CopyIntoAndDuplicate) {
  CVelmarDocument* source = CVelmarDocument::Create(true);
  CVelmarTransformNode* root = CreateNode(source, nullptr);
  root->SetName("root");
  root->SetNodeKind(0);
  root->SetHidden(true);
  CVelmarTransform* transform = CreateTransform(source);
  transform->SetMatrix(Translation(1, 2, 3));
  root->SetTransform(transform);
  CVelmarTransformNode* child = CreateNode(source, root);
  child->SetName("child");
  CVelmarTransformNode* gone = CreateNode(source, root);
  gone->SetDeleted(true);
  CVelmarTransformNode* deletedRoot = CreateNode(source, nullptr);
  deletedRoot->SetDeleted(true);

  CVelmarDocument* copy = source->Duplicate();
  EXPECT_EQ(CVelmarContext::Instance().GetCurrentDocument(), copy);
  const std::vector<CVelmarSceneNode*> roots = Roots(copy);
  ASSERT_EQ(roots.size(), 1U);
  const CVelmarSceneNode* rootCopy = roots[0];
  EXPECT_EQ(rootCopy->GetName(), CVelmarString("root"));
  EXPECT_EQ(rootCopy->GetNodeKind(), 0);
  EXPECT_TRUE(rootCopy->IsHidden());
  EXPECT_EQ(rootCopy->GetTransform(), transform) << "the copy links the source's transform";
  EXPECT_EQ(transform->GetUserCount(), 2);
  const std::vector<CVelmarSceneNode*> children = Children(rootCopy);
  ASSERT_EQ(children.size(), 1U) << "deleted nodes are not copied";
  EXPECT_EQ(children[0]->GetName(), CVelmarString("child"));
  EXPECT_EQ(children[0]->GetDocument(), copy);
  ASSERT_NE(child->GetTransform(), nullptr) << "a node without transform gets one when copied";
  EXPECT_EQ(child->GetTransform()->GetMatrix(), CVelmarMatrix());
  EXPECT_EQ(deletedRoot->CopyInto(copy, nullptr), nullptr);

  // Importing moves the transforms into the target document, one copy per transform.
  EXPECT_TRUE(copy->ImportReferences(copy, kKindTransform));
  ASSERT_NE(rootCopy->GetTransform(), nullptr);
  EXPECT_EQ(rootCopy->GetTransform()->GetDocument(), copy);
  EXPECT_EQ(rootCopy->GetTransform()->GetMatrix(), Translation(1, 2, 3));
  EXPECT_EQ(transform->GetUserCount(), 1);
  EXPECT_FALSE(copy->ImportReferences(copy, kKindGeometry));
}

TEST(SceneGraphTest, CollectNodesByKindMask) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* root = CreateNode(document, nullptr);
  CVelmar3DObject* object = Create3DObject(document);
  object->SetParent(root);
  CVelmarGeometry* geometry = CreateGeometry(document);
  object->SetGeometry(geometry);
  CVelmarTransform* transform = CreateTransform(document);
  object->SetTransform(transform);

  std::set<CVelmarEntity*> nodes;
  document->CollectNodes(nodes, kKind3DObject | kKindTransformNode);
  EXPECT_EQ(nodes, (std::set<CVelmarEntity*>{root, object}));
  std::set<CVelmarEntity*> geometries;
  document->CollectNodes(geometries, kKindGeometry);
  EXPECT_EQ(geometries, (std::set<CVelmarEntity*>{geometry}));
  std::set<CVelmarEntity*> transforms;
  document->CollectNodes(transforms, kKindTransform);
  EXPECT_EQ(transforms, (std::set<CVelmarEntity*>{transform}));
  transforms.clear();
  document->CollectNodes(transforms, kKindTransform);
  EXPECT_TRUE(transforms.empty()) << "a transform is collected once per process";
}

TEST(SceneGraphTest, SetAllRootsDeletedRestoresOnlyWhatItDeleted) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* first = CreateNode(document, nullptr);
  CVelmarTransformNode* second = CreateNode(document, nullptr);
  second->SetDeleted(true);
  document->SetAllRootsDeleted(true);
  EXPECT_TRUE(first->IsDeleted());
  EXPECT_TRUE(first->IsAutoDeleted());
  document->SetAllRootsDeleted(false);
  EXPECT_FALSE(first->IsDeleted());
  EXPECT_TRUE(second->IsDeleted());
}

}  // namespace
}  // namespace Velmar
