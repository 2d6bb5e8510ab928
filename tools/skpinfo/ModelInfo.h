#pragma once

// What skpinfo tells about one model file: its container and version, what
// the reader met in it (class table, objects per class, archive entries),
// what it holds once read, and the warnings; on a file the reader refuses,
// what it read up to the failure and where it failed.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "skpreader/Model.h"

namespace skpinfo {

struct EntityCounts {
  std::size_t faces = 0;  // in the root and every definition
  std::size_t hiddenFaces = 0;
  std::size_t facesOnHiddenLayers = 0;
  std::size_t edges = 0;
  std::size_t groups = 0;  // placements in every container, as for the two below
  std::size_t instances = 0;
  std::size_t images = 0;
  std::size_t hiddenPlacements = 0;  // groups, instances and images hidden themselves
  std::size_t placementsOnHiddenLayers = 0;
  std::size_t definitions = 0;
  std::size_t materials = 0;
  std::size_t textures = 0;         // materials whose texture has its image
  std::size_t missingTextures = 0;  // materials naming a texture without its image
  std::optional<std::size_t> scenes;
};

struct LayerInfo {
  std::string name;
  bool isVisible = true;
};

struct ModelInfo {
  std::string file;
  std::uint64_t bytes = 0;
  // "classic" or "2021+"; empty when the header cannot be read.
  std::string container;
  std::string version;
  skp::ReadDiagnostics diagnostics;
  // The rest only when the model was read.
  std::optional<EntityCounts> counts;
  std::vector<LayerInfo> layers;
  std::optional<skp::Camera> camera;  // the saved view, in inches
  std::vector<std::string> warnings;  // also those met before a failure
  // Empty when the model was read.
  std::string error;
  std::optional<std::uint64_t> errorOffset;

  bool IsRead() const { return error.empty(); }
};

// Reads the model in bytes (edges included); file: the name to report.
ModelInfo Inspect(std::span<const std::byte> bytes, std::string file);
// Reads the file first; a file that cannot be read is reported as refused.
ModelInfo InspectFile(const std::filesystem::path& path);

nlohmann::json ToJson(const ModelInfo& info);
void PrintText(const ModelInfo& info, std::ostream& out);

// The program: skpinfo [--json] FILE... Returns the exit status: 0 when every
// file was read, 1 when one was refused, 2 for a usage error.
int RunSkpInfo(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace skpinfo
