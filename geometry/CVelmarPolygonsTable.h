#pragma once

#include "geometry/CVelmarChunkedArray.h"
#include "geometry/CVelmarIndexList.h"
#include "scene/CVelmarEntity.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Velmar {

class CVelmarDocument;

// One face of a mesh: corner indices into the parallel position, normal and texture-coordinate
// tables. `indices` is what every reader uses; `count` is kept by whoever fills the polygon and
// is what the stream record uses.
struct CVelmarPolygon {
  CVelmarIndexList indices;
  std::uint8_t flag = 0;
  std::int32_t attribute1 = 0;
  std::int32_t attribute2 = 0;
  std::int32_t count = 0;
};

// The faces of a mesh (kind 16), in insertion order.
class CVelmarPolygonsTable : public CVelmarEntity {
 public:
  CVelmarPolygonsTable();
  ~CVelmarPolygonsTable() override;

  int GetType() const override;
  // Entity record, the polygon count, per polygon its flag, attributes, count and that many
  // indices, then whether quads were split. Reading appends the polygons read.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // Appends a polygon with indices (0, 0, 0) and count 0 for the caller to fill; the pointer
  // stays valid as long as the table.
  virtual CVelmarPolygon* AddPolygon(std::uint8_t flag, std::int32_t attribute1,
                                     std::int32_t attribute2);
  // Appends (i0, i1, i2) with count 3; returns the polygon's index.
  virtual int AddTriangle(std::int32_t i0, std::int32_t i1, std::int32_t i2, std::uint8_t flag,
                          std::int32_t attribute1, std::int32_t attribute2);
  // Appends the n given indices with count n; returns the polygon's index. `indices` may be
  // null only when n is 0; a negative n counts as 0.
  virtual int AddPolygonFromList(const std::int32_t* indices, int n, std::uint8_t flag,
                                 std::int32_t attribute1, std::int32_t attribute2);
  // Null for an index at or beyond PolygonCount.
  virtual CVelmarPolygon* GetPolygon(unsigned index);
  virtual const CVelmarPolygon* GetPolygon(unsigned index) const;
  virtual int PolygonCount() const;
  // Sets the first three indices of the polygon from a list of at most three values (missing
  // values are 0). A longer list, a missing polygon or a polygon with fewer than three indices
  // changes nothing.
  virtual void SetTriangle(unsigned polygonIndex, std::span<const std::int32_t> values);

  // Once per table: appends the triangle (c0, c3, c2) for every four-corner polygon, keeping the
  // quad itself, so that (c0, c1, c2) and (c0, c3, c2) cover it.
  void SplitQuads();
  bool AreQuadsSplit() const { return m_quadsSplit; }
  // The ascending set of corner indices that some polygon uses.
  std::vector<std::int32_t> GetUsedIndices() const;

 private:
  CVelmarChunkedArray<CVelmarPolygon> m_polygons;
  bool m_quadsSplit = false;
};

// A new empty polygon table added to the document (null: the current document).
CVelmarPolygonsTable* CreatePolygonsTable(CVelmarDocument* document);

}  // namespace Velmar
