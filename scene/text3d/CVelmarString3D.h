#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;

// A text shown as 3D characters.
class CVelmarString3D : public CVelmarSceneNode {
 public:
  CVelmarString3D() : CVelmarSceneNode(HideGeometryMember::kAbsent) {}
  int GetType() const override { return kKindString3D; }
  CVelmarString GetTypeName() const override { return "3DString"; }

 protected:
  CVelmarString m_text;
  int m_code = 0;
  CVelmarID m_info;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarString3D* CreateString3D(CVelmarDocument* document);

}  // namespace Velmar
