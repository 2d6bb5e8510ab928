/*
 * Streams the part shared by every helper kind, the base data-member record followed by the
 * enabled flag, with reads mirroring writes field for field.
 */
#include "scene/helpers/CVelmarBasicHelper.h"

#include "scene/CVelmarStream.h"

namespace Velmar {

bool CVelmarBasicHelper::WriteBasic(CVelmarStream& stream) {
  return CVelmarDataMembersManager::Write(stream) && stream.WriteBool(m_enabled);
}

bool CVelmarBasicHelper::ReadBasic(CVelmarStream& stream) {
  return CVelmarDataMembersManager::Read(stream) && stream.ReadBool(m_enabled);
}

}  // namespace Velmar
