#pragma once

#include "readerapi/SketchUpReaderApi.h"
#include "sketchup/CVelmarSketchUpMaterials.h"
#include "sketchup/CVelmarSketchUpMeshes.h"
#include "sketchup/CVelmarSketchUpReader.h"
#include "sketchup/CVelmarSkpCalls.h"
#include "sketchup/CVelmarSkpRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace Velmar {

class CVelmarDocument;
class CVelmarGeometry;
class CVelmarTransformNode;

// What both walks of a read work with; everything outlives the walks.
struct CVelmarWalkContext {
  const CVelmarSkpCalls& calls;
  CVelmarImportBudget& budget;
  const CVelmarSketchUpReader::Options& options;
  skp::api::TextureWriter* textureWriter;
  // The same texture writer as handed to the face operations.
  skp::api::TextureWriter* textureWriterView;
  CVelmarDocument* document;
  CVelmarSketchUpMaterials& materials;
  CVelmarSketchUpMeshes& meshes;
  // SketchUp faces read into the document.
  std::int64_t& faceCount;
};

// The walk over the model's hierarchy: in each container its faces, then (building only) its
// edges, its component instances and its groups, each in collection order, skipping what is
// hidden. Both walks visit the same elements and make the same texture-writer calls, so that
// every texture is loaded before they are written; they differ in what they do with a face, a
// placement and a definition placed again.
class CVelmarSketchUpWalk {
 public:
  explicit CVelmarSketchUpWalk(const CVelmarWalkContext& context) : m_context(context) {}
  virtual ~CVelmarSketchUpWalk() = default;
  CVelmarSketchUpWalk(const CVelmarSketchUpWalk&) = delete;
  CVelmarSketchUpWalk& operator=(const CVelmarSketchUpWalk&) = delete;

  // Walks container under parent (null: root nodes and objects), with the material its
  // unpainted faces take (may be null) and that material's texture index (-1: none).
  void Walk(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
            skp::api::Material* material, int textureIndex, int depth);

 protected:
  // The materials of a visible face, its textures loaded: the front as written, and the back
  // when both sides are read.
  struct FaceSides {
    CVelmarSkpRef<skp::api::Material> front;
    CVelmarSkpRef<skp::api::Material> back;
    skp::api::Material* effective = nullptr;
    int textureIndex = -1;
    CVelmarSkpRef<skp::api::Material> backOwn;
    skp::api::Material* backEffective = nullptr;
    int backTextureIndex = -1;
  };
  // A visible group or component instance about to be walked.
  struct Placement {
    // The group or instance, for its names.
    skp::api::Object* element = nullptr;
    // Asked only where a node is made.
    std::function<CVelmarSkpRef<skp::api::Transform>()> transform;
    bool isInstance = false;
  };
  // A component definition as one placement hands it down: the definition's identity, the
  // identity of the material that paints its unpainted faces, and that material's texture index.
  using PlacementKey = std::tuple<std::uintptr_t, std::uintptr_t, int>;

  // The faces of container.
  virtual void WalkFaces(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                         skp::api::Material* material, int textureIndex) = 0;
  virtual void WalkEdges(skp::api::EntityContainer* /*container*/,
                         CVelmarTransformNode* /*parent*/) {}
  // The node of a placement, under parent; null where no node is made.
  virtual CVelmarTransformNode* Place(const Placement& placement, CVelmarTransformNode* parent) = 0;
  // A component definition as placed, its node made.
  virtual void WalkDefinition(skp::api::EntityContainer* definition, CVelmarTransformNode* parent,
                              skp::api::Material* material, int textureIndex, int depth) = 0;

  // What follows the faces of a container: its edges, instances and groups.
  void WalkContents(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                    skp::api::Material* material, int textureIndex, int depth);
  // Calls onFace for each visible face of container, its textures loaded.
  void ForEachVisibleFace(skp::api::EntityContainer* container, skp::api::Material* inherited,
                          int inheritedIndex,
                          const std::function<void(skp::api::Face*, const FaceSides&)>& onFace);
  // The key of a definition as placed; the identities it is made of are held for the walk.
  PlacementKey KeyOf(skp::api::EntityContainer* definition, skp::api::Material* material,
                     int textureIndex);
  void EnterLevel(int depth);

