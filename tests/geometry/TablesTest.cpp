/*
 * Tests the geometry tables: vertices, normals, texture coordinates and polygons, along with the
 * basic vertex storage in its three repeat modes. The vertex tests cover the index that Add
 * returns, the shared zero element read past the end, element objects that keep their address and
 * follow later Sets, and Sets past the end that are ignored. A seeded random run and a large fill
 * check that the sharing modes read exactly like storage that keeps every element. Further tests
 * cover owner sets, flipping, texture coordinate scaling, rotation and copying, the polygon
 * builders, quad splitting and the sorted list of used indices.
 */
#include "geometry/CVelmarBasicTable.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <vector>

namespace Velmar {
namespace {

TEST(TablesTest, VertexTableAddGetAndDefaultElement) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarVerticiesTable* table = CreateVerticiesTable(document);
  EXPECT_EQ(table->GetType(), 256);
  EXPECT_EQ(table->GetTypeName(), CVelmarString("UnKnown"));
  // Add returns the new element's index; Add(nullptr) still appends, as a zero vertex.
  EXPECT_EQ(table->Add(new CVelmar3DVertex(1, 2, 3)), 0);
  EXPECT_EQ(table->Add(nullptr), 1);
  EXPECT_EQ(table->Add(4, 5, 6), 2);
  EXPECT_EQ(table->Count(), 3);
  EXPECT_EQ(*table->Get(0), CVelmar3DVertex(1, 2, 3));
  EXPECT_EQ(*table->Get(1), CVelmar3DVertex(0, 0, 0));
  const CVelmar3DVertex* first = table->Get(0);
  // A thousand more adds make the table grow, yet the address of element 0 stays the same.
  for (int i = 0; i < 1000; ++i) {
    table->Add(i, i, i);
  }
  EXPECT_EQ(table->Get(0), first) << "entries never move";
  for (int i = 0; i < 1000; ++i) {
    // Removing the thousand brings the count back to 3.
    table->RemoveLast();
  }
  // Reads past the end return one shared zero element, so index 5 and index 7 give the same
  // pointer.
  EXPECT_EQ(*table->Get(5), CVelmar3DVertex(0, 0, 0));
  EXPECT_EQ(table->Get(5), table->Get(7)) << "one shared default";
  // A Set past the end is ignored: the count stays 3 and the shared default stays zero.
  table->Set(5, CVelmar3DVertex(9, 9, 9));
  EXPECT_EQ(table->Count(), 3);
  EXPECT_EQ(*table->Get(5), CVelmar3DVertex(0, 0, 0));
  const CVelmar3DVertex* third = table->Get(2);
  table->Set(2, CVelmar3DVertex(7, 8, 9));
  EXPECT_EQ(*third, CVelmar3DVertex(7, 8, 9)) << "an element handed out follows Set";
  EXPECT_EQ(table->GetPoint(2).y, 8.0);
  // GetPoint past the end also reads zeros.
  EXPECT_EQ(table->GetPoint(3).x, 0.0);
  // An element object made before its removal must not reappear for the next element there.
  table->RemoveLast();
  table->Add(1, 1, 1);
  EXPECT_EQ(*table->Get(2), CVelmar3DVertex(1, 1, 1));

  CVelmarVerticiesTable* empty = CreateVerticiesTable(document);
  // RemoveLast on an empty table leaves its count at 0.
  empty->RemoveLast();
  EXPECT_EQ(empty->Count(), 0);
}

// AddOwner ignores a duplicate and nullptr. RemoveOwner of something that is not an owner, or of
// nullptr, leaves the set unchanged.
TEST(TablesTest, OwnersAreASetOfIdentities) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarVerticiesNormalsTable* table = CreateVerticiesNormalsTable(document);
  CVelmarVerticiesTable* owner = CreateVerticiesTable(document);
  table->AddOwner(owner);
  table->AddOwner(owner);
  table->AddOwner(nullptr);
  EXPECT_EQ(table->GetOwners().size(), 1u);
  table->RemoveOwner(table);
  table->RemoveOwner(nullptr);
  EXPECT_EQ(table->GetOwners().size(), 1u);
  table->RemoveOwner(owner);
  EXPECT_TRUE(table->GetOwners().empty());
}

