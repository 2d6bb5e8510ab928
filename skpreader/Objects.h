#pragma once

// The interface objects: reference-counted views over one parsed model.
// Every view holds the model's data alive; none copies it.

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "readerapi/SketchUpReaderApi.h"
#include "skpreader/FaceMesher.h"
#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

class MaterialObject;

// A parsed model and what its views share.
struct ModelData {
  Model model;
  std::string fileName;  // for messages
  // One object per material, made on first use, so that every view of a
  // material answers the same identity.
  std::vector<std::unique_ptr<MaterialObject>> materialObjects;
  // The live view of each definition reached through an instance, so that every instance of a
  // definition answers the same identity while a view of it is held. Not owned: a view removes
  // its entry when its last reference goes, and each view holds this data alive.
  std::unordered_map<const Definition*, api::EntityContainer*> definitionViews;
  // Whether face meshes carry SketchUp's smooth shading (kOpenSmoothNormals); the edges are read
  // then.
  bool hasSmoothNormals = false;
  // The corner normals of each definition whose faces were meshed, made on first use (see
  // ComputeCornerNormals); empty for a definition without smooth edges.
  std::unordered_map<const Definition*, std::vector<Vec3>> cornerNormals;
  // Tessellated faces kept for the next request of the same face's mesh: an importer asks
  // twice, once to count the triangles and once to build, and tessellation is the expensive
  // part. A face's entry is taken out by that request, and entries stop being added beyond
  // kMaxCachedMeshBytes.
  std::unordered_map<const Face*, FaceMesh> cachedMeshes;
  std::size_t cachedMeshBytes = 0;
  static constexpr std::size_t kMaxCachedMeshBytes = std::size_t{32} << 20;

  ~ModelData();
};

// Records the message of a failure for Application::GetLastErrorText.
void SetLastError(const std::string& message);
const std::u16string& GetLastError();

// Runs body at the interface boundary: exceptions become statuses, and a
// failure's message is kept as the last error.
template <typename Body>
api::Status Guard(const char* operation, Body&& body) {
  try {
    Status status = body();
    if (!status.IsOk()) {
      std::string message = std::string(operation) + ": " + status.GetMessage();
      if (status.HasOffset()) {
        message += " (at byte offset " + std::to_string(status.GetOffset()) + ")";
      }
      SetLastError(message);
    }
    return status.GetCode();
  } catch (const std::bad_alloc&) {
    SetLastError(std::string(operation) + ": out of memory");
    return api::Status::kOutOfMemory;
  } catch (...) {
    SetLastError(std::string(operation) + ": unexpected internal failure");
    return api::Status::kFailed;
  }
}

// Reference counting shared by the objects that die with their last
// reference.
template <typename... Interfaces>
class RefCounted : public Interfaces... {
 public:
  virtual ~RefCounted() = default;
  std::int32_t SKP_API_CALL AddRef() override { return ++m_count; }
  std::int32_t SKP_API_CALL Release() override {
    const std::int32_t left = --m_count;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 private:
  std::int32_t m_count = 1;
};

// Gives out another reference of an interface pointer.
template <typename T>
api::Status Share(T* object, void** out) {
  object->AddRef();
  *out = object;
  return api::Status::kOk;
}

// The entity container view over a definition (or the model's root).
class ContainerView : public api::EntityContainer, public api::EntityEdges {
 public:
  ContainerView(std::shared_ptr<ModelData> data, const Definition* definition)
      : m_data(std::move(data)), m_definition(definition) {}

  api::Status SKP_API_CALL GetFaceCount(std::int32_t* count) override;
  api::Status SKP_API_CALL GetFace(std::int32_t index, api::Face** out) override;
  api::Status SKP_API_CALL GetGroupCount(std::int32_t* count) override;
  api::Status SKP_API_CALL GetGroup(std::int32_t index, api::Group** out) override;
  api::Status SKP_API_CALL GetComponentInstanceCount(std::int32_t* count) override;
  api::Status SKP_API_CALL GetComponentInstance(std::int32_t index,
                                                api::ComponentInstance** out) override;
  api::Status SKP_API_CALL GetEdgeCount(std::int32_t* count) override;
  api::Status SKP_API_CALL GetEdge(std::int32_t index, api::EdgeData* out) override;

