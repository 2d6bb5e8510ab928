/*
 * Checks that CVelmarChunkedArray keeps each element at the address Append returned while the
 * array grows and shrinks. It also checks that RemoveLast and the array's end destroy elements,
 * that RemoveLast on an empty array does nothing, and that the default chunk sizes put long runs
 * at kLargeChunkBytes boundaries. Counted tracks live objects, so a missed or doubled destructor
 * shows up as a wrong count.
 */
#include "geometry/CVelmarChunkedArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Velmar {
namespace {

// live rises on each construction and falls on each destruction. The copy constructor is deleted,
// so Append must build the element in place from its int.
struct Counted {
  static inline int live = 0;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted&) = delete;
  ~Counted() { --live; }
  int value;
};

template <std::size_t kLargest>
void CheckAddressesAndLifetimes() {
  {
    CVelmarChunkedArray<Counted, 2, kLargest> array;
    std::vector<const Counted*> addresses;
    // Forty elements span several chunks, so an element moved when a chunk is added would show a
    // changed address.
    for (int i = 0; i < 40; ++i) {
      addresses.push_back(&array.Append(i));
    }
    EXPECT_EQ(Counted::live, 40);
    EXPECT_EQ(std::set<const Counted*>(addresses.begin(), addresses.end()).size(), 40u);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      EXPECT_EQ(&array[i], addresses[i]);
      EXPECT_EQ(array[i].value, static_cast<int>(i));
    }
    for (int i = 0; i < 36; ++i) {
      // Thirty-six removals leave four elements; live must drop to match.
      array.RemoveLast();
    }
    EXPECT_EQ(array.Size(), 4u);
    EXPECT_EQ(Counted::live, 4);
    EXPECT_EQ(&array[3], addresses[3]);
    EXPECT_EQ(array.Append(42).value, 42);
    EXPECT_EQ(array[4].value, 42);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(ChunkedArrayTest, AddressesStayStableAndElementsAreDestroyed) {
  // Chunks of 2, 4 and 8 elements, then 8 each.
  CheckAddressesAndLifetimes<8>();
  // Chunks of 2 and 4, then 6 each.
  CheckAddressesAndLifetimes<6>();

  CVelmarChunkedArray<std::string, 2> empty;
  empty.RemoveLast();
  EXPECT_TRUE(empty.IsEmpty());
}

// By default a table of millions of elements ends in chunks of whole large memory pages.
TEST(ChunkedArrayTest, LargeTablesKeepTheirElementsInLargeChunks) {
  CVelmarChunkedArray<std::uint64_t> array;
  // Three times the element count of two large chunks, plus five. That is enough for at least
  // three chunk starts to fall exactly on a kLargeChunkBytes boundary.
  constexpr std::size_t kCount = 3 * (2 * kLargeChunkBytes / sizeof(std::uint64_t)) + 5;
  for (std::size_t i = 0; i < kCount; ++i) {
    array.Append(i * 3);
  }
  std::size_t alignedStarts = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(array[i], i * 3);
    alignedStarts += reinterpret_cast<std::uintptr_t>(&array[i]) % kLargeChunkBytes == 0 ? 1 : 0;
  }
  EXPECT_GE(alignedStarts, 3u);
  while (array.Size() > 10) {
    array.RemoveLast();
  }
  EXPECT_EQ(array[9], 27u);
}

}  // namespace
}  // namespace Velmar
