#pragma once

#include "geometry/CVelmar3DObject.h"

namespace Velmar {

class CVelmarDocument;

// One character of a 3D string, shown as a 3D object.
class CVelmarChar3D : public CVelmar3DObject {
 public:
  int GetType() const override { return kKindChar3D; }
  CVelmarString GetTypeName() const override { return "3DChar"; }

 protected:
  char16_t m_character = 0;
  int m_index = 0;
  CVelmarID m_string;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarChar3D* CreateChar3D(CVelmarDocument* document);

}  // namespace Velmar
