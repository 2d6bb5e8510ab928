#include "skpreader/Objects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "skpreader/SmoothNormals.h"
#include "skpreader/Text.h"
#include "skpreader/TextureWriterObject.h"

namespace skp {
namespace {

std::u16string& LastErrorStorage() {
  static std::u16string text;
  return text;
}

class TransformObject final : public RefCounted<api::Transform> {
 public:
  explicit TransformObject(const std::array<double, 16>& values) : m_values(values) {}
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (id == api::kObjectId || id == api::kTransformId) {
      return Share(static_cast<api::Transform*>(this), out);
    }
    return api::Status::kNoInterface;
  }
  api::Status SKP_API_CALL GetValues(double values[16]) override {
    if (values == nullptr) {
      return api::Status::kInvalidArgument;
    }
    std::copy(m_values.begin(), m_values.end(), values);
    return api::Status::kOk;
  }

 private:
  std::array<double, 16> m_values;
};

class CameraObject final : public RefCounted<api::Camera, api::CameraProjection> {
 public:
  explicit CameraObject(const skp::Camera& camera) : m_camera(camera) {}
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (id == api::kObjectId || id == api::kCameraId) {
      return Share(static_cast<api::Camera*>(this), out);
    }
    if (id == api::kCameraProjectionId) {
      return Share(static_cast<api::CameraProjection*>(this), out);
    }
    return api::Status::kNoInterface;
  }
  api::Status SKP_API_CALL IsPerspective(std::int32_t* perspective) override {
    if (perspective == nullptr) {
      return api::Status::kInvalidArgument;
    }
    *perspective = m_camera.isPerspective ? 1 : 0;
    return api::Status::kOk;
  }
  api::Status SKP_API_CALL GetOrthographicHeight(double* height) override {
    if (height == nullptr) {
      return api::Status::kInvalidArgument;
    }
    *height = m_camera.orthographicHeight;
    return api::Status::kOk;
  }
  api::Status SKP_API_CALL GetEye(api::Point3* out) override { return Put(m_camera.eye, out); }
  api::Status SKP_API_CALL GetTarget(api::Point3* out) override {
    return Put(m_camera.target, out);
  }
  api::Status SKP_API_CALL GetUp(api::Point3* out) override { return Put(m_camera.up, out); }
  api::Status SKP_API_CALL GetFieldOfView(double* degrees) override {
    if (degrees == nullptr) {
      return api::Status::kInvalidArgument;
    }
    *degrees = m_camera.fieldOfView;
    return api::Status::kOk;
  }

 private:
  static api::Status Put(const Vec3& value, api::Point3* out) {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    *out = {value.x, value.y, value.z};
    return api::Status::kOk;
  }
  skp::Camera m_camera;
};

// A component definition's content, reached through an instance.
class DefinitionObject final : public ContainerView {
 public:
  using ContainerView::ContainerView;
  virtual ~DefinitionObject() {
    auto& views = m_data->definitionViews;
    const auto found = views.find(m_definition);
    if (found != views.end() && found->second == this) {
      views.erase(found);
    }
  }
  std::int32_t SKP_API_CALL AddRef() override { return ++m_count; }
  std::int32_t SKP_API_CALL Release() override {
    const std::int32_t left = --m_count;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (id == api::kObjectId || id == api::kEntityContainerId) {
      return Share(static_cast<api::EntityContainer*>(this), out);
    }
    if (id == api::kEntityEdgesId) {
      return Share(static_cast<api::EntityEdges*>(this), out);
    }
    return api::Status::kNoInterface;
  }

 private:
  std::int32_t m_count = 1;
};

}  // namespace

ModelData::~ModelData() = default;

void SetLastError(const std::string& message) {
  LastErrorStorage() = Utf8ToUtf16(message);
}
const std::u16string& GetLastError() {
  return LastErrorStorage();
}

bool HasUsableTexture(const skp::Material& material) {
  return material.texture.has_value() && !material.texture->imageBytes.empty();
}

api::Status CopyText(const std::u16string& text, char16_t* buffer, std::int32_t capacity,
                     std::int32_t* length) {
  if (length == nullptr || capacity < 0 || (buffer == nullptr && capacity > 0)) {
    return api::Status::kInvalidArgument;
  }
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return api::Status::kFailed;
  }
  *length = static_cast<std::int32_t>(text.size());
  if (static_cast<std::size_t>(capacity) < text.size()) {
    return api::Status::kBufferTooSmall;
  }
  std::copy(text.begin(), text.end(), buffer);
  return api::Status::kOk;
}

