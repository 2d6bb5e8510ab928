/*
 * Copies and blends directional light data through the shared light fields, as this kind has no
 * further values.
 */
#include "scene/lights/CVelmarBasicDirectionalLight.h"

namespace Velmar {

std::unique_ptr<CVelmarBasicLight> CVelmarBasicDirectionalLight::CloneLight() const {
  auto copy = std::make_unique<CVelmarBasicDirectionalLight>();
  copy->CopyBasicFrom(*this);
  return copy;
}

std::unique_ptr<CVelmarBasicLight> CVelmarBasicDirectionalLight::Blend(
    const CVelmarBasicLight* other, double t) const {
  // Null or any other kind of light data makes the cast fail, and then no blended light is made.
  const auto* same = dynamic_cast<const CVelmarBasicDirectionalLight*>(other);
  if (same == nullptr) {
    return nullptr;
  }
  auto blended = std::make_unique<CVelmarBasicDirectionalLight>();
  blended->BlendBasic(*this, *same, t);
  return blended;
}

}  // namespace Velmar
