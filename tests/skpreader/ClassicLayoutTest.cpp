// The layout of a classic stream as decided from its header's major version
// and its version map's schemas: one row per release family, with the
// version map the application writes, and the rows where a schema and the
// major disagree (the schema wins; a class the map leaves out falls back on
// the major).

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "skpreader/ClassicLayout.h"

namespace skp {

void PrintTo(const ClassicLayout& l, std::ostream* os) {
  *os << "{pid " << l.hasPersistentIds << ", smallAttributes " << l.hasSmallAttributePointers
      << ", elementMaterial " << l.hasElementMaterial << ", elementFlags " << l.elementFlagBytes
      << ", faceMaterialInPreamble " << l.isFaceMaterialInPreamble << ", layerCounts "
      << l.hasLayerCounts << ", layerTail " << l.layerTail << ", definitionLayerListEnd "
      << l.hasDefinitionLayerListEnd << ", definitionHead " << l.definitionHead
      << ", thumbnailCameraBlock " << l.thumbnailCameraBlock << ", guideTail "
      << l.constructionLineTail << ", sectionNames " << l.hasSectionPlaneNames << ", dimension "
      << l.isDimensionKnown << ", radial " << l.isRadialDimensionKnown << ", text " << l.isTextKnown
      << ", dictionaryTail " << l.hasAttributeDictionaryTail << ", guid " << l.hasInstanceGuid
      << ", cameraTail " << l.cameraTail << ", definitionTail " << l.definitionTail << ", texture "
      << static_cast<int>(l.textureLayout) << ", quality " << l.hasImageQuality << ", lineStyle "
      << l.hasLayerLineStyle << ", folders " << l.hasLayerFolders << ", folderTail "
      << l.layerFolderTail << ", instanceName " << l.hasInstanceName << "}";
}

}  // namespace skp

