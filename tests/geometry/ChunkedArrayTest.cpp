#include "geometry/CVelmarChunkedArray.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Velmar {
namespace {

struct Counted {
  static inline int live = 0;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted&) = delete;
  ~Counted() { --live; }
  int value;
};

TEST(ChunkedArrayTest, AddressesStayStableAndElementsAreDestroyed) {
  {
    // Chunks of 2, 4 and 8 elements, then 8 each.
    CVelmarChunkedArray<Counted, 2, 8> array;
    std::vector<const Counted*> addresses;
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
      array.RemoveLast();
    }
    EXPECT_EQ(array.Size(), 4u);
    EXPECT_EQ(Counted::live, 4);
    EXPECT_EQ(&array[3], addresses[3]);
    EXPECT_EQ(array.Append(42).value, 42);
    EXPECT_EQ(array[4].value, 42);
  }
  EXPECT_EQ(Counted::live, 0);

  CVelmarChunkedArray<std::string, 2> empty;
  empty.RemoveLast();
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
}  // namespace Velmar
