/*
 * Tests the document, which keeps one list of entities per kind, and the process-wide context that
 * tracks the main and current documents. A document made with defaults holds one entity per kind
 * at index 0, named from its type name and carrying a null ID; entities added later take the next
 * index and a name built the same way. IDs resolve through the document's UUID, kind and index,
 * and Clear destroys every list in a fixed order while nulling the IDs that point into it. The
 * context finds documents by UUID and keeps a stable UUID remapping.
 */
#include "scene/CVelmarDocument.h"

#include "geometry/CVelmarImage.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Velmar {
namespace {

struct KindRow {
  int kind;
  const char* typeName;
};

// Each kind paired with the type name its default entity reports; several kinds share "Transform"
// or "UnKnown", so the name alone does not identify the kind.
const KindRow kKinds[] = {
    {kKind3DObject, "3DGeom"},
    {kKindCamera, "Transform"},
    {kKindMaterial, "Material"},
    {kKindGeometry, "UnKnown"},
    {kKindPolygonsTable, "UnKnown"},
    {kKindTextureCoordinatesTable, "UnKnown"},
    {kKindTransform, "Transform"},
    {kKindVerticiesNormalsTable, "UnKnown"},
    {kKindVerticiesTable, "UnKnown"},
    {kKindImage, "UnKnown"},
    {kKindTransformNode, "Transform"},
    {kKindDocumentInstance, "Assembly"},
    {kKindDecal, "Decal"},
    {kKindLight, "Light"},
    {kKindBSpline, "BSPLINE"},
    {kKindLightSource, "Light Source"},
    {kKindChar3D, "3DChar"},
    {kKindString3D, "3DString"},
    {kKindString3DInfo, "String3DInfo"},
};

TEST(CVelmarDocumentTest, DefaultsHoldOneUnreferencedEntityPerKind) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  for (const KindRow& row : kKinds) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(document->GetEntityCount(row.kind), 1);
    CVelmarEntity* entity = document->GetEntity(row.kind, 0);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetType(), row.kind);
    EXPECT_STREQ(entity->GetTypeName().ToNarrow(), row.typeName);
    // A default entity's name is its type name plus "~0", its index.
    EXPECT_EQ(entity->GetName(), CVelmarString(row.typeName) + "~0");
    EXPECT_TRUE(entity->GetID().IsNull());
    // Default entities carry a null ID yet still report their document.
    EXPECT_EQ(entity->GetDocument(), document) << "a null own ID still names its document";
    EXPECT_EQ(document->GetEntity(row.kind, 1), nullptr);
  }
  EXPECT_EQ(document->GetCurrentCamera(), nullptr);
  // 0, 3, a negative value and high single bits are not kinds here, so lookups find nothing and
  // count zero.
  for (const int notAKind : {0, 3, -1, 1 << 19, 1 << 30}) {
    EXPECT_EQ(document->GetEntity(notAKind, 0), nullptr);
    EXPECT_EQ(document->GetEntityCount(notAKind), 0);
  }
}

TEST(CVelmarDocumentTest, AddingEntitiesNamesAndIdentifiesThem) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  // Both go after the default at index 0, so the first takes index 1 and the name "Transform~1";
  // the second is renamed afterwards and keeps the new name.
  CVelmarTransformNode* first = CreateTransformNode(document);
  CVelmarTransformNode* second = CreateTransformNode(document);
  second->SetName("kept");
  EXPECT_STREQ(first->GetName().ToNarrow(), "Transform~1");
  EXPECT_EQ(first->GetDocument(), document);
  const CVelmarID id = first->GetID();
  EXPECT_EQ(id.GetIndex(), 1);
  EXPECT_EQ(id.GetKind(), kKindTransformNode);
  EXPECT_EQ(id.GetDocumentUuid(), document->GetUuid());
  // GetID returns an inactive copy, which still resolves to the entity.
  EXPECT_TRUE(id.IsInactive()) << "GetID hands out an inactive copy";
  EXPECT_EQ(id.Resolve(), first);
  EXPECT_EQ(second->GetID().Resolve(), second);
  EXPECT_STREQ(second->GetName().ToNarrow(), "kept");

  // An entity added with no document goes to the current one.
  CVelmarTransform* transform = CreateTransform(nullptr);
  EXPECT_EQ(transform->GetDocument(), CVelmarContext::Instance().GetCurrentDocument());
  // A null entity is rejected with 0.
  EXPECT_EQ(document->AddEntity(nullptr), 0);

  // The name is the entity's one data member, and writing through it renames the entity.
  EXPECT_EQ(transform->GetDataMembersCount(), 1);
  int code = 0;
  CVelmarString member;
  // The returned pointer is the entity's own name string, so writing through it renames the entity
  // directly.
  auto* storage = static_cast<CVelmarString*>(transform->GetDataMember(0, code, member, false));
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(code, kDataMemberString);
  EXPECT_STREQ(member.ToNarrow(), "Name");
  *storage = "renamed";
  EXPECT_STREQ(transform->GetName().ToNarrow(), "renamed");
  EXPECT_EQ(transform->GetDataMember(1, code, member, false), nullptr);
}

TEST(CVelmarDocumentTest, DefaultImageIsCreatedOnceOnDemand) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  // The first call creates an image at index 1 beside the default at index 0, sized 1280 by 720;
  // later calls return the same image.
  CVelmarImage* image = document->GetDefaultImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetID().GetIndex(), 1);
  EXPECT_EQ(document->GetDefaultImage(), image);
  EXPECT_EQ(document->GetEntityCount(kKindImage), 2);
  EXPECT_EQ(image->GetWidth(), 1280u);
  EXPECT_EQ(image->GetHeight(), 720u);

  // Once another image is added, the default image is the newest one rather than the first made.
  CVelmarImage* newer = CreateImage(document);
  EXPECT_EQ(document->GetDefaultImage(), newer);
}