// Flip negates every component of every normal, so a second Flip restores them; for example
// (0.1,-0.2,0.3) becomes (-0.1,0.2,-0.3).
TEST(TablesTest, FlipTwiceRestoresNormals) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarVerticiesNormalsTable* normals = CreateVerticiesNormalsTable(document);
  EXPECT_EQ(normals->GetType(), 128);
  normals->Add(0.1, -0.2, 0.3);
  normals->Add(0, 0, 1);
  normals->Flip();
  EXPECT_EQ(*normals->Get(0), CVelmar3DVertex(-0.1, 0.2, -0.3));
  EXPECT_EQ(*normals->Get(1), CVelmar3DVertex(0, 0, -1));
  normals->Flip();
  EXPECT_EQ(*normals->Get(0), CVelmar3DVertex(0.1, -0.2, 0.3));
}

// A storage that shares repeated elements behaves as one that stores each: the same operations,
// runs of equal values, signed zeros, element objects handed out before a change, and a table
// completed (and so given values of its own when small) and then changed again included.
TEST(TablesTest, SharedRepeatsBehaveAsStoredElements) {
  using Repeats = CVelmarBasicVerticesTable::Repeats;
  // The table that stores every element is the reference that both sharing modes are compared
  // against.
  CVelmarBasicVerticesTable stored(Repeats::kStored);
  CVelmarBasicVerticesTable shared(Repeats::kShared);
  CVelmarBasicVerticesTable whenLarge(Repeats::kSharedWhenLarge);
  CVelmarBasicVerticesTable* const kinds[] = {&shared, &whenLarge};
  // The check runs up to and including Count, so the past-the-end default is compared too. signbit
  // is needed because == treats -0.0 and 0.0 as equal.
  const auto same = [&](const CVelmarBasicVerticesTable& a, const CVelmarBasicVerticesTable& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (unsigned i = 0; i <= static_cast<unsigned>(a.Count()); ++i) {
      const CVelmarPoint3 p = a.GetPoint(i);
      const CVelmarPoint3 q = b.GetPoint(i);
      EXPECT_TRUE(std::signbit(p.x) == std::signbit(q.x) && p.x == q.x && p.y == q.y && p.z == q.z)
          << "element " << i;
      EXPECT_EQ(*a.Get(i), *b.Get(i)) << "element " << i;
    }
  };
  // Equal values and a -0.0 that equals 0.0 under == make sure sharing never merges values that
  // differ only in sign.
  const CVelmarPoint3 values[] = {{0, 0, 1}, {0, 0, 1}, {-0.0, 0, 1}, {0, 0, 1}, {1, 2, 3}};
  // The fixed seed makes every run take the same steps, so a failure can be found again from the
  // reported step.
  std::uint32_t state = 12345;
  for (int step = 0; step < 3000; ++step) {
    state = state * 1103515245u + 12345u;
    // pick chooses the step: 0–59 adds four equal values, 60–74 sets, 75–87 removes the last,
    // 88–90 completes adding, 91–94 negates, and 95–99 compares clones. A set chosen while the
    // table is empty falls through to the remove branch, since that condition also holds.
    const unsigned pick = (state >> 8) % 100;
    const CVelmarPoint3& value = values[(state >> 16) % std::size(values)];
    if (pick < 60) {
      for (int k = 0; k < 4; ++k) {
        const int index = stored.Add(value);
        for (CVelmarBasicVerticesTable* table : kinds) {
          EXPECT_EQ(table->Add(value), index);
        }
      }
    } else if (pick < 75 && stored.Count() > 0) {
      // The index ranges from 0 to Count, so one past the end is possible, which checks that every
      // mode ignores it alike.
      const auto index = (state >> 4) % static_cast<unsigned>(stored.Count() + 1);
      // An object made before the change must follow it in every kind.
      stored.Get(index);
      stored.Set(index, CVelmar3DVertex(value.x, value.y, value.z));
      for (CVelmarBasicVerticesTable* table : kinds) {
        table->Get(index);
        table->Set(index, CVelmar3DVertex(value.x, value.y, value.z));
      }
    } else if (pick < 88) {
      stored.RemoveLast();
      for (CVelmarBasicVerticesTable* table : kinds) {
        table->RemoveLast();
      }
    } else if (pick < 91) {
      stored.CompleteAdding();
      for (CVelmarBasicVerticesTable* table : kinds) {
        table->CompleteAdding();
      }
    } else if (pick < 95) {
      stored.Negate();
      for (CVelmarBasicVerticesTable* table : kinds) {
        table->Negate();
      }
    } else {
      for (CVelmarBasicVerticesTable* table : kinds) {
        same(*stored.Clone(), *table->Clone());
        // A clone keeps its repeat mode as well as its values.
        EXPECT_EQ(table->Clone()->GetRepeats(), table->GetRepeats());
      }
    }
    same(stored, shared);
    same(stored, whenLarge);
    // The run stops at the first failing step, so one early difference does not flood the output.
    if (HasFailure()) {
      FAIL() << "step " << step;
    }
  }
}

