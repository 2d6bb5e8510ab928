/*
 * Tests CVelmarString, a UTF-16 string with path helpers, a cached narrow UTF-8 copy and
 * conversions to and from QString. Tables of inputs and expected outputs cover the path helpers,
 * narrowing, decoding and integer formatting, and one sweep compares its UTF-8 decoder with
 * QString::fromUtf8 over many byte sequences.
 */
#include "scene/CVelmarString.h"

#include <gtest/gtest.h>
#include <QString>

#include <string>

namespace Velmar {
namespace {

struct PathRow {
  const char* name;
  const char* input;
  const char* argument;
  const char* expected;
};

TEST(CVelmarStringTest, ReplaceExtension) {
  // Everything after the last dot is replaced, even when that dot lies in a directory:
  // "C:/dir.x2/model" keeps only "C:/dir" before the new extension. Text with no dot gets a dot
  // appended.
  const PathRow rows[] = {
      {"last dot wins", "a.b.skp", "obj", "a.b.obj"},
      {"no dot appends one", "name", "obj", "name.obj"},
      {"dot in a directory counts", "C:/dir.x2/model", "mtl", "C:/dir.mtl"},
      {"trailing dot", "model.", "obj", "model.obj"},
      {"empty text", "", "obj", ".obj"},
      {"non-ASCII name", "C:\\Modèles\\maison.skp", "obj", "C:\\Modèles\\maison.obj"},
  };
  for (const PathRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(CVelmarString(row.input).ReplaceExtension(row.argument).ToNarrow(), row.expected);
  }
}

TEST(CVelmarStringTest, PathParts) {
  struct Row {
    const char* name;
    const char* input;
    const char* directory;
    const char* stripped;
    const char* extension;
  };
  // GetDirectory keeps everything up to the last separator of either kind and turns forward
  // slashes into backslashes; StripDirectory keeps what follows that separator; GetExtension takes
  // what follows the last dot, separators included, as in "x\model".
  const Row rows[] = {
      {"windows path", "C:\\models\\house.skp", "C:\\models\\", "house.skp", "skp"},
      {"forward slashes", "/tmp/out/scene.obj", "\\tmp\\out\\", "scene.obj", "obj"},
      {"mixed, forward slash last", "C:\\a/b.c", "C:\\a\\", "b.c", "c"},
      {"mixed, backslash last", "/a\\b", "\\a\\", "b", ""},
      {"bare file name", "model.skp", "", "model.skp", "skp"},
      {"leading backslash only", "\\model", "\\", "model", ""},
      {"dot only in a directory", "C:\\dir.x\\model", "C:\\dir.x\\", "model", "x\\model"},
      {"empty", "", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CVelmarString path(row.input);
    EXPECT_STREQ(path.GetDirectory().ToNarrow(), row.directory);
    EXPECT_STREQ(path.GetExtension().ToNarrow(), row.extension);
    CVelmarString stripped(path);
    stripped.StripDirectory();
    EXPECT_STREQ(stripped.ToNarrow(), row.stripped);
    // Checks that GetDirectory and GetExtension leave the path unchanged.
    EXPECT_STREQ(path.ToNarrow(), row.input) << "the const helpers must not change the path";
  }
}

TEST(CVelmarStringTest, NarrowingIsUtf8AndStopsWhereTheStringLibraryStops) {
  struct Row {
    const char* name;
    std::u16string wide;
    std::string narrow;
  };
  // Narrowing stops at a surrogate with no partner and keeps what came before: after "ab" it
  // yields "ab", and at the start it yields an empty string. A leading byte order mark is kept.
  const Row rows[] = {
      {"ascii", u"abc", "abc"},
      {"latin", u"\u00e9", "\xC3\xA9"},
      {"euro", u"x\u20acy",
       "x\xE2\x82\xAC"
       "y"},
      {"surrogate pair", u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {"BOM kept", u"\uFEFFa",
       "\xEF\xBB\xBF"
       "a"},
      {"unpaired high surrogate cuts", std::u16string{u'a', u'b', 0xD800, u'c'}, "ab"},
      {"lone low surrogate cuts", std::u16string{0xDC00, u'c'}, ""},
      {"empty", u"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CVelmarString text(row.wide);
    EXPECT_EQ(std::string(text.ToNarrow()), row.narrow);
  }
}

TEST(CVelmarStringTest, ConstructionAndConversions) {
  // A byte that cannot start a sequence becomes one 0xFFFD unit between the letters.
  EXPECT_EQ(CVelmarString("a\xFF"
                          "b")
                .GetText(),
            (std::u16string{u'a', 0xFFFD, u'b'}));
  // The UTF-16 input is cut at the embedded null, so only "ab" remains.
  EXPECT_EQ(CVelmarString(std::u16string(u"ab\0cd", 5)).GetText(), u"ab");
  // A null char pointer gives an empty string.
  EXPECT_EQ(CVelmarString(static_cast<const char*>(nullptr)).GetText(), u"");

  // Covers zero, a sign and both int limits; -2147483647 - 1 reaches the minimum without an
  // out-of-range literal.
  const struct {
    int value;
    const char* text;
  } integers[] = {{0, "0"},
                  {42, "42"},
                  {-17, "-17"},
                  {2147483647, "2147483647"},
                  {-2147483647 - 1, "-2147483648"}};
  for (const auto& row : integers) {
    EXPECT_STREQ(CVelmarString(row.value).ToNarrow(), row.text);
  }

  // Non-ASCII paths must survive the round trip through the toolkit string.
  const QString path = QString::fromUtf8("C:/Users/Zo\xC3\xAB/\xE6\xA8\xA1\xE5\x9E\x8B.skp");
  const CVelmarString converted(path);
  // Length counts UTF-16 units, matching QString::size.
  EXPECT_EQ(converted.Length(), path.size());
  EXPECT_EQ(converted.ToQString(), path);

  const CVelmarString left("Transform");
  // operator+ builds a new string and leaves left as it was.
  EXPECT_STREQ((left + "~" + CVelmarString(3)).ToNarrow(), "Transform~3");
  EXPECT_STREQ(left.ToNarrow(), "Transform");
  EXPECT_TRUE(CVelmarString().IsEmpty());
  EXPECT_LT(CVelmarString("a"), CVelmarString("b"));
  EXPECT_EQ(CVelmarString("a"), CVelmarString(u"a"));
}

// The converter decodes UTF-8 without the toolkit and the plug-in with it: both must read every
// name the same, damaged ones included.
TEST(CVelmarStringTest, DecodesUtf8AsTheToolkitDoes) {
  // In these rows a damaged sequence gives one 0xFFFD per byte, and a leading byte order mark is
  // dropped when decoding, unlike when narrowing.
  const struct {
    const char* name;
    const char* narrow;
    std::u16string wide;
  } rows[] = {
      {"byte order mark dropped",
       "\xEF\xBB\xBF"
       "a",
       u"a"},
      {"cut sequence", "\xE6\xA8", u"\xFFFD\xFFFD"},
      {"overlong", "\xC0\xAF", u"\xFFFD\xFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CVelmarString(row.narrow).GetText(), row.wide);
  }
  // Every lead byte with every second byte and a choice of third bytes, before an ASCII letter.
  const unsigned char thirds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                  0x9F, 0xA0, 0xBF, 0xC0, 0xF0, 0xFF};
  int differences = 0;
  // 128 lead bytes × 255 second bytes × 12 third bytes = 391,680 cases; the second byte starts at
  // 1 because 0 would end the string early, while a third byte of 0 cuts the sequence before 'x'
  // on purpose.
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int second = 1; second < 0x100; ++second) {
      for (const unsigned char third : thirds) {
        const char bytes[] = {static_cast<char>(lead), static_cast<char>(second),
                              static_cast<char>(third), 'x', '\0'};
        if (CVelmarString(bytes).GetText() != QString::fromUtf8(bytes).toStdU16String() &&
            ++differences <= 5) {
          ADD_FAILURE() << "differs for " << lead << " " << second << " " << int{third};
        }
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(CVelmarStringTest, NarrowCopyBelongsToOneString) {
  CVelmarString first("first");
  // narrow points into first's cached copy, so it must stay valid and unchanged through the copy,
  // the reassignment of copy and the self-assignment below.
  const char* narrow = first.ToNarrow();
  CVelmarString copy(first);
  copy = CVelmarString("other");
  EXPECT_STREQ(copy.ToNarrow(), "other");
  const CVelmarString& alias = first;
  // Assigning first to itself through a reference.
  first = alias;
  EXPECT_STREQ(narrow, "first") << "copies and self-assignment must leave the narrow copy alone";
  EXPECT_STREQ(first.ToNarrow(), "first");
}

}  // namespace
}  // namespace Velmar
