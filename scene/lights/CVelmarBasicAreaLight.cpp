/*
 * Copies and blends area light data through the shared light fields alone, since this kind adds
 * none of its own.
 */
#include "scene/lights/CVelmarBasicAreaLight.h"

namespace Velmar {

std::unique_ptr<CVelmarBasicLight> CVelmarBasicAreaLight::CloneLight() const {
  auto copy = std::make_unique<CVelmarBasicAreaLight>();
  copy->CopyBasicFrom(*this);
  return copy;
}

std::unique_ptr<CVelmarBasicLight> CVelmarBasicAreaLight::Blend(const CVelmarBasicLight* other,
                                                                double t) const {
  // The cast gives null for both a null `other` and a light of another kind, so both cases return
  // null.
  const auto* same = dynamic_cast<const CVelmarBasicAreaLight*>(other);
  if (same == nullptr) {
    return nullptr;
  }
  auto blended = std::make_unique<CVelmarBasicAreaLight>();
  blended->BlendBasic(*this, *same, t);
  return blended;
}

}  // namespace Velmar
