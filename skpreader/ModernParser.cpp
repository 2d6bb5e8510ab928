#include "skpreader/ModernParser.h"

#include "skpreader/ModernParserInternals.h"

namespace skp {
namespace modern {
namespace {

// The scenes of a scene section, counted for the diagnostics only (the
// model holds no scenes). A damaged record ends its container quietly.
std::size_t CountScenes(ByteReader section) {
  std::size_t count = 0;
  const auto children = [](ByteReader reader, std::uint16_t wanted, const auto& visit) {
    while (reader.GetRemaining() >= kRecordHeaderSize) {
      const std::uint16_t tag = *reader.ReadU16();
      auto payload = reader.ReadSubReader(*reader.ReadU32());
      if (!payload.IsOk()) {
        return;
      }
      if (tag == wanted) {
        visit(*payload);
      }
    }
  };
  children(section, kSceneManager, [&](ByteReader manager) {
    children(manager, kSceneList,
             [&](ByteReader list) { children(list, kScene, [&](const ByteReader&) { ++count; }); });
  });
  return count;
}

}  // namespace

Status Parser::Run(std::span<const std::byte> modelDat) {
  ByteReader reader(modelDat);
  SKP_RETURN_IF_ERROR(Require(reader, kRecordHeaderSize));
  auto tag = reader.ReadU16();
  SKP_RETURN_IF_ERROR(tag);
  auto length = reader.ReadU32();
  SKP_RETURN_IF_ERROR(length);
  if (*tag != kRoot) {
    return Corrupt("model.dat starts with record " + Hex(*tag) + " instead of " + Hex(kRoot), 0);
  }
  // A top-level record that overruns the data is a truncated file, not
  // something to read leniently.
  auto root = reader.ReadSubReader(*length);
  if (!root.IsOk()) {
    return Corrupt("model.dat is truncated: its root record claims " + std::to_string(*length) +
                       " bytes, " + std::to_string(modelDat.size() - kRecordHeaderSize) +
                       " are present",
                   0);
  }
  // Sections are parsed as the walk reaches them and then released, so
  // model.dat is never held whole. References point from definitions and
  // entities to materials and layers: sections met before both of those
  // wait until the walk is done (every file seen puts them after). The
  // first section of each kind counts.
  std::optional<ByteReader> definitions;
  std::optional<ByteReader> entities;
  std::optional<ByteReader> camera;
  bool hasMaterials = false;
  bool hasLayers = false;
  bool hasDefinitions = false;
  bool isEntitiesWaiting = false;
  const auto isFirst = [&](bool& seen, std::uint16_t child) {
    if (seen) {
      Warn("model.dat repeats section " + Hex(child) + "; the repeat is skipped");
      return false;
    }
    seen = true;
    return true;
  };
  SKP_RETURN_IF_ERROR(ForEachChild(*root, [&](std::uint16_t child, ByteReader payload) {
    switch (child) {
      case kMaterialsSection:
        if (isFirst(hasMaterials, child)) {
          SKP_RETURN_IF_ERROR(ParseMaterials(payload));
        }
        break;
      case kLayersSection:
        if (isFirst(hasLayers, child)) {
          SKP_RETURN_IF_ERROR(ParseLayers(payload));
        }
        break;
      case kDefinitionsSection:
        if (isFirst(hasDefinitions, child)) {
          if (!hasMaterials || !hasLayers) {
            definitions = payload;
            return Status::Ok();
          }
          SKP_RETURN_IF_ERROR(ParseDefinitions(payload));
        }
        break;
      case kModelEntities:
        if (entities) {
          Warn("model.dat repeats section " + Hex(child) + "; the repeat is skipped");
          break;
        }
        entities = payload;
        if (!hasMaterials || !hasLayers || definitions) {
          isEntitiesWaiting = true;
          return Status::Ok();
        }
        SKP_RETURN_IF_ERROR(ParseEntities(payload));
        break;
      case kCameraSection:
        if (!camera) {
          camera = payload;
        }
        return Status::Ok();
      case kScenesSection:
        if (m_options.diagnostics != nullptr) {
          m_options.diagnostics->scenes = CountScenes(payload);
        }
        break;
      default:
        break;
    }
    Release(payload);
    return Status::Ok();
  }));
  if (!entities) {
    return Corrupt("model.dat has no model entities record (" + Hex(kModelEntities) + ")", 0);
  }
  if (definitions) {
    SKP_RETURN_IF_ERROR(ParseDefinitions(*definitions));
  }
  if (isEntitiesWaiting) {
    SKP_RETURN_IF_ERROR(ParseEntities(*entities));
  }
  if (camera) {
    SKP_RETURN_IF_ERROR(ParseCamera(*camera));
  }
  ResolveInstances();
  if (m_droppedWarnings > 0) {
    m_model.warnings.push_back(std::to_string(m_droppedWarnings) + " further warnings");
  }
  return Status::Ok();
}

Status Parser::ParseCamera(ByteReader section) {
  return ForEachChild(section, [&](std::uint16_t tag, ByteReader record) {
    if (tag != kCamera) {
      return Status::Ok();
    }
    Camera camera;
    bool hasEye = false;
    bool hasTarget = false;
    SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t field, ByteReader payload) {
      switch (field) {
        case kCameraEye:
        case kCameraTarget:
        case kCameraUp: {
          auto value = ReadVec3(payload);
          SKP_RETURN_IF_ERROR(value);
          (field == kCameraEye ? camera.eye
                               : (field == kCameraTarget ? camera.target : camera.up)) = *value;
          hasEye = hasEye || field == kCameraEye;
          hasTarget = hasTarget || field == kCameraTarget;
          return Status::Ok();
        }
        case kCameraPerspective:
          if (payload.GetRemaining() >= 1) {
            camera.isPerspective = *payload.ReadU8() != 0;
          }
          return Status::Ok();
        case kCameraFieldOfView:
        case kCameraOrthographicHeight: {
          auto value = payload.ReadF64();
          SKP_RETURN_IF_ERROR(value);
          (field == kCameraFieldOfView ? camera.fieldOfView : camera.orthographicHeight) = *value;
          return Status::Ok();
        }
        default:
          return Status::Ok();
      }
    }));
    if (hasEye && hasTarget) {
      m_model.camera = camera;
    }
    return Status::Ok();
  });
}

}  // namespace modern

