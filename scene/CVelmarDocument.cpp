#include "scene/CVelmarDocument.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarImage.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocumentInstance.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/cameras/CVelmarCamera.h"
#include "scene/curves/CVelmarBSpline.h"
#include "scene/decals/CVelmarDecal.h"
#include "scene/lights/CVelmarLight.h"
#include "scene/lights/CVelmarLightSource.h"
#include "scene/text3d/CVelmarChar3D.h"
#include "scene/text3d/CVelmarString3D.h"
#include "scene/text3d/CVelmarString3DInfo.h"

#include <bit>
#include <memory>

namespace Velmar {

namespace {

// Position of each kind's list, indexed by the kind's bit number (kind 1 is bit 0).
constexpr std::array<int, CVelmarDocument::kKindCount> kListOfKindBit = {
    1,   // 1 3D object
    9,   // 2 camera
    3,   // 4 material
    2,   // 8 geometry
    7,   // 16 polygons table
    8,   // 32 texture-coordinates table
    4,   // 64 transform
    6,   // 128 vertex-normals table
    5,   // 256 vertices table
    10,  // 512 image
    0,   // 1024 transform node
    11,  // 2048 document instance
    12,  // 4096 decal
    14,  // 8192 light
    15,  // 16384 B-spline
    13,  // 32768 light source
    16,  // 65536 3D character
    17,  // 131072 3D string
    18,  // 262144 3D string info
};

// The list position of a kind, or -1 when the value is not exactly one kind of the table.
int ListOfKind(int kind) {
  if (kind <= 0 || !std::has_single_bit(static_cast<unsigned>(kind))) {
    return -1;
  }
  const int bit = std::countr_zero(static_cast<unsigned>(kind));
  return bit < CVelmarDocument::kKindCount ? kListOfKindBit[static_cast<std::size_t>(bit)] : -1;
}

// The order in which Clear empties the lists.
constexpr int kClearOrder[CVelmarDocument::kKindCount] = {
    kKindCamera,
    kKind3DObject,
    kKindGeometry,
    kKindMaterial,
    kKindTextureCoordinatesTable,
    kKindTransform,
    kKindImage,
    kKindVerticiesTable,
    kKindVerticiesNormalsTable,
    kKindPolygonsTable,
    kKindTransformNode,
    kKindDocumentInstance,
    kKindDecal,
    kKindLightSource,
    kKindLight,
    kKindBSpline,
    kKindChar3D,
    kKindString3D,
    kKindString3DInfo,
};

}  // namespace

CVelmarDocument::~CVelmarDocument() {
  Clear();
}

CVelmarDocument* CVelmarDocument::Create(bool withDefaults) {
  CVelmarContext& context = CVelmarContext::Instance();
  std::unique_ptr<CVelmarDocument> created(new CVelmarDocument());
  // Two documents must never share a key; a repeated random UUID is drawn again.
  do {
    created->m_uuid = CVelmarUuid::Create();
  } while (context.FindDocument(created->m_uuid) != nullptr);
  CVelmarDocument* document = context.Register(std::move(created));
  if (withDefaults) {
    document->CreateDefaults();
  }
  return document;
}

int CVelmarDocument::AddEntity(CVelmarEntity* entity) {
  if (entity == nullptr) {
    return 0;
  }
  const int list = ListOfKind(entity->GetType());
  if (list < 0) {
    return 0;
  }
  auto& entities = m_lists[static_cast<std::size_t>(list)];
  entities.push_back(entity);
  return static_cast<int>(entities.size()) - 1;
}

CVelmarEntity* CVelmarDocument::GetEntity(int kind, int index) const {
  const int list = ListOfKind(kind);
  if (list < 0 || index < 0) {
    return nullptr;
  }
  const auto& entities = m_lists[static_cast<std::size_t>(list)];
  return static_cast<std::size_t>(index) < entities.size()
             ? entities[static_cast<std::size_t>(index)]
             : nullptr;
}

int CVelmarDocument::GetEntityCount(int kind) const {
  const int list = ListOfKind(kind);
  return list < 0 ? 0 : static_cast<int>(m_lists[static_cast<std::size_t>(list)].size());
}

void CVelmarDocument::Clear() {
  m_currentCamera.Reset();
  for (const int kind : kClearOrder) {
    auto& entities = m_lists[static_cast<std::size_t>(ListOfKind(kind))];
    for (CVelmarEntity*& entity : entities) {
      // Take the entity out of its slot first: a destructor that resolves an ID into this list
      // must find nothing rather than an entity that is already gone.
      CVelmarEntity* destroyed = entity;
      entity = nullptr;
      delete destroyed;
    }
    entities.clear();
  }
}

void CVelmarDocument::CreateDefaults() {
  CreateTransform(this);
  CreateTransformNode(this);
  Create3DObject(this);
  CreateGeometry(this);
  CreateMaterial(this);
  CreateVerticiesTable(this);
  CreateVerticiesNormalsTable(this);
  CreatePolygonsTable(this);
  CreateTextureCoordinatesTable(this);
  CreateCamera(this);
  CreateImage(this);
  CreateDocumentInstance(this);
  CreateDecal(this);
  CreateLightSource(this);
  CreateLight(this, "CVelmarBasicPointLight");
  CreateBSpline(this);
  CreateChar3D(this);
  CreateString3D(this);
  CreateString3DInfo(this);
  SetCurrentCamera(dynamic_cast<CVelmarSceneNode*>(GetEntity(kKindCamera, 0)));
  SetDefaultImage(dynamic_cast<CVelmarImage*>(GetEntity(kKindImage, 0)));
}

void CVelmarDocument::SetCurrentCamera(CVelmarSceneNode* camera) {
  m_currentCamera = camera != nullptr ? camera->GetID() : CVelmarID();
}

CVelmarSceneNode* CVelmarDocument::GetCurrentCamera() const {
  return m_currentCamera.ResolveAs<CVelmarSceneNode>();
}

CVelmarImage* CVelmarDocument::GetDefaultImage() {
  if (!m_defaultImage.IsNull()) {
    return m_defaultImage.ResolveAs<CVelmarImage>();
  }
  // CreateImage makes the new image the default image, so later calls return it.
  return CreateImage(this);
}

void CVelmarDocument::SetDefaultImage(CVelmarImage* image) {
  m_defaultImage = image != nullptr ? image->GetID() : CVelmarID();
}

void CVelmarDocument::AddInstance(CVelmarDocumentInstance* instance) {
  if (instance != nullptr) {
    m_instances.insert(instance->GetID());
  }
}

void CVelmarDocument::RemoveInstance(CVelmarDocumentInstance* instance) {
  if (instance != nullptr) {
    m_instances.erase(instance->GetID());
  }
}

void CVelmarDocument::GetInstances(std::vector<CVelmarDocumentInstance*>& instances) const {
  for (const CVelmarID& id : m_instances) {
    if (auto* instance = id.ResolveAs<CVelmarDocumentInstance>()) {
      instances.push_back(instance);
    }
  }
}

}  // namespace Velmar
