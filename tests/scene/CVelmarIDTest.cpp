/*
 * Tests CVelmarID, a reference to an entity by document UUID, kind and index. An ID resolves
 * lazily, caches its target and registers itself as a referrer of that entity; copies and
 * assignments carry the cache and register too, while destruction and Reset unregister. IDs order
 * by kind, then document, then index, and active referrers drive soft deletion: when the last
 * active one turns inactive the target is auto-deleted, and reactivating restores it.
 */
#include "scene/CVelmarID.h"

#include "scene/CVelmarDocument.h"
#include "scene/CVelmarTransform.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Velmar {
namespace {

// Counts the registered referrers; includeOwnID adds the entity's own ID.
std::size_t ReferrerCount(const CVelmarEntity& entity, bool includeOwnID) {
  std::vector<const CVelmarID*> referrers;
  entity.GetReferrers(referrers, includeOwnID);
  return referrers.size();
}

// An active reference to `entity` whose target is cached.
std::unique_ptr<CVelmarID> ActiveReference(const CVelmarEntity& entity) {
  // Kept on the heap so the ID has one address while registered as a referrer; resolving before
  // SetInactive(false) makes it count as an active referrer of the target.
  auto id = std::make_unique<CVelmarID>(entity.GetID());
  id->Resolve();
  id->SetInactive(false);
  return id;
}

TEST(CVelmarIDTest, ResolutionCachesAndRegistersOnce) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransform* transform = CreateTransform(document);
  EXPECT_EQ(ReferrerCount(*transform, true), 1u) << "the own ID refers to its entity";

  const CVelmarID id = transform->GetID();
  // id is the only registered referrer apart from the own ID.
  EXPECT_EQ(ReferrerCount(*transform, false), 1u) << "the copy carries the cached target along";
  EXPECT_EQ(id.Resolve(), transform);
  EXPECT_EQ(id.Resolve(), transform);
  EXPECT_EQ(ReferrerCount(*transform, false), 1u);
  {
    const CVelmarID copy = id;  // copies the cached target, and joins the referrers with it
    CVelmarID assigned;
    assigned = id;
    // id, copy and assigned.
    EXPECT_EQ(ReferrerCount(*transform, false), 3u);
    EXPECT_EQ(copy, id);
  }
  // copy and assigned left the scope and unregistered.
  EXPECT_EQ(ReferrerCount(*transform, false), 1u);

  CVelmarID reset = id;
  reset.Reset();
  EXPECT_TRUE(reset.IsNull());
  EXPECT_EQ(reset.Resolve(), nullptr);
  // Reset unregistered its copy, leaving only id.
  EXPECT_EQ(ReferrerCount(*transform, false), 1u);

  // Resolution checks the document first, then the list.
  const struct {
    const char* name;
    CVelmarUuid document;
    int kind;
    int index;
  } unresolvable[] = {
      {"unknown document", CVelmarUuid::Create(), kKindTransform, 1},
      {"kind not in the table", document->GetUuid(), 3, 1},
      {"index beyond the list", document->GetUuid(), kKindTransform, 2},
      {"negative index", document->GetUuid(), kKindTransform, -1},
      {"index 0", document->GetUuid(), kKindTransform, 0},
  };
  for (const auto& row : unresolvable) {
    SCOPED_TRACE(row.name);
    CVelmarID other;
    other.Set(row.document, row.kind, row.index);
    EXPECT_EQ(other.Resolve(), nullptr);
  }
}

