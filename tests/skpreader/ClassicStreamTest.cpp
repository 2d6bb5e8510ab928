// Classic streams written in the test: store-map numbering (including the
// 32-bit escapes of big files), inline definitions, placements, visibility
// (tag folders included) and the refusals that keep a damaged stream from
// becoming a model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassicStreamBuilder.h"
#include "skpreader/ModelReader.h"

namespace {

using skptest::ClassicStreamBuilder;

const std::vector<std::vector<double>> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

struct Header {
  std::uint32_t red = 0;
  std::uint32_t layer0 = 0;
  std::uint32_t hiddenLayer = 0;
};

// Material manager (two materials), layer manager (a visible and a hidden
// layer) and the active layer, up to the definition count.
Header WriteManagers(ClassicStreamBuilder& b) {
  Header header;
  b.U32(2);
  header.red = b.NewObject("CMaterial");
  b.MaterialBody(u"Red", 0xFF0000FFU);
  b.NewObject("CMaterial");
  b.MaterialBody(u"Blue", 0xFFFF0000U);
  b.Null();  // active paint material
  b.Null();  // layer manager attributes
  b.U32(2);
  header.layer0 = b.NewObject("CLayer");
  b.LayerBody(u"Layer0", false);
  header.hiddenLayer = b.NewObject("CLayer");
  b.LayerBody(u"Hidden", true);
  b.Reference(header.layer0);
  return header;
}

void WriteTail(ClassicStreamBuilder& b) {
  b.U32(0);  // root relationships
  b.Zeros(64);
}

TEST(ClassicStream, FacesKeepCornersMaterialsAndVisibility) {
  ClassicStreamBuilder b;
  const Header header = WriteManagers(b);
  b.U32(0);  // definitions
  b.U32(3);
  b.Face(kSquare, header.red, false, header.layer0);
  b.Face(kSquare, 0, true, header.layer0);
  b.Face(kSquare, 0, false, header.hiddenLayer);
  WriteTail(b);

  auto model = skp::ReadModel(b.Bytes());
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  ASSERT_EQ(model->root.faces.size(), 3u);
  const skp::Face& red = model->root.faces[0];
  const std::span<const skp::Vec3> redLoop = skp::GetOuterLoop(model->root, red);
  ASSERT_EQ(redLoop.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(redLoop[i].x, kSquare[i][0]);
    EXPECT_DOUBLE_EQ(redLoop[i].y, kSquare[i][1]);
  }
  ASSERT_EQ(red.frontMaterial, 0);
  EXPECT_EQ(model->materials[0].name, "Red");
  EXPECT_EQ(model->materials[0].red, 255);
  EXPECT_EQ(model->materials[0].blue, 0);
  EXPECT_TRUE(model->materials[0].usesTransparency);
  EXPECT_DOUBLE_EQ(model->materials[0].opacity, 0.75);
  EXPECT_EQ(red.backMaterial, skp::kNone);
  EXPECT_FALSE(red.isHidden);
  EXPECT_TRUE(model->root.faces[1].isHidden);
  const skp::ModelIndex layer = model->root.faces[2].layer;
  ASSERT_GE(layer, 0);
  EXPECT_FALSE(model->layers[static_cast<std::size_t>(layer)].isVisible);
  ASSERT_TRUE(model->camera.has_value());
  EXPECT_DOUBLE_EQ(model->camera->eye.y, -100.0);
  EXPECT_DOUBLE_EQ(model->camera->fieldOfView, 35.0);
}

// A layer that the header region refers to first is written in full there,
// right before the material manager: its class record comes before the
// first material's, and faces refer back to it.
TEST(ClassicStream, ALayerWrittenBeforeTheMaterialManagerIsPartOfTheModel) {
  ClassicStreamBuilder b;
  const std::uint32_t early = b.NewObject("CLayer");
  b.LayerBody(u"Thrower", true);
  b.Null();  // material manager attributes
  const Header header = WriteManagers(b);
  b.U32(0);
  b.U32(2);
  b.Face(kSquare, header.red, false, early);
  b.Face(kSquare, header.red, false, header.layer0);
  WriteTail(b);

  auto model = skp::ReadModel(b.Bytes());
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  ASSERT_EQ(model->materials.size(), 2u);
  EXPECT_EQ(model->materials[1].name, "Blue");
  ASSERT_EQ(model->root.faces.size(), 2u);
  std::vector<std::pair<std::string, bool>> layers;
  for (const skp::Face& face : model->root.faces) {
    ASSERT_NE(face.layer, skp::kNone);
    const skp::Layer& layer = model->layers[static_cast<std::size_t>(face.layer)];
    layers.emplace_back(layer.name, layer.isVisible);
  }
  EXPECT_EQ(layers,
            (std::vector<std::pair<std::string, bool>>{{"Thrower", false}, {"Layer0", true}}));
}

// Past slot 0x7FFE, references and class references take the 32-bit
// escape; a reader that misses it loses its place in the stream.
TEST(ClassicStream, BigStoreMapsUseEscapedSlots) {
  ClassicStreamBuilder b;
  const Header header = WriteManagers(b);
  b.U32(0);
  constexpr std::uint32_t kEdges = 11000;
  b.U32(kEdges + 2);
  for (std::uint32_t i = 0; i < kEdges; ++i) {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    b.Edge({0, 0, double(i)}, 0, {1, 0, double(i)}, 0, &start, &end);
  }
  ASSERT_GT(b.NextSlot(), 0x7FFFu);
  b.Face(kSquare, header.red, false, header.layer0);
  b.Face({{0, 0, 5}, {3, 0, 5}, {0, 4, 5}}, header.red, false, header.layer0);
  WriteTail(b);

  auto model = skp::ReadModel(b.Bytes());
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  ASSERT_EQ(model->root.faces.size(), 2u);
  EXPECT_EQ(skp::GetOuterLoop(model->root, model->root.faces[0]).size(), 4u);
  const std::span<const skp::Vec3> triangle = skp::GetOuterLoop(model->root, model->root.faces[1]);
  ASSERT_EQ(triangle.size(), 3u);
  EXPECT_DOUBLE_EQ(triangle[2].y, 4.0);
  EXPECT_DOUBLE_EQ(triangle[2].z, 5.0);
}

TEST(ClassicStream, DefinitionsCanBeListedOrInlineAndPlacementsFoldTheirScale) {
  ClassicStreamBuilder b;
  const Header header = WriteManagers(b);
  b.U32(1);
  const std::uint32_t listed = b.NewObject("CComponentDefinition");
  b.DefinitionStart(header.layer0);
  b.U32(1);
  b.Face(kSquare, 0, false, header.layer0);
  b.DefinitionEnd(u"Listed");
  b.U32(2);
  // An instance of the listed definition, scale term 0.5.
  b.NewObject("CComponentInstance");
  b.InstanceStart(false, header.layer0);
  b.Reference(listed);
  b.InstanceEnd({1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 200, 300, 0.5}, u"half");
  // A hidden group whose definition is written inline, holding an instance
  // of the listed one.
  b.NewObject("CGroup");
  b.InstanceStart(true, header.layer0);
  b.NewObject("CComponentDefinition");
  b.DefinitionStart(header.layer0);
  b.U32(1);
  b.NewObject("CComponentInstance");
  b.InstanceStart(false, header.layer0);
  b.Reference(listed);
  b.InstanceEnd({0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1}, u"");
  b.DefinitionEnd(u"Group#1");
  b.InstanceEnd({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, u"");
  WriteTail(b);

  auto model = skp::ReadModel(b.Bytes());
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  ASSERT_EQ(model->definitions.size(), 2u);
  EXPECT_EQ(model->definitions[0].name, "Listed");
  EXPECT_EQ(model->definitions[0].kind, skp::DefinitionKind::kComponent);
  EXPECT_EQ(model->definitions[1].kind, skp::DefinitionKind::kGroup);
  ASSERT_EQ(model->root.instances.size(), 1u);
  const skp::Instance& half = model->root.instances[0];
  EXPECT_EQ(half.definition, 0);
  EXPECT_EQ(half.name, "half");
  EXPECT_DOUBLE_EQ(half.transform[0], 0.5);
  EXPECT_DOUBLE_EQ(half.transform[12], 50.0);
  EXPECT_DOUBLE_EQ(half.transform[14], 150.0);
  EXPECT_DOUBLE_EQ(half.transform[15], 1.0);
  ASSERT_EQ(model->root.groups.size(), 1u);
  EXPECT_TRUE(model->root.groups[0].isHidden);
  ASSERT_EQ(model->definitions[1].instances.size(), 1u);
  // Rows (0,-1,0), (1,0,0): +X goes to +Y, so column 0 is (0, 1, 0).
  const skp::Instance& turned = model->definitions[1].instances[0];
  EXPECT_DOUBLE_EQ(turned.transform[0], 0.0);
  EXPECT_DOUBLE_EQ(turned.transform[1], 1.0);
  EXPECT_DOUBLE_EQ(turned.transform[4], -1.0);
}

TEST(ClassicStream, DamagedNumberingAndLoopsAreRefused) {
  struct Row {
    const char* name;
    void (*write)(ClassicStreamBuilder&, const Header&);
    const char* messagePart;
  };
  const std::vector<Row> rows = {
      {"edge use naming another loop",
       [](ClassicStreamBuilder& b, const Header& h) {
         b.U32(0);
         b.U32(1);
         b.Face(kSquare, 0, false, h.layer0, h.red);
       },
       "not the loop it sits in"},
      {"face material leading to a layer",
       [](ClassicStreamBuilder& b, const Header& h) {
         b.U32(0);
         b.U32(1);
         b.Face(kSquare, h.layer0, false, h.layer0);
       },
       "leads to a CLayer, not a CMaterial"},
      {"reference beyond the last object",
       [](ClassicStreamBuilder& b, const Header& h) {
         b.U32(0);
         b.U32(1);
         b.Reference(h.hiddenLayer + 500);
       },
       "beyond the last object"},
      {"definition placing itself",
       [](ClassicStreamBuilder& b, const Header& h) {
         b.U32(1);
         const std::uint32_t self = b.NewObject("CComponentDefinition");
         b.DefinitionStart(h.layer0);
         b.U32(1);
         b.NewObject("CComponentInstance");
         b.InstanceStart(false, h.layer0);
         b.Reference(self);
         b.InstanceEnd({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, u"");
         b.DefinitionEnd(u"Loop");
         b.U32(0);
       },
       "contains itself"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClassicStreamBuilder b;
    const Header header = WriteManagers(b);
    row.write(b, header);
    WriteTail(b);
    auto model = skp::ReadModel(b.Bytes());
    ASSERT_FALSE(model.IsOk());
    EXPECT_EQ(model.GetStatus().GetCode(), skp::StatusCode::kCorrupt);
    EXPECT_NE(model.GetStatus().GetMessage().find(row.messagePart), std::string::npos)
        << model.GetStatus().GetMessage();
  }
}

// Files whose version map lists CLayerGroup hold a tag-folder tree before
// the definition count: an untagged root record with the top-level folders
// (CLayerGroup objects, nested the same way) and tags, then a hidden flag.
// The stream around it is the builder's 2015 layout: the reader goes by the
// version map, not by the version.
TEST(ClassicStream, TagFoldersHideTheTagsInside) {
  const auto write = [](std::uint8_t outerFlag) {
    ClassicStreamBuilder b(u"{15.0.0}", {{u"CLayerGroup", 2}});
    b.U32(0);  // no materials
    b.Null();  // active paint material
    b.Null();  // layer manager attributes
    b.U32(2);
    const std::uint32_t layer0 = b.NewObject("CLayer");
    b.LayerBody(u"Layer0", false);
    const std::uint32_t doors = b.NewObject("CLayer");
    b.LayerBody(u"Doors", false);
    b.Reference(layer0);  // active layer
    b.Null();             // the root record: attributes, no name
    b.Text(u"");
    b.U32(1);
    b.NewObject("CLayerGroup");
    b.Null();
    b.Text(u"Outer");
    b.U32(1);
    b.NewObject("CLayerGroup");
    b.Null();
    b.Text(u"Inner");
    b.U32(0);
    b.U32(1);
    b.Reference(doors);
    b.U8(0);
    b.U32(0);
    b.U8(outerFlag);
    b.U32(0);  // the root's own tags: the top-level ones are not listed
    b.U8(0);
    b.U32(0);  // definitions
    b.U32(2);
    b.Face(kSquare, 0, false, doors);
    b.Face(kSquare, 0, false, layer0);
    WriteTail(b);
    return b;
  };

  auto model = skp::ReadModel(write(1).Bytes());
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  ASSERT_EQ(model->layerFolders.size(), 2u);
  EXPECT_EQ(model->layerFolders[0].name, "Outer");
  EXPECT_FALSE(model->layerFolders[0].isVisible);
  EXPECT_EQ(model->layerFolders[0].parent, skp::kNone);
  EXPECT_EQ(model->layerFolders[1].name, "Inner");
  EXPECT_TRUE(model->layerFolders[1].isVisible);
  EXPECT_EQ(model->layerFolders[1].parent, 0);
  ASSERT_EQ(model->root.faces.size(), 2u);
  const auto layerOf = [&](std::size_t face) {
    return model->layers[static_cast<std::size_t>(model->root.faces[face].layer)];
  };
  EXPECT_EQ(layerOf(0).folder, 1);
  EXPECT_FALSE(layerOf(0).isVisible);
  EXPECT_EQ(layerOf(1).folder, skp::kNone);
  EXPECT_TRUE(layerOf(1).isVisible);

  model = skp::ReadModel(write(0).Bytes());
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  EXPECT_TRUE(model->layers[static_cast<std::size_t>(model->root.faces[0].layer)].isVisible);

  // A flag that is neither 0 nor 1 means the record is not what it seems.
  model = skp::ReadModel(write(7).Bytes());
  ASSERT_FALSE(model.IsOk());
  EXPECT_NE(model.GetStatus().GetMessage().find("tag folder hidden flag 7"), std::string::npos)
      << model.GetStatus().GetMessage();
}

}  // namespace
