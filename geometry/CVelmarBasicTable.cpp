#include "geometry/CVelmarBasicTable.h"

namespace Velmar {

template class CVelmarBasicTable<CVelmar3DVertex>;
template class CVelmarBasicTable<CVelmarTextureCoordinate>;

std::unique_ptr<CVelmarBasicVerticesTable> CVelmarBasicVerticesTable::Clone() const {
  auto copy = std::make_unique<CVelmarBasicVerticesTable>();
  for (std::size_t i = 0; i < m_elements.Size(); ++i) {
    copy->Add(m_elements[i]);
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
