/*
 * Streams a marked point's own fields after the shared helper record and offers the position as
 * its only data member.
 */
#include "scene/helpers/CVelmarHelper3DPoint.h"

#include "scene/CVelmarStream.h"

namespace Velmar {

bool CVelmarHelper3DPoint::Write(CVelmarStream& stream) {
  return WriteBasic(stream) && WriteVertex(stream, m_position) && WriteColor(stream, m_color) &&
         stream.WriteDouble(m_size) && WriteMatrix(stream, m_matrix) && stream.WriteBool(m_flag);
}

bool CVelmarHelper3DPoint::Read(CVelmarStream& stream) {
  return ReadBasic(stream) && ReadVertex(stream, m_position) && ReadColor(stream, m_color) &&
         stream.ReadDouble(m_size) && ReadMatrix(stream, m_matrix) && stream.ReadBool(m_flag);
}

void* CVelmarHelper3DPoint::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                          bool /*flag*/) {
  if (index == kDataMembersCountRequest) {
    // Reports the single member at index 0; every other index returns null.
    SetDataMembersCount(1);
    return nullptr;
  }
  if (index != 0) {
    return nullptr;
  }
  typeCode = kDataMemberPoint;
  memberName = "Position";
  // Points into this object, so changes through the pointer alter the helper's position directly.
  return &m_position;
}

}  // namespace Velmar
