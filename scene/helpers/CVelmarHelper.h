#pragma once

#include "scene/CVelmarDataMembersManager.h"
#include "scene/CVelmarID.h"
#include "scene/CVelmarRef.h"
#include "scene/helpers/CVelmarBasicHelper.h"

#include <cstdint>
#include <utility>

namespace Velmar {

// An entry of a scene node's helper list: the helper's data with a reference and a flag that are
// only stored and streamed.
class CVelmarHelper : public CVelmarDataMembersManager {
 public:
  // Starts with a CVelmarHelper3DPoint at the origin as its data.
  CVelmarHelper();

  // Base record, list position, target, flag, the byte length of the data record, the data's
  // class name, the data record. Writing a helper without data first gives it a 3D point; the
  // length is the real one when the stream can measure it, else 10. Reading data of an unknown
  // class skips it by the length and leaves the helper without data.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  std::int32_t GetListPosition() const { return m_listPosition; }
  void SetListPosition(std::int32_t position) { m_listPosition = position; }
  const CVelmarID& GetTarget() const { return m_target; }
  bool GetFlag() const { return m_flag; }
  void SetFlag(bool flag) { m_flag = flag; }
  // May be null after reading data of an unknown class.
  CVelmarBasicHelper* GetHelperData() const { return m_helperData.Get(); }
  void SetHelperData(CVelmarRef<CVelmarBasicHelper> data) { m_helperData = std::move(data); }

 private:
  std::int32_t m_listPosition = -1;
  CVelmarID m_target;
  bool m_flag = false;
  CVelmarRef<CVelmarBasicHelper> m_helperData;
};

// The size field written when the stream cannot measure the data record.
inline constexpr std::int32_t kDefaultHelperDataSize = 10;

// New helper data of the class named exactly `className` ("CVelmarHelper3DPoint" or
// "CVelmarHelperXYZAxes"), or null for any other name.
CVelmarRef<CVelmarBasicHelper> CreateHelperData(const CVelmarString& className);

}  // namespace Velmar
