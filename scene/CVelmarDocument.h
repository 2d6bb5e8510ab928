#pragma once

#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarID.h"
#include "scene/CVelmarUuid.h"

#include <array>
#include <set>
#include <vector>

namespace Velmar {

class CVelmarEntity;
class CVelmarImage;
class CVelmarSceneNode;
class CVelmarDocumentInstance;

// Owns the entities of one scene: one list per entity kind, with the kind's default entity at
// position 0 of each list. Documents are created with Create, registered in CVelmarContext and
// live until the process ends.
class CVelmarDocument {
 public:
  static constexpr int kKindCount = 19;

  CVelmarDocument(const CVelmarDocument&) = delete;
  CVelmarDocument& operator=(const CVelmarDocument&) = delete;
  ~CVelmarDocument();

  // A new document, registered in the context under a new UUID and made the current document.
  // With `withDefaults`, it gets one default entity of every kind (CreateDefaults).
  static CVelmarDocument* Create(bool withDefaults);

  // Appends `entity` (which the document then owns) to the list of its kind; returns its index.
  // Returns 0 and stores nothing for a null entity or a kind outside the kind table.
  int AddEntity(CVelmarEntity* entity);
  // The entity at `index` of the kind's list, or null.
  CVelmarEntity* GetEntity(int kind, int index) const;
  // Length of the kind's list (0 for a kind outside the table).
  int GetEntityCount(int kind) const;

  // Destroys every entity, list by list; every ID that referred to one is cleared.
  void Clear();
  // Creates one entity of every kind, each landing at index 0 of its list.
  void CreateDefaults();

  // `camera` may be null (the current camera becomes null).
  void SetCurrentCamera(CVelmarSceneNode* camera);
  // The current camera node, or null.
  CVelmarSceneNode* GetCurrentCamera() const;
  // The default image; created (at the next index of the image list) when there is none.
  CVelmarImage* GetDefaultImage();
  // `image` may be null (no default image).
  void SetDefaultImage(CVelmarImage* image);

  // The document-instance nodes (in any document) that instance this document.
  void AddInstance(CVelmarDocumentInstance* instance);
  void RemoveInstance(CVelmarDocumentInstance* instance);
  // Appends the instances that resolve, in ID order.
  void GetInstances(std::vector<CVelmarDocumentInstance*>& instances) const;

  // Deletes (true) every root node that is not deleted, marking it auto-deleted, or restores
  // (false) every root that was auto-deleted.
  void SetAllRootsDeleted(bool deleted);

  // Scene graph.
  // Appends the scene nodes except the defaults, list by list: cameras, transform nodes, 3D
  // objects, light sources, B-splines, 3D characters, 3D strings, document instances. With
  // `recurseIntoInstances`, each instance is followed by the nodes of its document (each document
  // once per call, so instancing cycles end).
  void GetNodes(std::vector<CVelmarSceneNode*>& nodes, bool recurseIntoInstances) const;
  // Appends the nodes of GetNodes (without recursion) whose parent does not resolve to a node.
  void GetRootNodes(std::vector<CVelmarSceneNode*>& roots) const;
  // Appends the boxes of every root that is neither deleted nor hidden, mapped by the root's
  // transform into document space. See CVelmarSceneNode::GetBoundingBoxes for the mask.
  void CollectBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask);
  // The union of the collected boxes, valid when at least one box was collected; the empty box
  // otherwise.
  CVelmarBoundingBox GetBoundingBox(int exclusionMask);
  // A new document with defaults (which becomes current) holding copies of the roots that are
  // not deleted, with their subtrees.
  CVelmarDocument* Duplicate();
  // Moves the references of every root's subtree (kinds 4, 64 and 4096 of `kindMask`) into
  // `target` (null: each node's own document). False when the mask has none of those kinds and
  // there is a root.
  bool ImportReferences(CVelmarDocument* target, int kindMask);
  // Adds every root whose kind bit is in `kindMask` to `entities` and collects below it
  // (CVelmarSceneNode::CollectNodes).
  void CollectNodes(std::set<CVelmarEntity*>& entities, int kindMask);
  // Runs ComputeNormals(force) on every geometry except the default, then does the same, once per
  // walk, in every registered document that an instance of this document names (recursively).
  // Afterwards every geometry with positions has one normal per position.
  void UpdateNormals(bool force);

  const CVelmarUuid& GetUuid() const { return m_uuid; }

 private:
  CVelmarDocument() = default;

  std::array<std::vector<CVelmarEntity*>, kKindCount> m_lists;
  CVelmarID m_currentCamera;
  CVelmarID m_defaultImage;
  CVelmarUuid m_uuid;
  std::set<CVelmarID> m_instances;
};

}  // namespace Velmar
