#include "geometry/CVelmarBasicTable.h"

#include <cstring>

namespace Velmar {

template class CVelmarBasicTable<CVelmarTextureCoordinate>;

CVelmarBasicVerticesTable::~CVelmarBasicVerticesTable() = default;

namespace {

// Bit for bit, so that 0 and -0 (and NaN payloads) are kept apart.
bool IsSamePoint(const CVelmarPoint3& a, const CVelmarPoint3& b) {
  return std::memcmp(&a, &b, sizeof(CVelmarPoint3)) == 0;
}

}  // namespace

int CVelmarBasicVerticesTable::AddShared(const CVelmarPoint3& point) {
  if (m_shared.IsEmpty() || !IsSamePoint(m_points[m_points.Size() - 1], point)) {
    m_points.Append(point);
  }
  m_shared.Append(static_cast<std::uint32_t>(m_points.Size() - 1));
  return Count() - 1;
}

void CVelmarBasicVerticesTable::RemoveLast() {
  if (Count() == 0) {
    return;
  }
  if (m_repeats == Repeats::kShared) {
    // Coordinates another element may share stay; a table emptied this way drops them all.
    m_shared.RemoveLast();
    if (m_shared.IsEmpty()) {
      m_points.Clear();
    }
  } else {
    m_points.RemoveLast();
  }
  m_objects.erase(static_cast<unsigned>(Count()));
}

const CVelmar3DVertex* CVelmarBasicVerticesTable::Get(unsigned index) const {
  if (index >= static_cast<unsigned>(Count())) {
    static const CVelmar3DVertex kDefault;
    return &kDefault;
  }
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
  if (m_repeats == Repeats::kShared) {
    if (!IsSamePoint(GetPoint(index), point)) {
      m_points.Append(point);
      m_shared[index] = static_cast<std::uint32_t>(m_points.Size() - 1);
    }
  } else {
    m_points[index] = point;
  }
  const auto made = m_objects.find(index);
  if (made != m_objects.end()) {
    *made->second = CVelmar3DVertex(value.GetX(), value.GetY(), value.GetZ());
  }
}

void CVelmarBasicVerticesTable::Negate() {
  for (std::size_t i = 0; i < m_points.Size(); ++i) {
    CVelmarPoint3& point = m_points[i];
    point = {point.x * -1.0, point.y * -1.0, point.z * -1.0};
  }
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
  for (std::size_t i = 0; i < m_shared.Size(); ++i) {
    copy->m_shared.Append(m_shared[i]);
  }
  return copy;
}

std::unique_ptr<CVelmarBasicTextureCoordinatesTable> CVelmarBasicTextureCoordinatesTable::Clone()
    const {
  auto copy = std::make_unique<CVelmarBasicTextureCoordinatesTable>();
  for (std::size_t i = 0; i < m_elements.Size(); ++i) {
    copy->Add(m_elements[i]);
  }
  return copy;
}

}  // namespace Velmar
