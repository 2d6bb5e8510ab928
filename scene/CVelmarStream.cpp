/*
 * Implements the shared sub-record helpers of the stream. Each helper calls the stream's typed
 * primitives in a fixed order and stops at the first one that fails, through `&&`, `std::all_of`
 * or an early return. Each writer has a reader that consumes the same fields in the same order.
 * Reading a UUID applies the context's remapping, and the ID and owner-set readers inherit it
 * through ReadUuid. MeasureRecord runs a record writer against a counting stream to get its
 * length, and SkipBytes consumes a record of known length without parsing it.
 */
#include "scene/CVelmarStream.h"

#include "geometry/CVelmarColor.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarID.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarUuid.h"

#include <algorithm>
#include <array>
#include <climits>

namespace Velmar {

// Asks the process-wide context on every call, so the answer follows whatever read version was set
// last.
bool IsReadVersionAtLeast(int version) {
  return CVelmarContext::Instance().GetReadVersion() >= version;
}

bool WriteVertex(CVelmarStream& stream, const CVelmar3DVertex& vertex) {
  return stream.WriteDouble(vertex.GetX()) && stream.WriteDouble(vertex.GetY()) &&
         stream.WriteDouble(vertex.GetZ());
}

bool ReadVertex(CVelmarStream& stream, CVelmar3DVertex& vertex) {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  // All three doubles go into locals first, so `vertex` is only assigned after every read has
  // succeeded.
  if (!stream.ReadDouble(x) || !stream.ReadDouble(y) || !stream.ReadDouble(z)) {
    return false;
  }
  vertex = CVelmar3DVertex(x, y, z);
  return true;
}

bool WriteMatrix(CVelmarStream& stream, const CVelmarMatrix& matrix) {
  // `std::all_of` stops at the first failed write, so the values after it are not written.
  return std::all_of(matrix.GetValues().begin(), matrix.GetValues().end(),
                     [&stream](double value) { return stream.WriteDouble(value); });
}

bool ReadMatrix(CVelmarStream& stream, CVelmarMatrix& matrix) {
  // The flat index is split into row `element / 4` and column `element % 4`; for example, element
  // 6 is row 1, column 2.
  for (int element = 0; element < 16; ++element) {
    double value = 0.0;
    if (!stream.ReadDouble(value)) {
      return false;
    }
    matrix.Set(element / 4, element % 4, value);
  }
  return true;
}

bool WriteUuid(CVelmarStream& stream, const CVelmarUuid& uuid) {
  return stream.WriteString(uuid.ToString());
}

bool ReadUuid(CVelmarStream& stream, CVelmarUuid& uuid) {
  CVelmarString text;
  if (!stream.ReadString(text)) {
    return false;
  }
  uuid = CVelmarUuid::FromString(text);
  if (!uuid.IsNil()) {
    uuid = CVelmarContext::Instance().RemapUuid(uuid);
  }
  return true;
}

bool WriteID(CVelmarStream& stream, const CVelmarID& id) {
  // Field order is index, document UUID, kind, which ReadID reads back in the same order.
  return stream.WriteInt(id.GetIndex()) && WriteUuid(stream, id.GetDocumentUuid()) &&
         stream.WriteInt(id.GetKind());
}

bool ReadID(CVelmarStream& stream, CVelmarID& id) {
  std::int32_t index = 0;
  CVelmarUuid document;
  std::int32_t kind = 0;
  if (!stream.ReadInt(index) || !ReadUuid(stream, document) || !stream.ReadInt(kind)) {
    return false;
  }
  // `Set` takes its arguments as document, kind, index. It is reached only after all three reads
  // succeed, so a failed read leaves `id` as it was.
  id.Set(document, kind, index);
  return true;
}

bool WriteColor(CVelmarStream& stream, const CVelmarColor& color) {
  return stream.WriteDouble(color.red) && stream.WriteDouble(color.green) &&
         stream.WriteDouble(color.blue) && stream.WriteDouble(color.alpha);
}

bool ReadColor(CVelmarStream& stream, CVelmarColor& color) {
  return stream.ReadDouble(color.red) && stream.ReadDouble(color.green) &&
         stream.ReadDouble(color.blue) && stream.ReadDouble(color.alpha);
}

bool WriteBoundingBox(CVelmarStream& stream, const CVelmarBoundingBox& box) {
  if (!stream.WriteBool(box.isValid) || !WriteVertex(stream, box.minimum) ||
      !WriteVertex(stream, box.maximum)) {
    return false;
  }
  return std::all_of(box.corners.begin(), box.corners.end(),
                     [&stream](const auto& corner) { return WriteVertex(stream, corner); });
}

bool ReadBoundingBox(CVelmarStream& stream, CVelmarBoundingBox& box) {
  if (!stream.ReadBool(box.isValid) || !ReadVertex(stream, box.minimum) ||
      !ReadVertex(stream, box.maximum)) {
    return false;
  }
  return std::all_of(box.corners.begin(), box.corners.end(),
                     [&stream](auto& corner) { return ReadVertex(stream, corner); });
}

std::int32_t MeasureRecord(const CVelmarStream& stream, std::int32_t fallback,
                           const std::function<bool(CVelmarStream&)>& writeRecord) {
  // The record is written into a fresh counting stream rather than into `stream`, so measuring
  // puts nothing into the real output.
  std::unique_ptr<CVelmarStream> measuring = stream.CreateMeasuringStream();
  if (!measuring || !writeRecord(*measuring)) {
    return fallback;
  }
  const std::size_t size = measuring->GetWrittenSize();
  // A length above INT32_MAX cannot fit the 32-bit size field, so it also falls back.
  return size <= static_cast<std::size_t>(INT32_MAX) ? static_cast<std::int32_t>(size) : fallback;
}

bool WriteOwnerIDs(CVelmarStream& stream, const std::set<CVelmarID>& ids) {
  // The count comes from the set's size, which already holds each ID only once.
  if (!stream.WriteInt(static_cast<std::int32_t>(ids.size()))) {
    return false;
  }
  return std::all_of(ids.begin(), ids.end(),
                     [&stream](const CVelmarID& id) { return WriteID(stream, id); });
}

bool ReadOwnerIDs(CVelmarStream& stream, std::set<CVelmarID>& ids) {
  std::int32_t count = 0;
  if (!stream.ReadInt(count)) {
    return false;
  }
  // A negative count runs no iterations and returns true. Duplicate IDs collapse in the set, so
  // `ids` can grow by fewer than `count`.
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmarID id;
    if (!ReadID(stream, id)) {
      return false;
    }
    ids.insert(id);
  }
  return true;
}

bool SkipBytes(CVelmarStream& stream, std::int32_t count) {
  if (count < 0) {
    return false;
  }
  // The fixed 256-byte buffer bounds memory; for example, a count of 600 is read as 256, 256 and
  // 88 bytes.
  std::array<unsigned char, 256> scratch{};
  auto remaining = static_cast<std::size_t>(count);
  while (remaining > 0) {
    const std::size_t piece = std::min(remaining, scratch.size());
    if (!stream.ReadBytes(scratch.data(), piece)) {
      return false;
    }
    remaining -= piece;
  }
  return true;
}

}  // namespace Velmar