namespace {

using Schemas = std::map<std::string, std::uint32_t>;

// The schemas every release from SketchUp 7 to 2016 writes; the rows below
// change what later releases changed.
Schemas Classic7() {
  return {{"CCamera", 5},           {"CComponentBehavior", 5},
          {"CConstructionLine", 1}, {"CDib", 3},
          {"CDimensionLinear", 6},  {"CDimensionRadial", 2},
          {"CEntity", 3},           {"CLayer", 2},
          {"CSectionPlane", 2},     {"CText", 9},
          {"CTexture", 6}};
}

Schemas With(Schemas schemas, const Schemas& changes) {
  for (const auto& [name, schema] : changes) {
    schemas[name] = schema;
  }
  return schemas;
}

TEST(ClassicLayout, EachReleaseGetsItsLayout) {
  using skp::ClassicLayout;
  using skp::TextureLayout;
  struct Row {
    const char* name;
    int major;
    Schemas schemas;
    ClassicLayout expected;
  };
  const Schemas sketchUp5 = {{"CCamera", 4},           {"CComponentBehavior", 4},
                             {"CConstructionLine", 1}, {"CDib", 2},
                             {"CDimensionLinear", 4},  {"CDimensionRadial", 2},
                             {"CEntity", 3},           {"CLayer", 2},
                             {"CSectionPlane", 2},     {"CText", 9},
                             {"CTexture", 4}};
  const std::vector<Row> rows = {
      {"SketchUp 3, no version map entries",
       3,
       {},
       {.hasSmallAttributePointers = false,
        .hasElementMaterial = false,
        .elementFlagBytes = 5,
        .isFaceMaterialInPreamble = true,
        .hasLayerCounts = false,
        .layerTail = 0,
        .definitionHead = 13,
        .thumbnailCameraBlock = 129,
        .constructionLineTail = 0,
        .isDimensionKnown = false,
        .hasAttributeDictionaryTail = false,
        .cameraTail = 8,
        .definitionTail = 38,
        .textureLayout = TextureLayout::kBareImage,
        .hasImageQuality = false,
        .hasInstanceName = false}},
      {"SketchUp 4",
       4,
       {},
       {.elementFlagBytes = 5,
        .definitionHead = 19,
        .constructionLineTail = 0,
        .isDimensionKnown = false,
        .hasAttributeDictionaryTail = false,
        .cameraTail = 8,
        .definitionTail = 38,
        .textureLayout = TextureLayout::kBareImage,
        .hasImageQuality = false,
        .hasInstanceName = false}},
      {"SketchUp 5",
       5,
       sketchUp5,
       {.isDimensionKnown = false,
        .hasAttributeDictionaryTail = false,
        .cameraTail = 8,
        .definitionTail = 38,
        .textureLayout = TextureLayout::kFlaggedImage,
        .hasImageQuality = false}},
      {"SketchUp 6",
       6,
       With(Classic7(), {{"CComponentBehavior", 4}}),
       {.hasAttributeDictionaryTail = false, .definitionTail = 38}},
      {"SketchUp 7 and 8", 8, Classic7(), {}},
      {"2014 to 2016: instance GUIDs", 16, Classic7(), {.hasInstanceGuid = true}},
      {"2017: persistent ids, a longer definition head and tail",
       17,
       With(Classic7(), {{"CEntity", 5}}),
       {.hasPersistentIds = true,
        .definitionHead = 22,
        .hasInstanceGuid = true,
        .definitionTail = 43}},
      {"2018: section plane names",
       18,
       With(Classic7(), {{"CEntity", 5}, {"CSectionPlane", 3}}),
       {.hasPersistentIds = true,
        .definitionHead = 22,
        .hasSectionPlaneNames = true,
        .hasInstanceGuid = true,
        .definitionTail = 43}},
      {"2019: line styles, a null pointer after a definition's layers",
       19,
       With(Classic7(), {{"CEntity", 5}, {"CSectionPlane", 3}, {"CLayer", 3}}),
       {.hasPersistentIds = true,
        .hasDefinitionLayerListEnd = true,
        .definitionHead = 22,
        .hasSectionPlaneNames = true,
        .hasInstanceGuid = true,
        .definitionTail = 43,
        .hasLayerLineStyle = true}},
      {"2020: tag folders",
       20,
       With(Classic7(), {{"CEntity", 5}, {"CSectionPlane", 3}, {"CLayer", 3}, {"CLayerGroup", 2}}),
       {.hasPersistentIds = true,
        .definitionHead = 22,
        .hasSectionPlaneNames = true,
        .hasInstanceGuid = true,
        .definitionTail = 43,
        .hasLayerLineStyle = true,
        .hasLayerFolders = true}},
      {"the 2021 build of the classic container: one more byte per folder",
       21,
       With(Classic7(), {{"CEntity", 5}, {"CSectionPlane", 3}, {"CLayer", 3}, {"CLayerGroup", 3}}),
       {.hasPersistentIds = true,
        .definitionHead = 22,
        .hasSectionPlaneNames = true,
        .hasInstanceGuid = true,
        .definitionTail = 43,
        .hasLayerLineStyle = true,
        .hasLayerFolders = true,
        .layerFolderTail = 1}},
      // A save-down states the older schema in a newer header: the schema
      // decides.
      {"2017 header, CEntity schema 3: no persistent ids",
       17,
       Classic7(),
       {.definitionHead = 22, .hasInstanceGuid = true}},
      {"2017 header, no version map entries: the major decides",
       17,
       {},
       {.hasPersistentIds = true,
        .definitionHead = 22,
        .hasInstanceGuid = true,
        .definitionTail = 43}},
      {"schemas beyond the decoded ones",
       20,
       With(Classic7(), {{"CEntity", 5}, {"CDimensionRadial", 3}, {"CText", 10}}),
       {.hasPersistentIds = true,
        .definitionHead = 22,
        .isRadialDimensionKnown = false,
        .isTextKnown = false,
        .hasInstanceGuid = true,
        .definitionTail = 43}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(skp::DecideClassicLayout(row.major, row.schemas), row.expected);
  }
}

}  // namespace
