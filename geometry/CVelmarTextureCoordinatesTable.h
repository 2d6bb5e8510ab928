#pragma once

#include "geometry/CVelmarBasicTable.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarID.h"

#include <memory>
#include <set>

namespace Velmar {

class CVelmarDocument;

// The texture coordinates of a mesh, one per corner (kind 32), and the set of 3D objects that
// use the table.
class CVelmarTextureCoordinatesTable : public CVelmarEntity {
 public:
  CVelmarTextureCoordinatesTable();
  ~CVelmarTextureCoordinatesTable() override;

  int GetType() const override;
  // Entity record, the element count and each element's u, v, then the owners. Reading replaces
  // the elements.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // Appends (u, v); returns the new index.
  virtual int Add(double u, double v);
  // The entry at the index, or the shared (0, 0) for an index at or beyond Count.
  virtual const CVelmarTextureCoordinate* Get(unsigned index) const;
  virtual int Count() const;
  // Removes the last entry; nothing happens on an empty table.
  virtual void RemoveLast();
  // Releases what only adding needs (the lookup of recent entries that repeats share); adding
  // afterwards still works. For whoever has filled the table.
  void CompleteAdding();
  // Overwrites the entry at the index; an index at or beyond Count changes nothing.
  virtual void Set(unsigned index, double u, double v);
  // Rotates every entry about (0, 0) by the angle in radians.
  virtual void Rotate(double angle);
  // Multiplies every u by su and every v by sv; (1, 1) leaves the table untouched.
  virtual void Scale(double su, double sv);
  // Removes the entity's ID from the owners; a null entity or one not listed changes nothing.
  virtual void RemoveOwner(const CVelmarEntity* owner);
  // Inserts the entity's ID into the owners (once); a null entity changes nothing.
  virtual void AddOwner(const CVelmarEntity* owner);

  const std::set<CVelmarID>& GetOwners() const { return m_owners; }

 private:
  friend CVelmarTextureCoordinatesTable* CopyTextureCoordinatesTable(
      const CVelmarTextureCoordinatesTable* source, CVelmarDocument* document);

  std::unique_ptr<CVelmarBasicTextureCoordinatesTable> m_storage;
  std::set<CVelmarID> m_owners;
};

// A new empty texture-coordinate table added to the document (null: the current document).
CVelmarTextureCoordinatesTable* CreateTextureCoordinatesTable(CVelmarDocument* document);

// A copy of `source` in the document (null: the main document): the same name and entries,
// its own identity and no owners. Returns null when `source` is null.
CVelmarTextureCoordinatesTable* CopyTextureCoordinatesTable(
    const CVelmarTextureCoordinatesTable* source, CVelmarDocument* document);

}  // namespace Velmar