Status ParseModelRecords(std::span<const std::byte> modelDat, const ZipArchive* archive,
                         Model& model, const ReadOptions& options) {
  modern::Parser parser(archive, model, options);
  return parser.Run(modelDat);
}

Result<Model> ParseModern(std::span<const std::byte> bytes, const FileHeader& header,
                          const ReadOptions& options) {
  // The archive begins at the first local header after the version record
  // (right after the 13-byte "VFF" block in every file seen); its directory
  // offsets count from there.
  static constexpr std::byte kLocalHeader[] = {std::byte{'P'}, std::byte{'K'}, std::byte{3},
                                               std::byte{4}};
  if (header.bodyOffset > bytes.size()) {
    return Corrupt("the header runs past the end of the file", bytes.size());
  }
  const auto body = bytes.subspan(header.bodyOffset);
  const auto found =
      std::search(body.begin(), body.end(), std::begin(kLocalHeader), std::end(kLocalHeader));
  if (found == body.end()) {
    return Corrupt("no ZIP archive follows the header", header.bodyOffset);
  }
  const auto zipOffset = header.bodyOffset + static_cast<std::size_t>(found - body.begin());
  auto archive = ZipArchive::Open(bytes.subspan(zipOffset), zipOffset);
  SKP_RETURN_IF_ERROR(archive);
  if (options.diagnostics != nullptr) {
    options.diagnostics->entries = archive->GetNames();
  }
  if (options.mayReleaseBytes) {
    archive->ReleaseStoredBytes();
  }
  auto modelDat = archive->OpenLarge("model.dat");
  if (!modelDat.IsOk()) {
    const Status& status = modelDat.GetStatus();
    return Status(status.GetCode() == StatusCode::kNoData ? StatusCode::kCorrupt : status.GetCode(),
                  "reading model.dat: " + status.GetMessage(), status.GetOffset());
  }
  Model model;
  model.versionText = header.versionText;
  model.majorVersion = header.majorVersion;
  modern::Parser parser(&*archive, model, options);
  parser.ReadAsInflated(modelDat->get());
  const Status status = parser.Run((*modelDat)->GetSpan());
  if (!status.IsOk()) {
    if (options.diagnostics != nullptr) {
      options.diagnostics->warnings = model.warnings;
    }
    return Status(status.GetCode(), "model.dat: " + status.GetMessage(), status.GetOffset());
  }
  // A walk cut short by damaged records stops inflating early; the rest is
  // inflated for the archive's own checks (size and checksum), which fail
  // the read as they did when the entry was inflated whole.
  const Status rest = (*modelDat)->FillTo((*modelDat)->GetSpan().size());
  if (!rest.IsOk()) {
    return Status(rest.GetCode(), "reading model.dat: " + rest.GetMessage(), rest.GetOffset());
  }
  // Material images that failed to inflate are only warnings, but one
  // refused for the archive's total limit means the file claims far more
  // than it holds.
  if (archive->IsExhausted()) {
    return Corrupt("the archive's entries would inflate beyond " +
                       std::to_string(archive->GetTotalLimit()) +
                       " bytes in total (entries read again by several materials count each time)",
                   zipOffset);
  }
  return model;
}

}  // namespace skp
