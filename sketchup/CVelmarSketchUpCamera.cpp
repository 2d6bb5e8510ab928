#include "sketchup/CVelmarSketchUpCamera.h"

#include "geometry/CVelmarImage.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarString.h"
#include "scene/cameras/CVelmarBasicCamera.h"
#include "scene/cameras/CVelmarCamera.h"

namespace Velmar {

namespace {

CVelmar3DVertex ToVertex(const skp::api::Point3& point) {
  return CVelmar3DVertex(point.x, point.y, point.z);
}

}  // namespace

void CVelmarSketchUpCamera::Import(CVelmarDocument* document, const View& view) {
  CVelmarCamera* camera = CreateCamera(document);

  // Coordinates are taken as the model stores them: scale and re-orientation
  // belong to the export.
  CVelmarBasicCamera basic;
  basic.SetPosition(ToVertex(view.eye));
  basic.SetUp(ToVertex(view.up));
  basic.LookAt(true, ToVertex(view.target), basic.GetPosition());
  basic.GetProjection().fieldOfView = view.fieldOfView;
  basic.GetProjection().flag = 0;

  camera->SetName(CVelmarString("Camera") + CVelmarString(camera->GetID().GetIndex()));

  const CVelmarImage* image = document->GetDefaultImage();
  basic.GetProjection().aspectRatio =
      static_cast<double>(image->GetWidth()) / static_cast<double>(image->GetHeight());
  basic.GetProjection().projectionKind = 0;
  basic.GetProjection().flag = 0;

  camera->SetFromBasicCamera(basic);
  document->SetCurrentCamera(dynamic_cast<CVelmarSceneNode*>(document->GetEntity(kKindCamera, 1)));
}

}  // namespace Velmar
