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

// A triangulated face with per-point normals and both sides' UVs.
class MeshObject final : public RefCounted<api::Mesh> {
 public:
  // uvs: the front side's coordinates of the points, then the back side's. pointNormals: one
  // normal per point, or empty when every point has the face's normal.
  MeshObject(FaceMesh mesh, const Vec3& normal, std::vector<Vec3> pointNormals,
             std::vector<Vec2> uvs)
      : m_mesh(std::move(mesh)),
        m_normal(normal),
        m_pointNormals(std::move(pointNormals)),
        m_uvs(std::move(uvs)) {}
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (id == api::kObjectId || id == api::kMeshId) {
      return Share(static_cast<api::Mesh*>(this), out);
    }
    return api::Status::kNoInterface;
  }
  api::Status SKP_API_CALL GetPolygonCount(std::int32_t* count) override {
    return PutCount(m_mesh.triangles.size(), count);
  }
  api::Status SKP_API_CALL GetPointCount(std::int32_t* count) override {
    return PutCount(m_mesh.points.size(), count);
  }
  api::Status SKP_API_CALL GetPoint(std::int32_t point, api::Point3* out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (!IsPoint(point)) {
      return api::Status::kOutOfRange;
    }
    const Vec3& p = m_mesh.points[static_cast<std::size_t>(point - 1)];
    *out = {p.x, p.y, p.z};
    return api::Status::kOk;
  }
  api::Status SKP_API_CALL GetNormal(std::int32_t point, api::Point3* out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (!IsPoint(point)) {
      return api::Status::kOutOfRange;
    }
    const Vec3& n =
        m_pointNormals.empty() ? m_normal : m_pointNormals[static_cast<std::size_t>(point - 1)];
    *out = {n.x, n.y, n.z};
    return api::Status::kOk;
  }
  api::Status SKP_API_CALL GetFrontUV(std::int32_t point, api::Point3* out) override {
    return PutUV(0, point, out);
  }
  api::Status SKP_API_CALL GetBackUV(std::int32_t point, api::Point3* out) override {
    return PutUV(m_mesh.points.size(), point, out);
  }
  api::Status SKP_API_CALL GetPolygonCornerCount(std::int32_t polygon,
                                                 std::int32_t* count) override {
    if (count == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (polygon < 1 || static_cast<std::size_t>(polygon) > m_mesh.triangles.size()) {
      return api::Status::kOutOfRange;
    }
    *count = 3;
    return api::Status::kOk;
  }
  api::Status SKP_API_CALL GetPolygonCorner(std::int32_t polygon, std::int32_t corner,
                                            std::int32_t* point) override {
    if (point == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (polygon < 1 || static_cast<std::size_t>(polygon) > m_mesh.triangles.size() || corner < 1 ||
        corner > 3) {
      return api::Status::kOutOfRange;
    }
    *point =
        m_mesh
            .triangles[static_cast<std::size_t>(polygon - 1)][static_cast<std::size_t>(corner - 1)];
    return api::Status::kOk;
  }

 private:
  bool IsPoint(std::int32_t point) const {
    return point >= 1 && static_cast<std::size_t>(point) <= m_mesh.points.size();
  }
  static api::Status PutCount(std::size_t size, std::int32_t* count) {
    if (count == nullptr) {
      return api::Status::kInvalidArgument;
    }
    *count = static_cast<std::int32_t>(size);
    return api::Status::kOk;
  }
  // side: where the side's coordinates start in m_uvs.
  api::Status PutUV(std::size_t side, std::int32_t point, api::Point3* out) const {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (!IsPoint(point)) {
      return api::Status::kOutOfRange;
    }
    const Vec2& uv = m_uvs[side + static_cast<std::size_t>(point - 1)];
    *out = {uv.x, uv.y, 1.0};
    return api::Status::kOk;
  }

  FaceMesh m_mesh;
  Vec3 m_normal;
  std::vector<Vec3> m_pointNormals;
  std::vector<Vec2> m_uvs;
};

// The texture sizes a mapper places with, for one face.
class UVMapperObject final : public RefCounted<api::UVMapper> {
 public:
  UVMapperObject(const skp::Face* face, double width, double height)
      : m_face(face), m_width(width), m_height(height) {}
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    if (id == api::kObjectId || id == api::kUVMapperId) {
      return Share(static_cast<api::UVMapper*>(this), out);
    }
    return api::Status::kNoInterface;
  }
  const skp::Face* GetFace() const { return m_face; }
  double GetWidth() const { return m_width; }
  double GetHeight() const { return m_height; }

 private:
  const skp::Face* m_face;
  double m_width;
  double m_height;
};

