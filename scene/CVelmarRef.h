#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace Velmar {

// Smart pointer over a CVelmarReferenced: holding a non-null object counts one reference, and the
// object is destroyed through its virtual destructor when its count returns to 0.
template <class T>
class CVelmarRef {
 public:
  CVelmarRef() = default;
  CVelmarRef(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  // `object` may be null; a non-null object must have been created with new.
  explicit CVelmarRef(T* object) : m_object(object) { Acquire(); }
  CVelmarRef(const CVelmarRef& other) : m_object(other.m_object) { Acquire(); }
  template <class U>
  CVelmarRef(const CVelmarRef<U>& other) : m_object(other.Get()) {  // NOLINT: upcast
    Acquire();
  }
  CVelmarRef(CVelmarRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ~CVelmarRef() { Release(); }

  CVelmarRef& operator=(const CVelmarRef& other) {
    Reset(other.m_object);
    return *this;
  }
  CVelmarRef& operator=(CVelmarRef&& other) noexcept {
    if (this != &other) {
      Release();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }

  // Holds `object` instead; holding the same pointer again changes nothing.
  void Reset(T* object = nullptr) {
    if (object == m_object) {
      return;
    }
    // Acquire first, so that an object reachable only through the old one survives the release.
    T* old = m_object;
    m_object = object;
    Acquire();
    if (old != nullptr) {
      old->ReleaseReference();
    }
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  friend bool operator==(const CVelmarRef& left, const CVelmarRef& right) {
    return left.m_object == right.m_object;
  }
  friend bool operator<(const CVelmarRef& left, const CVelmarRef& right) {
    return std::less<T*>()(left.m_object, right.m_object);
  }

 private:
  void Acquire() {
    if (m_object != nullptr) {
      m_object->AddReference();
    }
  }
  void Release() {
    T* old = std::exchange(m_object, nullptr);
    if (old != nullptr) {
      old->ReleaseReference();
    }
  }

  T* m_object = nullptr;
};

}  // namespace Velmar
