#pragma once

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace Velmar::test {

// A mesh described by value; empty normal or texture lists mean "no such table".
struct Mesh {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<double, 3>> normals;
  std::vector<std::array<double, 2>> coordinates;
  std::vector<std::vector<std::int32_t>> polygons;
  bool hasPositionsTable = true;
  bool hasPolygonsTable = true;
};

// A triangle at (0,0,0), (1,0,0), (0,1,0) with normals agreeing with its winding.
inline Mesh Triangle(bool textured) {
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  if (textured) {
    mesh.coordinates = {{0, 0}, {1, 0}, {0, 1}};
  }
  mesh.polygons = {{0, 1, 2}};
  return mesh;
}

inline CVelmarGeometry* MakeGeometry(CVelmarDocument* document, const Mesh& mesh) {
  CVelmarGeometry* geometry = CreateGeometry(document);
  if (mesh.hasPositionsTable) {
    CVelmarVerticiesTable* positions = CreateVerticiesTable(document);
    for (const auto& p : mesh.positions) {
      positions->Add(p[0], p[1], p[2]);
    }
    geometry->SetVerticiesTable(positions);
  }
  if (!mesh.normals.empty()) {
    CVelmarVerticiesNormalsTable* normals = CreateVerticiesNormalsTable(document);
    for (const auto& n : mesh.normals) {
      normals->Add(n[0], n[1], n[2]);
    }
    geometry->SetNormalsTable(normals);
  }
  if (mesh.hasPolygonsTable) {
    CVelmarPolygonsTable* polygons = CreatePolygonsTable(document);
    for (const auto& polygon : mesh.polygons) {
      polygons->AddPolygonFromList(polygon.data(), static_cast<int>(polygon.size()), 0, 0, 0);
    }
    geometry->SetPolygonsTable(polygons);
  }
  return geometry;
}

// A 3D object showing mesh under parent (null: a root), with material (null: none).
inline CVelmar3DObject* AddObject(CVelmarDocument* document, const Mesh& mesh,
                                  CVelmarMaterial* material = nullptr,
                                  CVelmarSceneNode* parent = nullptr) {
  CVelmar3DObject* object = Create3DObject(document);
  object->SetGeometry(MakeGeometry(document, mesh));
  if (!mesh.coordinates.empty()) {
    CVelmarTextureCoordinatesTable* coordinates = CreateTextureCoordinatesTable(document);
    for (const auto& uv : mesh.coordinates) {
      coordinates->Add(uv[0], uv[1]);
    }
    object->SetTextureCoordinates(coordinates);
  }
  object->SetMaterial(material);
  if (parent != nullptr) {
    object->SetParent(parent);
  }
  return object;
}

// A transform node placed by matrix under parent (null: a root).
inline CVelmarTransformNode* AddGroup(CVelmarDocument* document, const CVelmarMatrix& matrix,
                                      CVelmarSceneNode* parent = nullptr) {
  CVelmarTransformNode* node = CreateTransformNode(document);
  CVelmarTransform* transform = CreateTransform(document);
  transform->SetMatrix(matrix);
  node->SetTransform(transform);
  if (parent != nullptr) {
    node->SetParent(parent);
  }
  return node;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns every "\n" into "\r\n", so that expected files can be written as plain literals.
inline std::string Crlf(const std::string& text) {
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') {
      result += '\r';
    }
    result += c;
  }
  return result;
}

// A fresh, empty directory under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("velmar_export_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') {
        c = '_';
      }
    }
    // A random suffix keeps two runs of the suite on one machine apart.
    std::random_device random;
    do {
      m_path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(random()));
    } while (!std::filesystem::create_directories(m_path));
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace Velmar::test
