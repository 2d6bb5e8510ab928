#pragma once

#include "scene/CVelmarString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace Velmar {

class CVelmar3DVertex;
struct CVelmarBoundingBox;
struct CVelmarColor;
class CVelmarID;
class CVelmarMatrix;
class CVelmarUuid;

// The typed stream through which every scene object writes and reads its record. Every operation
// returns false when it fails; records stop at the first failure. The system provides no concrete
// stream: loaders and savers bring their own, and set the read version on the context before the
// first Read.
class CVelmarStream {
 public:
  virtual ~CVelmarStream() = default;

  virtual bool WriteInt(std::int32_t value) = 0;
  virtual bool WriteBool(bool value) = 0;
  virtual bool WriteDouble(double value) = 0;
  virtual bool WriteString(CVelmarString value) = 0;
  virtual bool ReadInt(std::int32_t& value) = 0;
  virtual bool ReadBool(bool& value) = 0;
  virtual bool ReadDouble(double& value) = 0;
  virtual bool ReadString(CVelmarString& value) = 0;
  // Reads and consumes exactly `count` raw bytes into `buffer` (which holds at least `count`).
  virtual bool ReadBytes(void* buffer, std::size_t count) = 0;

  // A new, empty stream with this stream's encoding that writes nowhere but counts the bytes it
  // is given (GetWrittenSize). Records with a size field use it to store their real length. The
  // default, for streams that cannot tell their encoded sizes, is null.
  virtual std::unique_ptr<CVelmarStream> CreateMeasuringStream() const { return nullptr; }
  // The number of bytes written so far; 0 unless the stream measures.
  virtual std::size_t GetWrittenSize() const { return 0; }

 protected:
  CVelmarStream() = default;
  CVelmarStream(const CVelmarStream&) = default;
  CVelmarStream& operator=(const CVelmarStream&) = default;
};

// Format versions from which a reader expects the fields added in them.
inline constexpr int kVersionNodeMatrix = 10001;
inline constexpr int kVersionSecondTransformMatrix = 10009;
inline constexpr int kVersionHideGeometry = 10012;
inline constexpr int kVersionAllTransformUsers = 10015;
inline constexpr int kVersionBehaviors = 10016;
inline constexpr int kVersionDataMembersRecord = 10022;
inline constexpr int kVersionHelpers = 10026;
// Before this version a list of strings followed the type-object flag.
inline constexpr int kVersionWithoutLegacyStrings = 10027;

// Whether the data being read (CVelmarContext's read version) is at least `version`.
bool IsReadVersionAtLeast(int version);

// Sub-records shared by the records of many classes.

// x, y, z.
bool WriteVertex(CVelmarStream& stream, const CVelmar3DVertex& vertex);
bool ReadVertex(CVelmarStream& stream, CVelmar3DVertex& vertex);
// 16 doubles, row by row.
bool WriteMatrix(CVelmarStream& stream, const CVelmarMatrix& matrix);
bool ReadMatrix(CVelmarStream& stream, CVelmarMatrix& matrix);
// The 36-character lowercase text form.
bool WriteUuid(CVelmarStream& stream, const CVelmarUuid& uuid);
// Parses the text form; a UUID that is not nil is replaced by its remapped UUID (see
// CVelmarContext::RemapUuid), so that data read twice never collides with what is loaded.
bool ReadUuid(CVelmarStream& stream, CVelmarUuid& uuid);
// Index, document UUID, kind.
bool WriteID(CVelmarStream& stream, const CVelmarID& id);
// The ID is left unresolved (no cached target); its document UUID is remapped as by ReadUuid.
// On failure the ID keeps its previous value.
bool ReadID(CVelmarStream& stream, CVelmarID& id);
// Red, green, blue, alpha.
bool WriteColor(CVelmarStream& stream, const CVelmarColor& color);
bool ReadColor(CVelmarStream& stream, CVelmarColor& color);
// Valid flag, min, max, the 8 corners.
bool WriteBoundingBox(CVelmarStream& stream, const CVelmarBoundingBox& box);
bool ReadBoundingBox(CVelmarStream& stream, CVelmarBoundingBox& box);
// The byte length that `writeRecord` produces in `stream`'s encoding, for the size field in front
// of a record; `fallback` when the stream cannot measure or the record cannot be written.
std::int32_t MeasureRecord(const CVelmarStream& stream, std::int32_t fallback,
                           const std::function<bool(CVelmarStream&)>& writeRecord);
// The number of IDs, then each ID in set order.
bool WriteOwnerIDs(CVelmarStream& stream, const std::set<CVelmarID>& ids);
// Inserts each ID read into `ids` (unresolved).
bool ReadOwnerIDs(CVelmarStream& stream, std::set<CVelmarID>& ids);
// Consumes `count` bytes in fixed-size pieces, so that a corrupt count cannot make the reader
// allocate. False for a negative count or when the stream runs out.
bool SkipBytes(CVelmarStream& stream, std::int32_t count);

}  // namespace Velmar