  const CVelmarWalkContext m_context;
  // The deepest nesting level the walk has entered.
  int m_deepestLevel = 0;

 private:
  // Instances and groups are walked alike; Element tells which calls they take.
  template <typename Element>
  void WalkPlacements(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                      skp::api::Material* material, int textureIndex, int depth);
  FaceSides ResolveFace(skp::api::Face* face, skp::api::Material* inherited, int inheritedIndex);
  CVelmarSkpRef<skp::api::Material> SideMaterial(skp::api::Face* face, bool frontSide) const;
  bool HasTexture(skp::api::Material* material) const;
  int LoadFaceTexture(skp::api::Face* face, std::int32_t front);
  bool IsVisible(skp::api::DrawingElement* element) const;

  // Held so that no other object can take their address while the keys are in use.
  std::vector<CVelmarSkpRef<skp::api::Object>> m_keyIdentities;
  std::set<PlacementKey> m_keyed;
};

// The first walk: loads the textures and counts what the second will make, so that a model
// that would take too much is refused before anything is expanded. A definition placed again
// with the same material is counted, not walked again.
class CVelmarCountingWalk final : public CVelmarSketchUpWalk {
 public:
  using CVelmarSketchUpWalk::CVelmarSketchUpWalk;

 private:
  // What the walk of a placed definition counted, and how many levels it reached below it.
  struct PlacedWalk {
    std::int64_t visits = 0;
    std::int64_t triangles = 0;
    std::int64_t placements = 0;
    int levels = 0;
  };

  void WalkFaces(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                 skp::api::Material* material, int textureIndex) override;
  CVelmarTransformNode* Place(const Placement& placement, CVelmarTransformNode* parent) override;
  void WalkDefinition(skp::api::EntityContainer* definition, CVelmarTransformNode* parent,
                      skp::api::Material* material, int textureIndex, int depth) override;
  // The triangles the second walk will write for face: those of its mesh, once per side
  // written. The mesh with texture coordinates has the same triangles.
  void CountTriangles(skp::api::Face* face);

  std::map<PlacementKey, PlacedWalk> m_placedWalks;
};

// The second walk: a transform node per placement, one 3D object per material and container
// for the faces, and the edges. Placements of one definition under the same material share its
// meshes: each placement gets its own objects under its own node, all naming one geometry and
// texture-coordinate table, so the memory of a model grows with its definitions, not with its
// placements.
class CVelmarBuildingWalk final : public CVelmarSketchUpWalk {
 public:
  using CVelmarSketchUpWalk::CVelmarSketchUpWalk;

 private:
  // What the faces of a placed definition became the first time: the objects in the order they
  // were made, and what their walk counted.
  struct PlacedFaces {
    struct Object {
      CVelmarGeometry* geometry = nullptr;
      CVelmarTextureCoordinatesTable* textureCoordinates = nullptr;
      CVelmarMaterial* material = nullptr;
    };
    std::vector<Object> objects;
    std::int64_t visits = 0;
    std::int64_t faces = 0;
    std::int64_t points = 0;
  };

  void WalkFaces(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                 skp::api::Material* material, int textureIndex) override;
  void WalkEdges(skp::api::EntityContainer* container, CVelmarTransformNode* parent) override;
  CVelmarTransformNode* Place(const Placement& placement, CVelmarTransformNode* parent) override;
  void WalkDefinition(skp::api::EntityContainer* definition, CVelmarTransformNode* parent,
                      skp::api::Material* material, int textureIndex, int depth) override;
  PlacedFaces MakeFaces(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                        skp::api::Material* material, int textureIndex);
  void PlaceSharedFaces(const PlacedFaces& faces, CVelmarTransformNode* parent);
  void AppendFace(skp::api::Face* face, const FaceSides& sides, CVelmarContainerObjects& objects);
  bool IsSameMaterial(skp::api::Material* a, skp::api::Material* b) const;
  void NameNode(CVelmarTransformNode* node, const Placement& placement) const;
  CVelmarTransformNode* MakeNode(skp::api::Transform* libraryTransform,
                                 CVelmarTransformNode* parent);

  std::map<PlacementKey, PlacedFaces> m_placedFaces;
};

}  // namespace Velmar
