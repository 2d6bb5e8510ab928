#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;
class CVelmarLight;

// A scene node that places a light. The light is referred to by ID and may be shared.
class CVelmarLightSource : public CVelmarSceneNode {
 public:
  CVelmarLightSource() : CVelmarSceneNode(HideGeometryMember::kPresent) {}

  int GetType() const override { return kKindLightSource; }
  CVelmarString GetTypeName() const override { return "Light Source"; }
  // A CloneLight copy of the light's data, or null.
  CVelmarDataMembersManager* Clone() const override;
  // Light data: the light's data becomes a copy of it. A light: shown by this source instead.
  void CopyFrom(const CVelmarDataMembersManager* other) override;
  // "Name", "Hide Geometry", then the members of the light's data.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // Scene node record, light ID (read unresolved).
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // Nothing when hidden or deleted; else the children's boxes and, unless the mask has the light
  // source bit or the geometry is hidden, the bounds of the light's data.
  void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) override;
  // A new light source in `document` showing the same light, with this name.
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
  // Shows a copy of the light made in `document`; each light is copied once per process.
  void ImportReferences(CVelmarDocument* document, int kindMask) override;

  // `light` may be null. Keeps the users of the old and new light in step.
  void SetLight(CVelmarLight* light);
  // The light, or null when the reference does not resolve to one.
  CVelmarLight* GetLight() const;

 private:
  CVelmarID m_light;
};

// A new light source in `document` (null: the current document), showing no light.
CVelmarLightSource* CreateLightSource(CVelmarDocument* document);

}  // namespace Velmar