api::Status CopyGuardedText(const char* operation, const std::string& utf8, char16_t* buffer,
                            std::int32_t capacity, std::int32_t* length) {
  api::Status copied = api::Status::kOk;
  const api::Status guarded = Guard(operation, [&] {
    copied = CopyText(Utf8ToUtf16(utf8), buffer, capacity, length);
    return Status::Ok();
  });
  return guarded != api::Status::kOk ? guarded : copied;
}

// --- containers

api::Status ContainerView::GetFaceCount(std::int32_t* count) {
  if (count == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *count = static_cast<std::int32_t>(m_definition->faces.size());
  return api::Status::kOk;
}

api::Status ContainerView::GetEdgeCount(std::int32_t* count) {
  if (count == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *count = static_cast<std::int32_t>(
      std::min<std::size_t>(m_definition->edges.size(), std::numeric_limits<std::int32_t>::max()));
  return api::Status::kOk;
}

api::Status ContainerView::GetEdge(std::int32_t index, api::EdgeData* out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= m_definition->edges.size()) {
    return api::Status::kOutOfRange;
  }
  const Edge& edge = m_definition->edges[static_cast<std::size_t>(index)];
  const bool isTagHidden =
      edge.layer != kNone && !m_data->model.layers[static_cast<std::size_t>(edge.layer)].isVisible;
  std::int32_t flags = 0;
  flags |= edge.isHidden ? api::kEdgeHidden : 0;
  flags |= isTagHidden ? api::kEdgeOnHiddenTag : 0;
  flags |= edge.isSoft ? api::kEdgeSoft : 0;
  flags |= edge.isSmooth ? api::kEdgeSmooth : 0;
  flags |= edge.boundsFace ? api::kEdgeBoundsFace : 0;
  *out = {{edge.start.x, edge.start.y, edge.start.z}, {edge.end.x, edge.end.y, edge.end.z}, flags};
  return api::Status::kOk;
}

api::Status ContainerView::GetFace(std::int32_t index, api::Face** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= m_definition->faces.size()) {
    return api::Status::kOutOfRange;
  }
  return Guard("GetFace", [&] {
    *out =
        new FaceObject(m_data, m_definition, &m_definition->faces[static_cast<std::size_t>(index)]);
    return Status::Ok();
  });
}

api::Status ContainerView::GetGroupCount(std::int32_t* count) {
  if (count == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *count = static_cast<std::int32_t>(m_definition->groups.size());
  return api::Status::kOk;
}

api::Status ContainerView::GetGroup(std::int32_t index, api::Group** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= m_definition->groups.size()) {
    return api::Status::kOutOfRange;
  }
  return Guard("GetGroup", [&] {
    *out = new InstanceObject(m_data, &m_definition->groups[static_cast<std::size_t>(index)],
                              InstanceObject::Kind::kGroup);
    return Status::Ok();
  });
}