TEST(CVelmarIDTest, OrderByKindThenDocumentThenUnsignedIndex) {
  const CVelmarUuid low = CVelmarUuid::FromString("00000000-0000-0000-0000-000000000001");
  const CVelmarUuid high = CVelmarUuid::FromString("ffffffff-0000-0000-0000-000000000000");
  auto make = [](const CVelmarUuid& document, int kind, int index) {
    CVelmarID id;
    id.Set(document, kind, index);
    return id;
  };
  // Each entry is less than the next: kind decides first, so the 3DObject ID precedes every Camera
  // one; document decides next, so (low, -1) precedes (high, 0); index compares unsigned, so -1
  // sorts after 5.
  const CVelmarID ascending[] = {
      make(high, kKind3DObject, 9), make(low, kKindCamera, 5),  make(low, kKindCamera, -1),
      make(high, kKindCamera, 0),   make(high, kKindCamera, 1), make(low, 1 << 30, 0),
  };
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(ascending[i - 1], ascending[i]);
    EXPECT_NE(ascending[i - 1], ascending[i]);
  }
  // Equal IDs collapse into one set entry.
  const std::set<CVelmarID> set = {ascending[3], ascending[3], make(high, kKindCamera, 0)};
  EXPECT_EQ(set.size(), 1u);
}

TEST(CVelmarIDTest, SoftDeletion) {
  CVelmarDocument* document = CVelmarDocument::Create(true);

  {
    SCOPED_TRACE("the last active referrer going inactive deletes; going active restores");
    CVelmarTransform* target = CreateTransform(document);
    auto reference = ActiveReference(*target);
    reference->SetInactive(true);
    // The last active referrer going inactive deletes the target and marks the deletion as
    // automatic.
    EXPECT_TRUE(target->IsDeleted());
    EXPECT_TRUE(target->IsAutoDeleted());
    reference->SetInactive(false);
    EXPECT_FALSE(target->IsDeleted());
    EXPECT_FALSE(target->IsAutoDeleted());
  }
  {
    SCOPED_TRACE("another active referrer keeps the target");
    CVelmarTransform* target = CreateTransform(document);
    auto first = ActiveReference(*target);
    auto second = ActiveReference(*target);
    first->SetInactive(true);
    EXPECT_FALSE(target->IsDeleted());
    second->SetInactive(true);
    EXPECT_TRUE(target->IsDeleted());
    first->SetInactive(false);
    EXPECT_FALSE(target->IsDeleted());
  }
  {
    SCOPED_TRACE("a destroyed active referrer no longer keeps the target");
    CVelmarTransform* target = CreateTransform(document);
    auto kept = ActiveReference(*target);
    // The copy joins as a referrer and is made active, then destroyed, which must remove it from
    // the count, leaving kept as the last active referrer.
    std::optional<CVelmarID> gone(*kept);
    gone->SetInactive(false);
    gone.reset();
    kept->SetInactive(true);
    EXPECT_TRUE(target->IsDeleted());
  }
  {
    SCOPED_TRACE("a directly deleted target is not restored");
    CVelmarTransform* target = CreateTransform(document);
    auto reference = ActiveReference(*target);
    // A deletion set directly is not an auto-deletion, so reactivating a referrer does not undo
    // it.
    target->SetDeleted(true);
    reference->SetInactive(true);
    reference->SetInactive(false);
    EXPECT_TRUE(target->IsDeleted());
    EXPECT_FALSE(target->IsAutoDeleted());
  }
  {
    SCOPED_TRACE("an unresolved ID changes only its own flag");
    CVelmarTransform* target = CreateTransform(document);
    CVelmarID unresolved;
    // Never resolved, so it is not registered and its flag changes touch no entity; it still
    // resolves afterwards.
    unresolved.Set(document->GetUuid(), kKindTransform, target->GetID().GetIndex());
    unresolved.SetInactive(false);
    unresolved.SetInactive(true);
    EXPECT_TRUE(unresolved.IsInactive());
    EXPECT_FALSE(target->IsDeleted());
    EXPECT_EQ(unresolved.Resolve(), target);
  }
  {
    SCOPED_TRACE("assignment keeps the assigned-to flag");
    CVelmarTransform* target = CreateTransform(document);
    CVelmarTransform* other = CreateTransform(document);
    auto reference = ActiveReference(*target);
    *reference = *ActiveReference(*other);
    EXPECT_FALSE(reference->IsInactive());
    EXPECT_TRUE(target->GetID().IsInactive());
    reference->SetInactive(true);
    EXPECT_TRUE(other->IsDeleted());
    EXPECT_FALSE(target->IsDeleted()) << "the reference left its old target";
  }
}

}  // namespace
}  // namespace Velmar
