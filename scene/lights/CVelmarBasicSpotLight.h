#pragma once

#include "scene/lights/CVelmarBasicLight.h"

namespace Velmar {

// Light data of the spot kind: adds "Blend" and "ConeAngle" (degrees) to colour and power.
class CVelmarBasicSpotLight : public CVelmarBasicLight {
 public:
  CVelmarString GetClassName() const override { return "CVelmarBasicSpotLight"; }
  // The base record, then blend and cone angle.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // The base's members, then 2 "Blend" and 3 "ConeAngle".
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // Colour white, power 1, blend 0.5, cone angle 30.
  void Reset() override;
  std::unique_ptr<CVelmarBasicLight> CloneLight() const override;
  std::unique_ptr<CVelmarBasicLight> Blend(const CVelmarBasicLight* other, double t) const override;

  double GetBlend() const { return m_blend; }
  void SetBlend(double blend) { m_blend = blend; }
  double GetConeAngle() const { return m_coneAngle; }
  void SetConeAngle(double angle) { m_coneAngle = angle; }

 private:
  double m_blend = 0.5;
  double m_coneAngle = 30.0;
};

}  // namespace Velmar
