#include "skpreader/PlainRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

namespace modern = skp::modern;
namespace plain = skp::modern::plain;
using Bytes = std::vector<std::byte>;

Bytes Record(std::uint16_t tag, const Bytes& payload) {
  Bytes out;
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 2; ++i) {
    out.push_back(static_cast<std::byte>((tag >> (8 * i)) & 0xFF));
  }
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::byte>((length >> (8 * i)) & 0xFF));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

Bytes Le(std::uint64_t value, std::size_t width) {
  Bytes out;
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(i < 8 ? static_cast<std::byte>((value >> (8 * i)) & 0xFF) : std::byte{0});
  }
  return out;
}

Bytes Point(double x, double y, double z) {
  Bytes out;
  for (double value : {x, y, z}) {
    const Bytes bits = Le(std::bit_cast<std::uint64_t>(value), 8);
    out.insert(out.end(), bits.begin(), bits.end());
  }
  return out;
}

Bytes Base(std::uint64_t id, std::size_t width) {
  return Record(modern::kEntityBase, Record(modern::kPersistentId, Le(id, width)));
}

// The general walk reads every record these readers refuse (and reports what is wrong with
// it); a reader that took one would read it otherwise. Each refused record changes nothing.
TEST(PlainRecordsTest, ReadsTheCommonShapesAndLeavesEveryOtherToTheGeneralWalk) {
  using modern::kDrawingElement;
  const Bytes point = Record(modern::kVertexPoint, Point(1.5, -2.0, 3.25));
  const Bytes flags = Record(modern::kElementFlags, Le(0x09, 1));
  const Bytes element = Record(kDrawingElement, Join({Base(70000, 3), flags}));
  const Bytes ends =
      Join({Record(modern::kEdgeStart, Le(513, 2)), Record(modern::kEdgeEnd, Le(7, 1))});
  struct Case {
    const char* name;
    Bytes vertex;
    Bytes edge;
    bool isRead;
  };
  const std::vector<Case> cases = {
      {"common shapes", Join({Base(258, 2), point}), Join({element, ends, Record(0x0BBB, {})}),
       true},
      {"trailing bytes shorter than a header", Join({Base(258, 2), point, Le(0, 5)}),
       Join({element, ends, Le(0, 5)}), true},
      {"a child overruns its record",
       Join({Base(258, 2), Record(modern::kVertexPoint, Point(0, 0, 0)), Le(0x09C5, 2), Le(40, 4)}),
       Join({element, ends, Le(0x0BBB, 2), Le(99, 4)}), false},
      {"ids 9 bytes wide", Join({Base(1, 9), point}),
       Join({element, Record(modern::kEdgeStart, Le(1, 9)), Record(modern::kEdgeEnd, Le(7, 1))}),
       false},
      {"empty ids", Join({Base(0, 0), point}),
       Join({Record(kDrawingElement, Join({Record(modern::kElementLayer, {}), flags})), ends}),
       false},
      {"an attribute block beside the id",
       Join({Record(modern::kEntityBase,
                    Join({Record(modern::kPersistentId, Le(1, 1)), Record(0x05DD, {})})),
             point}),
       Join({Record(kDrawingElement,
                    Join({Record(modern::kEntityBase, Join({Record(modern::kPersistentId, Le(1, 1)),
                                                            Record(0x05DD, {})})),
                          flags})),
             ends}),
       false},
      {"no point, no end", Base(258, 2), Join({element, Record(modern::kEdgeStart, Le(513, 2))}),
       false},
      {"a short point, an element whose child overruns it",
       Join({Base(258, 2), Record(modern::kVertexPoint, Le(0, 16))}),
       Join({Record(kDrawingElement, Join({Le(modern::kEntityBase, 2), Le(50, 4)})), ends}), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::uint64_t id = 99;
    skp::Vec3 position{9, 9, 9};
    EXPECT_EQ(plain::ReadVertex(test.vertex, id, position), test.isRead);
    plain::Element edge;
    edge.id = 99;
    std::uint64_t start = 99;
    std::uint64_t end = 99;
    EXPECT_EQ(plain::ReadEdge(test.edge, edge, start, end), test.isRead);
    if (test.isRead) {
      EXPECT_EQ(id, 258u);
      EXPECT_EQ(position.x, 1.5);
      EXPECT_EQ(position.y, -2.0);
      EXPECT_EQ(position.z, 3.25);
      EXPECT_EQ(edge.id, 70000u);
      EXPECT_EQ(edge.flags, 0x09);
      EXPECT_FALSE(edge.material.has_value());
      EXPECT_FALSE(edge.layer.has_value());
      EXPECT_EQ(start, 513u);
      EXPECT_EQ(end, 7u);
    } else {
      EXPECT_EQ(id, 99u);
      EXPECT_EQ(position.x, 9.0);
      EXPECT_EQ(edge.id, 99u);
      EXPECT_EQ(start, 99u);
      EXPECT_EQ(end, 99u);
    }
  }
}

TEST(PlainRecordsTest, Coedges) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool isRead;
    bool hasEdge;
    std::uint64_t edge;
    bool isReversed;
  };
  const Bytes reversed = Record(modern::kCoedgeReversed, Le(1, 1));
  const std::vector<Case> cases = {
      {"edge and direction", Join({Record(modern::kCoedgeEdge, Le(0x1234, 2)), reversed}), true,
       true, 0x1234, true},
      {"no edge", Join({reversed, Record(0x0FA3, Le(5, 4))}), true, false, 77, true},
      {"an empty direction",
       Join({Record(modern::kCoedgeEdge, Le(3, 1)), Record(modern::kCoedgeReversed, {})}), true,
       true, 3, false},
      {"an edge id 9 bytes wide", Record(modern::kCoedgeEdge, Le(3, 9)), false, false, 77, false},
      {"a child overrunning it",
       Join({Record(modern::kCoedgeEdge, Le(3, 1)), Le(0x0FA2, 2), Le(4, 4)}), false, false, 77,
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::uint64_t edge = 77;
    bool isReversed = false;
    bool hasEdge = false;
    EXPECT_EQ(plain::ReadCoedge(test.bytes, edge, isReversed, hasEdge), test.isRead);
    EXPECT_EQ(hasEdge, test.hasEdge);
    EXPECT_EQ(edge, test.edge);
    EXPECT_EQ(isReversed, test.isReversed);
  }
}

// Fields an element holds replace those it was given; those it does not hold stay.
TEST(PlainRecordsTest, AnElementKeepsWhatItDoesNotHold) {
  plain::Element element;
  element.id = 5;
  element.layer = 12;
  element.flags = 1;
  const Bytes bytes = Join({Record(modern::kElementMaterial, Le(0x01020304, 4)),
                            Record(modern::kElementFlags, Le(0x10, 1)), Record(0x07D9, {})});
  ASSERT_TRUE(plain::ReadElement(bytes, element));
  EXPECT_EQ(element.id, 5u);
  EXPECT_EQ(element.material, std::uint64_t{0x01020304});
  EXPECT_EQ(element.layer, std::uint64_t{12});
  EXPECT_EQ(element.flags, 0x10);
  // Widths the general walk reads byte by byte.
  const Bytes wide = Record(modern::kElementLayer, Le(0x0605040302, 5));
  ASSERT_TRUE(plain::ReadElement(wide, element));
  EXPECT_EQ(element.layer, std::uint64_t{0x0605040302});
}

}  // namespace
