/*
 * Tests light data classes made by class name, blending two lights of one kind, light entities
 * that hold such data, and the light sources that use them. It also covers keys, copies and
 * streaming, including the three extra doubles a light record carries and the version from which
 * they are read. RecordWithExtras rewrites a written record value by value, so a read can be given
 * extra values no setter produces.
 */
#include "MemoryStream.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/lights/CVelmarBasicPointLight.h"
#include "scene/lights/CVelmarBasicSpotLight.h"
#include "scene/lights/CVelmarLight.h"
#include "scene/lights/CVelmarLightSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Velmar {
namespace {

using test::CMemoryStream;
using test::ReadVersionScope;
using test::RecordOf;

CVelmarDocument* Document() {
  // Static local: one document created on first use and shared by the light tests.
  static CVelmarDocument* const kDocument = CVelmarDocument::Create(true);
  return kDocument;
}

TEST(LightDataTest, FactoryKnowsTheFourKindsByExactName) {
  for (const char* name : {"CVelmarBasicPointLight", "CVelmarBasicSpotLight",
                           "CVelmarBasicDirectionalLight", "CVelmarBasicAreaLight"}) {
    SCOPED_TRACE(name);
    // Names must match exactly; each of the four kinds starts white with power 1 and valid bounds
    // at the origin.
    const auto data = CreateLightData(name);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetClassName(), CVelmarString(name));
    EXPECT_EQ(data->GetColor(), (CVelmarColor{1, 1, 1, 1}));
    EXPECT_EQ(data->GetPower(), 1);
    EXPECT_TRUE(data->GetBounds().isValid);
    EXPECT_EQ(data->GetBounds().maximum, CVelmar3DVertex());
  }
  // Lowercase names and the base class name both yield null.
  EXPECT_EQ(CreateLightData("cvelmarbasicspotlight"), nullptr);
  EXPECT_EQ(CreateLightData("CVelmarBasicLight"), nullptr);
  const auto spot = CreateLightData("CVelmarBasicSpotLight");
  ASSERT_NE(spot, nullptr);
  // The spot light has four members; member 3 is the cone angle, a double that defaults to 30.
  EXPECT_EQ(spot->GetDataMembersCount(), 4);
  int code = 0;
  CVelmarString name;
  auto* coneAngle = static_cast<double*>(spot->GetDataMember(3, code, name, false));
  ASSERT_NE(coneAngle, nullptr);
  EXPECT_EQ(*coneAngle, 30);
  EXPECT_EQ(name, CVelmarString("ConeAngle"));
  EXPECT_EQ(code, kDataMemberDouble);
}

TEST(LightDataTest, BlendInterpolatesWithinOneKindOnly) {
  CVelmarBasicPointLight dark;
  dark.SetColor({0, 0, 0, 1});
  CVelmarBasicPointLight bright;
  bright.SetPower(3);
  CVelmarBoundingBox bounds;
  bounds.Extend({1, 1, 1});
  bright.SetBounds(bounds);
  // At 0.5 the color goes from 0 and 1 to 0.5 and the power from 1 and 3 to 2, but the bounds
  // maximum is (1, 1, 1) rather than halfway, so bounds are not blended like color and power.
  const auto half = dark.Blend(&bright, 0.5);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->GetColor(), (CVelmarColor{0.5, 0.5, 0.5, 1}));
  EXPECT_EQ(half->GetPower(), 2);
  EXPECT_EQ(half->GetBounds().maximum, CVelmar3DVertex(1, 1, 1));

  CVelmarBasicSpotLight spot;
  // Lights of different kinds give null in either order.
  EXPECT_EQ(dark.Blend(&spot, 0.5), nullptr);
  EXPECT_EQ(spot.Blend(&dark, 0.5), nullptr);
  CVelmarBasicSpotLight wide;
  wide.SetConeAngle(90);
  wide.SetBlend(1);
  // At 0.25 the cone angle goes 30 + 0.25 * (90 - 30) = 45, and a blend of 0.625 toward 1 means
  // the spot's default blend is 0.5, since 0.5 + 0.25 * 0.5 = 0.625.
  const auto blended = spot.Blend(&wide, 0.25);
  auto* blendedSpot = dynamic_cast<CVelmarBasicSpotLight*>(blended.get());
  ASSERT_NE(blendedSpot, nullptr);
  EXPECT_EQ(blendedSpot->GetConeAngle(), 45);
  EXPECT_EQ(blendedSpot->GetBlend(), 0.625);
}

