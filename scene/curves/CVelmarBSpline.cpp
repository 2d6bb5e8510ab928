/*
 * Streams, bounds and copies a curve node held as a list of control points with a flag. Read fills
 * a local list and moves it in only after every point has been read, so a failed point read leaves
 * the old points in place. GetBoundingBoxes adds the box of those points after the children's
 * boxes.
 */
#include "scene/curves/CVelmarBSpline.h"

#include "scene/CVelmarStream.h"

#include <cstdint>
#include <utility>

namespace Velmar {

bool CVelmarBSpline::Write(CVelmarStream& stream) {
  if (!CVelmarSceneNode::Write(stream) ||
      !stream.WriteInt(static_cast<std::int32_t>(m_controlPoints.size()))) {
    return false;
  }
  for (const CVelmarNormal& point : m_controlPoints) {
    if (!point.Write(stream)) {
      return false;
    }
  }
  return stream.WriteBool(m_flag);
}

bool CVelmarBSpline::Read(CVelmarStream& stream) {
  std::int32_t count = 0;
  if (!CVelmarSceneNode::Read(stream) || !stream.ReadInt(count)) {
    return false;
  }
  // Points are added as they are read, so a corrupt count ends with the stream's content.
  std::vector<CVelmarNormal> points;
  // A zero or negative count reads no points and leaves the list empty.
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmarNormal point;
    if (!point.Read(stream)) {
      return false;
    }
    points.push_back(point);
  }
  m_controlPoints = std::move(points);
  return stream.ReadBool(m_flag);
}

void CVelmarBSpline::GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) {
  CVelmarSceneNode::GetBoundingBoxes(boxes, exclusionMask);
  if ((exclusionMask & kKindBSpline) != 0 || IsGeometryHidden()) {
    return;
  }
  CVelmarBoundingBox box;
  // Only the positions count; the directions of the points do not widen the box.
  for (const CVelmarNormal& point : m_controlPoints) {
    box.Extend(point.GetPoint());
  }
  box.UpdateCorners();
  box.isValid = true;
  boxes.push_back(box);
}

CVelmarSceneNode* CVelmarBSpline::CreateCopy(CVelmarDocument* document, bool /*deep*/) {
  CVelmarBSpline* copy = CreateBSpline(document);
  copy->m_controlPoints = m_controlPoints;
  copy->m_cachedArrays = m_cachedArrays;
  copy->m_flag = m_flag;
  copy->SetName(GetName());
  return copy;
}

void CVelmarBSpline::ImportReferences(CVelmarDocument* /*document*/, int /*kindMask*/) {}

CVelmarBSpline* CreateBSpline(CVelmarDocument* document) {
  auto* spline = new CVelmarBSpline();
  spline->AddToDocument(document);
  return spline;
}

}  // namespace Velmar
