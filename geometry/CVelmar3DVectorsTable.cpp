/*
 * Keeps a position or normal table's corners in a CVelmarBasicVerticesTable and the IDs of the
 * entities that use the table in an ordered set. The stream record walks the elements by index
 * through GetPoint, so writing never makes element objects, and Read builds new storage before
 * refilling it.
 */
#include "geometry/CVelmar3DVectorsTable.h"

#include "scene/CVelmarStream.h"

#include <cstdint>

namespace Velmar {

// Shares repeated corners only past the first CVelmarBasicVerticesTable::kSmallTable elements.
CVelmar3DVectorsTable::CVelmar3DVectorsTable()
    : m_storage(std::make_unique<CVelmarBasicVerticesTable>(
          CVelmarBasicVerticesTable::Repeats::kSharedWhenLarge)) {}

CVelmar3DVectorsTable::CVelmar3DVectorsTable(CVelmarBasicVerticesTable::Repeats repeats)
    : m_storage(std::make_unique<CVelmarBasicVerticesTable>(repeats)) {}

CVelmar3DVectorsTable::~CVelmar3DVectorsTable() = default;

int CVelmar3DVectorsTable::Add(CVelmar3DVertex* vertex) {
  // Wrapping the pointer first deletes the vertex however the call ends; only its coordinates go
  // into storage.
  const std::unique_ptr<CVelmar3DVertex> owned(vertex);
  return owned ? m_storage->Add(*owned) : m_storage->Add(CVelmarPoint3{});
}

int CVelmar3DVectorsTable::Add(double x, double y, double z) {
  return m_storage->Add(CVelmarPoint3{x, y, z});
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

bool CVelmar3DVectorsTable::Write(CVelmarStream& stream) {
  const int count = m_storage->Count();
  if (!CVelmarEntity::Write(stream) || !stream.WriteInt(count)) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const CVelmarPoint3 point = m_storage->GetPoint(static_cast<unsigned>(i));
    if (!WriteVertex(stream, CVelmar3DVertex(point.x, point.y, point.z))) {
      return false;
    }
  }
  return WriteOwnerIDs(stream, m_owners);
}

bool CVelmar3DVectorsTable::Read(CVelmarStream& stream) {
  std::int32_t count = 0;
  if (!CVelmarEntity::Read(stream) || !stream.ReadInt(count)) {
    return false;
  }
  // Elements are added as they are read, so a corrupt count ends with the stream's content.
  m_storage = std::make_unique<CVelmarBasicVerticesTable>(m_storage->GetRepeats());
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmar3DVertex vertex;
    if (!ReadVertex(stream, vertex)) {
      return false;
    }
    m_storage->Add(vertex);
  }
  return ReadOwnerIDs(stream, m_owners);
}

}  // namespace Velmar
