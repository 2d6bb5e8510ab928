#include "geometry/CVelmar3DVectorsTable.h"

namespace Velmar {

CVelmar3DVectorsTable::CVelmar3DVectorsTable()
    : m_storage(std::make_unique<CVelmarBasicVerticesTable>()) {}

CVelmar3DVectorsTable::~CVelmar3DVectorsTable() = default;

int CVelmar3DVectorsTable::Add(CVelmar3DVertex* vertex) {
  const std::unique_ptr<CVelmar3DVertex> owned(vertex);
  return m_storage->Add(owned ? *owned : CVelmar3DVertex());
}

int CVelmar3DVectorsTable::Add(double x, double y, double z) {
  return m_storage->Add(CVelmar3DVertex(x, y, z));
}

const CVelmar3DVertex* CVelmar3DVectorsTable::Get(unsigned index) const {
  return m_storage->Get(index);
}

int CVelmar3DVectorsTable::Count() const {
  return m_storage->Count();
}

void CVelmar3DVectorsTable::RemoveLast() {
  m_storage->RemoveLast();
}

void CVelmar3DVectorsTable::Set(unsigned index, const CVelmar3DVertex& vertex) {
  m_storage->Set(index, vertex);
}

void CVelmar3DVectorsTable::RemoveOwner(const CVelmarEntity* owner) {
  if (owner != nullptr) {
    m_owners.erase(owner->GetID());
  }
}

void CVelmar3DVectorsTable::AddOwner(const CVelmarEntity* owner) {
  if (owner != nullptr) {
    m_owners.insert(owner->GetID());
  }
}

}  // namespace Velmar
