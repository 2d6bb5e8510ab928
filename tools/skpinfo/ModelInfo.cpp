#include "tools/skpinfo/ModelInfo.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "skpreader/FileHeader.h"
#include "skpreader/ModelReader.h"

namespace skpinfo {

namespace {

constexpr const char* kUsage =
    "Usage: skpinfo [--json] FILE...\n"
    "\n"
    "Tells what the reader finds in SketchUp models: container and version, the\n"
    "class table with its schemas and the objects read per class (classic files),\n"
    "the archive entries and records per tag (2021 and later), what the model\n"
    "holds, its layers and the warnings. On a file the reader refuses it tells what\n"
    "was read up to the failure and where the reading stopped. Attach its output\n"
    "to a bug report.\n"
    "\n"
    "Options:\n"
    "  --json       one JSON array with an object per file, for scripts\n"
    "  -h, --help   show this text\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when one was refused, 2 for a\n"
    "usage error.\n";

EntityCounts CountEntities(const skp::Model& model, const skp::ReadDiagnostics& diagnostics) {
  EntityCounts counts;
  const auto isHiddenLayer = [&model](skp::ModelIndex layer) {
    return layer != skp::kNone && !model.layers[static_cast<std::size_t>(layer)].isVisible;
  };
  const auto count = [&](const skp::Definition& container) {
    counts.faces += container.faces.size();
    for (const skp::Face& face : container.faces) {
      counts.hiddenFaces += face.isHidden ? 1 : 0;
      counts.facesOnHiddenLayers += isHiddenLayer(face.layer) ? 1 : 0;
    }
    counts.edges += container.edges.size();
    counts.groups += container.groups.size();
    counts.instances += container.instances.size();
    counts.images += container.images.size();
    for (const auto* placements : {&container.groups, &container.instances, &container.images}) {
      for (const skp::Instance& placement : *placements) {
        counts.hiddenPlacements += placement.isHidden ? 1 : 0;
        counts.placementsOnHiddenLayers += isHiddenLayer(placement.layer) ? 1 : 0;
      }
    }
  };
  count(model.root);
  for (const skp::Definition& definition : model.definitions) {
    count(definition);
  }
  counts.definitions = model.definitions.size();
  counts.materials = model.materials.size();
  for (const skp::Material& material : model.materials) {
    if (material.texture.has_value()) {
      ++(material.texture->imageBytes.empty() ? counts.missingTextures : counts.textures);
    }
  }
  counts.scenes = diagnostics.scenes;
  return counts;
}

// The class table with the objects read per class: every class the version
// map declares, and any the walk read that it does not.
struct ClassRow {
  std::string name;
  std::optional<std::uint32_t> schema;
  std::size_t objects = 0;
};

std::vector<ClassRow> ClassRows(const skp::ReadDiagnostics& diagnostics) {
  std::vector<ClassRow> rows;
  if (diagnostics.schemas.empty()) {
    return rows;  // a 2021+ file, or no class table read
  }
  std::set<std::string> names;
  for (const auto& [name, schema] : diagnostics.schemas) {
    names.insert(name);
  }
  for (const auto& [name, objects] : diagnostics.objects) {
    if (name != "-") {
      names.insert(name);
    }
  }
  for (const std::string& name : names) {
    ClassRow row{name, std::nullopt, 0};
    if (const auto schema = diagnostics.schemas.find(name); schema != diagnostics.schemas.end()) {
      row.schema = schema->second;
    }
    if (const auto objects = diagnostics.objects.find(name); objects != diagnostics.objects.end()) {
      row.objects = objects->second;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::size_t UnreadSlots(const skp::ReadDiagnostics& diagnostics) {
  const auto found = diagnostics.objects.find("-");
  return found == diagnostics.objects.end() ? 0 : found->second;
}

}  // namespace

ModelInfo Inspect(std::span<const std::byte> bytes, std::string file) {
  ModelInfo info;
  info.file = std::move(file);
  info.bytes = bytes.size();
  if (auto header = skp::ReadFileHeader(bytes); header.IsOk()) {
    info.container = header->container == skp::Container::kModern ? "2021+" : "classic";
    info.version = header->versionText;
  }
  skp::ReadOptions options;
  options.readEdges = true;
  options.diagnostics = &info.diagnostics;
  auto model = skp::ReadModel(bytes, options);
  if (!model.IsOk()) {
    const skp::Status& status = model.GetStatus();
    info.error = status.GetMessage().empty() ? "the model could not be read" : status.GetMessage();
    if (status.HasOffset()) {
      info.errorOffset = status.GetOffset();
    }
    info.warnings = info.diagnostics.warnings;
    return info;
  }
  info.counts = CountEntities(*model, info.diagnostics);
  for (const skp::Layer& layer : model->layers) {
    info.layers.push_back({layer.name, layer.isVisible});
  }
  info.camera = model->camera;
  info.warnings = model->warnings;
  return info;
}

ModelInfo InspectFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::vector<char> chars;
  if (stream) {
    chars.assign(std::istreambuf_iterator<char>(stream), {});
  }
  if (!stream && !stream.eof()) {
    ModelInfo info;
    info.file = path.string();
    info.error = "the file cannot be read";
    return info;
  }
  std::vector<std::byte> bytes(chars.size());
  if (!chars.empty()) {
    std::memcpy(bytes.data(), chars.data(), chars.size());
  }
  return Inspect(bytes, path.string());
}

nlohmann::json ToJson(const ModelInfo& info) {
  using nlohmann::json;
  json out;
  out["file"] = info.file;
  out["bytes"] = info.bytes;
  out["container"] = info.container.empty() ? json() : json(info.container);
  out["version"] = info.version.empty() ? json() : json(info.version);
  out["read"] = info.IsRead();
  out["error"] = info.IsRead()
                     ? json()
                     : json{{"message", info.error},
                            {"offset", info.errorOffset ? json(*info.errorOffset) : json()}};
  json classes = json::array();
  for (const ClassRow& row : ClassRows(info.diagnostics)) {
    classes.push_back({{"name", row.name},
                       {"schema", row.schema ? json(*row.schema) : json()},
                       {"objects", row.objects}});
  }
  out["classes"] = classes;
  out["unreadSlots"] = UnreadSlots(info.diagnostics);
  out["entries"] = info.diagnostics.entries;
  json records = json::object();
  if (info.container == "2021+") {
    for (const auto& [tag, count] : info.diagnostics.objects) {
      records[tag] = count;
    }
  }
  out["records"] = records;
  if (info.counts) {
    const EntityCounts& c = *info.counts;
    out["counts"] = {
        {"faces", c.faces},
        {"hiddenFaces", c.hiddenFaces},
        {"facesOnHiddenLayers", c.facesOnHiddenLayers},
        {"edges", c.edges},
        {"groups", c.groups},
        {"instances", c.instances},
        {"images", c.images},
        {"hiddenPlacements", c.hiddenPlacements},
        {"placementsOnHiddenLayers", c.placementsOnHiddenLayers},
        {"definitions", c.definitions},
        {"materials", c.materials},
        {"textures", c.textures},
        {"missingTextures", c.missingTextures},
        {"layers", info.layers.size()},
        {"hiddenLayers", std::count_if(info.layers.begin(), info.layers.end(),
                                       [](const LayerInfo& layer) { return !layer.isVisible; })},
        {"scenes", c.scenes ? json(*c.scenes) : json()}};
  } else {
    out["counts"] = json();
  }
  json layers = json::array();
  for (const LayerInfo& layer : info.layers) {
    layers.push_back({{"name", layer.name}, {"visible", layer.isVisible}});
  }
  out["layers"] = layers;
  if (info.camera) {
    const auto vector = [](const skp::Vec3& v) { return json::array({v.x, v.y, v.z}); };
    out["camera"] = {{"eye", vector(info.camera->eye)},
                     {"target", vector(info.camera->target)},
                     {"up", vector(info.camera->up)},
                     {"perspective", info.camera->isPerspective},
                     {"fieldOfView", info.camera->fieldOfView},
                     {"orthographicHeight", info.camera->orthographicHeight}};
  } else {
    out["camera"] = json();
  }
  out["warnings"] = info.warnings;
  return out;
}

void PrintText(const ModelInfo& info, std::ostream& out) {
  const auto line = [&out](std::string_view label, const auto& value) {
    out << "  " << std::left << std::setw(13) << label << value << '\n';
  };
  out << info.file << '\n';
  line("bytes", info.bytes);
  line("container", info.container.empty() ? "unknown" : info.container);
  line("version", info.version.empty() ? "unknown" : info.version);
  if (info.IsRead()) {
    line("read", "yes");
  } else {
    line("read", "refused" + (info.errorOffset ? " at offset " + std::to_string(*info.errorOffset)
                                               : std::string()));
    line("error", info.error);
  }
  const std::vector<ClassRow> classes = ClassRows(info.diagnostics);
  if (!classes.empty()) {
    out << "  classes (schema, objects read" << (info.IsRead() ? "" : " before the failure")
        << ")\n";
    for (const ClassRow& row : classes) {
      out << "    " << std::left << std::setw(28) << row.name << std::right << std::setw(4)
          << (row.schema ? std::to_string(*row.schema) : std::string("-")) << std::setw(10)
          << row.objects << '\n';
    }
    if (const std::size_t unread = UnreadSlots(info.diagnostics); unread > 0) {
      out << "    " << std::left << std::setw(28) << "(slots without an object)" << std::right
          << std::setw(14) << unread << '\n';
    }
  }
  if (!info.diagnostics.entries.empty()) {
    out << "  archive entries (" << info.diagnostics.entries.size() << ")\n";
    for (const std::string& entry : info.diagnostics.entries) {
      out << "    " << entry << '\n';
    }
  }
  if (info.container == "2021+" && !info.diagnostics.objects.empty()) {
    out << "  records walked per tag" << (info.IsRead() ? "" : " before the failure") << '\n';
    for (const auto& [tag, count] : info.diagnostics.objects) {
      out << "    " << tag << std::right << std::setw(10) << count << '\n';
    }
  }
  if (info.counts) {
    const EntityCounts& c = *info.counts;
    std::size_t hiddenLayers = 0;
    for (const LayerInfo& layer : info.layers) {
      hiddenLayers += layer.isVisible ? 0 : 1;
    }
    out << "  entities\n";
    const auto count = [&out](std::string_view label, const std::string& value) {
      out << "    " << std::left << std::setw(13) << label << value << '\n';
    };
    count("faces", std::to_string(c.faces) + " (" + std::to_string(c.hiddenFaces) + " hidden, " +
                       std::to_string(c.facesOnHiddenLayers) + " on hidden layers)");
    count("edges", std::to_string(c.edges));
    count("groups", std::to_string(c.groups));
    count("instances", std::to_string(c.instances));
    count("images", std::to_string(c.images));
    count("placements", std::to_string(c.hiddenPlacements) + " hidden, " +
                            std::to_string(c.placementsOnHiddenLayers) + " on hidden layers");
    count("definitions", std::to_string(c.definitions));
    count("materials", std::to_string(c.materials) + " (" + std::to_string(c.textures) +
                           " with texture images, " + std::to_string(c.missingTextures) +
                           " missing theirs)");
    count("layers",
          std::to_string(info.layers.size()) + " (" + std::to_string(hiddenLayers) + " hidden)");
    count("scenes", c.scenes ? std::to_string(*c.scenes) : std::string("not read"));
    std::ostringstream camera;
    if (!info.camera) {
      camera << "none";
    } else if (info.camera->isPerspective) {
      camera << "perspective, " << info.camera->fieldOfView << " degrees";
    } else {
      camera << "parallel, " << info.camera->orthographicHeight << " inches high";
    }
    count("camera", camera.str());
    out << "  layers\n";
    for (const LayerInfo& layer : info.layers) {
      out << "    " << (layer.isVisible ? "visible  " : "hidden   ") << layer.name << '\n';
    }
  }
  out << "  warnings (" << info.warnings.size() << ")\n";
  for (const std::string& warning : info.warnings) {
    out << "    " << warning << '\n';
  }
}

int RunSkpInfo(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  bool isJson = false;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      out << kUsage;
      return 0;
    }
    if (argument == "--json") {
      isJson = true;
    } else if (argument == "--") {
      files.insert(files.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                   arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      err << "skpinfo: unknown option " << argument << '\n' << kUsage;
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    err << kUsage;
    return 2;
  }
  int status = 0;
  nlohmann::json all = nlohmann::json::array();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ModelInfo info = InspectFile(files[i]);
    status = info.IsRead() ? status : 1;
    if (isJson) {
      all.push_back(ToJson(info));
    } else {
      out << (i > 0 ? "\n" : "");
      PrintText(info, out);
    }
  }
  if (isJson) {
    out << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return status;
}

}  // namespace skpinfo
