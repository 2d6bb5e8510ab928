#pragma once

#include "scene/CVelmarString.h"

#include <map>

namespace Velmar {

class CVelmarDocument;
class CVelmarMaterial;
class CVelmarTransform;

// A writer of a whole document into some file format.
class CVelmarWriter {
 public:
  CVelmarWriter() = default;
  virtual ~CVelmarWriter();
  CVelmarWriter(const CVelmarWriter&) = delete;
  CVelmarWriter& operator=(const CVelmarWriter&) = delete;

  // Writes document to path. transform, when not null, places the whole scene (its local matrix
  // is applied to every object). Returns false when nothing could be written or the output is
  // incomplete; the reason is logged where the format's writer says.
  virtual bool Write(CVelmarDocument* document, CVelmarString path,
                     CVelmarTransform* transform) = 0;

 protected:
  // The unique name handed out for each material in the current Write.
  std::map<const CVelmarMaterial*, CVelmarString> m_materialNames;
  // For every name handed out: 1, or, once it has served as the base of suffixed names, the last
  // suffix tried with it.
  std::map<CVelmarString, int> m_nameCounts;
};

}  // namespace Velmar
