#pragma once

#include <unordered_set>

namespace Velmar {

// Marks an object as being walked for as long as the guard lives, so that a walk over a cycle
// (a node that is its own ancestor, a document that instances itself) stops at the repeat
// instead of recursing without end. Single-threaded, like the scene model.
template <class T>
class CVelmarWalkGuard {
 public:
  CVelmarWalkGuard(std::unordered_set<const T*>& inProgress, const T* object)
      : m_inProgress(inProgress), m_object(object), m_entered(inProgress.insert(object).second) {}
  CVelmarWalkGuard(const CVelmarWalkGuard&) = delete;
  CVelmarWalkGuard& operator=(const CVelmarWalkGuard&) = delete;
  ~CVelmarWalkGuard() {
    if (m_entered) {
      m_inProgress.erase(m_object);
    }
  }

  // False when the object was already being walked: the caller must not descend again.
  bool IsEntered() const { return m_entered; }

 private:
  std::unordered_set<const T*>& m_inProgress;
  const T* m_object;
  bool m_entered;
};

}  // namespace Velmar
