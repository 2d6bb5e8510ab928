#pragma once

#include "readerapi/SketchUpReaderApi.h"

#include <utility>

namespace Velmar {

// Owns one reference to an object of the reader library and gives it back on
// destruction. Move-only, so a reference is released exactly once.
template <typename T>
class CVelmarSkpRef {
 public:
  CVelmarSkpRef() = default;
  // Takes over a reference the caller owns; object may be null.
  explicit CVelmarSkpRef(T* object) : m_object(object) {}
  CVelmarSkpRef(const CVelmarSkpRef&) = delete;
  CVelmarSkpRef& operator=(const CVelmarSkpRef&) = delete;
  CVelmarSkpRef(CVelmarSkpRef&& other) noexcept
      : m_object(std::exchange(other.m_object, nullptr)) {}
  CVelmarSkpRef& operator=(CVelmarSkpRef&& other) noexcept {
    if (this != &other) {
      Reset();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }
  ~CVelmarSkpRef() { Reset(); }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // For out-parameters of the library: releases what is held, then gives the
  // slot for the new reference.
  T** Put() {
    Reset();
    return &m_object;
  }

  void Reset() {
    if (m_object != nullptr) {
      std::exchange(m_object, nullptr)->Release();
    }
  }

 private:
  T* m_object = nullptr;
};

}  // namespace Velmar
