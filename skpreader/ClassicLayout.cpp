#include "skpreader/ClassicLayout.h"

#include <array>
#include <string_view>

namespace skp {
namespace {

enum class Field : std::uint8_t {
  kPersistentIds,
  kSmallAttributePointers,
  kElementMaterial,
  kElementFlagBytes,
  kConstructionLineTail,
  kSectionPlaneNames,
  kDimensionKnown,
  kRadialDimensionKnown,
  kTextKnown,
  kAttributeDictionaryTail,
  kInstanceGuid,
  kInstanceName,
  kCameraTail,
  kDefinitionTail,
  kTextureLayout,
  kImageQuality,
  kLayerLineStyle,
  kLayerFolders,
  kLayerFolderTail,
};

constexpr int kAnyMajor = 1000;

// One layout difference. A row with a class applies when the file's version
// map gives that class at least fromSchema; a map that does not list the
// class falls back on the majors. A row without a class applies to the
// majors fromMajor to toMajor. Rows are applied in order over the defaults
// of ClassicLayout, so a later row overrides an earlier one.
struct Row {
  Field field;
  std::string_view className;
  std::uint32_t fromSchema;
  int fromMajor;
  int toMajor;
  std::size_t value;
};

// clang-format off
constexpr std::size_t kBare = static_cast<std::size_t>(TextureLayout::kBareImage);
constexpr std::size_t kFlagged = static_cast<std::size_t>(TextureLayout::kFlaggedImage);
constexpr std::size_t kObject = static_cast<std::size_t>(TextureLayout::kImageObject);

constexpr std::array<Row, 26> kRows{{
    // field                         class                schema  majors        value
    // The persistent id came with CEntity schema 5 (2017; 2016 wrote 3).
    {Field::kPersistentIds,          "CEntity",           5,      17, kAnyMajor, 1},
    // SketchUp 3: no attribute pointer on the small records, no material
    // and five flag bytes in the drawing element; SketchUp 4: five flags.
    {Field::kSmallAttributePointers, {},                  0,      3,  3,         0},
    {Field::kElementMaterial,        {},                  0,      3,  3,         0},
    {Field::kElementFlagBytes,       {},                  0,      3,  4,         5},
    // Guide lines of schema 1 (every release from SketchUp 5 on) end with
    // a u32 after their two parameters, whichever item follows them.
    {Field::kConstructionLineTail,   "CConstructionLine", 0,      3,  4,         0},
    {Field::kConstructionLineTail,   "CConstructionLine", 1,      5,  kAnyMajor, 4},
    // Section planes of schema 3 (2018) added a name and a label.
    {Field::kSectionPlaneNames,      "CSectionPlane",     3,      18, kAnyMajor, 1},
    // Linear dimensions before schema 6 (SketchUp 5 wrote 4) have another
    // layout, which is not decoded.
    {Field::kDimensionKnown,         "CDimensionLinear",  0,      3,  5,         0},
    {Field::kDimensionKnown,         "CDimensionLinear",  6,      6,  kAnyMajor, 1},
    // Radial dimensions: schema 2 in every release from SketchUp 5 to 2020;
    // a later schema is not decoded.
    {Field::kRadialDimensionKnown,   "CDimensionRadial",  3,      kAnyMajor, kAnyMajor, 0},
    // Texts: schema 9 in every release from SketchUp 5 to 2020.
    {Field::kTextKnown,              "CText",             10,     kAnyMajor, kAnyMajor, 0},
    // Attribute dictionaries end with a u32 from SketchUp 7.
    {Field::kAttributeDictionaryTail, {},                 0,      3,  6,         0},
    // Instances, groups and images end with a GUID from 2014.
    {Field::kInstanceGuid,           {},                  0,      14, kAnyMajor, 1},
    // SketchUp 3 and 4 write an instance's name only when it has one.
    {Field::kInstanceName,           {},                  0,      3,  4,         0},
    // Cameras before schema 5 (SketchUp 3 to 5) end with 8 bytes, not 33.
    {Field::kCameraTail,             "CCamera",           0,      3,  5,         8},
    {Field::kCameraTail,             "CCamera",           5,      6,  kAnyMajor, 33},
    // Behaviour schema 5 (SketchUp 7) made the definition tail 42 bytes, 38
    // before; persistent ids add one.
    {Field::kDefinitionTail,         "CComponentBehavior", 0,     3,  6,         38},
    {Field::kDefinitionTail,         "CComponentBehavior", 5,     7,  kAnyMajor, 42},
    // Texture images: bare (SketchUp 3, 4), behind a presence byte (CTexture
    // schema 4, SketchUp 5), a shared CDib object (schema 6, SketchUp 6 on).
    {Field::kTextureLayout,          "CTexture",          0,      3,  5,         kBare},
    {Field::kTextureLayout,          "CTexture",          4,      kAnyMajor, kAnyMajor, kFlagged},
    {Field::kTextureLayout,          "CTexture",          6,      6,  kAnyMajor, kObject},
    // Image objects of CDib schema 3 (SketchUp 6 on) end a JPEG with its
    // quality; the inline images of schema 2 (SketchUp 5) have none.
    {Field::kImageQuality,           "CDib",              0,      3,  5,         0},
    {Field::kImageQuality,           "CDib",              3,      6,  kAnyMajor, 1},
    // A line-style pointer after each layer from CLayer schema 3 (2019).
    {Field::kLayerLineStyle,         "CLayer",            3,      kAnyMajor, kAnyMajor, 1},
    // Tag folders where the version map lists CLayerGroup (2020); schema 3
    // (the 2021 build of this container) adds a byte to each folder.
    {Field::kLayerFolders,           "CLayerGroup",       0,      kAnyMajor, kAnyMajor, 1},
    {Field::kLayerFolderTail,        "CLayerGroup",       3,      kAnyMajor, kAnyMajor, 1},
}};
// clang-format on

void Apply(ClassicLayout& layout, Field field, std::size_t value) {
  switch (field) {
    case Field::kPersistentIds:
      layout.hasPersistentIds = value != 0;
      break;
    case Field::kSmallAttributePointers:
      layout.hasSmallAttributePointers = value != 0;
      break;
    case Field::kElementMaterial:
      layout.hasElementMaterial = value != 0;
      break;
    case Field::kElementFlagBytes:
      layout.elementFlagBytes = value;
      break;
    case Field::kConstructionLineTail:
      layout.constructionLineTail = value;
      break;
    case Field::kSectionPlaneNames:
      layout.hasSectionPlaneNames = value != 0;
      break;
    case Field::kDimensionKnown:
      layout.isDimensionKnown = value != 0;
      break;
    case Field::kRadialDimensionKnown:
      layout.isRadialDimensionKnown = value != 0;
      break;
    case Field::kTextKnown:
      layout.isTextKnown = value != 0;
      break;
    case Field::kAttributeDictionaryTail:
      layout.hasAttributeDictionaryTail = value != 0;
      break;
    case Field::kInstanceGuid:
      layout.hasInstanceGuid = value != 0;
      break;
    case Field::kInstanceName:
      layout.hasInstanceName = value != 0;
      break;
    case Field::kCameraTail:
      layout.cameraTail = value;
      break;
    case Field::kDefinitionTail:
      layout.definitionTail = value;
      break;
    case Field::kTextureLayout:
      layout.textureLayout = static_cast<TextureLayout>(value);
      break;
    case Field::kImageQuality:
      layout.hasImageQuality = value != 0;
      break;
    case Field::kLayerLineStyle:
      layout.hasLayerLineStyle = value != 0;
      break;
    case Field::kLayerFolders:
      layout.hasLayerFolders = value != 0;
      break;
    case Field::kLayerFolderTail:
      layout.layerFolderTail = value;
      break;
  }
}

bool Applies(const Row& row, int major, const std::map<std::string, std::uint32_t>& schemas) {
  if (!row.className.empty()) {
    if (const auto found = schemas.find(std::string(row.className)); found != schemas.end()) {
      return found->second >= row.fromSchema;
    }
  }
  return major >= row.fromMajor && major <= row.toMajor;
}

}  // namespace

ClassicLayout DecideClassicLayout(int major, const std::map<std::string, std::uint32_t>& schemas) {
  ClassicLayout layout;
  for (const Row& row : kRows) {
    if (Applies(row, major, schemas)) {
      Apply(layout, row.field, row.value);
    }
  }
  if (layout.hasPersistentIds) {
    ++layout.definitionTail;
  }
  return layout;
}

}  // namespace skp