// A table that shares only when large stores its first elements as they come and shares the
// later ones: across that point, and after a change on either side of it, it reads as a table
// that stores every element.
TEST(TablesTest, SharingFromALargeSizeOnBehavesAsStoredElements) {
  using Repeats = CVelmarBasicVerticesTable::Repeats;
  CVelmarBasicVerticesTable stored(Repeats::kStored);
  CVelmarBasicVerticesTable whenLarge(Repeats::kSharedWhenLarge);
  // kSmallTable + 5000 elements carry the whenLarge table past the size at which it starts
  // sharing.
  const std::size_t count = CVelmarBasicVerticesTable::kSmallTable + 5000;
  for (std::size_t i = 0; i < count; ++i) {
    // Repeats near and far: a run, and values seen a few hundred elements before.
    const CVelmarPoint3 point{static_cast<double>(i % 300), static_cast<double>(i / 4 % 3), 1.0};
    // Both modes must hand out the same index for every Add.
    ASSERT_EQ(whenLarge.Add(point), stored.Add(point));
  }
  for (const unsigned index : {7u, 131071u, 131072u, 131100u}) {
    const CVelmar3DVertex changed(-1.0, static_cast<double>(index), 2.0);
    stored.Set(index, changed);
    whenLarge.Set(index, changed);
  }
  whenLarge.Negate();
  stored.Negate();
  // The clone is checked as well, so copying a table that shares only some of its elements must
  // keep every value.
  const std::unique_ptr<CVelmarBasicVerticesTable> copy = whenLarge.Clone();
  for (const CVelmarBasicVerticesTable* table : {&whenLarge, copy.get()}) {
    ASSERT_EQ(table->Count(), stored.Count());
    for (unsigned i = 0; i < count; ++i) {
      const CVelmarPoint3 p = stored.GetPoint(i);
      const CVelmarPoint3 q = table->GetPoint(i);
      ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "element " << i;
    }
  }
}

