#pragma once

#include "scene/CVelmarUuid.h"

#include <compare>

namespace Velmar {

class CVelmarEntity;

// A reference to an entity by document UUID, kind and index in the document's list for the
// kind. Index 0 means no target. The target is found on demand and cached; while cached, the ID
// is listed among the target's referrers, so that destroying the target clears the ID.
class CVelmarID {
 public:
  CVelmarID() = default;
  // Copies index, kind, document and cached target. The copy starts inactive.
  CVelmarID(const CVelmarID& other);
  // Copies index, kind, document and cached target; keeps this ID's inactive flag.
  CVelmarID& operator=(const CVelmarID& other);
  virtual ~CVelmarID();

  // The target, or null when the index is 0, the document is not registered, or there is no
  // entity at the index. The result is cached until the target is destroyed or the ID changes.
  CVelmarEntity* Resolve() const;
  // The target when it is of class T, else null.
  template <class T>
  T* ResolveAs() const {
    return dynamic_cast<T*>(Resolve());
  }

  // An inactive ID does not keep its target alive: when the last active referrer of an entity
  // becomes inactive, the entity is deleted (and marked auto-deleted); when one becomes active
  // again, an auto-deleted entity is restored. Only a cached target is affected.
  void SetInactive(bool inactive);
  bool IsInactive() const { return m_inactive; }
  bool IsNull() const { return m_index == 0; }
  // Drops the cached target and sets the index to 0.
  void Reset();

  // Points the ID at an entity without resolving it; the cached target is dropped. For readers.
  void Set(const CVelmarUuid& document, int kind, int index);
  int GetIndex() const { return m_index; }
  int GetKind() const { return m_kind; }
  const CVelmarUuid& GetDocumentUuid() const { return m_document; }

  friend bool operator==(const CVelmarID& left, const CVelmarID& right) {
    return left.m_kind == right.m_kind && left.m_index == right.m_index &&
           left.m_document == right.m_document;
  }
  // By kind, then document UUID, then index read as unsigned.
  friend std::strong_ordering operator<=>(const CVelmarID& left, const CVelmarID& right);

 private:
  friend class CVelmarEntity;

  // Moves this ID from the referrers of the old cached target to those of `target`.
  void Attach(CVelmarEntity* target) const;
  // Whether this ID counts as a live reference of its cached target.
  bool CountsAsActiveReferrer() const;

  int m_index = 0;
  int m_kind = 0;
  CVelmarUuid m_document;
  mutable CVelmarEntity* m_target = nullptr;
  bool m_inactive = true;
};

}  // namespace Velmar
