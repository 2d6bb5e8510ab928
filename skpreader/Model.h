#pragma once

// The format-neutral in-memory model that both container parsers (2021 and
// later, and the classic stream) fill, and that the interface objects view.
// Lengths are inches, as in both file formats. Strings are UTF-8 (parsers
// replace invalid sequences and unpaired surrogates with U+FFFD).

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "skpreader/LargeBlock.h"

namespace skp {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Index into Model::materials, Model::layers, Model::definitions or
// Model::placements; kNone where there is no reference.
using ModelIndex = std::int32_t;
inline constexpr ModelIndex kNone = -1;

// The texture placement of one side of a face. The same numbers in both
// containers: the 2021+ placement record and the classic face texture
// coordinates object.
struct TexturePlacement {
  // Flag bit 0: the side was positioned by the user. An unpositioned side
  // takes the default projection onto the face's plane.
  bool isPositioned = false;
  // Flag bit 1: a projected texture (UVs live in a projection plane).
  bool isProjected = false;
  // For a projected side: the normal of the plane the texture is projected from, whose texture
  // frame K refers to; zero when the file gives none.
  Vec3 projection{0.0, 0.0, 0.0};
  // K, row by row: maps texture space (inches) to the face's 2D frame with
  // row vectors, [tu, tv, 1] * K = [x, y, w].
  std::array<double, 9> matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

// A run of points in the owning definition's point buffer.
struct Ring {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Faces keep their rings and points in buffers of their definition (a
// vector per ring costs more than its four corners in a large container).
struct Face {
  // Unit normal of the stored plane.
  Vec3 normal{0.0, 0.0, 1.0};
  // The face's run of Definition::rings: the outer ring first, then the
  // holes. Rings hold vertex positions in the definition's frame; the outer
  // ring runs counter-clockwise around normal, holes the other way (parsers
  // store them as the file has them; the mesher normalises).
  std::uint32_t firstRing = 0;
  std::uint32_t ringCount = 0;
  ModelIndex frontMaterial = kNone;
  ModelIndex backMaterial = kNone;
  ModelIndex layer = kNone;  // kNone: the default layer, always visible
  // Index into Model::placements when the file stores a placement for that
  // side; kNone: the default projection. Most faces have none, so the
  // placements live in a table of their own.
  ModelIndex frontPlacement = kNone;
  ModelIndex backPlacement = kNone;
  bool isHidden = false;
  // The last rings that are openings cut by glued components: their sides
  // are the components' edges, not edges of this definition.
  std::uint32_t cutRingCount = 0;
};

// A line segment of the model. Read only when the caller asks for edges (see
// ReadOptions): faces already hold their boundaries as rings.
struct Edge {
  Vec3 start;
  Vec3 end;
  ModelIndex layer = kNone;
  bool isHidden = false;
  // Soft edges are not drawn; smooth ones blend the shading of their faces.
  bool isSoft = false;
  bool isSmooth = false;
  // Whether a loop of a face in the same container runs along the edge.
  bool boundsFace = false;
};

// A placement of a definition: a component instance, a group or an image.
struct Instance {
  ModelIndex definition = kNone;
  // Column by column, translation in [12..14]; the file's 13-value form with
  // its scale term folded in, so [15] is 1 and [3], [7], [11] are 0.
  std::array<double, 16> transform{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                                   0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  ModelIndex material = kNone;  // the painted material
  ModelIndex layer = kNone;
  bool isHidden = false;
  std::string name;
  // The face of the containing definition the instance is glued to, kNone
  // when it is glued to none.
  ModelIndex gluedFace = kNone;
};

enum class DefinitionKind : std::uint8_t { kComponent, kGroup, kImage };

// An entity container: the model's root or a component definition.
struct Definition {
  std::string name;
  DefinitionKind kind = DefinitionKind::kComponent;
  LargeVector<Face> faces;
  // The faces' rings and their points, in face order.
  LargeVector<Ring> rings;
  LargeVector<Vec3> points;
  std::vector<Instance> instances;
  std::vector<Instance> groups;
  // Images place a definition that holds one textured quad face.
  std::vector<Instance> images;
  // Empty unless edges were asked for.
  LargeVector<Edge> edges;
  // For a component that cuts openings in the face it is glued to: their
  // outlines in its gluing plane (z = 0), each in order; else none.
  std::vector<std::vector<Vec3>> openings;
};

enum class MaterialKind : std::uint8_t { kSolid, kTextured, kColorized };
enum class ColorizeKind : std::uint8_t { kShift, kTint };

struct Texture {
  // The image file as stored in the model (PNG, JPEG, TIFF, GIF, BMP or TGA);
  // empty when the model names a texture whose bytes are missing.
  std::vector<std::byte> imageBytes;
  // The name the model records, possibly a full path from the author's
  // machine.
  std::string fileName;
  // The applied tile size in inches; 0 when the file gives none.
  double width = 0.0;
  double height = 0.0;
};

struct Material {
  std::string name;
  MaterialKind kind = MaterialKind::kSolid;
  ColorizeKind colorizeKind = ColorizeKind::kShift;
  bool hasColor = true;
  // For textured materials the image's average colour; the tint for
  // colourised ones.
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  // When false the material is opaque and opacity is a stale value.
  bool usesTransparency = false;
  // 0 clear to 1 opaque (the files store the transparency, 1 - opacity).
  double opacity = 1.0;
  std::optional<Texture> texture;
};

// A tag folder (2020 and later). Folders nest; hiding one hides every tag
// in it and in the folders inside it.
struct LayerFolder {
  std::string name;
  bool isVisible = true;      // the folder's own flag
  ModelIndex parent = kNone;  // kNone: at the top level
};

struct Layer {
  std::string name;
  // Whether the tag shows: its own flag, and once the model is finished,
  // that of every folder it sits in.
  bool isVisible = true;
  ModelIndex folder = kNone;
};

struct Camera {
  Vec3 eye;
  Vec3 target{0.0, 1.0, 0.0};
  Vec3 up{0.0, 0.0, 1.0};
  bool isPerspective = true;
  double fieldOfView = 35.0;        // vertical, degrees
  double orthographicHeight = 0.0;  // inches
};

enum class Container : std::uint8_t {
  kModern,   // SketchUp 2021 and later: "VFF" block and a ZIP archive
  kClassic,  // SketchUp 3 to 2020: one object stream
};

// What a read met on its way, for inspection tools and bug reports: filled
// as far as the read got, also when it fails.
struct ReadDiagnostics {
  // Classic: the classes the version map declares, with their schemas.
  std::map<std::string, std::uint32_t> schemas;
  // Objects read per class (classic: by class name; slots taken without an
  // object read count under "-") or records walked per tag (2021+: "0x0DAC").
  std::map<std::string, std::size_t> objects;
  // 2021+: the archive's entries, in directory order.
  std::vector<std::string> entries;
  // Where the read counted them (2021+).
  std::optional<std::size_t> scenes;
  // Recorded before a failure; a model that was read carries its own.
  std::vector<std::string> warnings;
};

// What a read takes from the file beyond faces, placements and materials.
struct ReadOptions {
  bool readEdges = false;
  // Whether the file's bytes are a block from MakeBytesForOverwrite that
  // nothing reads after the read: a large model's compressed data then goes
  // back to the system as it is inflated.
  bool mayReleaseBytes = false;
  // Filled when set; the read itself is the same.
  ReadDiagnostics* diagnostics = nullptr;
};

struct Model {
  std::string versionText;  // the header's version, e.g. "{21.0.339}"
  int majorVersion = 0;
  Container container = Container::kClassic;  // set by ReadModel from the header
  Definition root;
  std::vector<Definition> definitions;
  std::vector<Material> materials;
  std::vector<TexturePlacement> placements;  // of face sides, see Face
  std::vector<Layer> layers;
  std::vector<LayerFolder> layerFolders;
  std::optional<Camera> camera;
  // Recoverable oddities met while parsing (skipped entities, missing
  // textures), one line each.
  std::vector<std::string> warnings;
};

inline std::span<const Ring> GetRings(const Definition& definition, const Face& face) {
  return std::span<const Ring>(definition.rings).subspan(face.firstRing, face.ringCount);
}

inline std::span<const Vec3> GetPoints(const Definition& definition, const Ring& ring) {
  return std::span<const Vec3>(definition.points).subspan(ring.first, ring.count);
}

// The outer ring's points; empty for a face without rings.
inline std::span<const Vec3> GetOuterLoop(const Definition& definition, const Face& face) {
  return face.ringCount == 0 ? std::span<const Vec3>()
                             : GetPoints(definition, definition.rings[face.firstRing]);
}

// The placement of one side, or null for the default projection.
inline const TexturePlacement* GetPlacement(const Model& model, ModelIndex placement) {
  return placement == kNone ? nullptr : &model.placements[static_cast<std::size_t>(placement)];
}

// Closes the ring whose points were appended to definition.points from
// index first on, as the next ring of the definition. Returns false,
// dropping those points, when the buffers would outgrow their 32-bit
// indices.
inline bool EndRing(Definition& definition, std::size_t first) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (definition.points.size() > kLimit || definition.rings.size() >= kLimit) {
    definition.points.resize(first);
    return false;
  }
  definition.rings.push_back({static_cast<std::uint32_t>(first),
                              static_cast<std::uint32_t>(definition.points.size() - first)});
  return true;
}

// Appends face to the definition with its rings, the outer ring first;
// face.firstRing and face.ringCount are set here. Returns false, adding
// nothing, when the buffers would outgrow their 32-bit indices.
inline bool AddFace(Definition& definition, Face face,
                    const std::vector<std::vector<Vec3>>& rings) {
  const std::size_t firstRing = definition.rings.size();
  const std::size_t firstPoint = definition.points.size();
  for (const std::vector<Vec3>& ring : rings) {
    const std::size_t first = definition.points.size();
    definition.points.insert(definition.points.end(), ring.begin(), ring.end());
    if (!EndRing(definition, first)) {
      definition.points.resize(firstPoint);
      definition.rings.resize(firstRing);
      return false;
    }
  }
  face.firstRing = static_cast<std::uint32_t>(firstRing);
  face.ringCount = static_cast<std::uint32_t>(definition.rings.size() - firstRing);
  definition.faces.push_back(face);
  return true;
}

}  // namespace skp
