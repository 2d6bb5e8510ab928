/*
 * Tests the 3D text classes: how a string rebuilds its text from its characters, the names that
 * characters take, the sharing and copying of text style info, and the stream records. Characters
 * and strings are made in one shared document; a character is tied to its string by both a string
 * link and a parent link. The stream tests use the same round-trip and failure helpers as the
 * scene tests, and build hand-written streams for older read versions.
 */
#include "MemoryStream.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/text3d/CVelmarChar3D.h"
#include "scene/text3d/CVelmarFont.h"
#include "scene/text3d/CVelmarString3D.h"
#include "scene/text3d/CVelmarString3DInfo.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace Velmar {
namespace {

using test::CMemoryStream;
using test::ReadVersionScope;
using test::RecordOf;

// Created on the first call and kept for the rest of the test binary, so every test adds entities
// to the same document.
CVelmarDocument* Document() {
  static CVelmarDocument* const kDocument = CVelmarDocument::Create(true);
  return kDocument;
}

// Sets the string link and the parent separately, so a test can later point the string link
// elsewhere while the parent stays.
CVelmarChar3D* AddCharacter(CVelmarString3D* string, char16_t character, int index) {
  CVelmarChar3D* object = CreateChar3D(Document());
  object->SetCharacter(character);
  object->SetIndex(index);
  object->SetString(string);
  object->SetParent(string);
  return object;
}

TEST(String3DTest, TextIsRebuiltFromTheStringsOwnCharactersByIndex) {
  CVelmarString3D* string = CreateString3D(Document());
  CVelmarString3D* other = CreateString3D(Document());
  AddCharacter(string, u'c', 2);
  AddCharacter(string, u'a', 1);
  AddCharacter(string, u't', 0);
  string->RebuildText();
  // Characters are placed by index, not by the order they were added: t at 0, a at 1, c at 2.
  EXPECT_EQ(string->GetText(), CVelmarString("tac"));

  // A second character at index 1 replaces 'a', giving "toc". The deleted 'x' and the 'y' linked
  // to another string are left out.
  AddCharacter(string, u'o', 1);
  AddCharacter(string, u'x', 3)->SetDeleted(true);
  AddCharacter(string, u'y', 4)->SetString(other);
  int code = 0;
  CVelmarString name;
  // Reading data member 1 already gives the updated text, though RebuildText was not called again
  // after the additions.
  auto* text = static_cast<CVelmarString*>(string->GetDataMember(1, code, name, false));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, CVelmarString("toc"));
  EXPECT_EQ(name, CVelmarString("String"));
  EXPECT_EQ(string->GetTypeName(), CVelmarString("3DString"));
  EXPECT_EQ(string->GetNodeKind(), 1);
}

TEST(String3DTest, CharacterNames) {
  struct NameCase {
    std::u16string text;
    bool verbatim;
    const char* expected;
  };
  // Single special characters get descriptive names when not verbatim, and verbatim "\r" still
  // maps to "New Line". Text of more than one character, and verbatim text, is used as the name
  // unchanged.
  const std::vector<NameCase> cases = {
      {u"A", false, "Letter 'A'"}, {u" ", false, "Space"},    {u"\t", false, "Tap"},
      {u"\n", false, "New Line"},  {u"\r", true, "New Line"}, {u"AB", false, "AB"},
      {u"A", true, "A"},           {u"", false, ""},
  };
  // One character is reused for every row, so each call must replace the previous name completely.
  CVelmarChar3D* character = CreateChar3D(Document());
  for (const NameCase& row : cases) {
    SCOPED_TRACE(row.expected);
    character->SetCharacterName(row.verbatim, CVelmarString(row.text));
    EXPECT_EQ(character->GetName(), CVelmarString(row.expected));
  }
}

TEST(String3DTest, InfoStyleAndMembers) {
  CVelmarString3DInfo* info = CreateString3DInfo(Document());
  // A negative depth is replaced by 0.01, while 0.5 is stored as given.
  info->SetDepth(-1);
  EXPECT_EQ(info->GetDepth(), 0.01);
  info->SetDepth(0.5);
  EXPECT_EQ(info->GetDepth(), 0.5);
  EXPECT_EQ(info->GetDataMembersCount(), 3);

  CVelmarString3D* string = CreateString3D(Document());
  string->SetInfo(info);
  EXPECT_EQ(string->GetInfo(), info);
  EXPECT_EQ(info->GetUsers().count(string->GetID()), 1U);
  EXPECT_EQ(string->GetDataMembersCount(), 5);
  int code = 0;
  CVelmarString name;
  // Member 3 of the string reads the depth from the linked info.
  auto* depth = static_cast<double*>(string->GetDataMember(3, code, name, false));
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(*depth, 0.5);
  EXPECT_EQ(name, CVelmarString("Depth"));

  string->SetInfo(nullptr);
  EXPECT_TRUE(info->GetUsers().empty());
  EXPECT_EQ(string->GetInfo(), nullptr);
  // After unlinking, the string still reports five members, and the info no longer lists it as a
  // user.
  EXPECT_EQ(string->GetDataMembersCount(), 5);
}

