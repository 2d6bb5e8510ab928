#pragma once

// The format-neutral in-memory model that both container parsers (2021 and
// later, and the classic stream) fill, and that the interface objects view.
// Lengths are inches, as in both file formats. Strings are UTF-8 (parsers
// replace invalid sequences and unpaired surrogates with U+FFFD).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Index into Model::materials, Model::layers or Model::definitions; kNone
// where there is no reference.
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
  // K, row by row: maps texture space (inches) to the face's 2D frame with
  // row vectors, [tu, tv, 1] * K = [x, y, w].
  std::array<double, 9> matrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

struct Face {
  // Rings of vertex positions in the owning definition's frame. The outer
  // ring runs counter-clockwise around normal, holes the other way (parsers
  // store them as the file has them; the mesher normalises).
  std::vector<Vec3> outerLoop;
  std::vector<std::vector<Vec3>> holes;
  // Unit normal of the stored plane.
  Vec3 normal{0.0, 0.0, 1.0};
  ModelIndex frontMaterial = kNone;
  ModelIndex backMaterial = kNone;
  ModelIndex layer = kNone;  // kNone: the default layer, always visible
  bool isHidden = false;
  // Present when the file stores a placement for the face; absent means the
  // default projection on both sides.
  std::optional<TexturePlacement> frontPlacement;
  std::optional<TexturePlacement> backPlacement;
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
};

enum class DefinitionKind : std::uint8_t { kComponent, kGroup, kImage };

// An entity container: the model's root or a component definition.
struct Definition {
  std::string name;
  DefinitionKind kind = DefinitionKind::kComponent;
  std::vector<Face> faces;
  std::vector<Instance> instances;
  std::vector<Instance> groups;
  // Images place a definition that holds one textured quad face.
  std::vector<Instance> images;
  // Empty unless edges were asked for.
  std::vector<Edge> edges;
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

// What a read takes from the file beyond faces, placements and materials.
struct ReadOptions {
  bool readEdges = false;
};

struct Model {
  std::string versionText;  // the header's version, e.g. "{21.0.339}"
  int majorVersion = 0;
  Container container = Container::kClassic;  // set by ReadModel from the header
  Definition root;
  std::vector<Definition> definitions;
  std::vector<Material> materials;
  std::vector<Layer> layers;
  std::vector<LayerFolder> layerFolders;
  std::optional<Camera> camera;
  // Recoverable oddities met while parsing (skipped entities, missing
  // textures), one line each.
  std::vector<std::string> warnings;
};

}  // namespace skp
