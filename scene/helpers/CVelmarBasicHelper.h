#pragma once

#include "scene/CVelmarDataMembersManager.h"

namespace Velmar {

// The data of a helper (a marked point or a set of axes) that a scene node can carry.
class CVelmarBasicHelper : public CVelmarDataMembersManager {
 public:
  CVelmarBasicHelper() : CVelmarDataMembersManager(NameStorage::kNone) {}

  // The name CreateHelperData knows the class by.
  virtual CVelmarString GetClassName() const = 0;
  virtual bool IsEnabled() const { return m_enabled; }

 protected:
  // The base record and the enabled flag, which every kind writes first.
  bool WriteBasic(CVelmarStream& stream);
  bool ReadBasic(CVelmarStream& stream);

 private:
  bool m_enabled = true;
};

}  // namespace Velmar