 protected:
  ~ContainerView() = default;

  std::shared_ptr<ModelData> m_data;
  const Definition* m_definition;
};

// The drawing element view of a face, group or instance.
class ElementView : public api::DrawingElement {
 public:
  ElementView(std::shared_ptr<ModelData> data, bool isHidden, ModelIndex layer, ModelIndex material)
      : m_data(std::move(data)), m_isHidden(isHidden), m_layer(layer), m_material(material) {}

  api::Status SKP_API_CALL IsVisible(std::int32_t* visible) override;
  api::Status SKP_API_CALL HasMaterial(std::int32_t* hasMaterial) override;
  api::Status SKP_API_CALL GetMaterial(api::Material** out) override;

 protected:
  ~ElementView() = default;

  std::shared_ptr<ModelData> m_data;
  bool m_isHidden;
  ModelIndex m_layer;
  ModelIndex m_material;
};

// Hands out the identity-stable object of a material (with a reference).
api::Status GetMaterialObject(const std::shared_ptr<ModelData>& data, ModelIndex index,
                              api::Material** out);

class ModelObject final : public RefCounted<api::Model, api::ModelWarnings, api::ModelDetails>,
                          public ContainerView {
  using Counted = RefCounted<api::Model, api::ModelWarnings, api::ModelDetails>;

 public:
  explicit ModelObject(std::shared_ptr<ModelData> data);
  std::int32_t SKP_API_CALL AddRef() override { return Counted::AddRef(); }
  std::int32_t SKP_API_CALL Release() override { return Counted::Release(); }
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override;
  api::Status SKP_API_CALL GetCamera(api::Camera** out) override;
  api::Status SKP_API_CALL GetWarningCount(std::int32_t* count) override;
  api::Status SKP_API_CALL GetWarningText(std::int32_t index, char16_t* buffer,
                                          std::int32_t capacity, std::int32_t* length) override;
  api::Status SKP_API_CALL GetVersionText(char16_t* buffer, std::int32_t capacity,
                                          std::int32_t* length) override;
  api::Status SKP_API_CALL GetContainer(std::int32_t* container) override;
};

class FaceObject final : public RefCounted<api::Face, api::FaceTriangles>, public ElementView {
 public:
  // definition: the container that holds face and its rings.
  FaceObject(std::shared_ptr<ModelData> data, const skp::Definition* definition,
             const skp::Face* face)
      : ElementView(data, face->isHidden, face->layer, face->frontMaterial),
        m_definition(definition),
        m_face(face) {}
  std::int32_t SKP_API_CALL AddRef() override { return Counted::AddRef(); }
  std::int32_t SKP_API_CALL Release() override { return Counted::Release(); }
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override;
  api::Status SKP_API_CALL GetTriangleCount(std::int32_t* count) override;
  api::Status SKP_API_CALL GetFrontMaterial(api::Material** out) override;
  api::Status SKP_API_CALL GetBackMaterial(api::Material** out) override;
  api::Status SKP_API_CALL GetMesh(std::int32_t flags, api::TextureWriter* textureWriter,
                                   api::Mesh** out) override;
  api::Status SKP_API_CALL GetUVMapper(std::int32_t front, std::int32_t back,
                                       api::TextureWriter* textureWriter, std::int32_t textureIndex,
                                       api::UVMapper** out) override;
  api::Status SKP_API_CALL GetMeshFromUVMapper(api::UVMapper* mapper, std::int32_t flags,
                                               api::Mesh** out) override;