// An entity of any kind that logs its destruction.
class Probe : public CVelmarEntity {
 public:
  // Reports any kind through GetType, so one class can fill every list; the destructor logs the
  // kind so the test can read the destruction order.
  Probe(int kind, std::vector<int>* log) : m_kind(kind), m_log(log) {}
  ~Probe() override { m_log->push_back(m_kind); }
  int GetType() const override { return m_kind; }

 private:
  int m_kind;
  std::vector<int>* m_log;
};

TEST(CVelmarDocumentTest, ClearDestroysListByListAndClearsReferences) {
  // Without defaults the lists start empty, so each holds exactly the two probes added below.
  CVelmarDocument* document = CVelmarDocument::Create(false);
  std::vector<int> log;
  std::vector<CVelmarID> ids;
  for (const KindRow& row : kKinds) {
    for (int copy = 0; copy < 2; ++copy) {
      auto* probe = new Probe(row.kind, &log);
      probe->AddToDocument(document);
      // Only the second probe's ID is kept, and resolving it below registers it with its target.
      if (copy == 1) {  // the entity at index 0 is never referenced
        ids.push_back(probe->GetID());
      }
    }
  }
  for (const CVelmarID& id : ids) {
    ASSERT_NE(id.Resolve(), nullptr);
  }
  // A reference that was never resolved has no target to be cleared by; it must not dangle.
  CVelmarID unresolved;
  unresolved.Set(document->GetUuid(), kKindImage, 1);

  document->Clear();

  // Clear empties the lists in this order, which differs from the order of kKinds; both probes of
  // a list go before the next list starts.
  const int clearOrder[] = {kKindCamera,
                            kKind3DObject,
                            kKindGeometry,
                            kKindMaterial,
                            kKindTextureCoordinatesTable,
                            kKindTransform,
                            kKindImage,
                            kKindVerticiesTable,
                            kKindVerticiesNormalsTable,
                            kKindPolygonsTable,
                            kKindTransformNode,
                            kKindDocumentInstance,
                            kKindDecal,
                            kKindLightSource,
                            kKindLight,
                            kKindBSpline,
                            kKindChar3D,
                            kKindString3D,
                            kKindString3DInfo};
  std::vector<int> expected;
  for (const int kind : clearOrder) {
    expected.insert(expected.end(), {kind, kind});
  }
  EXPECT_EQ(log, expected);
  // Resolved IDs are nulled by Clear, so they neither resolve nor dangle.
  for (const CVelmarID& id : ids) {
    EXPECT_TRUE(id.IsNull());
    EXPECT_EQ(id.Resolve(), nullptr);
  }
  EXPECT_EQ(unresolved.Resolve(), nullptr);
  for (const KindRow& row : kKinds) {
    EXPECT_EQ(document->GetEntityCount(row.kind), 0);
  }
}

TEST(CVelmarContextTest, MainAndCurrentDocuments) {
  CVelmarContext& context = CVelmarContext::Instance();
  // The main document is created once and kept, and it has defaults, unlike the documents these
  // tests create with false.
  CVelmarDocument* main = context.GetMainDocument();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(context.GetMainDocument(), main);
  EXPECT_EQ(main->GetEntityCount(kKindTransform), 1) << "the main document has its defaults";
  EXPECT_EQ(context.FindDocument(main->GetUuid()), main);
  // Neither the nil UUID nor a freshly made one finds a document.
  EXPECT_EQ(context.FindDocument(CVelmarUuid()), nullptr);
  EXPECT_EQ(context.FindDocument(CVelmarUuid::Create()), nullptr);

  // Creating a document makes it the current one.
  CVelmarDocument* created = CVelmarDocument::Create(false);
  EXPECT_EQ(context.GetCurrentDocument(), created);
  EXPECT_EQ(created->GetEntityCount(kKindTransform), 0);
  EXPECT_NE(created->GetUuid(), main->GetUuid());
  EXPECT_EQ(context.GetCurrentVersion(), 10027);
}

// Runs in a fresh process, so the context is created by this test.
TEST(CVelmarContextDeathTest, FirstUseCreatesOnlyTheMainDocument) {
  // The threadsafe style re-runs the test binary for the child, so the statement starts with no
  // context; the result travels in the exit code because failed expectations in the child do not
  // reach the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passes only when the child exits with 0, which needs every check folded into ok.
  EXPECT_EXIT(
      {
        CVelmarContext& context = CVelmarContext::Instance();
        CVelmarDocument* main = context.GetMainDocument();
        // Creating the main document left the current document unset, so asking for it creates
        // a new document with defaults.
        CVelmarDocument* current = context.GetCurrentDocument();
        const bool ok = main != nullptr && current != nullptr && current != main &&
                        current->GetEntityCount(kKindImage) == 1 &&
                        context.GetCurrentDocument() == current &&
                        context.GetMainDocument() == main && context.GetReadVersion() == 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CVelmarContextTest, RemapUuidIsStablePerInput) {
  CVelmarContext& context = CVelmarContext::Instance();
  const CVelmarUuid stored = CVelmarUuid::Create();
  const CVelmarUuid other = CVelmarUuid::Create();
  // RemapUuid gives a new non-nil UUID for an input, the same one on every later call, and a
  // different one for a different input.
  const CVelmarUuid mapped = context.RemapUuid(stored);
  EXPECT_NE(mapped, stored);
  EXPECT_FALSE(mapped.IsNil());
  EXPECT_EQ(context.RemapUuid(stored), mapped);
  EXPECT_NE(context.RemapUuid(other), mapped);
}

}  // namespace
}  // namespace Velmar
