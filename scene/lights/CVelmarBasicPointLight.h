#pragma once

#include "scene/lights/CVelmarBasicLight.h"

namespace Velmar {

// Light data of the point kind: colour and power only.
class CVelmarBasicPointLight : public CVelmarBasicLight {
 public:
  CVelmarString GetClassName() const override { return "CVelmarBasicPointLight"; }
  // Nothing to reset.
  void Reset() override {}
  std::unique_ptr<CVelmarBasicLight> CloneLight() const override;
  std::unique_ptr<CVelmarBasicLight> Blend(const CVelmarBasicLight* other, double t) const override;
};

}  // namespace Velmar
