#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace skp {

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
  // Bytes after the two parameters of a guide line (the stipple word).
  std::size_t constructionLineTail = 4;
  // A section plane ends with its name and label texts.
  bool hasSectionPlaneNames = false;
  // A linear dimension's layout is known for this schema: a font object
  // after the text, connection points with two instance-path lists.
  bool isDimensionKnown = true;
  // Attribute dictionaries end with a u32.
  bool hasAttributeDictionaryTail = true;
  // Instances, groups and images end with a GUID.
  bool hasInstanceGuid = false;
  // Instances always carry a name text (in SketchUp 3 and 4 it is optional,
  // recognised by its text marker).
  bool hasInstanceName = true;
};

// The layout of a stream whose header says major and whose version map gives
// schemas (class name -> schema number; classes it does not list take the
// schema of the release that wrote the file).
ClassicLayout DecideClassicLayout(int major, const std::map<std::string, std::uint32_t>& schemas);

}  // namespace skp
