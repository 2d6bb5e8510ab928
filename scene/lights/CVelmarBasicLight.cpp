/*
 * Holds the fields shared by all light kinds and the factory that maps a class name to a kind.
 * Subclasses build on Write, Read, CopyBasicFrom and BlendBasic, adding their own fields after the
 * shared ones. Write always emits the three extra values, while Read takes them only from streams
 * of version 10023 or later.
 */
#include "scene/lights/CVelmarBasicLight.h"

#include "scene/CVelmarStream.h"
#include "scene/lights/CVelmarBasicAreaLight.h"
#include "scene/lights/CVelmarBasicDirectionalLight.h"
#include "scene/lights/CVelmarBasicPointLight.h"
#include "scene/lights/CVelmarBasicSpotLight.h"

namespace Velmar {

namespace {

// Older records end after power, and reading them leaves the extra values as they were.
constexpr int kVersionLightExtra = 10023;

}  // namespace

// Names are compared exactly; each match returns a fresh object with its kind's defaults.
std::unique_ptr<CVelmarBasicLight> CreateLightData(const CVelmarString& className) {
  if (className == CVelmarString("CVelmarBasicPointLight")) {
    return std::make_unique<CVelmarBasicPointLight>();
  }
  if (className == CVelmarString("CVelmarBasicSpotLight")) {
    return std::make_unique<CVelmarBasicSpotLight>();
  }
  if (className == CVelmarString("CVelmarBasicDirectionalLight")) {
    return std::make_unique<CVelmarBasicDirectionalLight>();
  }
  if (className == CVelmarString("CVelmarBasicAreaLight")) {
    return std::make_unique<CVelmarBasicAreaLight>();
  }
  return nullptr;
}

// Corners are updated after minimum and maximum are set so the box is consistent before it is
// marked valid.
CVelmarBoundingBox CVelmarBasicLight::PointAtOrigin() {
  CVelmarBoundingBox box;
  box.minimum = CVelmar3DVertex();
  box.maximum = CVelmar3DVertex();
  box.UpdateCorners();
  box.isValid = true;
  return box;
}

bool CVelmarBasicLight::Write(CVelmarStream& stream) {
  return WriteBoundingBox(stream, m_bounds) && WriteColor(stream, m_color) &&
         stream.WriteDouble(m_power) && stream.WriteDouble(m_extra[0]) &&
         stream.WriteDouble(m_extra[1]) && stream.WriteDouble(m_extra[2]);
}

bool CVelmarBasicLight::Read(CVelmarStream& stream) {
  if (!ReadBoundingBox(stream, m_bounds) || !ReadColor(stream, m_color) ||
      !stream.ReadDouble(m_power)) {
    return false;
  }
  // This checks the version of the stream being read; for older versions the read succeeds without
  // touching the extras.
  if (!IsReadVersionAtLeast(kVersionLightExtra)) {
    return true;
  }
  return stream.ReadDouble(m_extra[0]) && stream.ReadDouble(m_extra[1]) &&
         stream.ReadDouble(m_extra[2]);
}

void* CVelmarBasicLight::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                       bool /*flag*/) {
  switch (index) {
    case 0:
      typeCode = kDataMemberColor;
      memberName = "Color";
      return &m_color;
    case 1:
      typeCode = kDataMemberDouble;
      memberName = "Power";
      return &m_power;
    case kDataMembersCountRequest:
      SetDataMembersCount(2);
      return nullptr;
    default:
      return nullptr;
  }
}

// The extra values are not copied, which is why clones keep their defaults.
void CVelmarBasicLight::CopyBasicFrom(const CVelmarBasicLight& source) {
  m_bounds = source.m_bounds;
  m_color = source.m_color;
  m_power = source.m_power;
}

// Example: power from 1 to 3 at t = 0.25 gives 1 + 0.25 * 2 = 1.5. t is not clamped, so values
// outside 0 to 1 extrapolate; bounds come from `to` whatever t is.
void CVelmarBasicLight::BlendBasic(const CVelmarBasicLight& from, const CVelmarBasicLight& to,
                                   double t) {
  m_color.red = Interpolate(from.m_color.red, to.m_color.red, t);
  m_color.green = Interpolate(from.m_color.green, to.m_color.green, t);
  m_color.blue = Interpolate(from.m_color.blue, to.m_color.blue, t);
  m_color.alpha = Interpolate(from.m_color.alpha, to.m_color.alpha, t);
  m_power = Interpolate(from.m_power, to.m_power, t);
  m_bounds = to.m_bounds;
}

}  // namespace Velmar
