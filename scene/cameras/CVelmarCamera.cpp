#include "scene/cameras/CVelmarCamera.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarStream.h"
#include "scene/CVelmarTransform.h"
#include "scene/cameras/CVelmarBasicCamera.h"

namespace Velmar {

namespace {

// Half the edge of the box that stands for a camera in bounding boxes.
constexpr double kCameraBoxHalfSize = 0.001;

}  // namespace

bool CVelmarCamera::Write(CVelmarStream& stream) {
  return CVelmarSceneNode::Write(stream) && stream.WriteDouble(m_targetDistance) &&
         m_projection.Write(stream);
}

bool CVelmarCamera::Read(CVelmarStream& stream) {
  if (CVelmarContext::Instance().GetReadVersion() <= kLastLegacyCameraVersion) {
    return ReadLegacy(stream);
  }
  return CVelmarSceneNode::Read(stream) && stream.ReadDouble(m_targetDistance) &&
         m_projection.Read(stream);
}

bool CVelmarCamera::ReadLegacy(CVelmarStream& stream) {
  // The transform goes where the camera lives: the document its identity names once that is
  // loaded, else the one the loader created the camera in.
  CVelmarDocument* owner = GetDocument();
  CVelmarViewMatrix view;
  if (!CVelmarEntity::Read(stream) || !ReadLegacyView(stream, view, m_targetDistance) ||
      !m_projection.Read(stream)) {
    return false;
  }
  // The older form kept the place of the camera in the record; it now lives in a transform.
  if (CVelmarDocument* named = GetDocument()) {
    owner = named;
  }
  CVelmarTransform* transform = CreateTransform(owner);
  transform->SetMatrix(view.GetCameraMatrix());
  SetTransform(transform);
  return true;
}

void CVelmarCamera::GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) {
  CVelmarSceneNode::GetBoundingBoxes(boxes, exclusionMask);
  if ((exclusionMask & kKindCamera) != 0 || IsGeometryHidden()) {
    return;
  }
  CVelmarBoundingBox box;
  box.minimum = CVelmar3DVertex(-kCameraBoxHalfSize, -kCameraBoxHalfSize, -kCameraBoxHalfSize);
  box.maximum = CVelmar3DVertex(kCameraBoxHalfSize, kCameraBoxHalfSize, kCameraBoxHalfSize);
  box.UpdateCorners();
  box.isValid = true;
  boxes.push_back(box);
}

CVelmarSceneNode* CVelmarCamera::CreateCopy(CVelmarDocument* document, bool /*deep*/) {
  CVelmarCamera* copy = CreateCamera(document);
  copy->m_projection = m_projection;
  copy->m_targetDistance = m_targetDistance;
  copy->SetName(GetName());
  return copy;
}

void CVelmarCamera::ImportReferences(CVelmarDocument* /*document*/, int /*kindMask*/) {}

void CVelmarCamera::SetFromBasicCamera(const CVelmarBasicCamera& basic) {
  if (CVelmarTransform* transform = GetTransform()) {
    const CVelmarMatrix world = basic.GetCameraMatrix();
    const CVelmarMatrix parents = GetWorldMatrix(false);
    transform->SetMatrix(Product(Inverse(parents), world));
  }
  m_targetDistance = basic.GetTargetDistance();
  m_projection = basic.GetProjection();
}

CVelmarCamera* CreateCamera(CVelmarDocument* document) {
  auto* camera = new CVelmarCamera();
  camera->AddToDocument(document);
  CVelmarDocument* owner = camera->GetDocument();
  // The default camera at index 0 stays without a transform, as every default node does.
  if (!camera->GetID().IsNull()) {
    CVelmarTransform* transform = CreateTransform(owner);
    camera->SetTransform(transform);
    transform->SetMatrix(CVelmarBasicCamera().GetCameraMatrix());
    camera->SetTargetDistance(1.0);
  }
  if (owner != nullptr) {
    owner->SetCurrentCamera(camera);
  }
  return camera;
}

}  // namespace Velmar
