#include "skpreader/Objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "skpreader/SmoothNormals.h"
#include "skpreader/TextureWriterObject.h"

namespace skp {
namespace {

// A triangulated face with per-point normals and both sides' UVs. A released mesh is kept for
// the next face (a few at a time), its vectors with their storage: meshing face after face then
// allocates nothing once they have grown to the faces' size.
class MeshObject final : public api::Mesh {
 public:
  // A mesh with one reference and empty contents for the caller to fill.
  static MeshObject* Make() {
    std::vector<MeshObject*>& kept = Kept().meshes;
    if (kept.empty()) {
      return new MeshObject();
    }
    MeshObject* mesh = kept.back();
    kept.pop_back();
    mesh->m_count = 1;
    return mesh;
  }

  // The contents: the triangulation; the face's normal; one normal per point, or empty when
  // every point has the face's normal; the front side's coordinates of the points, then the
  // back side's.
  FaceMesh& Triangles() { return m_mesh; }
  void SetNormal(const Vec3& normal) { m_normal = normal; }
  std::vector<Vec3>& PointNormals() { return m_pointNormals; }
  std::vector<Vec2>& Uvs() { return m_uvs; }

  std::int32_t SKP_API_CALL AddRef() override { return ++m_count; }
  std::int32_t SKP_API_CALL Release() override {
    const std::int32_t left = --m_count;
    if (left == 0) {
      Recycle();
    }
    return left;
  }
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

  // The released meshes kept for reuse, per thread; deleted when the thread ends.
  struct KeptMeshes {
    std::vector<MeshObject*> meshes;
    ~KeptMeshes() {
      for (MeshObject* mesh : meshes) {
        delete mesh;
      }
    }
  };
  static KeptMeshes& Kept() {
    thread_local KeptMeshes kept;
    return kept;
  }
  // How many released meshes are kept, and the most points a kept mesh holds storage for: a
  // face of many points keeps no more than that after it.
  static constexpr std::size_t kKeptMeshes = 4;
  static constexpr std::size_t kKeptPoints = 1024;

  MeshObject() = default;
  ~MeshObject() = default;

  void Recycle() {
    std::vector<MeshObject*>& kept = Kept().meshes;
    if (kept.size() >= kKeptMeshes || m_mesh.points.capacity() > kKeptPoints ||
        m_uvs.capacity() > 2 * kKeptPoints || m_mesh.triangles.capacity() > 2 * kKeptPoints) {
      delete this;
      return;
    }
    kept.push_back(this);
  }

  std::int32_t m_count = 1;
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
void PointNormals(const skp::Definition& definition, const skp::Face& face, const FaceMesh& mesh,
                  std::span<const Vec3> cornerNormals, std::vector<Vec3>& normals) {
  normals.clear();
  if (cornerNormals.empty()) {
    return;
  }
  normals.reserve(mesh.points.size());
  for (const Ring& ring : GetRings(definition, face)) {
    for (std::uint32_t k = 0; k < ring.count && normals.size() < mesh.points.size(); ++k) {
      normals.push_back(cornerNormals[ring.first + k]);
    }
  }
  normals.resize(mesh.points.size(), face.normal);
}

std::size_t MeshBytes(const FaceMesh& mesh) {
  return mesh.points.size() * sizeof(Vec3) + mesh.triangles.size() * sizeof(mesh.triangles[0]);
}

// The face's triangulation into mesh: the kept one when there is one (taken out), else a new
// one, kept when it was tessellated and the cache has room.
void Triangulation(ModelData& data, const skp::Definition& definition, const skp::Face& face,
                   FaceMesh& mesh) {
  if (!data.cachedMeshes.empty()) {
    if (const auto found = data.cachedMeshes.find(&face); found != data.cachedMeshes.end()) {
      mesh = std::move(found->second);
      data.cachedMeshes.erase(found);
      data.cachedMeshBytes -= MeshBytes(mesh);
      return;
    }
  }
  TriangulateFace(definition, face, mesh);
  const std::size_t bytes = MeshBytes(mesh);
  if (mesh.isTessellated && bytes <= ModelData::kMaxCachedMeshBytes - data.cachedMeshBytes) {
    data.cachedMeshes.emplace(&face, mesh);
    data.cachedMeshBytes += bytes;
  }
}

FaceMesh Triangulation(ModelData& data, const skp::Definition& definition, const skp::Face& face) {
  FaceMesh mesh;
  Triangulation(data, definition, face, mesh);
  return mesh;
}

// flags say which texture coordinates are computed; those not asked for are 0. cornerNormals:
// the definition's corner normals, or empty for the face's own normal everywhere.
api::Status MakeMesh(ModelData& data, const skp::Definition& definition, const skp::Face& face,
                     std::int32_t flags, TextureSize frontSize, TextureSize backSize,
                     std::span<const Vec3> cornerNormals, api::Mesh** out) {
  const skp::Model& model = data.model;
  MeshObject* made = MeshObject::Make();
  // Whatever fails below gives the mesh back.
  struct Owned {
    MeshObject* mesh;
    ~Owned() {
      if (mesh != nullptr) {
        mesh->Release();
      }
    }
  } owned{made};
  FaceMesh& mesh = made->Triangles();
  Triangulation(data, definition, face, mesh);
  PointNormals(definition, face, mesh, cornerNormals, made->PointNormals());
  made->SetNormal(face.normal);
  const TextureFrame frame = GetTextureFrame(face.normal);
  // Both sides in one array: the front's coordinates, then the back's.
  const std::size_t count = mesh.points.size();
  std::vector<Vec2>& uvs = made->Uvs();
  uvs.assign(2 * count, Vec2{});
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
  *out = std::exchange(owned.mesh, nullptr);
  return api::Status::kOk;
}

bool IsValidMeshFlags(std::int32_t flags) {
  return flags >= 0 && flags <= api::kMeshAll;
}

}  // namespace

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
    case api::kFaceTrianglesId:
      return Share(static_cast<api::FaceTriangles*>(this), out);
    default:
      return api::Status::kNoInterface;
  }
}

api::Status FaceObject::GetTriangleCount(std::int32_t* count) {
  if (count == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetTriangleCount", [&] {
    std::optional<std::size_t> triangles = CountFanTriangles(*m_definition, *m_face);
    if (!triangles) {
      const auto& cache = m_data->cachedMeshes;
      if (const auto found = cache.find(m_face); found != cache.end()) {
        triangles = found->second.triangles.size();
      } else {
        // Kept for the mesh asked for next where it was tessellated, as GetMesh keeps it.
        triangles = Triangulation(*m_data, *m_definition, *m_face).triangles.size();
      }
    }
    *count = static_cast<std::int32_t>(*triangles);
    return Status::Ok();
  });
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

}  // namespace skp