TEST(LightTest, SetLightMovesTheSourceBetweenUserSets) {
  CVelmarLight* first = CreateLight(Document(), "CVelmarBasicPointLight");
  CVelmarLight* second = CreateLight(Document(), "CVelmarBasicSpotLight");
  CVelmarLightSource* source = CreateLightSource(Document());
  // SetLight puts the source's ID into the light's users; switching to another light takes it out
  // of the first, and null takes it out of both.
  source->SetLight(first);
  EXPECT_EQ(first->GetUsers().count(source->GetID()), 1U);
  source->SetLight(second);
  EXPECT_TRUE(first->GetUsers().empty());
  EXPECT_EQ(second->GetUsers().count(source->GetID()), 1U);
  EXPECT_EQ(source->GetLight(), second);
  // Name, Hide Geometry, then the spot light's four members.
  EXPECT_EQ(source->GetDataMembersCount(), 6);
  int code = 0;
  CVelmarString name;
  // Member 5 is the spot's member 3, shifted past the source's own two members.
  EXPECT_NE(source->GetDataMember(5, code, name, false), nullptr);
  EXPECT_EQ(name, CVelmarString("ConeAngle"));
  source->SetLight(nullptr);
  EXPECT_TRUE(second->GetUsers().empty());
  // With no light the source reports only its own two members.
  EXPECT_EQ(source->GetDataMembersCount(), 2);
}

TEST(LightTest, LightSourceBoxIsTheLightsBoundsUnlessHidden) {
  CVelmarLightSource* source = CreateLightSource(Document());
  source->SetLight(CreateLight(Document(), "CVelmarBasicPointLight"));
  std::vector<CVelmarBoundingBox> boxes;
  source->GetBoundingBoxes(boxes, 0);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_TRUE(boxes[0].isValid);
  EXPECT_EQ(boxes[0].minimum, CVelmar3DVertex());
  EXPECT_EQ(boxes[0].maximum, CVelmar3DVertex());
  boxes.clear();
  // A kKindLightSource mask adds nothing, and after hiding the geometry an unmasked call adds
  // nothing either, so the list stays empty.
  source->GetBoundingBoxes(boxes, kKindLightSource);
  source->SetGeometryHidden(true);
  source->GetBoundingBoxes(boxes, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST(LightTest, KeyNamesTheOriginOutsideTheMainDocument) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CreateLight(document, "CVelmarBasicPointLight");
  CreateLight(document, "CVelmarBasicPointLight");
  CVelmarLight* light = CreateLight(document, "CVelmarBasicAreaLight");
  ASSERT_EQ(light->GetID().GetIndex(), 3);
  const CVelmarString key = light->GetKey();
  // Outside the main document the key is "8192_" followed by the document UUID text, an underscore
  // and the index; the third light created has index 3.
  EXPECT_EQ(key, CVelmarString("8192_") + document->GetUuid().ToString() + CVelmarString("_3"));

  light->SetName("Lamp");
  // The copy goes into the main document but keeps the original key, a different data object and
  // the same data class.
  CVelmarLight* copy = light->CopyInto(nullptr);
  EXPECT_EQ(copy->GetDocument(), CVelmarContext::Instance().GetMainDocument());
  EXPECT_EQ(copy->GetKey(), key);
  EXPECT_EQ(copy->GetName(), CVelmarString("Lamp"));
  EXPECT_EQ(copy->GetDataClassName(), CVelmarString("CVelmarBasicAreaLight"));
  EXPECT_NE(copy->GetData(), light->GetData());
}

TEST(LightTest, LightWithoutDataReportsNothing) {
  // An unknown class name gives a light with no data: nothing to clone, no members and an empty
  // class name.
  CVelmarLight* light = CreateLight(Document(), "NoSuchLight");
  EXPECT_EQ(light->GetData(), nullptr);
  EXPECT_EQ(light->Clone(), nullptr);
  EXPECT_EQ(light->GetDataMembersCount(), 0);
  EXPECT_TRUE(light->GetDataClassName().IsEmpty());
}

TEST(LightStreamTest, RecordsRoundTripAndReportEveryFailure) {
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  // Both a light with data and one without must read back correctly into a fresh point light.
  const std::vector<std::pair<std::string, test::RecordFactory>> originals = {
      {"spot light",
       [] {
         CVelmarLight* light = CreateLight(Document(), "CVelmarBasicSpotLight");
         light->GetData()->SetPower(7);
         // A light source is attached so the recorded light has a user.
         CreateLightSource(Document())->SetLight(light);
         return RecordOf(light);
       }},
      {"light without data", [] { return RecordOf(CreateLight(Document(), "")); }},
  };
  for (const auto& [name, original] : originals) {
    SCOPED_TRACE(name);
    const auto fresh = [] { return RecordOf(CreateLight(Document(), "CVelmarBasicPointLight")); };
    test::ExpectRoundTrip(original, fresh);
    test::ExpectEveryStreamFailureReported(original, fresh);
  }
  const auto source = [] {
    CVelmarLightSource* lightSource = CreateLightSource(Document());
    lightSource->SetLight(CreateLight(Document(), "CVelmarBasicPointLight"));
    return RecordOf(lightSource);
  };
  const auto freshSource = [] { return RecordOf(CreateLightSource(Document())); };
  test::ExpectRoundTrip(source, freshSource);
  test::ExpectEveryStreamFailureReported(source, freshSource);
}

// The record `light` writes, with its extra values (written as their defaults, three doubles in
// a row) replaced.
CMemoryStream RecordWithExtras(CVelmarLight* light, const std::array<double, 3>& extras) {
  CMemoryStream original;
  EXPECT_TRUE(light->Write(original));
  const auto& values = original.GetWrittenValues();
  // The defaults are matched as a run of three doubles, and std::search finds the first such run.
  const std::array<CMemoryStream::Value, 3> defaults = {0.0, 0.0, 39.47841760435743};
  const auto found = std::search(values.begin(), values.end(), defaults.begin(), defaults.end());
  EXPECT_NE(found, values.end()) << "the record has no default extra values";
  const auto first = static_cast<std::size_t>(found - values.begin());
  CMemoryStream edited;
  // Every value is rewritten in order with its own kind, so the edited record matches the original
  // except for the three doubles at that run.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const CMemoryStream::Value& value = values[i];
    switch (value.kind) {
      case CMemoryStream::Value::Kind::kInt:
        edited.WriteInt(value.number);
        break;
      case CMemoryStream::Value::Kind::kBool:
        edited.WriteBool(value.number != 0);
        break;
      case CMemoryStream::Value::Kind::kDouble:
        edited.WriteDouble(i >= first && i < first + 3 ? extras[i - first] : value.real);
        break;
      case CMemoryStream::Value::Kind::kString:
        edited.WriteString(CVelmarString(value.text));
        break;
    }
  }
  return edited;
}

