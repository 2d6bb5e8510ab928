/*
 * Spot light data appends blend and cone angle after the shared light record and data members 0
 * and 1, and carries both through cloning, blending and reset.
 */
#include "scene/lights/CVelmarBasicSpotLight.h"

#include "scene/CVelmarStream.h"

namespace Velmar {

bool CVelmarBasicSpotLight::Write(CVelmarStream& stream) {
  return CVelmarBasicLight::Write(stream) && stream.WriteDouble(m_blend) &&
         stream.WriteDouble(m_coneAngle);
}

bool CVelmarBasicSpotLight::Read(CVelmarStream& stream) {
  // When the base read stops before the extras for an older version, blend and cone angle follow
  // directly after power.
  return CVelmarBasicLight::Read(stream) && stream.ReadDouble(m_blend) &&
         stream.ReadDouble(m_coneAngle);
}

void* CVelmarBasicSpotLight::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                           bool flag) {
  // A count request is answered here with 4 before the base sees it; indices 0 and 1 and all
  // others fall through to the base.
  switch (index) {
    case 2:
      typeCode = kDataMemberDouble;
      memberName = "Blend";
      return &m_blend;
    case 3:
      typeCode = kDataMemberDouble;
      memberName = "ConeAngle";
      return &m_coneAngle;
    case kDataMembersCountRequest:
      SetDataMembersCount(4);
      return nullptr;
    default:
      return CVelmarBasicLight::GetDataMember(index, typeCode, memberName, flag);
  }
}

// Bounds and the extra values are left unchanged.
void CVelmarBasicSpotLight::Reset() {
  SetColor({1.0, 1.0, 1.0, 1.0});
  SetPower(1.0);
  m_blend = 0.5;
  m_coneAngle = 30.0;
}

std::unique_ptr<CVelmarBasicLight> CVelmarBasicSpotLight::CloneLight() const {
  auto copy = std::make_unique<CVelmarBasicSpotLight>();
  copy->CopyBasicFrom(*this);
  copy->m_blend = m_blend;
  copy->m_coneAngle = m_coneAngle;
  return copy;
}

std::unique_ptr<CVelmarBasicLight> CVelmarBasicSpotLight::Blend(const CVelmarBasicLight* other,
                                                                double t) const {
  const auto* spot = dynamic_cast<const CVelmarBasicSpotLight*>(other);
  if (spot == nullptr) {
    return nullptr;
  }
  auto blended = std::make_unique<CVelmarBasicSpotLight>();
  blended->BlendBasic(*this, *spot, t);
  blended->m_blend = Interpolate(m_blend, spot->m_blend, t);
  // Example: cone angle 30 to 60 at t = 0.5 gives 30 + 0.5 * 30 = 45.
  blended->m_coneAngle = Interpolate(m_coneAngle, spot->m_coneAngle, t);
  return blended;
}

}  // namespace Velmar
