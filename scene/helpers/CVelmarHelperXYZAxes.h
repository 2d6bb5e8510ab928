#pragma once

#include "geometry/CVelmarColor.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/helpers/CVelmarBasicHelper.h"

#include <array>

namespace Velmar {

// A set of axes. Its values come only from the stream; nothing interprets them.
class CVelmarHelperXYZAxes : public CVelmarBasicHelper {
 public:
  CVelmarString GetClassName() const override { return "CVelmarHelperXYZAxes"; }
  // Base record, enabled, origin and the three axis points, the three axis colours, length,
  // flag.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // No data members.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  // Origin, X, Y and Z axis points.
  const std::array<CVelmar3DVertex, 4>& GetPoints() const { return m_points; }
  const std::array<CVelmarColor, 3>& GetColors() const { return m_colors; }
  double GetLength() const { return m_length; }
  bool GetFlag() const { return m_flag; }

 private:
  std::array<CVelmar3DVertex, 4> m_points;
  std::array<CVelmarColor, 3> m_colors;
  double m_length = 0.0;
  bool m_flag = false;
};

}  // namespace Velmar