  const skp::Face& GetFace() const { return *m_face; }
  const skp::Definition& GetDefinition() const { return *m_definition; }
  const std::shared_ptr<ModelData>& GetData() const { return m_data; }

 private:
  // The corner normals of the face's definition with smooth shading, made on first use; empty
  // without it.
  std::span<const Vec3> CornerNormals() const;

  using Counted = RefCounted<api::Face, api::FaceTriangles>;
  const skp::Definition* m_definition;
  const skp::Face* m_face;
};

// A group (kind kGroup) or a component instance or image (kInstance).
class InstanceObject final : public RefCounted<api::ComponentInstance, api::Group>,
                             public ContainerView,
                             public ElementView,
                             public api::ElementNames {
 public:
  enum class Kind : std::uint8_t { kGroup, kInstance };
  InstanceObject(std::shared_ptr<ModelData> data, const Instance* instance, Kind kind);
  std::int32_t SKP_API_CALL AddRef() override {
    return RefCounted<api::ComponentInstance, api::Group>::AddRef();
  }
  std::int32_t SKP_API_CALL Release() override {
    return RefCounted<api::ComponentInstance, api::Group>::Release();
  }
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override;
  api::Status SKP_API_CALL GetDefinition(api::EntityContainer** out) override;
  api::Status SKP_API_CALL GetTransform(api::Transform** out) override;
  api::Status SKP_API_CALL GetName(char16_t* buffer, std::int32_t capacity,
                                   std::int32_t* length) override;
  api::Status SKP_API_CALL GetDefinitionName(char16_t* buffer, std::int32_t capacity,
                                             std::int32_t* length) override;

  const Instance& GetInstance() const { return *m_instance; }
  const std::shared_ptr<ModelData>& GetData() const { return ElementView::m_data; }
  Kind GetKind() const { return m_kind; }

 private:
  const Instance* m_instance;
  Kind m_kind;
};

class MaterialObject final : public api::Material {
 public:
  MaterialObject(ModelData* owner, ModelIndex index) : m_owner(owner), m_index(index) {}
  virtual ~MaterialObject() = default;
  // Owned by ModelData; while referenced it keeps its owner alive.
  void Attach(std::shared_ptr<ModelData> owner) { m_keepAlive = std::move(owner); }
  std::int32_t SKP_API_CALL AddRef() override { return ++m_count; }
  std::int32_t SKP_API_CALL Release() override;
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override;
  api::Status SKP_API_CALL GetName(char16_t* buffer, std::int32_t capacity,
                                   std::int32_t* length) override;
  api::Status SKP_API_CALL HasColor(std::int32_t* hasColor) override;
  api::Status SKP_API_CALL HasTexture(std::int32_t* hasTexture) override;
  api::Status SKP_API_CALL GetColor(std::uint32_t* color) override;
  api::Status SKP_API_CALL HasTransparency(std::int32_t* hasTransparency) override;
  api::Status SKP_API_CALL GetOpacity(double* opacity) override;

  std::int32_t GetCount() const { return m_count; }
  ModelIndex GetIndex() const { return m_index; }
  ModelData* GetOwner() const { return m_owner; }

 private:
  const skp::Material& Data() const;

  ModelData* m_owner;
  ModelIndex m_index;
  std::int32_t m_count = 0;
  std::shared_ptr<ModelData> m_keepAlive;
};

// Whether a material's texture can be used: it names one and its bytes are
// there.
bool HasUsableTexture(const skp::Material& material);

// Copies text as UTF-16 into a caller's buffer with the interface's rules.
api::Status CopyText(const std::u16string& text, char16_t* buffer, std::int32_t capacity,
                     std::int32_t* length);
// CopyText of a UTF-8 text under Guard, which names operation in a failure.
api::Status CopyGuardedText(const char* operation, const std::string& utf8, char16_t* buffer,
                            std::int32_t capacity, std::int32_t* length);

}  // namespace skp
