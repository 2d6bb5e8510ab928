#pragma once

// Walks a model through the reader's interfaces the way the import does,
// collecting figures for assertions.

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

struct WalkFigures {
  int visibleFaces = 0;
  int hiddenFaces = 0;
  int triangles = 0;
  int points = 0;
  int instances = 0;
  int groups = 0;
  int hiddenElements = 0;
  int texturedFaces = 0;
  std::vector<std::string> materialNames;  // of visible faces, first use order
  std::vector<std::string> warnings;       // the model's, in its order
  bool hasFailed = false;
  std::string failure;
};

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

// The import's two-level walk over a model: visible faces are meshed (with
// the UV mapper when a texture index is inherited), textures loaded into
// writer.
WalkFigures Walk(skp::api::Model* model, skp::api::TextureWriter* writer);

}  // namespace skptest
