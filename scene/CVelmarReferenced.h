#pragma once

namespace Velmar {

// Intrusive reference count, managed by CVelmarRef. Starts at 0; a copy starts at 0 too, and
// assignment leaves the count of the assigned-to object alone.
class CVelmarReferenced {
 public:
  CVelmarReferenced() = default;
  CVelmarReferenced(const CVelmarReferenced& /*other*/) {}
  CVelmarReferenced& operator=(const CVelmarReferenced& /*other*/) { return *this; }
  virtual ~CVelmarReferenced() = default;

  int GetReferenceCount() const { return m_referenceCount; }
  void AddReference() { ++m_referenceCount; }
  // Decrements the count and destroys the object when it reaches 0. Used by CVelmarRef.
  void ReleaseReference();

 private:
  int m_referenceCount = 0;
};

}  // namespace Velmar
