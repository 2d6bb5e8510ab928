/*
 * Tests CVelmarRef, a counted pointer to CVelmarReferenced objects, and CVelmarDataMembersManager,
 * which exposes an object's fields by index as void pointers tagged with a type code and a name.
 * The test doubles override GetDataMember: Point answers the count request by storing its count,
 * Holder adds one member and delegates the rest to a Point, Typed carries a type object, and
 * Silent records its calls. Counting goes through the special index kDataMembersCountRequest, on
 * which GetDataMember stores a count instead of returning storage.
 */
#include "scene/CVelmarDataMembersManager.h"
#include "scene/CVelmarRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Velmar {
namespace {

// Bumps a caller-owned counter from its destructor, so tests can see exactly when the last
// reference frees the object.
class Counted : public CVelmarReferenced {
 public:
  explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
  ~Counted() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

TEST(CVelmarRefTest, DestroysExactlyOnceWhenTheLastReferenceGoes) {
  int destroyed = 0;
  auto* object = new Counted(&destroyed);
  {
    CVelmarRef<Counted> first(object);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    {
      // One copy plus three in the vector add four to first's count: 1 + 4 = 5.
      CVelmarRef<Counted> second = first;
      std::vector<CVelmarRef<Counted>> many(3, first);
      EXPECT_EQ(first->GetReferenceCount(), 5);
      second = first;  // the pointer already held: nothing changes
      // Resetting to the pointer already held leaves the count at 5.
      second.Reset(object);
      EXPECT_EQ(first->GetReferenceCount(), 5);
    }
    EXPECT_EQ(first->GetReferenceCount(), 1);
    // Moving hands the reference over without a new count, so the object still has one owner and
    // is freed once, at the end of the block.
    CVelmarRef<Counted> moved = std::move(first);
    EXPECT_EQ(moved->GetReferenceCount(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);

  int destroyedOnReset = 0;
  CVelmarRef<Counted> held(new Counted(&destroyedOnReset));
  // Reset to another object drops the old one at once; assigning nullptr then drops the second,
  // and the empty ref tests false.
  held.Reset(new Counted(&destroyedOnReset));
  EXPECT_EQ(destroyedOnReset, 1);
  held = nullptr;
  EXPECT_EQ(destroyedOnReset, 2);
  EXPECT_FALSE(held);
}

// Test doubles: a class with its own members, and one that also shows an associated object's.
class Point : public CVelmarDataMembersManager {
 public:
  Point() : CVelmarDataMembersManager(NameStorage::kNone) {}
  // Answers the count request by storing 3 and returning null; indices 0 to 2 give the three
  // doubles, and anything else gives null with the outputs untouched.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool) override {
    static const char* const kNames[] = {"X", "Y", "Z"};
    if (index == kDataMembersCountRequest) {
      SetDataMembersCount(3);
      return nullptr;
    }
    if (index < 0 || index > 2) {
      return nullptr;
    }
    typeCode = kDataMemberDouble;
    memberName = kNames[index];
    return &m_values[index];
  }
  double m_values[3] = {1, 2, 3};
};

class Holder : public CVelmarDataMembersManager {
 public:
  Holder() : CVelmarDataMembersManager(NameStorage::kOwned) {}
  // Index 0 is its own flag; the others go to the Point through GetDelegatedDataMember with offset
  // 1, so holder index 1 is point index 0. With m_point null the delegate adds nothing and the
  // count falls to 1.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override {
    if (index == 0) {
      typeCode = kDataMemberBool;
      memberName = "Hide Geometry";
      return &m_hidden;
    }
    return GetDelegatedDataMember(index, 1, m_point.get(), typeCode, memberName, flag);
  }
  bool m_hidden = false;
  std::unique_ptr<Point> m_point = std::make_unique<Point>();
};

class Typed : public CVelmarDataMembersManager {
 public:
  Typed() : CVelmarDataMembersManager(NameStorage::kOwned) {}
  // Hands ownership of a fresh Point over as the type object, with id 7 reported later by
  // GetTypeObjectId.
  void GiveTypeObject() { SetTypeObject(std::make_unique<Point>(), 7); }
  // Called when the manager is copied; with copyOfCurrent the new Point takes the current type
  // object's values.
  CVelmarDataMembersManager* CreateTypeObject(bool copyOfCurrent) const override {
    auto* created = new Point();
    if (copyOfCurrent) {
      *created = *static_cast<Point*>(GetTypeObject());
    }
    return created;
  }
};

TEST(CVelmarDataMembersManagerTest, NameStorage) {
  Point noName;
  EXPECT_FALSE(noName.HasNameStorage());
  // Without name storage SetName is dropped and GetName answers "error".
  noName.SetName("ignored");
  EXPECT_STREQ(noName.GetName().ToNarrow(), "error");

  Holder named;
  EXPECT_TRUE(named.HasNameStorage());
  EXPECT_TRUE(named.GetName().IsEmpty());
  named.SetName("box");
  EXPECT_STREQ(named.GetName().ToNarrow(), "box");
  // The base copy constructor copies the name but not the reference count, which starts at 0.
  CVelmarDataMembersManager copy(static_cast<const CVelmarDataMembersManager&>(named));
  EXPECT_STREQ(copy.GetName().ToNarrow(), "box");
  EXPECT_EQ(copy.GetReferenceCount(), 0);
  // A copy of an object without name storage stays without it.
  CVelmarDataMembersManager unnamedCopy(static_cast<const CVelmarDataMembersManager&>(noName));
  EXPECT_FALSE(unnamedCopy.HasNameStorage());
}

TEST(CVelmarDataMembersManagerTest, BaseMembersAndTypeObject) {
  CVelmarDataMembersManager plain(CVelmarDataMembersManager::NameStorage::kOwned);
  EXPECT_EQ(plain.GetDataMembersCount(), 0);
  int code = -5;
  CVelmarString name("untouched");
  // The base class has no members of its own, so it returns null and writes neither output.
  EXPECT_EQ(plain.GetDataMember(0, code, name, false), nullptr);
  EXPECT_EQ(code, -5);
  EXPECT_STREQ(name.ToNarrow(), "untouched");

  Typed typed;
  typed.GiveTypeObject();
  // A type object counts as one member at index 0, returned as the object itself with code
  // kDataMemberTypeObject and the name "Type".
  EXPECT_EQ(typed.GetDataMembersCount(), 1);
  EXPECT_EQ(typed.GetDataMember(0, code, name, false), typed.GetTypeObject());
  EXPECT_EQ(code, kDataMemberTypeObject);
  EXPECT_STREQ(name.ToNarrow(), "Type");

  // The copy gets its own type object, made by the source's CreateTypeObject.
  static_cast<Point*>(typed.GetTypeObject())->m_values[0] = 9;
  Typed copy(typed);
  ASSERT_NE(copy.GetTypeObject(), nullptr);
  EXPECT_NE(copy.GetTypeObject(), typed.GetTypeObject());
  EXPECT_EQ(static_cast<Point*>(copy.GetTypeObject())->m_values[0], 9);
  EXPECT_EQ(copy.GetTypeObjectId(), 7);
  EXPECT_EQ(plain.GetTypeObjectId(), -1);
}

TEST(CVelmarDataMembersManagerTest, EnumerationAndDelegation) {
  Holder holder;
  // One own member plus the Point's three.
  EXPECT_EQ(holder.GetDataMembersCount(), 4);

  struct Row {
    int index;
    int code;
    const char* name;
    void* storage;
  };
  // Index 3 maps to the Point's index 2 (Z); 4 is past the end and -1 is below the start, so both
  // give null.
  const Row rows[] = {
      {0, kDataMemberBool, "Hide Geometry", &holder.m_hidden},
      {1, kDataMemberDouble, "X", &holder.m_point->m_values[0]},
      {3, kDataMemberDouble, "Z", &holder.m_point->m_values[2]},
      {4, -1, "none", nullptr},
      {-1, -1, "none", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    int code = -1;
    CVelmarString name("none");
    EXPECT_EQ(holder.GetDataMemberInfo(row.index, &code, &name, false), row.storage);
    // On a miss GetDataMemberInfo still sets the outputs to 0 and an empty string, while
    // GetDataMember leaves them as they were.
    EXPECT_EQ(code, row.storage ? row.code : 0) << "Info writes what GetDataMember gave";
    EXPECT_STREQ(name.ToNarrow(), row.storage ? row.name : "");
    int directCode = -1;
    CVelmarString directName("none");
    EXPECT_EQ(holder.GetDataMember(row.index, directCode, directName, false), row.storage);
    EXPECT_EQ(directCode, row.code);
    EXPECT_STREQ(directName.ToNarrow(), row.name);
  }
  // Null output pointers are accepted; only the storage is returned.
  EXPECT_EQ(holder.GetDataMemberInfo(1, nullptr, nullptr, false), &holder.m_point->m_values[0]);

  holder.m_point.reset();
  EXPECT_EQ(holder.GetDataMembersCount(), 1);
}

// A class that answers no count request, so the stored count shows through
// GetDataMembersCount, and that counts the calls it receives.
class Silent : public CVelmarDataMembersManager {
 public:
  Silent() : CVelmarDataMembersManager(NameStorage::kNone) {}
  void* GetDataMember(int /*index*/, int& /*typeCode*/, CVelmarString& /*memberName*/,
                      bool /*flag*/) override {
    ++m_calls;
    return nullptr;
  }
  void StoreCount(int count) { SetDataMembersCount(count); }
  int m_calls = 0;
};

TEST(CVelmarDataMembersManagerTest, InfoAnswersTheCountRequestItselfWithZero) {
  Silent silent;
  // Silent never sets a count in GetDataMember, so the stored 5 is what GetDataMembersCount
  // reports.
  silent.StoreCount(5);
  EXPECT_EQ(silent.GetDataMembersCount(), 5);
  // Zeroed here so that only calls made by GetDataMemberInfo are counted.
  silent.m_calls = 0;
  int code = -5;
  CVelmarString name("untouched");
  // GetDataMemberInfo handles the count request itself without reaching GetDataMember, leaves the
  // outputs alone and resets the stored count to zero.
  EXPECT_EQ(silent.GetDataMemberInfo(kDataMembersCountRequest, &code, &name, false), nullptr);
  EXPECT_EQ(silent.m_calls, 0) << "the count request was passed on to GetDataMember";
  EXPECT_EQ(code, -5);
  EXPECT_STREQ(name.ToNarrow(), "untouched");
  EXPECT_EQ(silent.GetDataMembersCount(), 0);
}

}  // namespace
}  // namespace Velmar
