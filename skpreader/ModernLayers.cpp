/*
 * Reads the layer section: layer records become model layers with their ids mapped in m_layerIds,
 * and the folder tree becomes m_model.layerFolders, each folder naming its parent. Folders list
 * their member tags by id, and those lists may come before the layer records. So ParseLayerFolder
 * only collects id and folder pairs, and ParseLayers assigns folders once the whole section is
 * read.
 */
#include "skpreader/ModernParserInternals.h"

namespace skp::modern {

Status Parser::ParseLayers(ByteReader section) {
  std::vector<std::pair<std::uint64_t, ModelIndex>> members;
  SKP_RETURN_IF_ERROR(ForEachChild(section, [&](std::uint16_t tag, ByteReader list) {
    if (tag != kLayerList) {
      return Status::Ok();
    }
    return ForEachChild(list, [&](std::uint16_t innerTag, ByteReader inner) {
      if (innerTag == kLayerFolders) {
        return ForEachChild(inner, [&](std::uint16_t rootTag, ByteReader root) {
          return rootTag == kLayerFolder ? ParseLayerFolder(root, kNone, members) : Status::Ok();
        });
      }
      if (innerTag != kLayerListInner) {
        return Status::Ok();
      }
      return ForEachChild(inner, [&](std::uint16_t recordTag, ByteReader record) {
        if (recordTag != kLayerRecord) {
          return Status::Ok();
        }
        Element element;
        Layer layer;
        SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t field, ByteReader payload) {
          if (field == kEntityBase) {
            return ParseEntityBase(payload, element);
          }
          if (field == kLayerName) {
            layer.name = ReadText(payload);
          } else if (field == kLayerHidden && payload.GetRemaining() >= 1) {
            // A nonzero hidden byte hides the layer; an empty field leaves the default.
            layer.isVisible = *payload.ReadU8() == 0;
          }
          return Status::Ok();
        }));
        // A layer's index is its position in m_model.layers. A repeated id is warned about and
        // keeps mapping to the first layer, yet the new layer is still appended.
        const auto index = static_cast<ModelIndex>(m_model.layers.size());
        if (!m_layerIds.emplace(element.id, index).second) {
          Warn("layer \"" + layer.name + "\" repeats id " + std::to_string(element.id));
        }
        m_model.layers.push_back(std::move(layer));
        return Status::Ok();
      });
    });
  }));
  // Folders name their tags by id; the tags are all known now.
  for (const auto& [id, folder] : members) {
    // When LookUp gives kNone the member is passed over.
    const ModelIndex layer = LookUp(m_layerIds, id, "tag-folder member");
    if (layer != kNone) {
      m_model.layers[static_cast<std::size_t>(layer)].folder = folder;
    }
  }
  return Status::Ok();
}

// A folder record: its entity base, name, hidden flag, the folders inside it
// and the ids of its tags. The root record that holds the top-level folders
// and tags is no folder itself (folder is kNone for it).
Status Parser::ParseLayerFolder(ByteReader record, ModelIndex folder,
                                std::vector<std::pair<std::uint64_t, ModelIndex>>& members) {
  return ForEachChild(record, [&](std::uint16_t field, ByteReader payload) {
    if (folder != kNone) {
      // The folder is looked up anew for each field, since parsing children appends to
      // m_model.layerFolders and can move it.
      LayerFolder& current = m_model.layerFolders[static_cast<std::size_t>(folder)];
      if (field == kLayerFolderName) {
        current.name = ReadText(payload);
      } else if (field == kLayerFolderHidden && payload.GetRemaining() >= 1) {
        current.isVisible = *payload.ReadU8() == 0;
      }
    }
    if (field == kLayerFolderLayers) {
      // Ids, each after a byte giving its width.
      while (payload.GetRemaining() > 0) {
        const std::size_t width = *payload.ReadU8();
        // The width must be 1 to 8 and fit the remaining bytes; a bad width ends this list with a
        // warning, but the folder's other fields are still read.
        if (width < 1 || width > 8 || width > payload.GetRemaining()) {
          Warn("tag folder member list ends in a malformed id");
          break;
        }
        members.emplace_back(*payload.ReadUnsigned(width), folder);
      }
    } else if (field == kLayerFolderChildren) {
      return ForEachChild(payload, [&](std::uint16_t tag, ByteReader child) {
        if (tag != kLayerFolder) {
          return Status::Ok();
        }
        const auto index = static_cast<ModelIndex>(m_model.layerFolders.size());
        // The child is appended first, named empty and visible, with this folder as parent, so its
        // index is fixed before its own children follow it.
        m_model.layerFolders.push_back({"", true, folder});
        return ParseLayerFolder(child, index, members);
      });
    }
    return Status::Ok();
  });
}

}  // namespace skp::modern
