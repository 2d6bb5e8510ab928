#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// The style (font, depth, justification) shared by 3D strings.
class CVelmarString3DInfo : public CVelmarEntity {
 public:
  int GetType() const override { return kKindString3DInfo; }
  CVelmarString GetTypeName() const override { return "String3DInfo"; }

 protected:
  std::set<CVelmarID> m_users;
  double m_factor = 1.0;
  double m_depth = 0.2;
  bool m_leftJustified = false;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarString3DInfo* CreateString3DInfo(CVelmarDocument* document);

}  // namespace Velmar