TEST(LightStreamTest, ReadKeepsTheExtraValuesAndFailsOnUnknownKinds) {
  CVelmarLight* light = CreateLight(Document(), "CVelmarBasicSpotLight");
  // A new spot light starts with the same three defaults that RecordWithExtras searches for.
  ASSERT_EQ(light->GetData()->GetExtra(), (std::array<double, 3>{0.0, 0.0, 39.47841760435743}));
  // 1e300 checks that large values come through unchanged.
  const std::array<double, 3> extras = {1.5, -2.25, 1e300};
  {
    CMemoryStream stream = RecordWithExtras(light, extras);
    const ReadVersionScope version(CVelmarContext::kCurrentVersion);
    CVelmarLight* copy = CreateLight(Document(), "");
    ASSERT_TRUE(copy->Read(stream));
    EXPECT_EQ(stream.GetUnreadSize(), 0U);
    ASSERT_NE(copy->GetData(), nullptr);
    EXPECT_EQ(copy->GetData()->GetExtra(), extras);
    EXPECT_EQ(copy->GetDataClassName(), CVelmarString("CVelmarBasicSpotLight"));
    // and writes them back as they were read.
    CMemoryStream again;
    // Writing the copy must produce the three read values in a row.
    ASSERT_TRUE(copy->Write(again));
    const auto& values = again.GetWrittenValues();
    const std::array<CMemoryStream::Value, 3> written = {extras[0], extras[1], extras[2]};
    EXPECT_NE(std::search(values.begin(), values.end(), written.begin(), written.end()),
              values.end());
  }
  // The same record with a class name nobody knows.
  CMemoryStream unknown;
  // Only the base entity part is written, followed by hand-written fields: an empty string, 0, and
  // a class name no factory knows.
  ASSERT_TRUE(light->CVelmarEntity::Write(unknown));
  unknown.WriteString("");
  unknown.WriteInt(0);
  unknown.WriteString("CVelmarBasicLaser");
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  CVelmarLight* target = CreateLight(Document(), "CVelmarBasicPointLight");
  // The read fails and the target keeps its point-light data class.
  EXPECT_FALSE(target->Read(unknown));
  EXPECT_EQ(target->GetDataClassName(), CVelmarString("CVelmarBasicPointLight"));
}

TEST(LightStreamTest, ExtraValuesAreReadFromVersion10023) {
  CVelmarBasicPointLight light;
  CMemoryStream stream;
  ASSERT_TRUE(light.Write(stream));
  for (const int readVersion : {10022, 10023}) {
    SCOPED_TRACE(readVersion);
    // The same written record is read at each version; rewinding restarts it. At 10022 the three
    // extra doubles stay unread, 3 * 8 bytes, and at 10023 they are consumed.
    stream.Rewind();
    const ReadVersionScope version(readVersion);
    CVelmarBasicPointLight copy;
    ASSERT_TRUE(copy.Read(stream));
    EXPECT_EQ(stream.GetUnreadSize(), readVersion == 10022 ? 3 * sizeof(double) : 0U);
  }
}

}  // namespace
}  // namespace Velmar
