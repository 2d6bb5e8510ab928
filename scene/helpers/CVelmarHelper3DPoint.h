#pragma once

#include "geometry/CVelmarColor.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarMatrix.h"
#include "scene/helpers/CVelmarBasicHelper.h"

namespace Velmar {

// A marked point. Only the position is shown as a data member ("Position"); colour, size,
// matrix and flag are only stored and streamed.
class CVelmarHelper3DPoint : public CVelmarBasicHelper {
 public:
  CVelmarString GetClassName() const override { return "CVelmarHelper3DPoint"; }
  // Base record, enabled, position, colour, size, matrix, flag.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  virtual CVelmar3DVertex GetPosition() const { return m_position; }
  void SetPosition(const CVelmar3DVertex& position) { m_position = position; }
  const CVelmarColor& GetColor() const { return m_color; }
  void SetColor(const CVelmarColor& color) { m_color = color; }
  double GetSize() const { return m_size; }
  void SetSize(double size) { m_size = size; }
  const CVelmarMatrix& GetMatrix() const { return m_matrix; }
  void SetMatrix(const CVelmarMatrix& matrix) { m_matrix = matrix; }
  bool GetFlag() const { return m_flag; }
  void SetFlag(bool flag) { m_flag = flag; }

 private:
  CVelmar3DVertex m_position;
  CVelmarColor m_color{0.0, 0.0, 1.0, 1.0};
  double m_size = 1.0;
  CVelmarMatrix m_matrix;
  bool m_flag = false;
};

}  // namespace Velmar
