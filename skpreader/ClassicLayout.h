#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace skp {

// How a material's texture holds its image, by the CTexture schema of the
// version map: SketchUp 3 and 4 write the image bare (kind, length, bytes),
// SketchUp 5 (schema 4) puts a presence byte in front of it, and from
// SketchUp 6 (schema 6) the texture is an entity whose image is a CDib
// object shared between materials.
enum class TextureLayout : std::uint8_t { kBareImage, kFlaggedImage, kImageObject };

// The layout of the classic stream's records whose size differs between the
// releases that wrote them, decided once per file from what the file states:
// the schema number its version map gives each class and the major version
// of its header. The decisions live in one table (ClassicLayout.cpp, one row
// per class and version range), so a new release is one more row.
struct ClassicLayout {
  // Every entity preamble ends with a persistent id (mask byte and id bytes).
  bool hasPersistentIds = false;
  // Vertices, loops, edge uses, materials and layers start with an
  // attribute pointer (SketchUp 3 wrote none).
  bool hasSmallAttributePointers = true;
  // The drawing-element block: material pointer (absent in SketchUp 3),
  // flag bytes, layer pointer.
  bool hasElementMaterial = true;
  std::size_t elementFlagBytes = 6;
  // A face's front material stands where its attribute pointer would be
  // (SketchUp 3); otherwise it is the drawing element's.
  bool isFaceMaterialInPreamble = false;
  // The layer manager counts its layers and every definition lists the
  // layers it uses, behind a count.
  bool hasLayerCounts = true;
  // Bytes after a layer's colour.
  std::size_t layerTail = 4;
  // A definition's layer list ends with a null pointer.
  bool hasDefinitionLayerListEnd = false;
  // Bytes between a definition's preamble and its layer list (its drawing
  // element and flags).
  std::size_t definitionHead = 20;
  // A thumbnail holds a fixed camera block of this many bytes instead of a
  // camera object and an image (0: the objects).
  std::size_t thumbnailCameraBlock = 0;
  // Bytes after the two parameters of a guide line (the stipple word).
  std::size_t constructionLineTail = 4;
  // A section plane ends with its name and label texts.
  bool hasSectionPlaneNames = false;
  // A linear dimension's layout is known for this schema: a font object
  // after the text, connection points with two instance-path lists.
  bool isDimensionKnown = true;
  // A radial dimension's layout is known for this schema: the arc it
  // measures and the leader's place, without connection points.
  bool isRadialDimensionKnown = true;
  // A text's layout is known for this schema: font, connection point,
  // placement, text.
  bool isTextKnown = true;
  // Attribute dictionaries end with a u32.
  bool hasAttributeDictionaryTail = true;
  // Instances, groups and images end with a GUID.
  bool hasInstanceGuid = false;
  // Bytes after a camera's description.
  std::size_t cameraTail = 33;
  // Bytes between a definition's save time and its thumbnail (behaviour
  // flags and more; one more where entities carry persistent ids).
  std::size_t definitionTail = 42;
  TextureLayout textureLayout = TextureLayout::kImageObject;
  // A JPEG image object ends with its quality word.
  bool hasImageQuality = true;
  // Layers may end with a line-style pointer.
  bool hasLayerLineStyle = false;
  // A tag-folder tree stands before the definition count and inside each
  // definition; its folders end with this many more bytes.
  bool hasLayerFolders = false;
  std::size_t layerFolderTail = 0;
  // Instances always carry a name text (in SketchUp 3 and 4 it is optional,
  // recognised by its text marker).
  bool hasInstanceName = true;

  bool operator==(const ClassicLayout&) const = default;
};

// The layout of a stream whose header says major and whose version map gives
// schemas (class name -> schema number; classes it does not list take the
// schema of the release that wrote the file).
ClassicLayout DecideClassicLayout(int major, const std::map<std::string, std::uint32_t>& schemas);

}  // namespace skp
