#pragma once

#include "geometry/CVelmarColor.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarDataMembersManager.h"

#include <array>
#include <memory>

namespace Velmar {

// The parameters of a light, in one of four kinds (point, spot, directional, area). Shown as the
// data members "Color" and "Power" (spot lights add "Blend" and "ConeAngle").
class CVelmarBasicLight : public CVelmarDataMembersManager {
 public:
  CVelmarBasicLight() : CVelmarDataMembersManager(NameStorage::kNone) {}

  // A CloneLight copy owned by the caller.
  CVelmarDataMembersManager* Clone() const override { return CloneLight().release(); }
  // Bounds, colour, power, the three extra values (read from version 10023).
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // 0 "Color", 1 "Power".
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  // The name CreateLightData knows the class by.
  virtual CVelmarString GetClassName() const = 0;
  // Returns the values to the kind's defaults, for the kinds that have any to reset.
  virtual void Reset() = 0;
  // A new object of the same kind with the bounds, colour and power (and kind-specific values);
  // the extra values keep their defaults.
  virtual std::unique_ptr<CVelmarBasicLight> CloneLight() const = 0;
  // this + t * (other - this) for colour, power and kind-specific values, with other's bounds;
  // null when other is null or of another kind.
  virtual std::unique_ptr<CVelmarBasicLight> Blend(const CVelmarBasicLight* other,
                                                   double t) const = 0;

  const CVelmarBoundingBox& GetBounds() const { return m_bounds; }
  void SetBounds(const CVelmarBoundingBox& bounds) { m_bounds = bounds; }
  const CVelmarColor& GetColor() const { return m_color; }
  void SetColor(const CVelmarColor& color) { m_color = color; }
  double GetPower() const { return m_power; }
  void SetPower(double power) { m_power = power; }
  const std::array<double, 3>& GetExtra() const { return m_extra; }

 protected:
  // Copies what CloneLight carries over from `source`.
  void CopyBasicFrom(const CVelmarBasicLight& source);
  // Interpolates colour and power between `from` and `to` into this object and takes `to`'s
  // bounds.
  void BlendBasic(const CVelmarBasicLight& from, const CVelmarBasicLight& to, double t);

 private:
  static CVelmarBoundingBox PointAtOrigin();

  CVelmarBoundingBox m_bounds = PointAtOrigin();
  CVelmarColor m_color{1.0, 1.0, 1.0, 1.0};
  double m_power = 1.0;
  // 4 pi squared as the third value.
  std::array<double, 3> m_extra = {0.0, 0.0, 39.47841760435743};
};

// New light data of the kind whose GetClassName is exactly `className`, or null.
std::unique_ptr<CVelmarBasicLight> CreateLightData(const CVelmarString& className);

// this + t * (other - this).
inline double Interpolate(double from, double to, double t) {
  return from + t * (to - from);
}

}  // namespace Velmar
