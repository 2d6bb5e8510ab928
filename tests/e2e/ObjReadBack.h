#pragma once

// Reads a converted OBJ file three ways (its own lines, tinyobjloader, assimp) and lists every
// disagreement between them, and every texture the MTL file names that does not exist.

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_obj_loader.h>
#include <assimp/Importer.hpp>

#include <cstddef>
#include <filesystem>
#include <fstream>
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

template <typename T>
void Compare(std::vector<std::string>& problems, const char* what, T expected, T actual) {
  if (expected != actual) {
    problems.push_back(std::string(what) + ": the file has " + std::to_string(expected) +
                       ", the reader found " + std::to_string(actual));
  }
}

inline ReadBack Check(const std::filesystem::path& obj) {
  ReadBack result;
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
