/*
 * Checks the UUID value type through its text form: parsing text into 16 bytes, formatting back as
 * lowercase 8-4-4-4-12 text, random creation, the input that parsing tolerates or rejects, and
 * ordering. Every value here comes from FromString or Create, so parsing is the path each check
 * depends on.
 */
#include "scene/CVelmarUuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Velmar {
namespace {

TEST(CVelmarUuidTest, TextFormRoundTrip) {
  const CVelmarUuid parsed = CVelmarUuid::FromString("85a08515-f383-11d3-bfe7-0010830122f0");
  // Byte 0 is the first text pair and byte 8 is the first pair after the third hyphen ("bf"), so
  // bytes are stored in the order the text shows them, with no field reversed.
  EXPECT_EQ(parsed.GetBytes()[0], 0x85);
  EXPECT_EQ(parsed.GetBytes()[8], 0xbf);
  EXPECT_STREQ(parsed.ToString().ToNarrow(), "85a08515-f383-11d3-bfe7-0010830122f0");
  EXPECT_STREQ(CVelmarUuid().ToString().ToNarrow(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(CVelmarUuid().IsNil());

  const CVelmarUuid created = CVelmarUuid::Create();
  EXPECT_FALSE(created.IsNil());
  const std::string text = created.ToString().ToNarrow();
  EXPECT_EQ(text.size(), 36u);
  // Only lowercase hex digits and hyphens may appear, so formatting never emits uppercase even
  // though parsing accepts it.
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos);
  // Parsing the formatted text must give back an equal value, tying Create, ToString and
  // FromString together.
  EXPECT_EQ(CVelmarUuid::FromString(created.ToString()), created);
}

TEST(CVelmarUuidTest, ParsesAsTheUuidLibraryDoes) {
  const char* const kExpected = "85a08515-f383-11d3-bfe7-0010830122f0";
  struct Row {
    const char* input;
    bool parses;
  };
  // Parsing skips leading whitespace, allows an unclosed opening brace, ignores hyphens wherever
  // they fall and ignores any text after the 32nd digit; a doubled brace, a space between digits,
  // a 0x prefix, 31 digits or empty input all fail.
  const Row rows[] = {
      {"{85A08515-F383-11D3-BFE7-0010830122F0}", true},
      {"  \t{85a08515f38311d3bfe70010830122f0", true},
      {"85A08515-F383-11D3-BFE7-0010830122F0xyz garbage", true},
      {"8-5-A-08515F38311D3BFE70010830122F0ff", true},
      {"{{85A08515-F383-11D3-BFE7-0010830122F0}", false},
      {"85A08515 F383-11D3-BFE7-0010830122F0", false},
      {"0x85A08515F38311D3BFE70010830122F0", false},
      {"85A08515F38311D3BFE70010830122F", false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    const CVelmarUuid parsed = CVelmarUuid::FromString(row.input);
    // A failed parse is reported only by returning the nil value, so the expected text for a
    // failing row is all zeros.
    EXPECT_STREQ(parsed.ToString().ToNarrow(),
                 row.parses ? kExpected : "00000000-0000-0000-0000-000000000000");
  }
}

TEST(CVelmarUuidTest, OrderIsTheOrderOfTheText) {
  // Each row is ascending; the fields compare as unsigned numbers and the last 8 bytes in order.
  const char* const ascending[] = {
      "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-7f00-0000000000ff",
      "00000000-0000-0000-8000-000000000000", "00000000-0000-0001-0000-000000000000",
      "00000000-0000-ffff-0000-000000000000", "00000000-0001-0000-0000-000000000000",
      "00000001-0000-0000-0000-000000000000", "7fffffff-ffff-ffff-ffff-ffffffffffff",
      "80000000-0000-0000-0000-000000000000", "ffffffff-0000-0000-0000-000000000000",
  };
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    SCOPED_TRACE(ascending[i]);
    const CVelmarUuid lower = CVelmarUuid::FromString(ascending[i - 1]);
    const CVelmarUuid higher = CVelmarUuid::FromString(ascending[i]);
    // Only neighbouring rows are compared; checking less-than in both directions and inequality
    // shows the order is strict for each pair.
    EXPECT_LT(lower, higher);
    EXPECT_FALSE(higher < lower);
    EXPECT_NE(lower, higher);
  }
}

}  // namespace
}  // namespace Velmar