// An out-of-range Get gives {0,0}. Scale(1,2) doubles v, turning (0.5,3) into (0.5,6). A quarter
// turn maps (u,v) to (-v,u): (1,0) becomes (0,1) and (0.5,6) becomes (-6,0.5), which are checked
// within rounding tolerance.
TEST(TablesTest, TextureCoordinatesScaleRotateAndCopy) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTextureCoordinatesTable* table = CreateTextureCoordinatesTable(document);
  EXPECT_EQ(table->GetType(), 32);
  table->Add(1, 0);
  table->Add(0.5, 3);
  EXPECT_EQ(*table->Get(9), (CVelmarTextureCoordinate{0, 0}));
  table->Scale(1.0, 1.0);
  EXPECT_EQ(*table->Get(1), (CVelmarTextureCoordinate{0.5, 3}));
  table->Scale(1.0, 2.0);
  EXPECT_EQ(*table->Get(1), (CVelmarTextureCoordinate{0.5, 6}));
  table->Rotate(std::numbers::pi / 2);
  EXPECT_NEAR(table->Get(0)->u, 0.0, 1e-15);
  EXPECT_NEAR(table->Get(0)->v, 1.0, 1e-15);
  EXPECT_NEAR(table->Get(1)->u, -6.0, 1e-14);
  EXPECT_NEAR(table->Get(1)->v, 0.5, 1e-14);

  CVelmarTextureCoordinatesTable* source = CreateTextureCoordinatesTable(document);
  source->SetName("uv");
  for (int i = 0; i < 4; ++i) {
    source->Add(i, -i);
  }
  // Owners are not carried over: the copy has none, even though source had two.
  source->AddOwner(table);
  source->AddOwner(source);
  CVelmarDocument* target = CVelmarDocument::Create(true);
  // The copy lives in the target document under a new ID, with the same name and values. Its
  // storage is separate, so a Set on the copy leaves source unchanged, and a null source gives
  // nullptr.
  CVelmarTextureCoordinatesTable* copy = CopyTextureCoordinatesTable(source, target);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDocument(), target);
  EXPECT_EQ(copy->GetName(), CVelmarString("uv"));
  EXPECT_FALSE(copy->GetID() == source->GetID());
  EXPECT_TRUE(copy->GetOwners().empty());
  ASSERT_EQ(copy->Count(), 4);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(*copy->Get(i), *source->Get(i));
  }
  copy->Set(2, 42, 42);
  EXPECT_EQ(*source->Get(2), (CVelmarTextureCoordinate{2, -2}));
  EXPECT_EQ(CopyTextureCoordinatesTable(nullptr, target), nullptr);
}

// Texture coordinates store a repeated value once: a change of one element must not reach the
// elements that repeat its value, and a change of all must reach every one of them.
TEST(TablesTest, RepeatedTextureCoordinatesChangeApart) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTextureCoordinatesTable* table = CreateTextureCoordinatesTable(document);
  // Enough elements for the lookup of earlier values, each value far from its repeats.
  for (int i = 0; i < 300; ++i) {
    // Values repeat every 7 elements, all with v = -0.0, so element 7 starts with the same value
    // as element 0.
    table->Add(i % 7, -0.0);
  }
  table->Set(7, 9, 9);
  // Only element 7 became (9,9), and Scale then gives it (18,9). Every other element becomes
  // (2·(i%7), -0.0).
  table->Scale(2.0, 1.0);
  // Completing gives the small table values of its own; changes after it stay apart too.
  table->CompleteAdding();
  table->Add(0, -0.0);
  // The Set after completing reaches element 300 only; element 0, which held the same value, keeps
  // it.
  table->Set(300, 5, 5);
  EXPECT_EQ(*table->Get(300), (CVelmarTextureCoordinate{5, 5}));
  EXPECT_EQ(*table->Get(0), (CVelmarTextureCoordinate{0, -0.0}));
  for (unsigned i = 0; i < 300; ++i) {
    const CVelmarTextureCoordinate expected =
        i == 7 ? CVelmarTextureCoordinate{18, 9} : CVelmarTextureCoordinate{2.0 * (i % 7), -0.0};
    EXPECT_EQ(*table->Get(i), expected) << "element " << i;
    // v keeps its negative sign everywhere except element 7, so scaling and sharing both preserve
    // -0.0.
    EXPECT_EQ(std::signbit(table->Get(i)->v), i != 7) << "element " << i;
  }
  table->Add(0, 0);
  // Adding (0,0) must not reuse the stored (0,-0.0).
  EXPECT_FALSE(std::signbit(table->Get(301)->v)) << "0 is not -0";
  // Emptying the table and adding again starts a fresh element at index 0.
  while (table->Count() > 0) {
    table->RemoveLast();
  }
  table->Add(1, 1);
  EXPECT_EQ(*table->Get(0), (CVelmarTextureCoordinate{1, 1}));
}

