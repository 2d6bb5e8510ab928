#pragma once

#include "geometry/CVelmarBasicTable.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarID.h"

#include <memory>
#include <set>

namespace Velmar {

// Base of the position and normal tables: one CVelmar3DVertex per mesh corner, and the set of
// entities (geometries) that use the table. The elements are stored as plain coordinates: code
// that walks a whole table reads them with GetPoint, and Get makes an element object only for
// the index asked for.
class CVelmar3DVectorsTable : public CVelmarEntity {
 public:
  CVelmar3DVectorsTable();
  ~CVelmar3DVectorsTable() override;

  // Entity record, the element count and each element's x, y, z, then the owners. Reading
  // replaces the elements.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // Appends the vertex and deletes it (a null pointer appends (0, 0, 0)); returns the new index.
  // `vertex` must come from new and must not be used after the call.
  virtual int Add(CVelmar3DVertex* vertex);
  // Appends (x, y, z); returns the new index.
  virtual int Add(double x, double y, double z);
  // The entry at the index, or the shared (0, 0, 0) for an index at or beyond Count.
  virtual const CVelmar3DVertex* Get(unsigned index) const;
  // The coordinates of the entry at the index, or (0, 0, 0) for an index at or beyond Count.
  CVelmarPoint3 GetPoint(unsigned index) const { return m_storage->GetPoint(index); }
  virtual int Count() const;
  // Removes the last entry; nothing happens on an empty table.
  virtual void RemoveLast();
  // Releases what only adding needs (the lookup of recent entries that repeats share); adding
  // afterwards still works. For whoever has filled the table.
  void CompleteAdding() { m_storage->CompleteAdding(); }
  // Overwrites the entry at the index; an index at or beyond Count changes nothing.
  virtual void Set(unsigned index, const CVelmar3DVertex& vertex);
  // Removes the entity's ID from the owners; a null entity or one not listed changes nothing.
  virtual void RemoveOwner(const CVelmarEntity* owner);
  // Inserts the entity's ID into the owners (once); a null entity changes nothing.
  virtual void AddOwner(const CVelmarEntity* owner);

  const std::set<CVelmarID>& GetOwners() const { return m_owners; }

 protected:
  // For tables whose storage keeps repeated elements another way.
  explicit CVelmar3DVectorsTable(CVelmarBasicVerticesTable::Repeats repeats);

  std::set<CVelmarID> m_owners;
  std::unique_ptr<CVelmarBasicVerticesTable> m_storage;
};

}  // namespace Velmar
