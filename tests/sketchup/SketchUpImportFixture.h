#pragma once

// Shared set-up of the import tests: a scratch folder as the current
// directory, a model file for the existence check, the stand-in library, and
// readers of the built document as plain values.

#include "fake/FakeSketchUpReader.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "sketchup/CVelmarSketchUpLibrary.h"
#include "sketchup/CVelmarSketchUpReader.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace importtest {

inline const std::string kFakeLibrary =
    std::string(VELMAR_BINARY_DIR) + "/libSketchUpReaderFake.so";

struct Vec3 {
  double x, y, z;
  bool operator==(const Vec3&) const = default;
};

struct UV {
  double u, v;
  bool operator==(const UV&) const = default;
};

inline void PrintTo(const Vec3& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}
inline void PrintTo(const UV& p, std::ostream* os) {
  *os << "(" << p.u << ", " << p.v << ")";
}

// A triangle (0,0,z) (1,0,z) (0,1,z). Front UVs are 0.x, back UVs 0.5 more,
// and the mesh from a UV mapper has UVs 10 more, so tests can tell which
// the import took.
inline fake::Face Triangle(const std::string& name, double z = 0.0) {
  fake::Face face;
  face.name = name;
  face.mesh.points = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
  face.mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  face.mesh.frontUV = {{0.1, 0.2, 1}, {0.3, 0.4, 1}, {0.5, 0.6, 1}};
  face.mesh.backUV = {{0.6, 0.7, 1}, {0.8, 0.9, 1}, {1.0, 1.1, 1}};
  face.mesh.polygons = {{1, 2, 3}};
  fake::Mesh mapped = face.mesh;
  for (auto* uvs : {&mapped.frontUV, &mapped.backUV}) {
    for (auto& uv : *uvs) {
      uv.x += 10;
      uv.y += 10;
    }
  }
  face.mappedMesh = mapped;
  return face;
}

inline fake::Matrix Translate(double x, double y, double z) {
  fake::Matrix m = fake::kIdentity;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_previous = std::filesystem::current_path();
    m_folder = std::filesystem::temp_directory_path() /
               (std::string("velmar-import-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(getpid()));
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder / "textures");
    std::filesystem::current_path(m_folder);
    m_modelPath = m_folder / "model.skp";
    std::ofstream(m_modelPath) << "skp";
    Velmar::CVelmarSketchUpLibrary::SetLibraryNameForTesting(kFakeLibrary);
    m_liveBefore = fake::LiveObjects();
  }

  void TearDown() override {
    // A test skipped before SetUp ran has nothing to undo.
    if (m_previous.empty()) {
      return;
    }
    Velmar::CVelmarSketchUpLibrary::SetLibraryNameForTesting({});
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_folder);
  }

  // Reads the model file with a fresh reader whose texture folder is
  // "textures" in the scratch folder.
  Velmar::CVelmarDocument* Read(const fake::Model& model,
                                const Velmar::CVelmarSketchUpReader::Options& options = {}) {
    fake::SetModel(model);
    Velmar::CVelmarSketchUpReader reader;
    reader.SetTextureFolder(Velmar::CVelmarString((m_folder / "textures").string()));
    reader.SetOptions(options);
    Velmar::CVelmarDocument* document = reader.Read(Velmar::CVelmarString(m_modelPath.string()));
    m_error = reader.GetErrorText();
    return document;
  }

  // Why the last Read failed.
  const std::string& Log() const { return m_error; }

  // Library objects still alive besides the application in its slot.
  int Leaked() const { return fake::LiveObjects() - m_liveBefore - 1; }

  std::filesystem::path m_previous;
  std::filesystem::path m_folder;
  std::filesystem::path m_modelPath;
  int m_liveBefore = 0;
  std::string m_error;
};

// Reading the built document back as plain values.

template <typename T>
std::vector<T*> Entities(Velmar::CVelmarDocument* document, int kind) {
  std::vector<T*> result;
  for (int i = 1; i < document->GetEntityCount(kind); ++i) {
    result.push_back(dynamic_cast<T*>(document->GetEntity(kind, i)));
  }
  return result;
}

inline std::vector<Velmar::CVelmar3DObject*> Objects(Velmar::CVelmarDocument* document) {
  return Entities<Velmar::CVelmar3DObject>(document, Velmar::kKind3DObject);
}

inline std::vector<Velmar::CVelmarTransformNode*> Nodes(Velmar::CVelmarDocument* document) {
  return Entities<Velmar::CVelmarTransformNode>(document, Velmar::kKindTransformNode);
}

inline std::vector<Velmar::CVelmarMaterial*> Materials(Velmar::CVelmarDocument* document) {
  return Entities<Velmar::CVelmarMaterial>(document, Velmar::kKindMaterial);
}

inline std::vector<Vec3> Positions(Velmar::CVelmar3DObject* object) {
  std::vector<Vec3> result;
  auto* table = object->GetGeometry()->GetVerticiesTable();
  for (int i = 0; i < table->Count(); ++i) {
    const auto* p = table->Get(static_cast<unsigned>(i));
    result.push_back({p->GetX(), p->GetY(), p->GetZ()});
  }
  return result;
}

inline std::vector<Vec3> Normals(Velmar::CVelmar3DObject* object) {
  std::vector<Vec3> result;
  auto* table = object->GetGeometry()->GetNormalsTable();
  for (int i = 0; i < table->Count(); ++i) {
    const auto* p = table->Get(static_cast<unsigned>(i));
    result.push_back({p->GetX(), p->GetY(), p->GetZ()});
  }
  return result;
}

inline std::vector<UV> UVs(Velmar::CVelmar3DObject* object) {
  std::vector<UV> result;
  auto* table = object->GetTextureCoordinates();
  for (int i = 0; i < table->Count(); ++i) {
    const auto* t = table->Get(static_cast<unsigned>(i));
    result.push_back({t->u, t->v});
  }
  return result;
}

inline std::vector<std::vector<int>> Polygons(Velmar::CVelmar3DObject* object) {
  std::vector<std::vector<int>> result;
  auto* table = object->GetGeometry()->GetPolygonsTable();
  for (int i = 0; i < table->PolygonCount(); ++i) {
    const auto* polygon = table->GetPolygon(static_cast<unsigned>(i));
    result.emplace_back(polygon->indices.begin(), polygon->indices.end());
  }
  return result;
}

inline std::string NameOf(const Velmar::CVelmarEntity* entity) {
  return entity == nullptr ? std::string("(none)") : std::string(entity->GetName().ToNarrow());
}

// Calls of the log that start with prefix.
inline std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> result;
  for (const std::string& call : fake::Calls()) {
    if (call.rfind(prefix, 0) == 0) {
      result.push_back(call);
    }
  }
  return result;
}

}  // namespace importtest
