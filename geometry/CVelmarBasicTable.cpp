#include "geometry/CVelmarBasicTable.h"

namespace Velmar {

template class CVelmarBasicTable<CVelmarTextureCoordinate>;

CVelmarBasicVerticesTable::~CVelmarBasicVerticesTable() = default;

void CVelmarBasicVerticesTable::RemoveLast() {
  if (m_points.IsEmpty()) {
    return;
  }
  m_points.RemoveLast();
  m_objects.erase(static_cast<unsigned>(m_points.Size()));
}

const CVelmar3DVertex* CVelmarBasicVerticesTable::Get(unsigned index) const {
  if (index >= m_points.Size()) {
    static const CVelmar3DVertex kDefault;
    return &kDefault;
  }
  std::unique_ptr<CVelmar3DVertex>& object = m_objects[index];
  if (!object) {
    const CVelmarPoint3& point = m_points[index];
    object = std::make_unique<CVelmar3DVertex>(point.x, point.y, point.z);
  }
  return object.get();
}

void CVelmarBasicVerticesTable::Set(unsigned index, const CVelmar3DVertex& value) {
  if (index >= m_points.Size()) {
    return;
  }
  m_points[index] = CVelmarPoint3{value.GetX(), value.GetY(), value.GetZ()};
  const auto made = m_objects.find(index);
  if (made != m_objects.end()) {
    *made->second = CVelmar3DVertex(value.GetX(), value.GetY(), value.GetZ());
  }
}

std::unique_ptr<CVelmarBasicVerticesTable> CVelmarBasicVerticesTable::Clone() const {
  auto copy = std::make_unique<CVelmarBasicVerticesTable>();
  for (std::size_t i = 0; i < m_points.Size(); ++i) {
    copy->Add(m_points[i]);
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