struct TextureSize {
  double width = 1.0;
  double height = 1.0;
};

TextureSize SizeOf(const skp::Model& model, ModelIndex material) {
  if (material == kNone) {
    return {};
  }
  const skp::Material& data = model.materials[static_cast<std::size_t>(material)];
  if (!data.texture) {
    return {};
  }
  return {data.texture->width, data.texture->height};
}

// The normals of the mesh's points from the corner normals of the face's definition: the mesh
// lists the face's ring points first, in ring order, then the points the tessellator added where
// rings cross, which lie inside the face. Empty when every point has the face's normal.
std::vector<Vec3> PointNormals(const skp::Definition& definition, const skp::Face& face,
                               const FaceMesh& mesh, std::span<const Vec3> cornerNormals) {
  if (cornerNormals.empty()) {
    return {};
  }
  std::vector<Vec3> normals;
  normals.reserve(mesh.points.size());
  for (const Ring& ring : GetRings(definition, face)) {
    for (std::uint32_t k = 0; k < ring.count && normals.size() < mesh.points.size(); ++k) {
      normals.push_back(cornerNormals[ring.first + k]);
    }
  }
  normals.resize(mesh.points.size(), face.normal);
  return normals;
}

std::size_t MeshBytes(const FaceMesh& mesh) {
  return mesh.points.size() * sizeof(Vec3) + mesh.triangles.size() * sizeof(mesh.triangles[0]);
}

// The face's triangulation: the kept one when there is one (taken out), else a new one, kept
// when it was tessellated and the cache has room.
FaceMesh Triangulation(ModelData& data, const skp::Definition& definition, const skp::Face& face) {
  if (const auto found = data.cachedMeshes.find(&face); found != data.cachedMeshes.end()) {
    FaceMesh mesh = std::move(found->second);
    data.cachedMeshes.erase(found);
    data.cachedMeshBytes -= MeshBytes(mesh);
    return mesh;
  }
  FaceMesh mesh = TriangulateFace(definition, face);
  const std::size_t bytes = MeshBytes(mesh);
  if (mesh.isTessellated && bytes <= ModelData::kMaxCachedMeshBytes - data.cachedMeshBytes) {
    data.cachedMeshes.emplace(&face, mesh);
    data.cachedMeshBytes += bytes;
  }
  return mesh;
}

// flags say which texture coordinates are computed; those not asked for are 0. cornerNormals:
// the definition's corner normals, or empty for the face's own normal everywhere.
api::Status MakeMesh(ModelData& data, const skp::Definition& definition, const skp::Face& face,
                     std::int32_t flags, TextureSize frontSize, TextureSize backSize,
                     std::span<const Vec3> cornerNormals, api::Mesh** out) {
  const skp::Model& model = data.model;
  FaceMesh mesh = Triangulation(data, definition, face);
  std::vector<Vec3> pointNormals = PointNormals(definition, face, mesh, cornerNormals);
  const TextureFrame frame = GetTextureFrame(face.normal);
  // Both sides in one array: the front's coordinates, then the back's.
  const std::size_t count = mesh.points.size();
  std::vector<Vec2> uvs(2 * count);
  const TexturePlacement* frontPlacement = GetPlacement(model, face.frontPlacement);
  const TexturePlacement* backPlacement = GetPlacement(model, face.backPlacement);
  const TextureFrame frontFrame = GetSideFrame(frame, frontPlacement);
  const TextureFrame backFrame = GetSideFrame(frame, backPlacement);
  for (std::size_t i = 0; i < count; ++i) {
    if ((flags & api::kMeshFrontUV) != 0) {
      uvs[i] =
          ComputeUV(mesh.points[i], frontFrame, frontPlacement, frontSize.width, frontSize.height);
    }
    if ((flags & api::kMeshBackUV) != 0) {
      uvs[count + i] =
          ComputeUV(mesh.points[i], backFrame, backPlacement, backSize.width, backSize.height);
    }
  }
  *out = new MeshObject(std::move(mesh), face.normal, std::move(pointNormals), std::move(uvs));
  return api::Status::kOk;
}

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

