#pragma once

// A scriptable stand-in for the reader library, built only for tests. It
// implements the library's interfaces over a model that the test describes in
// code, records the calls it receives, counts the objects alive, and fails on
// request. The test links it and points the import's loader at the same file,
// so both talk to one instance.

#include "readerapi/SketchUpReaderApi.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#define FAKE_SKP_EXPORT __attribute__((visibility("default")))

namespace fake {

using Point = skp::api::Point3;
using Matrix = std::array<double, 16>;  // column by column, as the library gives it

inline constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Material {
  std::u16string name;
  bool hasColor = true;
  bool hasTexture = false;
  std::uint32_t color = 0;
  bool hasTransparency = false;
  double opacity = 1.0;
};

struct Mesh {
  std::vector<Point> points;
  std::vector<Point> normals;
  std::vector<Point> frontUV;
  std::vector<Point> backUV;
  std::vector<std::vector<std::int32_t>> polygons;  // 1-based corners, sign kept
};

struct Face {
  std::string name = "face";
  bool visible = true;
  int frontMaterial = -1;  // index into Model::materials; -1 for none
  int backMaterial = -1;
  int frontTexture = 0;  // what the texture writer answers for the side; 0 for none
  int backTexture = 0;
  Mesh mesh;
  std::optional<Mesh> mappedMesh;  // what a UV mapper gives; the plain mesh when absent
};

struct Group;
struct Instance;

struct Container {
  std::vector<Face> faces;
  std::vector<Group> groups;
  std::vector<Instance> instances;
};

struct Group {
  std::string name = "group";
  bool visible = true;
  int material = -1;
  int texture = 0;
  Matrix transform = kIdentity;
  Container content;
};

struct Instance {
  std::string name = "instance";
  bool visible = true;
  int material = -1;
  int texture = 0;
  Matrix transform = kIdentity;
  int definition = 0;  // index into Model::definitions
};

struct Camera {
  Point eye{0, 0, 1};
  Point target{0, 0, 0};
  Point up{0, 1, 0};
  double fieldOfView = 35.0;
};

// The nth call (from 1) of an operation, named as in the interface header
// ("GetPolygonCorner"), fails with status and text.
struct Failure {
  std::string operation;
  int occurrence = 1;
  skp::api::Status status = skp::api::Status::kCorrupt;
  std::u16string text = u"injected failure";
};

struct Model {
  std::vector<Material> materials;
  std::vector<Container> definitions;
  Container root;
  std::optional<Camera> camera = Camera{};
  std::map<int, std::u16string> textureFiles;  // GetFileName's answer per texture index
  std::vector<Failure> failures;
  // What the model's warnings view answers; absent: the model has no such
  // view, as from a library that predates it.
  std::optional<std::vector<std::u16string>> warnings = std::vector<std::u16string>{};
  // Whether the texture writer has the texture files view. Its writes leave
  // out, with a warning, every texture whose file cannot be written.
  bool hasTextureFiles = true;
};

// Replaces the model that OpenModel answers with and clears the call log and
// the operation counters. Objects handed out before keep the old model.
FAKE_SKP_EXPORT void SetModel(const Model& model);

// Every call received since SetModel, one line each, e.g.
// "LoadFaceTexture top front=1" or "GetMesh top flags=7".
FAKE_SKP_EXPORT std::vector<std::string> Calls();

// Interface objects alive now (the application included).
FAKE_SKP_EXPORT int LiveObjects();

// What the library entry answers from now on (kOk: a new application).
FAKE_SKP_EXPORT void SetEntryStatus(skp::api::Status status);

// The path of the last OpenModel call, as UTF-16.
FAKE_SKP_EXPORT std::u16string LastOpenedPath();

}  // namespace fake
