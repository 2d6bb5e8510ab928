#pragma once

#include "scene/CVelmarSceneNode.h"
#include "scene/cameras/CVelmarProjectionMatrix.h"

namespace Velmar {

class CVelmarBasicCamera;
class CVelmarDocument;

// A camera node. Its world matrix places it: it looks along its local -Z axis with +Y up and +X
// to the right. It adds the distance to the point it looks at and the projection values.
class CVelmarCamera : public CVelmarSceneNode {
 public:
  CVelmarCamera() : CVelmarSceneNode(HideGeometryMember::kPresent) {}

  int GetType() const override { return kKindCamera; }
  // Scene node record, target distance, projection record. Data of version 10010 or older holds
  // the entity record and the view as up, position and target points instead; reading it attaches
  // a new transform holding that view's camera matrix.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // The children's boxes, then, unless `exclusionMask` has the camera bit or the geometry is
  // hidden, a small valid box of +-0.001 around the eye in the camera's own frame.
  void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) override;
  // A new camera made by CreateCamera in `document` with this camera's projection, target
  // distance and name; it keeps the transform CreateCamera gave it.
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
  void ImportReferences(CVelmarDocument* document, int kindMask) override;

  // Places the camera so that its world matrix is `basic`'s camera matrix, and takes its target
  // distance and projection. Without a transform entity (the default camera) only the target
  // distance and projection are taken.
  void SetFromBasicCamera(const CVelmarBasicCamera& basic);

  double GetTargetDistance() const { return m_targetDistance; }
  void SetTargetDistance(double distance) { m_targetDistance = distance; }
  CVelmarProjectionMatrix& GetProjection() { return m_projection; }
  const CVelmarProjectionMatrix& GetProjection() const { return m_projection; }

 private:
  bool ReadLegacy(CVelmarStream& stream);

  double m_targetDistance = 1.0;
  CVelmarProjectionMatrix m_projection;
};

// A new camera in `document` (null: the current document), made the current camera of its
// document. Every camera but the document's default one gets its own transform, placing it at
// (0, 0, 1) looking along -Z, and a target distance of 1.
CVelmarCamera* CreateCamera(CVelmarDocument* document);

}  // namespace Velmar
