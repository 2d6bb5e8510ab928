#pragma once

// The reader's interfaces as the tests call them: a reference holder, the
// application of the library linked into the test, and model opening.

#include <cstdint>
#include <string>
#include <vector>

#include "readerapi/SketchUpReaderApi.h"

namespace skptest {

// Owns one reference of an interface pointer.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : m_object(object) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  ~Ref() {
    if (m_object != nullptr) {
      m_object->Release();
    }
  }
  T** Out() { return &m_object; }
  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

template <typename To, typename From>
Ref<To> Query(From* object, skp::api::InterfaceId id) {
  Ref<To> result;
  if (object != nullptr) {
    object->QueryInterface(id, reinterpret_cast<void**>(result.Out()));
  }
  return result;
}

skp::api::Application* GetApplication();
// Opens a model file; null with the last error text in *error on failure.
skp::api::Model* OpenModel(const std::string& path, std::string* error,
                           skp::api::Status* status = nullptr);
skp::api::Model* OpenModelFromMemory(const std::vector<std::byte>& bytes, std::string* error,
                                     skp::api::Status* status = nullptr);
std::string LastError();
std::string MaterialName(skp::api::Material* material);
// The model's warnings through its warnings view (non-ASCII as "?").
std::vector<std::string> Warnings(skp::api::Model* model);

// Loads the textures of the root's faces into writer, front sides first, for
// the tests of the writer itself (the import is driven through ImportRun.h).
// False when a call fails.
bool LoadRootFaceTextures(skp::api::Model* model, skp::api::TextureWriter* writer);

}  // namespace skptest
