/*
 * Wraps helper data whose kind is chosen by class name. Write puts the data record's byte length
 * and class name before the record, and Read passes the name to CreateHelperData to rebuild the
 * data, skipping the bytes by that length when the name is unknown.
 */
#include "scene/helpers/CVelmarHelper.h"

#include "scene/CVelmarStream.h"
#include "scene/helpers/CVelmarHelper3DPoint.h"
#include "scene/helpers/CVelmarHelperXYZAxes.h"

namespace Velmar {

// Names are compared exactly; each match yields a new object with its defaults.
CVelmarRef<CVelmarBasicHelper> CreateHelperData(const CVelmarString& className) {
  if (className == CVelmarString("CVelmarHelper3DPoint")) {
    return CVelmarRef<CVelmarBasicHelper>(new CVelmarHelper3DPoint());
  }
  if (className == CVelmarString("CVelmarHelperXYZAxes")) {
    return CVelmarRef<CVelmarBasicHelper>(new CVelmarHelperXYZAxes());
  }
  return nullptr;
}

CVelmarHelper::CVelmarHelper()
    : CVelmarDataMembersManager(NameStorage::kNone), m_helperData(new CVelmarHelper3DPoint()) {}

bool CVelmarHelper::Write(CVelmarStream& stream) {
  // Guarantees the record always carries a class name that CreateHelperData can resolve.
  if (!m_helperData) {
    m_helperData = CVelmarRef<CVelmarBasicHelper>(new CVelmarHelper3DPoint());
  }
  CVelmarBasicHelper& data = *m_helperData;
  // The length lets a reader that does not know the data's class skip it.
  const std::int32_t size =
      MeasureRecord(stream, kDefaultHelperDataSize,
                    [&data](CVelmarStream& measuring) { return data.Write(measuring); });
  return CVelmarDataMembersManager::Write(stream) && stream.WriteInt(m_listPosition) &&
         WriteID(stream, m_target) && stream.WriteBool(m_flag) && stream.WriteInt(size) &&
         stream.WriteString(data.GetClassName()) && data.Write(stream);
}

bool CVelmarHelper::Read(CVelmarStream& stream) {
  std::int32_t size = 0;
  CVelmarString className;
  if (!CVelmarDataMembersManager::Read(stream) || !stream.ReadInt(m_listPosition) ||
      !ReadID(stream, m_target) || !stream.ReadBool(m_flag) || !stream.ReadInt(size) ||
      !stream.ReadString(className)) {
    return false;
  }
  // The previous data is replaced even when the name is unknown, which leaves the helper without
  // data.
  m_helperData = CreateHelperData(className);
  if (!m_helperData) {
    return SkipBytes(stream, size);
  }
  // The stored length is not compared with what this read consumes.
  return m_helperData->Read(stream);
}

}  // namespace Velmar
