/*
 * Implements the vertex and texture-coordinate storages out of line. Vertex coordinates live in
 * m_points or m_shared by repeats mode, and m_objects caches by index the element objects Get has
 * made, which removal, Set and Negate keep in step.
 */
#include "geometry/CVelmarBasicTable.h"

namespace Velmar {

// Compiles the template's members here; the header's extern declaration keeps other files from
// doing so.
template class CVelmarBasicTable<CVelmarTextureCoordinate>;

CVelmarBasicVerticesTable::~CVelmarBasicVerticesTable() = default;

void CVelmarBasicVerticesTable::RemoveLast() {
  if (Count() == 0) {
    return;
  }
  if (m_repeats != Repeats::kStored) {
    m_shared.RemoveLast();
  } else {
    m_points.RemoveLast();
  }
  // After the removal Count equals the removed index: from 5 elements Count becomes 4 and the
  // cached object with key 4 goes.
  m_objects.erase(static_cast<unsigned>(Count()));
}

const CVelmar3DVertex* CVelmarBasicVerticesTable::Get(unsigned index) const {
  if (index >= static_cast<unsigned>(Count())) {
    static const CVelmar3DVertex kDefault;
    return &kDefault;
  }
  // The mutable map's lookup inserts an empty slot on first request, which is filled here.
  std::unique_ptr<CVelmar3DVertex>& object = m_objects[index];
  if (!object) {
    const CVelmarPoint3 point = GetPoint(index);
    object = std::make_unique<CVelmar3DVertex>(point.x, point.y, point.z);
  }
  return object.get();
}

void CVelmarBasicVerticesTable::Set(unsigned index, const CVelmar3DVertex& value) {
  if (index >= static_cast<unsigned>(Count())) {
    return;
  }
  const CVelmarPoint3 point{value.GetX(), value.GetY(), value.GetZ()};
  if (m_repeats != Repeats::kStored) {
    m_shared.Set(index, point);
  } else {
    m_points[index] = point;
  }
  // Only objects already handed out are overwritten in place, which is why earlier pointers follow
  // Set.
  const auto made = m_objects.find(index);
  if (made != m_objects.end()) {
    *made->second = CVelmar3DVertex(value.GetX(), value.GetY(), value.GetZ());
  }
}

void CVelmarBasicVerticesTable::Negate() {
  const auto negate = [](CVelmarPoint3& point) {
    point = {point.x * -1.0, point.y * -1.0, point.z * -1.0};
  };
  for (std::size_t i = 0; i < m_points.Size(); ++i) {
    negate(m_points[i]);
  }
  // Each distinct shared value is negated once, and with it every element that shares it.
  m_shared.ChangeValues(negate);
  for (auto& [index, object] : m_objects) {
    const CVelmarPoint3 point = GetPoint(index);
    *object = CVelmar3DVertex(point.x, point.y, point.z);
  }
}

std::unique_ptr<CVelmarBasicVerticesTable> CVelmarBasicVerticesTable::Clone() const {
  auto copy = std::make_unique<CVelmarBasicVerticesTable>(m_repeats);
  for (std::size_t i = 0; i < m_points.Size(); ++i) {
    copy->m_points.Append(m_points[i]);
  }
  // Appending again rebuilds sharing in the copy; element objects are not copied but made anew on
  // request.
  copy->m_shared.AppendAll(m_shared);
  return copy;
}

std::unique_ptr<CVelmarBasicTextureCoordinatesTable> CVelmarBasicTextureCoordinatesTable::Clone()
    const {
  auto copy = std::make_unique<CVelmarBasicTextureCoordinatesTable>();
  copy->m_elements.AppendAll(m_elements);
  return copy;
}

}  // namespace Velmar