// Images are placements of a definition holding one textured face, so they
// are listed as component instances after the real ones.
api::Status ContainerView::GetComponentInstanceCount(std::int32_t* count) {
  if (count == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *count = static_cast<std::int32_t>(m_definition->instances.size() + m_definition->images.size());
  return api::Status::kOk;
}

api::Status ContainerView::GetComponentInstance(std::int32_t index, api::ComponentInstance** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  const std::size_t instances = m_definition->instances.size();
  if (index < 0 || static_cast<std::size_t>(index) >= instances + m_definition->images.size()) {
    return api::Status::kOutOfRange;
  }
  const auto position = static_cast<std::size_t>(index);
  const Instance* instance = position < instances ? &m_definition->instances[position]
                                                  : &m_definition->images[position - instances];
  return Guard("GetComponentInstance", [&] {
    *out = new InstanceObject(m_data, instance, InstanceObject::Kind::kInstance);
    return Status::Ok();
  });
}

// --- drawing elements

api::Status ElementView::IsVisible(std::int32_t* visible) {
  if (visible == nullptr) {
    return api::Status::kInvalidArgument;
  }
  const bool isLayerVisible =
      m_layer == kNone || m_data->model.layers[static_cast<std::size_t>(m_layer)].isVisible;
  *visible = !m_isHidden && isLayerVisible ? 1 : 0;
  return api::Status::kOk;
}

api::Status ElementView::HasMaterial(std::int32_t* hasMaterial) {
  if (hasMaterial == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *hasMaterial = m_material != kNone ? 1 : 0;
  return api::Status::kOk;
}

api::Status ElementView::GetMaterial(api::Material** out) {
  return GetMaterialObject(m_data, m_material, out);
}

api::Status GetMaterialObject(const std::shared_ptr<ModelData>& data, ModelIndex index,
                              api::Material** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  if (index == kNone) {
    return api::Status::kNoData;
  }
  return Guard("GetMaterial", [&] {
    auto& objects = data->materialObjects;
    if (objects.size() != data->model.materials.size()) {
      objects.resize(data->model.materials.size());
    }
    auto& object = objects[static_cast<std::size_t>(index)];
    if (!object) {
      object = std::make_unique<MaterialObject>(data.get(), index);
    }
    if (object->GetCount() == 0) {
      object->Attach(data);
    }
    object->AddRef();
    *out = object.get();
    return Status::Ok();
  });
}

// --- model

ModelObject::ModelObject(std::shared_ptr<ModelData> data)
    : ContainerView(data, &data->model.root) {}

api::Status ModelObject::QueryInterface(api::InterfaceId id, void** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  switch (id) {
    case api::kObjectId:
    case api::kModelId:
      return Share(static_cast<api::Model*>(this), out);
    case api::kEntityContainerId:
      return Share(static_cast<api::EntityContainer*>(this), out);
    case api::kEntityEdgesId:
      return Share(static_cast<api::EntityEdges*>(this), out);
    case api::kModelDetailsId:
      return Share(static_cast<api::ModelDetails*>(this), out);
    case api::kModelWarningsId:
      return Share(static_cast<api::ModelWarnings*>(this), out);
    default:
      return api::Status::kNoInterface;
  }
}

api::Status ModelObject::GetVersionText(char16_t* buffer, std::int32_t capacity,
                                        std::int32_t* length) {
  return CopyGuardedText("GetVersionText", m_data->model.versionText, buffer, capacity, length);
}

api::Status ModelObject::GetContainer(std::int32_t* container) {
  if (container == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *container = m_data->model.container == Container::kModern ? api::kContainerArchive
                                                             : api::kContainerClassic;
  return api::Status::kOk;
}

api::Status ModelObject::GetWarningCount(std::int32_t* count) {
  if (count == nullptr) {
    return api::Status::kInvalidArgument;
  }
  // Parsers cap their warnings far below the limit of the count.
  const std::size_t size = m_data->model.warnings.size();
  *count = static_cast<std::int32_t>(
      std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
  return api::Status::kOk;
}

api::Status ModelObject::GetWarningText(std::int32_t index, char16_t* buffer, std::int32_t capacity,
                                        std::int32_t* length) {
  const std::vector<std::string>& warnings = m_data->model.warnings;
  if (index < 0 || static_cast<std::size_t>(index) >= warnings.size()) {
    return api::Status::kOutOfRange;
  }
  api::Status copied = api::Status::kOk;
  const api::Status guarded = Guard("GetWarningText", [&] {
    copied =
        CopyText(Utf8ToUtf16(warnings[static_cast<std::size_t>(index)]), buffer, capacity, length);
    return Status::Ok();
  });
  return guarded != api::Status::kOk ? guarded : copied;
}

api::Status ModelObject::GetCamera(api::Camera** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  const std::optional<skp::Camera>& camera = m_data->model.camera;
  auto isFinite = [](const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  // A camera looking nowhere (eye on target) or with broken numbers is as
  // good as none.
  if (!camera || !isFinite(camera->eye) || !isFinite(camera->target) || !isFinite(camera->up) ||
      !std::isfinite(camera->fieldOfView) ||
      (camera->eye.x == camera->target.x && camera->eye.y == camera->target.y &&
       camera->eye.z == camera->target.z)) {
    return api::Status::kNoData;
  }
  return Guard("GetCamera", [&] {
    *out = new CameraObject(*camera);
    return Status::Ok();
  });
}

// --- groups and instances

InstanceObject::InstanceObject(std::shared_ptr<ModelData> data, const Instance* instance, Kind kind)
    : ContainerView(data, &data->model.definitions[static_cast<std::size_t>(instance->definition)]),
      ElementView(data, instance->isHidden, instance->layer, instance->material),
      m_instance(instance),
      m_kind(kind) {}

api::Status InstanceObject::QueryInterface(api::InterfaceId id, void** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  const bool isGroup = m_kind == Kind::kGroup;
  switch (id) {
    case api::kObjectId:
      return Share(static_cast<api::DrawingElement*>(this), out);
    case api::kDrawingElementId:
      return Share(static_cast<api::DrawingElement*>(this), out);
    case api::kGroupId:
      return isGroup ? Share(static_cast<api::Group*>(this), out) : api::Status::kNoInterface;
    case api::kEntityContainerId:
      return isGroup ? Share(static_cast<api::EntityContainer*>(this), out)
                     : api::Status::kNoInterface;
    case api::kEntityEdgesId:
      return isGroup ? Share(static_cast<api::EntityEdges*>(this), out) : api::Status::kNoInterface;
    case api::kComponentInstanceId:
      return isGroup ? api::Status::kNoInterface
                     : Share(static_cast<api::ComponentInstance*>(this), out);
    case api::kElementNamesId:
      return Share(static_cast<api::ElementNames*>(this), out);
    default:
      return api::Status::kNoInterface;
  }
}

api::Status InstanceObject::GetName(char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
  return CopyGuardedText("GetName", m_instance->name, buffer, capacity, length);
}

api::Status InstanceObject::GetDefinitionName(char16_t* buffer, std::int32_t capacity,
                                              std::int32_t* length) {
  return CopyGuardedText("GetDefinitionName", m_definition->name, buffer, capacity, length);
}

api::Status InstanceObject::GetDefinition(api::EntityContainer** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetDefinition", [&] {
    auto& views = ElementView::m_data->definitionViews;
    if (const auto found = views.find(m_definition); found != views.end()) {
      found->second->AddRef();
      *out = found->second;
      return Status::Ok();
    }
    auto view = std::make_unique<DefinitionObject>(ElementView::m_data, m_definition);
    views.emplace(m_definition, view.get());
    *out = view.release();
    return Status::Ok();
  });
}

api::Status InstanceObject::GetTransform(api::Transform** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetTransform", [&] {
    *out = new TransformObject(m_instance->transform);
    return Status::Ok();
  });
}

// --- materials

const skp::Material& MaterialObject::Data() const {
  return m_owner->model.materials[static_cast<std::size_t>(m_index)];
}

std::int32_t MaterialObject::Release() {
  const std::int32_t left = --m_count;
  if (left == 0) {
    // Dropping the last hold on the owner may destroy it and this object
    // with it; nothing after this line touches a member.
    std::shared_ptr<ModelData> owner = std::move(m_keepAlive);
  }
  return left;
}

api::Status MaterialObject::QueryInterface(api::InterfaceId id, void** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  if (id == api::kObjectId || id == api::kMaterialId) {
    AddRef();
    *out = static_cast<api::Material*>(this);
    return api::Status::kOk;
  }
  return api::Status::kNoInterface;
}

api::Status MaterialObject::GetName(char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
  return CopyGuardedText("GetName", Data().name, buffer, capacity, length);
}

api::Status MaterialObject::HasColor(std::int32_t* hasColor) {
  if (hasColor == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *hasColor = Data().hasColor ? 1 : 0;
  return api::Status::kOk;
}

api::Status MaterialObject::HasTexture(std::int32_t* hasTexture) {
  if (hasTexture == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *hasTexture = HasUsableTexture(Data()) ? 1 : 0;
  return api::Status::kOk;
}

api::Status MaterialObject::GetColor(std::uint32_t* color) {
  if (color == nullptr) {
    return api::Status::kInvalidArgument;
  }
  const skp::Material& data = Data();
  *color = static_cast<std::uint32_t>(data.red) | (static_cast<std::uint32_t>(data.green) << 8) |
           (static_cast<std::uint32_t>(data.blue) << 16);
  return api::Status::kOk;
}

api::Status MaterialObject::HasTransparency(std::int32_t* hasTransparency) {
  if (hasTransparency == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *hasTransparency = Data().usesTransparency ? 1 : 0;
  return api::Status::kOk;
}

api::Status MaterialObject::GetOpacity(double* opacity) {
  if (opacity == nullptr) {
    return api::Status::kInvalidArgument;
  }
  *opacity = Data().usesTransparency ? Data().opacity : 1.0;
  return api::Status::kOk;
}

}  // namespace skp
