#pragma once

// Our glTF output as its consumers see it: the reference validator's verdict, and what tinygltf
// and assimp read from it.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_gltf.h>
#include <assimp/Importer.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Velmar::test {

struct ValidatorVerdict {
  int errors = -1;
  int warnings = -1;
  std::vector<std::string> messages;  // errors and warnings, "error CODE /pointer text"
  std::string failure;                // why the validator gave no verdict; empty when it did
};

inline std::string QuotedForShell(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Whether the validator can run here (Node.js and the npm package installed).
inline bool HasValidator() {
  return std::string(VELMAR_NODE_EXECUTABLE).find("NOTFOUND") == std::string::npos &&
         std::filesystem::exists(std::filesystem::path(VELMAR_GLTF_VALIDATOR_DIR) /
                                 "node_modules/gltf-validator/package.json");
}

// The validator's verdicts on files, in their order, from one run of it. A file it could not
// check, or all of them when it did not run, gets a verdict with the failure.
inline std::vector<ValidatorVerdict> ValidateAll(const std::vector<std::filesystem::path>& files) {
  std::string command = QuotedForShell(VELMAR_NODE_EXECUTABLE) + " " +
                        QuotedForShell(VELMAR_GLTF_VALIDATE_SCRIPT) + " " +
                        QuotedForShell(VELMAR_GLTF_VALIDATOR_DIR);
  for (const std::filesystem::path& file : files) {
    command += " " + QuotedForShell(file.string());
  }
  std::vector<ValidatorVerdict> verdicts(files.size());
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    for (ValidatorVerdict& verdict : verdicts) {
      verdict.failure = "cannot start " + command;
    }
    return verdicts;
  }
  std::string output;
  char chunk[4096];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
    output.append(chunk, got);
  }
  const int status = pclose(pipe);
  std::size_t next = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ValidatorVerdict& verdict = verdicts[i];
    const std::size_t end = output.find('\n', next);
    const nlohmann::json report =
        next < output.size()
            ? nlohmann::json::parse(output.substr(next, end - next), nullptr, false)
            : nlohmann::json();
    next = end == std::string::npos ? output.size() : end + 1;
    if (!report.is_object() || report.value("file", "") != files[i].string()) {
      verdict.failure = "the validator failed (status " + std::to_string(status) + "): " + output;
    } else if (report.contains("failure")) {
      verdict.failure = report["failure"].get<std::string>();
    } else {
      verdict.errors = report["errors"].get<int>();
      verdict.warnings = report["warnings"].get<int>();
      verdict.messages = report["messages"].get<std::vector<std::string>>();
    }
  }
  return verdicts;
}

inline ValidatorVerdict Validate(const std::filesystem::path& file) {
  return ValidateAll({file})[0];
}

// Counts of what a reader built; each mesh's triangles counted once, however many nodes show it.
struct GltfCounts {
  std::size_t nodes = 0;
  std::size_t meshes = 0;  // tinygltf: glTF meshes; assimp: its meshes, one per primitive
  std::size_t materials = 0;
  std::size_t textures = 0;
  std::size_t cameras = 0;
  std::size_t orthographicCameras = 0;
  std::uint64_t triangles = 0;
  std::uint64_t lines = 0;
  std::size_t instances = 0;  // nodes that show a mesh
  std::string error;
};

inline GltfCounts ReadWithTinygltf(const std::filesystem::path& file) {
  GltfCounts counts;
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string error;
  std::string warning;
  const bool isBinary = file.extension() == ".glb";
  const bool loaded = isBinary ? loader.LoadBinaryFromFile(&model, &error, &warning, file.string())
                               : loader.LoadASCIIFromFile(&model, &error, &warning, file.string());
  if (!loaded) {
    counts.error = error.empty() ? "tinygltf cannot load the file" : error;
    return counts;
  }
  counts.nodes = model.nodes.size();
  counts.meshes = model.meshes.size();
  counts.materials = model.materials.size();
  counts.textures = model.textures.size();
  counts.cameras = model.cameras.size();
  for (const tinygltf::Camera& camera : model.cameras) {
    counts.orthographicCameras += camera.type == "orthographic" ? 1 : 0;
  }
  for (const tinygltf::Node& node : model.nodes) {
    counts.instances += node.mesh >= 0 ? 1 : 0;
  }
  for (const tinygltf::Mesh& mesh : model.meshes) {
    for (const tinygltf::Primitive& primitive : mesh.primitives) {
      const tinygltf::Accessor& indices =
          model.accessors[static_cast<std::size_t>(primitive.indices)];
      if (primitive.mode == TINYGLTF_MODE_TRIANGLES) {
        counts.triangles += indices.count / 3;
      } else if (primitive.mode == TINYGLTF_MODE_LINE) {
        counts.lines += indices.count / 2;
      }
    }
  }
  return counts;
}

inline void CountAssimpNodes(const aiNode* node, GltfCounts& counts,
                             std::set<unsigned>& meshesSeen) {
  ++counts.nodes;
  counts.instances += node->mNumMeshes > 0 ? 1 : 0;
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    meshesSeen.insert(node->mMeshes[i]);
  }
  for (unsigned i = 0; i < node->mNumChildren; ++i) {
    CountAssimpNodes(node->mChildren[i], counts, meshesSeen);
  }
}

inline GltfCounts ReadWithAssimp(const std::filesystem::path& file) {
  GltfCounts counts;
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(file.string(), 0);
  if (scene == nullptr || scene->mRootNode == nullptr) {
    counts.error = importer.GetErrorString();
    return counts;
  }
  std::set<unsigned> meshesSeen;
  CountAssimpNodes(scene->mRootNode, counts, meshesSeen);
  counts.meshes = scene->mNumMeshes;
  counts.materials = scene->mNumMaterials;
  counts.textures = scene->mNumTextures;
  counts.cameras = scene->mNumCameras;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      counts.triangles += mesh->mFaces[f].mNumIndices == 3 ? 1 : 0;
      counts.lines += mesh->mFaces[f].mNumIndices == 2 ? 1 : 0;
    }
  }
  return counts;
}

}  // namespace Velmar::test
