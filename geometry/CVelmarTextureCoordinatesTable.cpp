/*
 * Wraps a basic coordinate store behind the entity interface and adds a set of owner IDs,
 * whole-table rotation and scaling, streaming, and free functions that create or copy a table and
 * register it with a document. Most per-entry calls forward straight to the store. The copy
 * function clones the store and Read replaces it with a fresh one.
 */
#include "geometry/CVelmarTextureCoordinatesTable.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarStream.h"

#include <cmath>
#include <cstdint>

namespace Velmar {

CVelmarTextureCoordinatesTable::CVelmarTextureCoordinatesTable()
    : m_storage(std::make_unique<CVelmarBasicTextureCoordinatesTable>()) {}

CVelmarTextureCoordinatesTable::~CVelmarTextureCoordinatesTable() = default;

int CVelmarTextureCoordinatesTable::GetType() const {
  return kKindTextureCoordinatesTable;
}

// Each per-entry call from here to CompleteAdding and Set forwards to the store, so index checks
// and return values come from the store.
int CVelmarTextureCoordinatesTable::Add(double u, double v) {
  return m_storage->Add(CVelmarTextureCoordinate{u, v});
}

const CVelmarTextureCoordinate* CVelmarTextureCoordinatesTable::Get(unsigned index) const {
  return m_storage->Get(index);
}

int CVelmarTextureCoordinatesTable::Count() const {
  return m_storage->Count();
}

void CVelmarTextureCoordinatesTable::RemoveLast() {
  m_storage->RemoveLast();
}

void CVelmarTextureCoordinatesTable::CompleteAdding() {
  m_storage->CompleteAdding();
}

void CVelmarTextureCoordinatesTable::Set(unsigned index, double u, double v) {
  m_storage->Set(index, CVelmarTextureCoordinate{u, v});
}

void CVelmarTextureCoordinatesTable::Rotate(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Rotates counterclockwise about the origin. At angle π/2, (1, 0) becomes about (0, 1) and (0,
  // 1) becomes about (−1, 0); the results are approximate because cos(π/2) is not exactly 0 in
  // floating point.
  m_storage->ChangeAll([&](CVelmarTextureCoordinate& t) {
    t = {t.u * c - t.v * s, t.v * c + t.u * s};
  });
}

void CVelmarTextureCoordinatesTable::Scale(double su, double sv) {
  // The comparison is exact: only factors of exactly 1 skip the pass over the entries.
  if (su == 1.0 && sv == 1.0) {
    return;
  }
  m_storage->ChangeAll([&](CVelmarTextureCoordinate& t) { t = {t.u * su, t.v * sv}; });
}

void CVelmarTextureCoordinatesTable::RemoveOwner(const CVelmarEntity* owner) {
  if (owner != nullptr) {
    // Owners are kept by ID in a set, so adding the same entity twice stores it once, and removing
    // an absent one does nothing.
    m_owners.erase(owner->GetID());
  }
}

void CVelmarTextureCoordinatesTable::AddOwner(const CVelmarEntity* owner) {
  if (owner != nullptr) {
    m_owners.insert(owner->GetID());
  }
}

CVelmarTextureCoordinatesTable* CreateTextureCoordinatesTable(CVelmarDocument* document) {
  auto* table = new CVelmarTextureCoordinatesTable();
  table->AddToDocument(document);
  return table;
}

CVelmarTextureCoordinatesTable* CopyTextureCoordinatesTable(
    const CVelmarTextureCoordinatesTable* source, CVelmarDocument* document) {
  if (source == nullptr) {
    return nullptr;
  }
  if (document == nullptr) {
    // A null target document falls back to the main document. Creation, by contrast, passes the
    // pointer through unchanged.
    document = CVelmarContext::Instance().GetMainDocument();
  }
  auto* copy = new CVelmarTextureCoordinatesTable();
  copy->SetName(source->GetName());
  // The clone replaces the fresh empty store. The owner set is not copied, so the copy starts with
  // no owners.
  copy->m_storage = source->m_storage->Clone();
  copy->AddToDocument(document);
  return copy;
}

bool CVelmarTextureCoordinatesTable::Write(CVelmarStream& stream) {
  // Layout: entity record, entry count, u and v for each entry, then the owner IDs. Read expects
  // the same order.
  const int count = m_storage->Count();
  if (!CVelmarEntity::Write(stream) || !stream.WriteInt(count)) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const CVelmarTextureCoordinate* coordinate = m_storage->Get(static_cast<unsigned>(i));
    if (!stream.WriteDouble(coordinate->u) || !stream.WriteDouble(coordinate->v)) {
      return false;
    }
  }
  return WriteOwnerIDs(stream, m_owners);
}

bool CVelmarTextureCoordinatesTable::Read(CVelmarStream& stream) {
  std::int32_t count = 0;
  if (!CVelmarEntity::Read(stream) || !stream.ReadInt(count)) {
    return false;
  }
  // The old entries are dropped before reading. If the stream fails midway, the table keeps only
  // the entries read so far, and a count of 0 or less gives an empty table.
  m_storage = std::make_unique<CVelmarBasicTextureCoordinatesTable>();
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmarTextureCoordinate coordinate;
    if (!stream.ReadDouble(coordinate.u) || !stream.ReadDouble(coordinate.v)) {
      return false;
    }
    m_storage->Add(coordinate);
  }
  return ReadOwnerIDs(stream, m_owners);
}

}  // namespace Velmar