TEST(String3DTest, MainDocumentInfoIsCopiedForAnotherDocument) {
  CVelmarDocument* main = CVelmarContext::Instance().GetMainDocument();
  CVelmarString3DInfo* shared = CreateString3DInfo(main);
  shared->SetDepth(0.7);
  CVelmarString3D* string = CreateString3D(Document());
  // The info belongs to the main document, so the string gets a copy in its own document with the
  // same depth, not the shared object.
  string->SetInfo(shared);
  ASSERT_NE(string->GetInfo(), nullptr);
  EXPECT_NE(string->GetInfo(), shared);
  EXPECT_EQ(string->GetInfo()->GetDocument(), Document());
  EXPECT_EQ(string->GetInfo()->GetDepth(), 0.7);
}

TEST(Text3DStreamTest, RecordsRoundTripAndReportEveryFailure) {
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  struct Case {
    std::string name;
    test::RecordFactory original;
    test::RecordFactory fresh;
  };
  const std::vector<Case> cases = {
      {"font",
       [] {
         auto font = std::make_shared<CVelmarFont>();
         font->SetName("Serif");
         font->SetSize(3.5);
         // Setting one entry of the strings and one of the flags puts a non-default value into
         // each list the font writes.
         font->GetStrings()[2] = "x";
         font->GetFlags()[1] = true;
         return RecordOf(font);
       },
       [] { return RecordOf(std::make_shared<CVelmarFont>()); }},
      {"info",
       [] {
         CVelmarString3DInfo* info = CreateString3DInfo(Document());
         info->SetLeftJustified(true);
         info->SetFactor(2);
         CreateString3D(Document())->SetInfo(info);
         return RecordOf(info);
       },
       [] { return RecordOf(CreateString3DInfo(Document())); }},
      {"string",
       [] {
         CVelmarString3D* string = CreateString3D(Document());
         string->SetCode(9);
         string->SetInfo(CreateString3DInfo(Document()));
         return RecordOf(string);
       },
       [] { return RecordOf(CreateString3D(Document())); }},
      {"character",
       [] {
         CVelmarString3D* string = CreateString3D(Document());
         CVelmarChar3D* character = AddCharacter(string, u'Q', 4);
         character->SetGlyphMatrix(Scale(2, 2, 2));
         return RecordOf(character);
       },
       [] { return RecordOf(CreateChar3D(Document())); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    test::ExpectRoundTrip(row.original, row.fresh);
    test::ExpectEveryStreamFailureReported(row.original, row.fresh);
  }
}

TEST(Text3DStreamTest, OldFontHoldsItsSizeInTwelfths) {
  CMemoryStream stream;
  stream.WriteString("Sans");
  // The old layout stores the size as an int in twelfths: 120 / 12 = 10.
  stream.WriteInt(120);
  const ReadVersionScope version(10005);
  CVelmarFont font;
  ASSERT_TRUE(font.Read(stream));
  EXPECT_EQ(font.GetSize(), 10);
  EXPECT_EQ(font.GetName(), CVelmarString("Sans"));
  EXPECT_EQ(stream.GetUnreadSize(), 0U);
}

TEST(Text3DStreamTest, CharacterWithoutItsCharacterFailsToRead) {
  CVelmarChar3D* source = CreateChar3D(Document());
  CMemoryStream stream;
  // Only the base 3D object record is written, followed by an empty string where the character
  // should be.
  ASSERT_TRUE(source->CVelmar3DObject::Write(stream));
  stream.WriteString("");
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  CVelmarChar3D* target = CreateChar3D(Document());
  target->SetCharacter(u'Z');
  EXPECT_FALSE(target->Read(stream));
  // The failed read also clears the character that was set before it, leaving 0 instead of 'Z'.
  EXPECT_EQ(target->GetCharacter(), 0);
}

}  // namespace
}  // namespace Velmar
