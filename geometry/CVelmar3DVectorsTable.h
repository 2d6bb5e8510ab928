#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// Base of the position and normal tables: element storage and the set of owning geometries.
class CVelmar3DVectorsTable : public CVelmarEntity {
 public:
 protected:
  std::set<CVelmarID> m_owners;
};

}  // namespace Velmar
