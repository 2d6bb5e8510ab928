/*
 * Copies and blends point light data using only the shared light fields; the kind stores nothing
 * else.
 */
#include "scene/lights/CVelmarBasicPointLight.h"

namespace Velmar {

std::unique_ptr<CVelmarBasicLight> CVelmarBasicPointLight::CloneLight() const {
  auto copy = std::make_unique<CVelmarBasicPointLight>();
  copy->CopyBasicFrom(*this);
  return copy;
}

std::unique_ptr<CVelmarBasicLight> CVelmarBasicPointLight::Blend(const CVelmarBasicLight* other,
                                                                 double t) const {
  // Blending needs another point light; the cast returns null for a null argument or a different
  // kind.
  const auto* same = dynamic_cast<const CVelmarBasicPointLight*>(other);
  if (same == nullptr) {
    return nullptr;
  }
  auto blended = std::make_unique<CVelmarBasicPointLight>();
  blended->BlendBasic(*this, *same, t);
  return blended;
}

}  // namespace Velmar
