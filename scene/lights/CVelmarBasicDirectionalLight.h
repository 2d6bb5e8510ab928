#pragma once

#include "scene/lights/CVelmarBasicLight.h"

namespace Velmar {

// Light data of the directional kind: colour and power only.
class CVelmarBasicDirectionalLight : public CVelmarBasicLight {
 public:
  CVelmarString GetClassName() const override { return "CVelmarBasicDirectionalLight"; }
  // Nothing to reset.
  void Reset() override {}
  std::unique_ptr<CVelmarBasicLight> CloneLight() const override;
  std::unique_ptr<CVelmarBasicLight> Blend(const CVelmarBasicLight* other, double t) const override;
};

}  // namespace Velmar
