/*
 * Checks how scene records are written to and read back from an in-memory stream, across the
 * current format and older read versions. Each RecordCase pairs a factory for a filled record with
 * one for an empty target, and the shared test helpers write the first and read into the second.
 * Most other tests build a stream by hand in an older layout, set the read version with a
 * ReadVersionScope and read it back. They then check what was restored and that the stream was
 * consumed exactly. All entities that tests create live in the single document that Document()
 * returns, so their IDs carry that document's UUID.
 */
#include "MemoryStream.h"
#include "scene/CVelmarBehavior.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarDocumentInstance.h"
#include "scene/CVelmarNormal.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/cameras/CVelmarBasicCamera.h"
#include "scene/cameras/CVelmarCamera.h"
#include "scene/helpers/CVelmarHelper.h"
#include "scene/helpers/CVelmarHelper3DPoint.h"
#include "scene/helpers/CVelmarHelperXYZAxes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmar {
namespace {

using test::CMemoryStream;
using test::ReadVersionScope;
using test::Record;
using test::RecordFactory;
using test::RecordOf;

// Both factories are called anew by the helpers, so every run works on newly built objects rather
// than on state left over from an earlier case.
struct RecordCase {
  std::string name;
  RecordFactory original;
  RecordFactory fresh;
};

// The document is created on the first call and kept for the rest of the test binary, so entities
// made by different tests accumulate in it.
CVelmarDocument* Document() {
  static CVelmarDocument* const kDocument = CVelmarDocument::Create(true);
  return kDocument;
}

// Sets every link a node can write: a parent, a transform with its own matrix, a child node, a
// child camera and two helpers, the second with axes data and its flag set. The read test below
// relies on that order when it inspects helper index 1.
CVelmarTransformNode* NodeWithLinks() {
  CVelmarTransformNode* node = CreateTransformNode(Document());
  node->SetName("Group");
  node->SetHidden(true);
  node->SetReserved(true);
  node->SetNodeKind(7);
  node->SetNodeMatrix(Translation(1, 2, 3));
  node->SetParent(CreateTransformNode(Document()));
  CVelmarTransform* transform = CreateTransform(Document());
  transform->SetMatrix(Scale(2, 3, 4));
  node->SetTransform(transform);
  CreateTransformNode(Document())->SetParent(node);
  CreateCamera(Document())->SetParent(node);
  auto point = CVelmarRef<CVelmarHelper>(new CVelmarHelper());
  auto axes = CVelmarRef<CVelmarHelper>(new CVelmarHelper());
  axes->SetHelperData(CreateHelperData("CVelmarHelperXYZAxes"));
  axes->SetFlag(true);
  node->AddHelper(point);
  node->AddHelper(axes);
  return node;
}

// The entity record as data older than version 10022 held it: own ID, deleted, name.
void WriteOldEntityRecord(CVelmarStream& stream, const CVelmarEntity& entity) {
  // The ASSERT macros return only from this helper, which is why it returns void; a caller keeps
  // running after a failed write unless it checks for fatal failures.
  ASSERT_TRUE(WriteID(stream, entity.GetID()));
  ASSERT_TRUE(stream.WriteBool(entity.IsDeleted()));
  ASSERT_TRUE(stream.WriteString(entity.GetName()));
}

// The vertex holds 1e300, so a round trip must carry a value close to the limit of the double
// range without change.
std::vector<RecordCase> CoreCases() {
  return {
      {"vertex", [] { return RecordOf(std::make_shared<CVelmar3DVertex>(1.5, -2, 1e300)); },
       [] { return RecordOf(std::make_shared<CVelmar3DVertex>()); }},
      {"normal",
       [] {
         return RecordOf(
             std::make_shared<CVelmarNormal>(CVelmar3DVertex(1, 2, 3), CVelmar3DVertex(0, 1, 0)));
       },
       [] { return RecordOf(std::make_shared<CVelmarNormal>()); }},
      {"bounding box",
       [] {
         // The box has no RecordOf overload, so its free write and read functions are wrapped by
         // hand; the lambdas capture the shared pointer, which keeps the box alive for as long as
         // the Record exists.
         auto box = std::make_shared<CVelmarBoundingBox>();
         box->Extend({1, 2, 3});
         box->Extend({-1, 0, 5});
         box->UpdateCorners();
         // The flag is set explicitly so the written record carries a valid box alongside the
         // corners that UpdateCorners computed.
         box->isValid = true;
         return Record{[box](CVelmarStream& s) { return WriteBoundingBox(s, *box); },
                       [box](CVelmarStream& s) { return ReadBoundingBox(s, *box); }};
       },
       [] {
         auto box = std::make_shared<CVelmarBoundingBox>();
         return Record{[box](CVelmarStream& s) { return WriteBoundingBox(s, *box); },
                       [box](CVelmarStream& s) { return ReadBoundingBox(s, *box); }};
       }},
      {"transform with users",
       [] {
         // Two nodes take this transform, so the record has a non-empty user list to write and
         // restore.
         CVelmarTransform* transform = CreateTransform(Document());
         transform->SetMatrix(Translation(4, 5, 6));
         transform->SetSecondMatrix(Scale(7, 8, 9));
         CreateTransformNode(Document())->SetTransform(transform);
         CreateTransformNode(Document())->SetTransform(transform);
         return RecordOf(transform);
       },
       [] { return RecordOf(CreateTransform(Document())); }},
      {"scene node with links and helpers", [] { return RecordOf(NodeWithLinks()); },
       [] { return RecordOf(CreateTransformNode(Document())); }},
      {"document instance",
       [] {
         // The instance points at a second document, so the written record holds a link that
         // crosses documents.
         CVelmarDocumentInstance* instance = CreateDocumentInstance(Document());
         instance->SetDocument(CVelmarDocument::Create(false));
         return RecordOf(instance);
       },
       [] { return RecordOf(CreateDocumentInstance(Document())); }},
      {"camera",
       [] {
         CVelmarCamera* camera = CreateCamera(Document());
         camera->SetTargetDistance(12.5);
         camera->GetProjection().window = {1, 2, 3, 4};
         camera->GetProjection().projectionKind = 3;
         camera->GetProjection().fieldOfView = 35;
         return RecordOf(camera);
       },
       [] { return RecordOf(CreateCamera(Document())); }},
      {"basic camera",
       [] {
         auto camera = std::make_shared<CVelmarBasicCamera>();
         camera->LookAt(true, {3, 4, 5}, {0, -10, 2});
         camera->GetProjection().aspectRatio = 1.5;
         return RecordOf(camera);
       },
       [] { return RecordOf(std::make_shared<CVelmarBasicCamera>()); }},
      {"helper with axes",
       [] {
         auto helper = std::make_shared<CVelmarHelper>();
         helper->SetHelperData(CreateHelperData("CVelmarHelperXYZAxes"));
         helper->SetListPosition(4);
         return RecordOf(helper);
       },
       [] { return RecordOf(std::make_shared<CVelmarHelper>()); }},
      {"3D point helper data",
       [] {
         auto point = std::make_shared<CVelmarHelper3DPoint>();
         point->SetPosition({1, 2, 3});
         point->SetColor({0.1, 0.2, 0.3, 0.4});
         point->SetSize(2.5);
         point->SetMatrix(RotationX(0.5));
         point->SetFlag(true);
         return RecordOf(point);
       },
       [] { return RecordOf(std::make_shared<CVelmarHelper3DPoint>()); }},
  };
}

// SCOPED_TRACE adds the case name to any failure message, since all cases share one loop.
TEST(StreamTest, EveryCoreRecordRoundTripsAtTheCurrentVersion) {
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  for (const RecordCase& row : CoreCases()) {
    SCOPED_TRACE(row.name);
    test::ExpectRoundTrip(row.original, row.fresh);
  }
}

// Uses the same cases as the round-trip test, so every record type gets the failure check as well.
TEST(StreamTest, EveryFailingStreamOperationIsReported) {
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  for (const RecordCase& row : CoreCases()) {
    SCOPED_TRACE(row.name);
    test::ExpectEveryStreamFailureReported(row.original, row.fresh);
  }
}

TEST(StreamTest, NodeReadRestoresLinksUnresolvedAndActive) {
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  CVelmarTransformNode* original = NodeWithLinks();
  CMemoryStream stream;
  ASSERT_TRUE(original->Write(stream));
  // The copy is created outside any document, so nothing it reads can attach to the shared
  // document.
  auto copy = std::make_unique<CVelmarTransformNode>();
  ASSERT_TRUE(copy->Read(stream));
  EXPECT_EQ(copy->GetName(), CVelmarString("Group"));
  EXPECT_TRUE(copy->IsHidden());
  EXPECT_TRUE(copy->IsReserved());
  EXPECT_EQ(copy->GetNodeKind(), 7);
  EXPECT_EQ(copy->GetNodeMatrix(), Translation(1, 2, 3));
  // The IDs name the remapped document, which is not loaded: nothing resolves.
  EXPECT_EQ(copy->GetTransform(), nullptr);
  std::vector<CVelmarSceneNode*> children;
  copy->GetChildren(children);
  EXPECT_TRUE(children.empty());
  // Only the document part of the ID changes on read: the index is kept, and the UUID becomes the
  // remapped form of the writer's document UUID.
  EXPECT_EQ(copy->GetID().GetIndex(), original->GetID().GetIndex());
  EXPECT_EQ(copy->GetID().GetDocumentUuid(),
            CVelmarContext::Instance().RemapUuid(Document()->GetUuid()));
  ASSERT_NE(copy->GetHelpers(), nullptr);
  ASSERT_EQ(copy->GetHelpers()->size(), 2U);
  // The second helper in the copy reports list position 1, its index in the list, although the
  // original never set a position.
  const CVelmarHelper& axes = *(*copy->GetHelpers())[1];
  EXPECT_EQ(axes.GetListPosition(), 1);
  EXPECT_TRUE(axes.GetFlag());
  ASSERT_NE(axes.GetHelperData(), nullptr);
  EXPECT_EQ(axes.GetHelperData()->GetClassName(), CVelmarString("CVelmarHelperXYZAxes"));
}

TEST(StreamTest, NullChildIsLeftOutOfTheCount) {
  CVelmarTransformNode* parent = CreateTransformNode(Document());
  // One real child gives the expected count of 1.
  CreateTransformNode(Document())->SetParent(parent);
  {
    // A node outside any document has a null ID; linking it stores a null child ID.
    CVelmarTransformNode outside;
    // This child's null ID is stored in the parent's link list; the block ends its lifetime before
    // the parent is written.
    outside.SetParent(parent);
  }
  CMemoryStream stream;
  ASSERT_TRUE(parent->Write(stream));
  const auto& values = stream.GetWrittenValues();
  // reserved, hidden, name, has type object, own ID (3), deleted, parent (3), transform (3),
  // then the children count.
  ASSERT_GT(values.size(), 14U);
  // Counting from zero through the listed fields (reserved 0, hidden 1, name 2, type object flag
  // 3, own ID 4 to 6, deleted 7, parent 8 to 10, transform 11 to 13), the children count falls at
  // index 14 and must be 1, not 2.
  EXPECT_TRUE(values[14] == CMemoryStream::Value(std::int32_t{1}));
}

TEST(StreamTest, EntityOfVersionZeroHasItsNameAtTheEnd) {
  // The stream starts with the ID fields: index 5, the UUID as a string and the kind. The deleted
  // flag and the name follow, in that order for version 0.
  const CVelmarUuid stored = CVelmarUuid::Create();
  CMemoryStream stream;
  stream.WriteInt(5);
  stream.WriteString(stored.ToString());
  stream.WriteInt(kKindTransform);
  stream.WriteBool(true);
  stream.WriteString("Old name");
  // Writing does not depend on the read version, so the scope only needs to be in place before
  // Read is called.
  const ReadVersionScope version(0);
  auto transform = std::make_unique<CVelmarTransform>();
  // An old transform record continues with one matrix, the user count and no users.
  for (int i = 0; i < 16; ++i) {
    stream.WriteDouble(i);
  }
  stream.WriteInt(0);
  stream.WriteInt(0);
  ASSERT_TRUE(transform->Read(stream));
  // An unread size of zero shows the version 0 reader took exactly the values written, with no
  // field left over or missing.
  EXPECT_EQ(stream.GetUnreadSize(), 0U);
  EXPECT_EQ(transform->GetName(), CVelmarString("Old name"));
  EXPECT_TRUE(transform->IsDeleted());
  EXPECT_EQ(transform->GetID().GetIndex(), 5);
  EXPECT_EQ(transform->GetID().GetDocumentUuid(), CVelmarContext::Instance().RemapUuid(stored));
  EXPECT_EQ(transform->GetMatrix().Get(3, 3), 15);
  // No second matrix is stored at version 0, so it keeps its default value.
  EXPECT_EQ(transform->GetSecondMatrix(), CVelmarMatrix());
}

TEST(StreamTest, SecondTransformMatrixIsReadFromVersion10009) {
  // The two streams differ only in the second matrix, so each one is fully consumed only when read
  // at the version whose layout it follows.
  CVelmarTransform* original = CreateTransform(Document());
  original->SetMatrix(Translation(1, 0, 0));
  original->SetSecondMatrix(Translation(0, 2, 0));
  CMemoryStream older;
  WriteOldEntityRecord(older, *original);
  ASSERT_TRUE(WriteMatrix(older, original->GetMatrix()));
  older.WriteInt(0);
  older.WriteInt(0);
  CMemoryStream newer;
  WriteOldEntityRecord(newer, *original);
  ASSERT_TRUE(WriteMatrix(newer, original->GetMatrix()));
  ASSERT_TRUE(WriteMatrix(newer, original->GetSecondMatrix()));
  newer.WriteInt(0);
  newer.WriteInt(0);

  struct VersionCase {
    int version;
    CMemoryStream* stream;
    CVelmarMatrix expectedSecond;
  };
  // At 10008 the second matrix stays default; at 10009 it is read from the stream as the
  // translation (0,2,0).
  for (const VersionCase& row : {VersionCase{10008, &older, CVelmarMatrix()},
                                 VersionCase{10009, &newer, Translation(0, 2, 0)}}) {
    SCOPED_TRACE(row.version);
    const ReadVersionScope version(row.version);
    auto copy = std::make_unique<CVelmarTransform>();
    ASSERT_TRUE(copy->Read(*row.stream));
    EXPECT_EQ(row.stream->GetUnreadSize(), 0U);
    EXPECT_EQ(copy->GetMatrix(), Translation(1, 0, 0));
    EXPECT_EQ(copy->GetSecondMatrix(), row.expectedSecond);
  }
}

TEST(StreamTest, UnknownBehaviourIsSkippedByItsSize) {
  // An empty node's record with one behaviour of 5 bytes that no factory can create.
  CMemoryStream handmade;
  handmade.WriteBool(false);
  handmade.WriteBool(false);
  handmade.WriteString("Node");
  handmade.WriteBool(false);
  handmade.WriteInt(0);
  handmade.WriteString("");
  handmade.WriteInt(0);
  handmade.WriteBool(false);
  // Two null IDs, each written as its three fields: an int, an empty UUID string and an int.
  for (int id = 0; id < 2; ++id) {
    handmade.WriteInt(0);
    handmade.WriteString("");
    handmade.WriteInt(0);
  }
  handmade.WriteInt(0);
  handmade.WriteInt(2);
  ASSERT_TRUE(WriteMatrix(handmade, CVelmarMatrix()));
  handmade.WriteBool(true);
  // One behaviour follows: type 77, a size field of 5, then five raw bytes that no reader can
  // interpret.
  handmade.WriteInt(1);
  handmade.WriteInt(77);
  handmade.WriteInt(5);
  handmade.AppendRaw(5, 0xAB);
  // The helper count of 0 ends the node record, and 123 is a sentinel placed after it.
  handmade.WriteInt(0);
  handmade.WriteInt(123);
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  CVelmarTransformNode node;
  ASSERT_TRUE(node.Read(handmade));
  EXPECT_TRUE(node.GetBehaviors().empty());
  EXPECT_EQ(node.GetName(), CVelmarString("Node"));
  std::int32_t after = 0;
  ASSERT_TRUE(handmade.ReadInt(after));
  // Reading the sentinel shows the node reader skipped exactly the five bytes the size named and
  // stopped at the end of its record.
  EXPECT_EQ(after, 123);
}

// A behaviour of a type no factory knows, as a newer writer might add.
class CThreeIntsBehavior : public CVelmarBehavior {
 public:
  // No factory creates type 5, so a reader can only step over this behaviour by its size.
  int GetBehaviorType() const override { return 5; }
  bool Write(CVelmarStream& stream) override {
    // Three 4-byte ints make 12 bytes of payload, the value the size field must hold.
    return stream.WriteInt(1) && stream.WriteInt(2) && stream.WriteInt(3);
  }
  bool Read(CVelmarStream& stream) override {
    std::int32_t value = 0;
    return stream.ReadInt(value) && stream.ReadInt(value) && stream.ReadInt(value);
  }
};

TEST(StreamTest, BehaviourSizeFieldIsItsRealLengthSoReadersCanSkipIt) {
  CVelmarTransformNode* node = CreateTransformNode(Document());
  node->AddBehavior(CVelmarRef<CVelmarBehavior>(new CThreeIntsBehavior()));
  CMemoryStream stream;
  ASSERT_TRUE(node->Write(stream));
  const auto& values = stream.GetWrittenValues();
  // ... behaviour count, type, size, the three ints, helper count.
  ASSERT_GT(values.size(), 7U);
  // With N written values, the helper count is at N-1, the three ints at N-4 to N-2, the size
  // field at N-5 and the type at N-6; size is N-5.
  const std::size_t size = values.size() - 5;
  EXPECT_TRUE(values[size - 1] == CMemoryStream::Value(std::int32_t{5}));
  EXPECT_TRUE(values[size] == CMemoryStream::Value(std::int32_t{12}));
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  CVelmarTransformNode copy;
  // The copy does not know type 5, yet the stream ends up fully read, so the size of 12 was used
  // to skip the payload.
  ASSERT_TRUE(copy.Read(stream));
  EXPECT_EQ(stream.GetUnreadSize(), 0U);
  EXPECT_TRUE(copy.GetBehaviors().empty());
}

TEST(StreamTest, NullTransformUsersAreDroppedBeforeVersion10015) {
  CVelmarTransform* original = CreateTransform(Document());
  CMemoryStream stream;
  WriteOldEntityRecord(stream, *original);
  ASSERT_TRUE(WriteMatrix(stream, CVelmarMatrix()));
  ASSERT_TRUE(WriteMatrix(stream, CVelmarMatrix()));
  // The user count is written as two ints of 2. A null ID and the ID of a real node follow.
  stream.WriteInt(2);
  stream.WriteInt(2);
  ASSERT_TRUE(WriteID(stream, CVelmarID()));
  ASSERT_TRUE(WriteID(stream, CreateTransformNode(Document())->GetID()));
  for (const int readVersion : {10014, 10015}) {
    SCOPED_TRACE(readVersion);
    // Rewinding lets the same bytes be read once under each version.
    stream.Rewind();
    const ReadVersionScope version(readVersion);
    auto copy = std::make_unique<CVelmarTransform>();
    ASSERT_TRUE(copy->Read(stream));
    EXPECT_EQ(copy->GetUserCount(), 2);
    // At 10014 the null user is dropped, leaving 1; from 10015 both IDs are kept.
    EXPECT_EQ(copy->GetUsers().size(), readVersion == 10014 ? 1U : 2U);
  }
}

// The read fails on type object id 7, yet the name is already set and every value has been
// consumed, so a caller can go on reading after the failure.
TEST(StreamTest, TypeObjectNoClassCanCreateFailsTheRead) {
  // Name, has type object, the older list of strings, type object id.
  CMemoryStream stream;
  stream.WriteString("Named");
  stream.WriteBool(true);
  stream.WriteInt(2);
  stream.WriteString("first");
  stream.WriteString("second");
  stream.WriteInt(7);
  const ReadVersionScope version(10026);
  CVelmarDataMembersManager object(CVelmarDataMembersManager::NameStorage::kOwned);
  EXPECT_FALSE(object.Read(stream));
  EXPECT_EQ(object.GetName(), CVelmarString("Named"));
  EXPECT_EQ(stream.GetUnreadSize(), 0U);
  EXPECT_EQ(object.GetTypeObject(), nullptr);
}

TEST(StreamTest, UuidsAreRemappedConsistentlyAndNilStaysNil) {
  const CVelmarUuid stored = CVelmarUuid::Create();
  CMemoryStream stream;
  ASSERT_TRUE(WriteUuid(stream, stored));
  ASSERT_TRUE(WriteUuid(stream, stored));
  ASSERT_TRUE(WriteUuid(stream, CVelmarUuid()));
  CVelmarUuid first;
  CVelmarUuid second;
  // Starting from a non-nil value shows that reading a nil UUID actually overwrites it with nil.
  CVelmarUuid nil = CVelmarUuid::Create();
  ASSERT_TRUE(ReadUuid(stream, first));
  ASSERT_TRUE(ReadUuid(stream, second));
  ASSERT_TRUE(ReadUuid(stream, nil));
  // A remapped UUID differs from the stored one, and the same stored UUID maps to the same value
  // on each read.
  EXPECT_NE(first, stored);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(nil.IsNil());
}

TEST(StreamTest, CameraOfVersion10010IsPlacedByANewTransform) {
  CMemoryStream stream;
  WriteOldEntityRecord(stream, *CreateCamera(Document()));
  // The legacy view is written as up (0,0,1), position (0,-10,0) and target (0,0,0). The target
  // lies 10 units from the position along (0,1,0), which gives the distance and direction checked
  // below.
  ASSERT_TRUE(WriteVertex(stream, {0, 0, 1}));
  ASSERT_TRUE(WriteVertex(stream, {0, -10, 0}));
  ASSERT_TRUE(WriteVertex(stream, {0, 0, 0}));
  CVelmarProjectionMatrix projection;
  projection.fieldOfView = 50;
  ASSERT_TRUE(projection.Write(stream));

  const ReadVersionScope version(10010);
  CVelmarCamera* camera = CreateCamera(Document());
  // At version 10010 the camera reads the old view and the projection, and gets a transform that
  // places it there.
  ASSERT_TRUE(camera->Read(stream));
  EXPECT_EQ(stream.GetUnreadSize(), 0U);
  EXPECT_DOUBLE_EQ(camera->GetTargetDistance(), 10);
  EXPECT_EQ(camera->GetProjection().fieldOfView, 50);
  ASSERT_NE(camera->GetTransform(), nullptr);
  CVelmarBasicCamera expected;
  expected.SetPosition({0, -10, 0});
  expected.SetUp({0, 0, 1});
  expected.SetDirection({0, 1, 0});
  // The new transform must match the camera matrix of a basic camera set up with the same
  // position, up vector and direction.
  EXPECT_EQ(camera->GetTransform()->GetMatrix(), expected.GetCameraMatrix());

  stream.Rewind();
  CVelmarBasicCamera basic;
  // A basic camera has no entity record: skip it before reading the legacy view.
  CVelmarTransformNode skipped;
  // The qualified call runs only the entity part of the read on a throwaway node, which advances
  // the stream past the entity record.
  ASSERT_TRUE(skipped.CVelmarEntity::Read(stream));
  ASSERT_TRUE(basic.Read(stream));
  EXPECT_DOUBLE_EQ(basic.GetTargetDistance(), 10);
  EXPECT_EQ(basic.GetView().GetDirection(), CVelmar3DVertex(0, 1, 0));
}

TEST(StreamTest, HelperDataOfUnknownClassIsSkippedBySizeTen) {
  CMemoryStream stream;
  // The qualified call on a temporary writes only the base data members record, with no name
  // storage.
  ASSERT_TRUE(CVelmarDataMembersManager(CVelmarDataMembersManager::NameStorage::kNone)
                  .CVelmarDataMembersManager::Write(stream));
  // The list position 2, a null ID and a present flag follow. The helper data then comes as its
  // size, an unknown class name, ten bytes and a sentinel of 99.
  stream.WriteInt(2);
  ASSERT_TRUE(WriteID(stream, CVelmarID()));
  stream.WriteBool(true);
  stream.WriteInt(kDefaultHelperDataSize);
  stream.WriteString("CVelmarHelperCone");
  stream.AppendRaw(10, 0);
  stream.WriteInt(99);
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  CVelmarHelper helper;
  ASSERT_TRUE(helper.Read(stream));
  EXPECT_EQ(helper.GetHelperData(), nullptr);
  EXPECT_EQ(helper.GetListPosition(), 2);
  std::int32_t after = 0;
  ASSERT_TRUE(stream.ReadInt(after));
  // The sentinel shows the helper reader skipped the unknown class's bytes and stopped exactly at
  // the end of its record.
  EXPECT_EQ(after, 99);
}

TEST(StreamTest, HelperWritesTheRealLengthOfItsData) {
  CVelmarHelper helper;
  helper.SetHelperData(nullptr);
  CMemoryStream stream;
  ASSERT_TRUE(helper.Write(stream));
  // A helper without data is written with a new 3D point: base record (1 byte), enabled (1),
  // position (24), colour (32), size (8), matrix (128), flag (1).
  ASSERT_NE(helper.GetHelperData(), nullptr);
  const auto& values = stream.GetWrittenValues();
  ASSERT_GT(values.size(), 8U);
  // The size field is the sum 1+1+24+32+8+128+1 = 195 listed above; the class name comes right
  // after it at index 7.
  EXPECT_TRUE(values[6] == CMemoryStream::Value(std::int32_t{195}));
  EXPECT_TRUE(values[7] == CMemoryStream::Value(std::u16string(u"CVelmarHelper3DPoint")));
}

TEST(HelperTest, FactoryAndDefaults) {
  EXPECT_EQ(CreateHelperData("CVelmarHelperXYZAxes")->GetClassName(),
            CVelmarString("CVelmarHelperXYZAxes"));
  // The factory matches class names case-sensitively and returns nothing for an empty name.
  EXPECT_FALSE(CreateHelperData("cvelmarhelperxyzaxes"));
  EXPECT_FALSE(CreateHelperData(""));
  CVelmarHelper helper;
  EXPECT_EQ(helper.GetListPosition(), -1);
  auto* point = dynamic_cast<CVelmarHelper3DPoint*>(helper.GetHelperData());
  ASSERT_NE(point, nullptr);
  EXPECT_TRUE(point->IsEnabled());
  EXPECT_EQ(point->GetPosition(), CVelmar3DVertex());
  int code = 0;
  CVelmarString name;
  point->SetPosition({4, 5, 6});
  // Data member 0 is the live position storage: it shows the value set just before the call.
  auto* storage = static_cast<CVelmar3DVertex*>(point->GetDataMember(0, code, name, false));
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(*storage, CVelmar3DVertex(4, 5, 6));
  EXPECT_EQ(code, kDataMemberPoint);
  EXPECT_EQ(name, CVelmarString("Position"));
  EXPECT_EQ(point->GetDataMembersCount(), 1);
  EXPECT_EQ(CreateHelperData("CVelmarHelperXYZAxes")->GetDataMembersCount(), 0);
}

}  // namespace
}  // namespace Velmar
