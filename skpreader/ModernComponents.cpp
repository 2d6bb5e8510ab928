/*
 * Turns the 2021+ container's entity and definition records into the model's root and definitions.
 * Placements name definitions by file id, so ParseInstance keeps each one pending with that id,
 * and ParseDefinition maps the id to the definition's index in m_definitionIds while pushing its
 * pending placements to m_pendingDefinitions at the same position. ResolveInstances, run once
 * every definition is read, turns the ids into indices, so a placement may name a definition that
 * comes later in the file.
 */
#include "skpreader/ModernParserInternals.h"

namespace skp::modern {

Status Parser::ParseEntities(ByteReader section) {
  return ForEachChild(section, [&](std::uint16_t child, ByteReader payload) {
    if (child == kEntityContainer) {
      // Other tags in the entities section are ignored.
      return ParseContainer(payload, m_model.root, m_pendingRoot);
    }
    return Status::Ok();
  });
}

Status Parser::ParseDefinitions(ByteReader section) {
  return ForEachChild(section, [&](std::uint16_t tag, ByteReader list) {
    if (tag != kDefinitionList) {
      return Status::Ok();
    }
    return ForEachChild(list, [&](std::uint16_t innerTag, ByteReader inner) {
      if (innerTag != kDefinitionListInner) {
        return Status::Ok();
      }
      // A definition's bytes can go once it is read, together with its record header and
      // anything between definitions: memory goes back in large pages, which the few bytes
      // between two containers would otherwise keep.
      std::uint64_t readUpTo = inner.GetOffset();
      return ForEachChild(inner, [&](std::uint16_t recordTag, ByteReader record) {
        if (recordTag == kDefinition) {
          SKP_RETURN_IF_ERROR(ParseDefinition(record));
        }
        // The record's end as a file offset; releasing from readUpTo rather than the record's
        // start also covers its header and any gap before it. This happens only after
        // ParseDefinition has read the record.
        const std::uint64_t end = record.GetOffset() + record.GetRemaining();
        Release(readUpTo, end);
        readUpTo = end;
        return Status::Ok();
      });
    });
  });
}

Status Parser::ParseDefinition(ByteReader record) {
  Definition definition;
  PendingContainer pending;
  bool hasContainer = false;
  SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t tag, ByteReader payload) {
    switch (tag) {
      case kEntityContainer:
        hasContainer = true;
        return ParseContainer(payload, definition, pending);
      case kDefinitionName:
        definition.name = ReadText(payload);
        break;
      case kDefinitionKind:
        // u32 in the files seen; read whatever width is there.
        if (payload.GetRemaining() >= 1) {
          const std::uint64_t kind =
              *payload.ReadUnsigned(std::min<std::size_t>(payload.GetRemaining(), 8));
          definition.kind = kind == 1
                                ? DefinitionKind::kGroup
                                : (kind == 2 ? DefinitionKind::kImage : DefinitionKind::kComponent);
        }
        break;
      default:
        break;
    }
    return Status::Ok();
  }));
  // Such a definition gets no index, so placements naming its id are later dropped as unknown.
  if (!hasContainer) {
    Warn("definition \"" + definition.name + "\" has no entity container; it is skipped");
    return Status::Ok();
  }
  const auto index = static_cast<ModelIndex>(m_model.definitions.size());
  // A repeated id keeps mapping to the first definition; the later one is still stored, but no
  // placement can reach it.
  if (!m_definitionIds.emplace(pending.id, index).second) {
    Warn("definition \"" + definition.name + "\" repeats id " + std::to_string(pending.id));
  }
  m_model.definitions.push_back(std::move(definition));
  // Pushed together with the definition, so index i of both vectors belongs to the same
  // definition, which ResolveInstances relies on.
  m_pendingDefinitions.push_back(std::move(pending));
  return Status::Ok();
}

Status Parser::ParseInstance(ByteReader record, std::vector<PendingInstance>& into) {
  Element element;
  PendingInstance pending;
  bool hasDefinition = false;
  bool hasTransform = false;
  std::array<double, 13> values{};
  SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t tag, ByteReader payload) {
    switch (tag) {
      case kDrawingElement:
        return ParseElement(payload, element);
      case kInstanceName:
        pending.instance.name = ReadText(payload);
        return Status::Ok();
      case kInstanceTransform:
        // Exactly 13 doubles; a shorter payload makes ParseInstance fail instead of skipping the
        // instance.
        for (double& value : values) {
          auto number = payload.ReadF64();
          SKP_RETURN_IF_ERROR(number);
          value = *number;
        }
        hasTransform = true;
        return Status::Ok();
      case kInstanceDefinition: {
        auto id = ReadId(payload);
        SKP_RETURN_IF_ERROR(id);
        pending.definitionId = *id;
        hasDefinition = true;
        return Status::Ok();
      }
      default:
        return Status::Ok();
    }
  }));
  if (!hasDefinition) {
    Warn("instance " + std::to_string(element.id) + " names no definition; it is skipped");
    return Status::Ok();
  }
  // Without a transform record the instance keeps the identity default.
  if (hasTransform) {
    // Rows of R in m0..m8, translation in m9..m11, and m12 = 1/w of
    // SketchUp's homogeneous matrix: folding it in gives an affine matrix.
    const double scale = values[12];
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }) ||
        scale == 0.0) {
      Warn("instance " + std::to_string(element.id) + " has a broken transform; it is skipped");
      return Status::Ok();
    }
    auto& matrix = pending.instance.transform;
    for (std::size_t row = 0; row < 3; ++row) {
      for (std::size_t column = 0; column < 3; ++column) {
        // The value at 3 * row + column goes to the column-major slot (row, column), scaled; with
        // scale 0.5, values[9] = 10 gives matrix[12] = 5, the x translation.
        matrix[4 * column + row] = values[3 * row + column] * scale;
      }
      matrix[12 + row] = values[9 + row] * scale;
    }
  }
  pending.instance.material = LookUp(m_materialIds, element.material, "material");
  pending.instance.layer = LookUp(m_layerIds, element.layer, "layer");
  // Bit 0 of the element flags is the hidden flag.
  pending.instance.isHidden = (element.flags & 1) != 0;
  into.push_back(std::move(pending));
  return Status::Ok();
}

void Parser::ResolveInstances() {
  auto resolve = [&](std::vector<PendingInstance>& pending, std::vector<Instance>& into) {
    // Unknown ids drop the placement with a warning; the rest take the definition's index, which
    // FinishModel range-checks later.
    into.reserve(pending.size());
    for (PendingInstance& item : pending) {
      const auto found = m_definitionIds.find(item.definitionId);
      if (found == m_definitionIds.end()) {
        Warn("an instance places unknown definition " + std::to_string(item.definitionId) +
             "; it is skipped");
        continue;
      }
      item.instance.definition = found->second;
      into.push_back(std::move(item.instance));
    }
  };
  auto resolveContainer = [&](PendingContainer& pending, Definition& definition) {
    resolve(pending.instances, definition.instances);
    resolve(pending.groups, definition.groups);
    resolve(pending.images, definition.images);
  };
  for (std::size_t i = 0; i < m_pendingDefinitions.size(); ++i) {
    resolveContainer(m_pendingDefinitions[i], m_model.definitions[i]);
  }
  resolveContainer(m_pendingRoot, m_model.root);
}

}  // namespace skp::modern
