/*
 * Checks a freshly parsed Model in place before it is handed out, in a fixed order. Tag-folder
 * visibility is folded into each tag first, then CheckDefinition clears out-of-range references
 * and drops unusable faces, edges and placements in the root and every definition. BreakCycles
 * then removes placements that make a definition contain itself, and the final walk counts what a
 * full expansion would produce. Both later steps index model.definitions by a placement's
 * definition without checks, which is only sound because CheckDefinition has already dropped
 * placements with bad indices.
 */
#include "skpreader/ModelChecks.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace skp {
namespace {

// Placements beyond this many (counting nested ones once per path) would
// make the import walk forever.
constexpr std::uint64_t kMaxExpandedInstances = 50'000'000;

bool IsFinite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFiniteRing(std::span<const Vec3> ring) {
  return std::all_of(ring.begin(), ring.end(), IsFinite);
}

// Newell's normal of a ring; robust for concave rings.
Vec3 NewellNormal(std::span<const Vec3> ring) {
  Vec3 n;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Vec3& a = ring[i];
    const Vec3& b = ring[(i + 1) % ring.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

// Capped at 400, so a file with millions of broken faces cannot grow the list without bound; later
// warnings are dropped.
void Warn(Model& model, std::string message) {
  if (model.warnings.size() < 400) {
    model.warnings.push_back(std::move(message));
  }
}

// An out-of-range reference becomes kNone, the default, instead of failing the item: with 3
// materials, 3 or -7 is cleared.
void CheckIndex(ModelIndex& index, std::size_t size) {
  if (index != kNone && (index < 0 || static_cast<std::size_t>(index) >= size)) {
    index = kNone;
  }
}

bool HasRingsInRange(const Definition& definition, const Face& face) {
  // Widened to size_t so the sum cannot wrap: firstRing 0xFFFFFFFF with ringCount 2 would wrap to
  // 1 in 32 bits and pass.
  if (std::size_t{face.firstRing} + face.ringCount > definition.rings.size()) {
    return false;
  }
  return std::all_of(definition.rings.begin() + face.firstRing,
                     definition.rings.begin() + face.firstRing + face.ringCount,
                     [&](const Ring& ring) {
                       return std::size_t{ring.first} + ring.count <= definition.points.size();
                     });
}

// Unusable holes leave the face's run of rings; the rings freed at the run's
// end stay unused in the buffer.
void DropUnusableHoles(Definition& definition, Face& face) {
  const auto begin = definition.rings.begin() + face.firstRing;
  const auto end = begin + face.ringCount;
  // Starting at begin + 1 keeps the outer ring first; holes with fewer than 3 points or a
  // non-finite coordinate move out, and the kept holes close up in order.
  const auto kept = std::remove_if(begin + 1, end, [&](const Ring& hole) {
    const std::span<const Vec3> points = GetPoints(definition, hole);
    return points.size() < 3 || !IsFiniteRing(points);
  });
  face.ringCount = static_cast<std::uint32_t>(kept - begin);
}

void CheckDefinition(Model& model, Definition& definition) {
  std::erase_if(definition.faces, [&](Face& face) {
    // Checked first, because every step below reads rings and points through the face's indices
    // unchecked.
    if (!HasRingsInRange(definition, face)) {
      Warn(model, "a face of \"" + definition.name + "\" has rings out of range; it is skipped");
      return true;
    }
    if (face.ringCount > 1) {
      DropUnusableHoles(definition, face);
    }
    const std::span<const Vec3> outer = GetOuterLoop(definition, face);
    if (outer.size() < 3 || !IsFiniteRing(outer)) {
      Warn(model, "a face of \"" + definition.name +
                      "\" has fewer than 3 points or non-finite coordinates; it is skipped");
      return true;
    }
    double length = std::sqrt(face.normal.x * face.normal.x + face.normal.y * face.normal.y +
                              face.normal.z * face.normal.z);
    // A stored normal is kept if finite and not near zero; otherwise it is rebuilt from the outer
    // ring, whose Newell vector is twice the ring's area long, so a tiny length means no area.
    if (!IsFinite(face.normal) || length < 1e-12) {
      face.normal = NewellNormal(outer);
      length = std::sqrt(face.normal.x * face.normal.x + face.normal.y * face.normal.y +
                         face.normal.z * face.normal.z);
      if (!std::isfinite(length) || length < 1e-300) {
        Warn(model, "a face of \"" + definition.name + "\" has no area; it is skipped");
        return true;
      }
    }
    // Unit length from here on: a stored (0, 0, 2) becomes (0, 0, 1).
    face.normal = {face.normal.x / length, face.normal.y / length, face.normal.z / length};
    CheckIndex(face.frontMaterial, model.materials.size());
    CheckIndex(face.backMaterial, model.materials.size());
    CheckIndex(face.layer, model.layers.size());
    CheckIndex(face.frontPlacement, model.placements.size());
    CheckIndex(face.backPlacement, model.placements.size());
    return false;
  });
  std::erase_if(definition.edges, [&](Edge& edge) {
    CheckIndex(edge.layer, model.layers.size());
    return !IsFinite(edge.start) || !IsFinite(edge.end);
  });
  for (auto* list : {&definition.instances, &definition.groups, &definition.images}) {
    std::erase_if(*list, [&](Instance& instance) {
      CheckIndex(instance.material, model.materials.size());
      CheckIndex(instance.layer, model.layers.size());
      // Unlike the other references, a bad definition index drops the placement, kNone included,
      // since later steps index model.definitions with it.
      const bool isValid =
          instance.definition >= 0 &&
          static_cast<std::size_t>(instance.definition) < model.definitions.size() &&
          std::all_of(instance.transform.begin(), instance.transform.end(),
                      [](double v) { return std::isfinite(v); });
      if (!isValid) {
        Warn(model, "an instance in \"" + definition.name +
                        "\" has a broken definition or transform; it is skipped");
      }
      return !isValid;
    });
  }
}

// A tag inside a hidden folder is hidden. Parents out of range are cut, and
// the walk up a folder chain stops after as many steps as there are
// folders, so a damaged file that closes a loop of folders cannot hang it.
void ApplyLayerFolders(Model& model) {
  const std::size_t count = model.layerFolders.size();
  for (LayerFolder& folder : model.layerFolders) {
    CheckIndex(folder.parent, count);
  }
  bool hasLoop = false;
  for (Layer& layer : model.layers) {
    CheckIndex(layer.folder, count);
    ModelIndex folder = layer.folder;
    // The walk stops at the top level or once a folder hides the tag, so visibility is the tag's
    // own flag ANDed with every folder above it.
    for (std::size_t steps = 0; folder != kNone && layer.isVisible; ++steps) {
      // More steps than folders means a revisit: with A's parent B and B's parent A (count 2), the
      // third step lands here.
      if (steps == count) {
        hasLoop = true;
        break;
      }
      const LayerFolder& current = model.layerFolders[static_cast<std::size_t>(folder)];
      layer.isVisible = current.isVisible;
      folder = current.parent;
    }
  }
  if (hasLoop) {
    Warn(model, "tag folders form a loop; a tag's folders are followed up to it");
  }
}

enum class Mark : std::uint8_t { kNew, kOnPath, kDone };

// Drops every placement that points back to a definition on the current
// path, so the definitions form a DAG. Iterative: depth comes from the file.
void BreakCycles(Model& model) {
  // The root is no definition, so no placement can point to it and it needs no mark.
  std::vector<Mark> marks(model.definitions.size(), Mark::kNew);
  struct Frame {
    ModelIndex definition;
    std::size_t list;
    std::size_t item;
  };
  auto lists = [&](ModelIndex index) {
    Definition& d = model.definitions[static_cast<std::size_t>(index)];
    return std::array<std::vector<Instance>*, 3>{&d.instances, &d.groups, &d.images};
  };
  for (std::size_t start = 0; start < model.definitions.size(); ++start) {
    if (marks[start] != Mark::kNew) {
      continue;
    }
    std::vector<Frame> stack{{static_cast<ModelIndex>(start), 0, 0}};
    marks[start] = Mark::kOnPath;
    while (!stack.empty()) {
      // Taken anew each pass, because push_back below can move the stack's storage.
      Frame& frame = stack.back();
      auto all = lists(frame.definition);
      if (frame.list == all.size()) {
        marks[static_cast<std::size_t>(frame.definition)] = Mark::kDone;
        stack.pop_back();
        continue;
      }
      std::vector<Instance>& list = *all[frame.list];
      if (frame.item == list.size()) {
        ++frame.list;
        frame.item = 0;
        continue;
      }
      const ModelIndex child = list[frame.item].definition;
      const auto childIndex = static_cast<std::size_t>(child);
      // A child on the current path closes a cycle: for A placing B and B placing A, the walk from
      // A erases B's placement of A.
      if (marks[childIndex] == Mark::kOnPath) {
        Warn(model, "definition \"" + model.definitions[childIndex].name +
                        "\" contains itself; the placement that closes the cycle is skipped");
        // frame.item stays, since the erase shifts the next placement into this slot.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(frame.item));
        continue;
      }
      ++frame.item;
      // A kDone child is not entered again; its subtree is already free of cycles.
      if (marks[childIndex] == Mark::kNew) {
        marks[childIndex] = Mark::kOnPath;
        stack.push_back({child, 0, 0});
      }
    }
  }
}

// Clamps at UINT64_MAX instead of wrapping, so huge nesting still trips the limits.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

Status FinishModel(Model& model) {
  ApplyLayerFolders(model);
  CheckDefinition(model, model.root);
  for (Definition& definition : model.definitions) {
    CheckDefinition(model, definition);
  }
  BreakCycles(model);
  // Faces and placements that a full walk would visit, per definition, in
  // an order where children come first (memoised DFS over the DAG).
  const std::size_t count = model.definitions.size();
  std::vector<std::uint64_t> faces(count, 0);
  std::vector<std::uint64_t> placements(count, 0);
  std::vector<bool> isDone(count, false);
  // Uses the children's finished totals: each placement adds its child's faces, and itself plus
  // the child's placements. With root placing A twice, A placing B three times and B holding 10
  // faces, A gets 30 faces and 3 placements, the root 60 and 8.
  auto total = [&](const Definition& definition, std::uint64_t& faceTotal,
                   std::uint64_t& placementTotal) {
    faceTotal = definition.faces.size();
    placementTotal = 0;
    for (const auto* list : {&definition.instances, &definition.groups, &definition.images}) {
      for (const Instance& instance : *list) {
        const auto child = static_cast<std::size_t>(instance.definition);
        faceTotal = SaturatingAdd(faceTotal, faces[child]);
        placementTotal = SaturatingAdd(placementTotal, SaturatingAdd(1, placements[child]));
      }
    }
  };
  // A post-order walk: each definition is pushed back as expanded beneath its children, so it is
  // totalled after them; isDone skips a child reached twice through shared placements.
  for (std::size_t start = 0; start < count; ++start) {
    std::vector<std::pair<std::size_t, bool>> stack{{start, false}};
    while (!stack.empty()) {
      auto [index, isExpanded] = stack.back();
      stack.pop_back();
      if (isDone[index]) {
        continue;
      }
      if (isExpanded) {
        total(model.definitions[index], faces[index], placements[index]);
        isDone[index] = true;
        continue;
      }
      stack.emplace_back(index, true);
      const Definition& definition = model.definitions[index];
      for (const auto* list : {&definition.instances, &definition.groups, &definition.images}) {
        for (const Instance& instance : *list) {
          if (!isDone[static_cast<std::size_t>(instance.definition)]) {
            stack.emplace_back(static_cast<std::size_t>(instance.definition), false);
          }
        }
      }
    }
  }
  std::uint64_t rootFaces = 0;
  std::uint64_t rootPlacements = 0;
  total(model.root, rootFaces, rootPlacements);
  // Only the expansion from the root is limited; the checks above have already changed the model
  // when this is returned.
  if (rootFaces > kMaxExpandedFaces || rootPlacements > kMaxExpandedInstances) {
    return Status(StatusCode::kUnsupported, "the model's nested placements expand to more than " +
                                                std::to_string(kMaxExpandedFaces) + " faces or " +
                                                std::to_string(kMaxExpandedInstances) +
                                                " placements");
  }
  return Status::Ok();
}

}  // namespace skp