TEST(TablesTest, PolygonBuildersAndSetTriangle) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarPolygonsTable* polygons = CreatePolygonsTable(document);
  EXPECT_EQ(polygons->GetType(), 16);
  // The three arguments of AddPolygon are not taken as indices: the polygon starts with three zero
  // indices and a count of 0.
  CVelmarPolygon* filled = polygons->AddPolygon(1, 2, 3);
  EXPECT_EQ(filled->indices, (CVelmarIndexList{0, 0, 0}));
  EXPECT_EQ(filled->count, 0);
  EXPECT_EQ(polygons->AddTriangle(4, 5, 6, 0, 0, 0), 1);
  const std::int32_t five[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(polygons->AddPolygonFromList(five, 5, 0, 0, 0), 2);
  EXPECT_EQ(polygons->GetPolygon(1)->count, 3);
  EXPECT_EQ(polygons->GetPolygon(2)->count, 5);
  // GetPolygon past the end gives nullptr.
  EXPECT_EQ(polygons->GetPolygon(3), nullptr);

  const std::int32_t four[] = {9, 9, 9, 9};
  const std::int32_t one[] = {7};
  // A four-element array leaves the triangle unchanged at {4,5,6}. A one-element array sets the
  // first index and zeroes the next two.
  polygons->SetTriangle(1, four);
  EXPECT_EQ(polygons->GetPolygon(1)->indices, (CVelmarIndexList{4, 5, 6}));
  polygons->SetTriangle(1, one);
  EXPECT_EQ(polygons->GetPolygon(1)->indices, (CVelmarIndexList{7, 0, 0}));
  polygons->SetTriangle(2, one);
  // On a five-index polygon only the first three indices are replaced: {7,0,0,4,5}.
  EXPECT_EQ(polygons->GetPolygon(2)->indices, (CVelmarIndexList{7, 0, 0, 4, 5}));
  // An out-of-range index has no effect, and the test expects no failure.
  polygons->SetTriangle(99, one);
}

// SplitQuads leaves the quad's four indices in place and appends the triangle {0,3,2}, which takes
// the quad's flag and attributes (7, 8, 9). Triangles are untouched, and a second call adds
// nothing, so the count stays 3.
TEST(TablesTest, SplitQuadsOnceAndUsedIndices) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarPolygonsTable* polygons = CreatePolygonsTable(document);
  const std::int32_t quad[] = {0, 1, 2, 3};
  polygons->AddPolygonFromList(quad, 4, 7, 8, 9);
  polygons->AddTriangle(4, 5, 6, 0, 0, 0);
  polygons->SplitQuads();
  ASSERT_EQ(polygons->PolygonCount(), 3);
  EXPECT_EQ(polygons->GetPolygon(0)->indices, (CVelmarIndexList{0, 1, 2, 3}));
  const CVelmarPolygon* added = polygons->GetPolygon(2);
  EXPECT_EQ(added->indices, (CVelmarIndexList{0, 3, 2}));
  EXPECT_EQ(added->flag, 7);
  EXPECT_EQ(added->attribute1, 8);
  EXPECT_EQ(added->attribute2, 9);
  polygons->SplitQuads();
  EXPECT_EQ(polygons->PolygonCount(), 3);
}

// GetUsedIndices returns each index once in ascending order, whether the indices are empty,
// negative or spread far apart.
TEST(TablesTest, UsedIndicesAreSortedAndDistinctWhateverTheirSpread) {
  struct Case {
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<std::int32_t> used;
  };
  const Case cases[] = {
      {{}, {}},
      {{{2, 0, 1}, {2, 3, 0}}, {0, 1, 2, 3}},
      // Negative indices are kept, in order.
      {{{-1, 4, -3}, {4, 4, 0}}, {-3, -1, 0, 4}},
      // Far apart: more than a table's worth between them.
      {{{2'000'000'000, -2'000'000'000, 7}, {7, 2'000'000'000, 0}},
       {-2'000'000'000, 0, 7, 2'000'000'000}},
  };
  CVelmarDocument* document = CVelmarDocument::Create(true);
  for (const Case& test : cases) {
    CVelmarPolygonsTable* polygons = CreatePolygonsTable(document);
    for (const auto& triangle : test.triangles) {
      polygons->AddTriangle(triangle[0], triangle[1], triangle[2], 0, 0, 0);
    }
    EXPECT_EQ(polygons->GetUsedIndices(), test.used);
  }
}

}  // namespace
}  // namespace Velmar