bool IsValidMeshFlags(std::int32_t flags) {
  return flags >= 0 && flags <= api::kMeshAll;
}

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

// --- faces

api::Status FaceObject::QueryInterface(api::InterfaceId id, void** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  switch (id) {
    case api::kObjectId:
    case api::kFaceId:
      return Share(static_cast<api::Face*>(this), out);
    case api::kDrawingElementId:
      return Share(static_cast<api::DrawingElement*>(this), out);
    default:
      return api::Status::kNoInterface;
  }
}

api::Status FaceObject::GetFrontMaterial(api::Material** out) {
  return GetMaterialObject(m_data, m_face->frontMaterial, out);
}

api::Status FaceObject::GetBackMaterial(api::Material** out) {
  return GetMaterialObject(m_data, m_face->backMaterial, out);
}

api::Status FaceObject::GetMesh(std::int32_t flags, api::TextureWriter* /*textureWriter*/,
                                api::Mesh** out) {
  if (out == nullptr || !IsValidMeshFlags(flags)) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetMesh", [&] {
    const skp::Model& model = m_data->model;
    return Status(
        MakeMesh(*m_data, *m_definition, *m_face, flags, SizeOf(model, m_face->frontMaterial),
                 SizeOf(model, m_face->backMaterial), CornerNormals(), out),
        "");
  });
}

api::Status FaceObject::GetUVMapper(std::int32_t front, std::int32_t back,
                                    api::TextureWriter* textureWriter, std::int32_t textureIndex,
                                    api::UVMapper** out) {
  if (out == nullptr || textureWriter == nullptr || (front != 0 && front != 1) ||
      (back != 0 && back != 1)) {
    return api::Status::kInvalidArgument;
  }
  auto* writer = dynamic_cast<TextureWriterObject*>(textureWriter);
  if (writer == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetUVMapper", [&] {
    auto size = writer->GetTextureSize(textureIndex);
    SKP_RETURN_IF_ERROR(size);
    *out = new UVMapperObject(m_face, size->first, size->second);
    return Status::Ok();
  });
}

api::Status FaceObject::GetMeshFromUVMapper(api::UVMapper* mapper, std::int32_t flags,
                                            api::Mesh** out) {
  if (out == nullptr || mapper == nullptr || !IsValidMeshFlags(flags)) {
    return api::Status::kInvalidArgument;
  }
  auto* ours = dynamic_cast<UVMapperObject*>(mapper);
  if (ours == nullptr || ours->GetFace() != m_face) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetMeshFromUVMapper", [&] {
    const TextureSize size{ours->GetWidth(), ours->GetHeight()};
    return Status(
        MakeMesh(*m_data, *m_definition, *m_face, flags, size, size, CornerNormals(), out), "");
  });
}

std::span<const Vec3> FaceObject::CornerNormals() const {
  if (!m_data->hasSmoothNormals) {
    return {};
  }
  auto& cache = m_data->cornerNormals;
  if (const auto found = cache.find(m_definition); found != cache.end()) {
    return found->second;
  }
  std::vector<Vec3> normals = ComputeCornerNormals(*m_definition);
  return cache.emplace(m_definition, std::move(normals)).first->second;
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
