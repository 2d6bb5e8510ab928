#pragma once

// Reads a converted OBJ file three ways (its own lines, tinyobjloader, assimp) and lists every
// disagreement between them, and every texture the MTL file names that does not exist. CheckLines
// checks the files' lines themselves: what any reader relies on.

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_obj_loader.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Velmar::test {

// What the files say, counted from their lines.
struct TextCounts {
  std::size_t positions = 0;
  std::size_t faces = 0;
  std::size_t triangles = 0;          // a face of n corners counts n - 2
  std::size_t segments = 0;           // a line element of n points counts n - 1
  std::size_t materials = 0;          // "newmtl" blocks
  std::vector<std::string> textures;  // "map_Kd" paths as written
  std::string mtlFile;
};

struct ReadBack {
  TextCounts text;
  std::size_t tinyPositions = 0;
  std::size_t tinyTriangles = 0;
  std::size_t tinyMaterials = 0;
  std::size_t tinySegments = 0;
  bool assimpLoaded = false;
  std::size_t assimpTriangles = 0;
  std::size_t assimpCorners = 0;
  std::size_t assimpSegments = 0;
  std::vector<std::string> problems;
};

inline std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

inline std::size_t WordCount(const std::string& text) {
  std::istringstream words(text);
  std::string word;
  std::size_t n = 0;
  while (words >> word) {
    ++n;
  }
  return n;
}

inline TextCounts CountText(const std::filesystem::path& obj) {
  TextCounts counts;
  for (const std::string& line : Lines(obj)) {
    if (line.rfind("v ", 0) == 0) {
      ++counts.positions;
    } else if (line.rfind("f ", 0) == 0) {
      const std::size_t n = WordCount(line.substr(2));
      ++counts.faces;
      counts.triangles += n >= 3 ? n - 2 : 0;
    } else if (line.rfind("l ", 0) == 0) {
      const std::size_t n = WordCount(line.substr(2));
      counts.segments += n >= 2 ? n - 1 : 0;
    } else if (line.rfind("mtllib ", 0) == 0) {
      counts.mtlFile = line.substr(7);
    }
  }
  if (!counts.mtlFile.empty()) {
    for (const std::string& line : Lines(obj.parent_path() / counts.mtlFile)) {
      if (line.rfind("newmtl ", 0) == 0) {
        ++counts.materials;
      } else if (line.rfind("map_Kd ", 0) == 0) {
        counts.textures.push_back(line.substr(7));
      }
    }
  }
  return counts;
}

// What the lines of an OBJ file and its MTL must hold whatever the model: only the statements
// the writer writes, every number finite, every face and line index naming an element written,
// every "usemtl" a material of the MTL and every "map_Kd" an existing file. One entry per fault
// (the first few of each kind).
inline std::vector<std::string> CheckLines(const std::filesystem::path& obj) {
  std::vector<std::string> problems;
  const auto fault = [&problems](const std::string& text) {
    if (problems.size() < 20) {
      problems.push_back(text);
    }
  };
  const auto areNumbersFinite = [](const std::string& text, std::size_t expected) {
    std::istringstream words(text);
    std::string word;
    std::size_t count = 0;
    while (words >> word) {
      char* end = nullptr;
      const double value = std::strtod(word.c_str(), &end);
      if (end != word.c_str() + word.size() || !std::isfinite(value)) {
        return false;
      }
      ++count;
    }
    return expected == 0 ? count != 0 : count == expected;
  };
  const auto hasControl = [](const std::string& line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  };
  std::set<std::string> materials;
  std::string mtlFile;
  std::vector<std::string> used;
  std::size_t counts[3] = {0, 0, 0};  // v, vt, vn
  struct Reference {
    std::size_t line;
    std::size_t index;
    int kind;
  };
  std::vector<Reference> references;
  std::size_t number = 0;
  for (const std::string& line : Lines(obj)) {
    ++number;
    const std::string where = obj.filename().string() + ":" + std::to_string(number) + ": ";
    const std::size_t blank = line.find(' ');
    const std::string keyword = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (line.empty() || keyword == "#" || keyword == "o") {
      continue;
    }
    if (hasControl(line)) {
      fault(where + "a control character inside the line");
    } else if (keyword == "mtllib") {
      mtlFile = rest;
    } else if (keyword == "v" || keyword == "vn" || keyword == "vt") {
      const int kind = keyword == "v" ? 0 : keyword == "vt" ? 1 : 2;
      ++counts[kind];
      if (!areNumbersFinite(rest, kind == 1 ? 2 : 3)) {
        fault(where + "not a finite " + keyword + ": " + rest);
      }
    } else if (keyword == "usemtl") {
      used.push_back(rest);
    } else if (keyword == "f" || keyword == "l") {
      std::istringstream corners(rest);
      std::string corner;
      std::size_t cornerCount = 0;
      while (corners >> corner) {
        ++cornerCount;
        std::size_t at = 0;
        for (int kind = 0; kind < 3 && at <= corner.size(); ++kind) {
          const std::size_t slash = std::min(corner.find('/', at), corner.size());
          const std::string text = corner.substr(at, slash - at);
          at = slash + 1;
          if (text.empty() && kind != 0) {
            continue;
          }
          char* end = nullptr;
          const long long index = std::strtoll(text.c_str(), &end, 10);
          if (text.empty() || end != text.c_str() + text.size() || index < 1) {
            fault(where + "not an index: " + corner);
            break;
          }
          references.push_back({number, static_cast<std::size_t>(index), kind});
        }
      }
      if (cornerCount < (keyword == "f" ? 3u : 2u)) {
        fault(where + "too few corners: " + line);
      }
    } else {
      fault(where + "unexpected statement: " + line);
    }
  }
  for (const Reference& reference : references) {
    if (reference.index > counts[reference.kind]) {
      fault(obj.filename().string() + ":" + std::to_string(reference.line) + ": index " +
            std::to_string(reference.index) + " beyond the " +
            std::to_string(counts[reference.kind]) + " elements written");
    }
  }
  if (mtlFile.empty()) {
    fault("no mtllib line");
    return problems;
  }
  const std::filesystem::path mtl = obj.parent_path() / mtlFile;
  // The statements an MTL reader knows; a name that broke its line would start another.
  static const std::set<std::string> kMtlStatements = {
      "newmtl", "Ka",    "Kd",   "Ks",   "Ke", "Ns", "Ni", "d",  "Tr",  "Tf",    "illum", "bump",
      "disp",   "decal", "refl", "norm", "Pr", "Pm", "Ps", "Pc", "Pcr", "aniso", "anisor"};
  static const std::set<std::string> kNumberStatements = {"Ka", "Kd", "Ks", "Ke", "Ns",
                                                          "Ni", "d",  "Tr", "Tf"};
  number = 0;
  for (const std::string& line : Lines(mtl)) {
    ++number;
    const std::string where = mtl.filename().string() + ":" + std::to_string(number) + ": ";
    const std::size_t blank = line.find(' ');
    const std::string keyword = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (line.empty() || keyword == "#") {
      continue;
    }
    if (hasControl(line)) {
      fault(where + "a control character inside the line");
    } else if (keyword == "newmtl") {
      materials.insert(rest);
    } else if (keyword.rfind("map_", 0) == 0) {
      std::filesystem::path texture(rest);
      if (texture.is_relative()) {
        texture = mtl.parent_path() / texture;
      }
      if (!std::filesystem::is_regular_file(texture)) {
        fault(where + "no such texture: " + rest);
      }
    } else if (kMtlStatements.count(keyword) == 0) {
      fault(where + "unexpected statement: " + line);
    } else if (kNumberStatements.count(keyword) != 0 && !areNumbersFinite(rest, 0)) {
      fault(where + "not finite: " + line);
    }
  }
  for (const std::string& name : used) {
    if (materials.count(name) == 0) {
      fault("usemtl " + name + ": no such material in " + mtlFile);
    }
  }
  return problems;
}

template <typename T>
void Compare(std::vector<std::string>& problems, const char* what, T expected, T actual) {
  if (expected != actual) {
    problems.push_back(std::string(what) + ": the file has " + std::to_string(expected) +
                       ", the reader found " + std::to_string(actual));
  }
}

inline ReadBack Check(const std::filesystem::path& obj) {
  ReadBack result;
  result.problems = CheckLines(obj);
  result.text = CountText(obj);
  const TextCounts& text = result.text;

  tinyobj::ObjReaderConfig config;
  config.mtl_search_path = obj.parent_path().string();
  tinyobj::ObjReader tiny;
  if (!tiny.ParseFromFile(obj.string(), config)) {
    result.problems.push_back("tinyobjloader: " + tiny.Error());
  } else {
    result.tinyPositions = tiny.GetAttrib().vertices.size() / 3;
    for (const tinyobj::shape_t& shape : tiny.GetShapes()) {
      result.tinyTriangles += shape.mesh.num_face_vertices.size();
      for (const int points : shape.lines.num_line_vertices) {
        result.tinySegments += points >= 2 ? static_cast<std::size_t>(points - 1) : 0;
      }
    }
    result.tinyMaterials = tiny.GetMaterials().size();
    Compare(result.problems, "tinyobjloader positions", text.positions, result.tinyPositions);
    Compare(result.problems, "tinyobjloader triangles", text.triangles, result.tinyTriangles);
    Compare(result.problems, "tinyobjloader materials", text.materials, result.tinyMaterials);
    Compare(result.problems, "tinyobjloader line segments", text.segments, result.tinySegments);
    for (const tinyobj::material_t& material : tiny.GetMaterials()) {
      if (material.diffuse_texname.empty()) {
        continue;
      }
      std::filesystem::path texture(material.diffuse_texname);
      if (texture.is_relative()) {
        texture = obj.parent_path() / texture;
      }
      if (!std::filesystem::is_regular_file(texture)) {
        result.problems.push_back("texture not found: " + material.diffuse_texname);
      }
    }
  }

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(obj.string(), aiProcess_Triangulate);
  result.assimpLoaded = scene != nullptr && scene->mRootNode != nullptr;
  if (!result.assimpLoaded) {
    // assimp refuses a file without faces; anything else is a disagreement.
    if (text.faces != 0) {
      result.problems.push_back(std::string("assimp: ") + importer.GetErrorString());
    }
  } else {
    std::size_t textured = 0;
    // Line elements arrive as two-index primitives, in the meshes of their material.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
      const aiMesh* mesh = scene->mMeshes[i];
      result.assimpCorners += mesh->mNumVertices;
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const unsigned corners = mesh->mFaces[f].mNumIndices;
        result.assimpTriangles += corners == 3 ? 1 : 0;
        result.assimpSegments += corners == 2 ? 1 : 0;
      }
    }
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
      textured += scene->mMaterials[i]->GetTextureCount(aiTextureType_DIFFUSE) > 0 ? 1 : 0;
    }
    Compare(result.problems, "assimp triangles", text.triangles, result.assimpTriangles);
    Compare(result.problems, "assimp corners", 3 * text.triangles + 2 * text.segments,
            result.assimpCorners);
    Compare(result.problems, "assimp line segments", text.segments, result.assimpSegments);
    Compare(result.problems, "assimp textured materials", text.textures.size(), textured);
  }
  return result;
}

}  // namespace Velmar::test
