/*
 * Streams a set of axes as fixed-size arrays, four points then three colours, followed by length
 * and flag; no element counts are written, so Read relies on the same array sizes.
 */
#include "scene/helpers/CVelmarHelperXYZAxes.h"

#include "scene/CVelmarStream.h"

#include <algorithm>

namespace Velmar {

bool CVelmarHelperXYZAxes::Write(CVelmarStream& stream) {
  // all_of stops at the first element that fails, so the remaining elements and fields are not
  // written and the result is false.
  return WriteBasic(stream) &&
         std::all_of(m_points.begin(), m_points.end(),
                     [&stream](const auto& point) { return WriteVertex(stream, point); }) &&
         std::all_of(m_colors.begin(), m_colors.end(),
                     [&stream](const auto& color) { return WriteColor(stream, color); }) &&
         stream.WriteDouble(m_length) && stream.WriteBool(m_flag);
}

bool CVelmarHelperXYZAxes::Read(CVelmarStream& stream) {
  return ReadBasic(stream) &&
         std::all_of(m_points.begin(), m_points.end(),
                     [&stream](auto& point) { return ReadVertex(stream, point); }) &&
         std::all_of(m_colors.begin(), m_colors.end(),
                     [&stream](auto& color) { return ReadColor(stream, color); }) &&
         stream.ReadDouble(m_length) && stream.ReadBool(m_flag);
}

// A count request reports zero members; every call, count request included, returns null.
void* CVelmarHelperXYZAxes::GetDataMember(int index, int& /*typeCode*/,
                                          CVelmarString& /*memberName*/, bool /*flag*/) {
  if (index == kDataMembersCountRequest) {
    SetDataMembersCount(0);
  }
  return nullptr;
}

}  // namespace Velmar
