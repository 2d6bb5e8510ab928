#include "skpreader/ClassicLayout.h"

#include <array>
#include <string_view>
#include <variant>

namespace skp {
namespace {

constexpr int kAnyMajor = 1000;

// What a row sets: one field of ClassicLayout and its value.
template <typename T>
struct Setting {
  T ClassicLayout::*field;
  T value;
};
using AnySetting = std::variant<Setting<bool>, Setting<std::size_t>, Setting<TextureLayout>>;

constexpr AnySetting Set(bool ClassicLayout::*field, bool value) {
  return Setting<bool>{field, value};
}
constexpr AnySetting Set(std::size_t ClassicLayout::*field, std::size_t value) {
  return Setting<std::size_t>{field, value};
}
constexpr AnySetting Set(TextureLayout ClassicLayout::*field, TextureLayout value) {
  return Setting<TextureLayout>{field, value};
}

// One layout difference. A row with a class applies when the file's version
// map gives that class at least fromSchema; a map that does not list the
// class falls back on the majors. A row without a class applies to the
// majors fromMajor to toMajor. Rows are applied in order over the defaults
// of ClassicLayout, so a later row overrides an earlier one.
struct Row {
  AnySetting setting;
  std::string_view className;
  std::uint32_t fromSchema;
  int fromMajor;
  int toMajor;
};

using L = ClassicLayout;
using enum TextureLayout;

// clang-format off
constexpr std::array kRows{
    // setting                                            class                 schema majors
    // The persistent id came with CEntity schema 5 (2017; 2016 wrote 3).
    Row{Set(&L::hasPersistentIds, true),                  "CEntity",            5,     17, kAnyMajor},
    // SketchUp 3: no attribute pointer on the small records, no material
    // and five flag bytes in the drawing element; SketchUp 4: five flags.
    Row{Set(&L::hasSmallAttributePointers, false),        {},                   0,     3,  3},
    Row{Set(&L::hasElementMaterial, false),               {},                   0,     3,  3},
    Row{Set(&L::elementFlagBytes, std::size_t{5}),        {},                   0,     3,  4},
    // SketchUp 3 puts a face's front material where later versions have
    // its attribute pointer.
    Row{Set(&L::isFaceMaterialInPreamble, true),          {},                   0,     3,  3},
    // SketchUp 3 counts no layers: the manager's run up to the active-layer
    // pointer, and definitions list none. Its layers end at their colour.
    Row{Set(&L::hasLayerCounts, false),                   {},                   0,     3,  3},
    Row{Set(&L::layerTail, std::size_t{0}),               {},                   0,     3,  3},
    // 2019 ends a definition's layer list with a null pointer.
    Row{Set(&L::hasDefinitionLayerListEnd, true),         {},                   0,     19, 19},
    // The block between a definition's preamble and its layer list: 13
    // bytes in SketchUp 3, 19 in 4, 20 from 5 and 22 from 2017.
    Row{Set(&L::definitionHead, std::size_t{13}),         {},                   0,     3,  3},
    Row{Set(&L::definitionHead, std::size_t{19}),         {},                   0,     4,  4},
    Row{Set(&L::definitionHead, std::size_t{22}),         {},                   0,     17, kAnyMajor},
    // SketchUp 3 thumbnails hold a fixed camera block and no image.
    Row{Set(&L::thumbnailCameraBlock, std::size_t{129}),  {},                   0,     3,  3},
    // Guide lines of schema 1 (every release from SketchUp 5 on) end with
    // a u32 after their two parameters, whichever item follows them.
    Row{Set(&L::constructionLineTail, std::size_t{0}),    "CConstructionLine",  0,     3,  4},
    Row{Set(&L::constructionLineTail, std::size_t{4}),    "CConstructionLine",  1,     5,  kAnyMajor},
    // Section planes of schema 3 (2018) added a name and a label.
    Row{Set(&L::hasSectionPlaneNames, true),              "CSectionPlane",      3,     18, kAnyMajor},
    // Linear dimensions before schema 6 (SketchUp 5 wrote 4) have another
    // layout, which is not decoded.
    Row{Set(&L::isDimensionKnown, false),                 "CDimensionLinear",   0,     3,  5},
    Row{Set(&L::isDimensionKnown, true),                  "CDimensionLinear",   6,     6,  kAnyMajor},
    // Radial dimensions: schema 2 in every release from SketchUp 5 to 2020;
    // a later schema is not decoded.
    Row{Set(&L::isRadialDimensionKnown, false),           "CDimensionRadial",   3,     kAnyMajor, kAnyMajor},
    // Texts: schema 9 in every release from SketchUp 5 to 2020.
    Row{Set(&L::isTextKnown, false),                      "CText",              10,    kAnyMajor, kAnyMajor},
    // Attribute dictionaries end with a u32 from SketchUp 7.
    Row{Set(&L::hasAttributeDictionaryTail, false),       {},                   0,     3,  6},
    // Instances, groups and images end with a GUID from 2014.
    Row{Set(&L::hasInstanceGuid, true),                   {},                   0,     14, kAnyMajor},
    // SketchUp 3 and 4 write an instance's name only when it has one.
    Row{Set(&L::hasInstanceName, false),                  {},                   0,     3,  4},
    // Cameras before schema 5 (SketchUp 3 to 5) end with 8 bytes, not 33.
    Row{Set(&L::cameraTail, std::size_t{8}),              "CCamera",            0,     3,  5},
    Row{Set(&L::cameraTail, std::size_t{33}),             "CCamera",            5,     6,  kAnyMajor},
    // Behaviour schema 5 (SketchUp 7) made the definition tail 42 bytes, 38
    // before; persistent ids add one.
    Row{Set(&L::definitionTail, std::size_t{38}),         "CComponentBehavior", 0,     3,  6},
    Row{Set(&L::definitionTail, std::size_t{42}),         "CComponentBehavior", 5,     7,  kAnyMajor},
    // Texture images: bare (SketchUp 3, 4), behind a presence byte (CTexture
    // schema 4, SketchUp 5), a shared CDib object (schema 6, SketchUp 6 on).
    Row{Set(&L::textureLayout, kBareImage),               "CTexture",           0,     3,  5},
    Row{Set(&L::textureLayout, kFlaggedImage),            "CTexture",           4,     kAnyMajor, kAnyMajor},
    Row{Set(&L::textureLayout, kImageObject),             "CTexture",           6,     6,  kAnyMajor},
    // Image objects of CDib schema 3 (SketchUp 6 on) end a JPEG with its
    // quality; the inline images of schema 2 (SketchUp 5) have none.
    Row{Set(&L::hasImageQuality, false),                  "CDib",               0,     3,  5},
    Row{Set(&L::hasImageQuality, true),                   "CDib",               3,     6,  kAnyMajor},
    // A line-style pointer after each layer from CLayer schema 3 (2019).
    Row{Set(&L::hasLayerLineStyle, true),                 "CLayer",             3,     kAnyMajor, kAnyMajor},
    // Tag folders where the version map lists CLayerGroup (2020); schema 3
    // (the 2021 build of this container) adds a byte to each folder.
    Row{Set(&L::hasLayerFolders, true),                   "CLayerGroup",        0,     kAnyMajor, kAnyMajor},
    Row{Set(&L::layerFolderTail, std::size_t{1}),         "CLayerGroup",        3,     kAnyMajor, kAnyMajor},
};
// clang-format on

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
      std::visit([&layout](const auto& setting) { layout.*setting.field = setting.value; },
                 row.setting);
    }
  }
  if (layout.hasPersistentIds) {
    ++layout.definitionTail;
  }
  return layout;
}

}  // namespace skp
