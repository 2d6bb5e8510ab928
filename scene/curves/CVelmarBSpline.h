#pragma once

#include "scene/CVelmarNormal.h"
#include "scene/CVelmarSceneNode.h"

#include <array>
#include <vector>

namespace Velmar {

class CVelmarDocument;

// A curve node given by control points, each a position with a direction. The curve is stored,
// copied, streamed and bounded; nothing evaluates it.
class CVelmarBSpline : public CVelmarSceneNode {
 public:
  CVelmarBSpline() : CVelmarSceneNode(HideGeometryMember::kPresent) {}

  int GetType() const override { return kKindBSpline; }
  CVelmarString GetTypeName() const override { return "BSPLINE"; }
  // Scene node record, the number of control points, each control point, flag. Reading replaces
  // the control points.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // The children's boxes, then, unless the mask has the B-spline bit or the geometry is hidden,
  // the box of the control point positions (valid even when there are none).
  void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) override;
  // A new B-spline in `document` with this name, control points, cached arrays and flag.
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
  void ImportReferences(CVelmarDocument* document, int kindMask) override;

  const std::vector<CVelmarNormal>& GetControlPoints() const { return m_controlPoints; }
  void SetControlPoints(std::vector<CVelmarNormal> points) { m_controlPoints = std::move(points); }
  bool GetFlag() const { return m_flag; }
  void SetFlag(bool flag) { m_flag = flag; }

 private:
  std::vector<CVelmarNormal> m_controlPoints;
  // Room for evaluation data; copied along, never filled.
  std::array<std::vector<double>, 4> m_cachedArrays;
  bool m_flag = false;
};

// A new B-spline without control points in `document` (null: the current document).
CVelmarBSpline* CreateBSpline(CVelmarDocument* document);

}  // namespace Velmar
