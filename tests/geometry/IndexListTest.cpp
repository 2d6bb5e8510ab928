#include "geometry/CVelmarIndexList.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

namespace Velmar {
namespace {

std::vector<std::int32_t> Values(const CVelmarIndexList& list) {
  return {list.begin(), list.end()};
}

std::vector<std::int32_t> Iota(std::size_t n) {
  std::vector<std::int32_t> values(n);
  std::iota(values.begin(), values.end(), 0);
  return values;
}

TEST(IndexListTest, BehavesLikeAVectorAcrossTheInsideLimit) {
  static_assert(sizeof(CVelmarIndexList) == 16);
  // Grow one by one past the inside storage and through several heap blocks, then shrink back
  // in steps that cross the same limits.
  CVelmarIndexList list;
  std::vector<std::int32_t> model;
  for (std::int32_t i = 0; i < 40; ++i) {
    list.push_back(i);
    model.push_back(i);
    ASSERT_EQ(Values(list), model) << "after push " << i;
  }
  for (const std::size_t size : {33u, 17u, 5u, 4u, 2u, 9u, 0u, 3u}) {
    SCOPED_TRACE(size);
    list.resize(size, -1);
    model.resize(size, -1);
    EXPECT_EQ(Values(list), model);
  }
  list.assign(6, 7);
  EXPECT_EQ(Values(list), std::vector<std::int32_t>(6, 7));

  const std::vector<std::int32_t> many = Iota(100);
  CVelmarIndexList big;
  big.assign(many.data(), many.data() + many.size());
  CVelmarIndexList copy = big;
  big[0] = 99;
  EXPECT_EQ(Values(copy), many);
  CVelmarIndexList moved = std::move(copy);
  EXPECT_EQ(Values(moved), many);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  moved = CVelmarIndexList{1, 2, 3};
  EXPECT_EQ(moved, (CVelmarIndexList{1, 2, 3}));
  moved = big;
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_EQ(moved.back(), 99);
}

}  // namespace
}  // namespace Velmar
