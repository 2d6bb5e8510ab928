#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "skpreader/ByteReader.h"
#include "skpreader/Status.h"

namespace skp {

// The classes of the classic object stream that the parser knows how to
// consume. Any other class name met in the stream is kUndecoded: without
// length prefixes its objects cannot be read, only left out where the stream
// verifiably goes on behind them.
enum class ClassicClass : std::uint8_t {
  kUnknown,
  kUndecoded,
  kVersionMap,
  kArcCurve,
  kAttributeContainer,
  kAttributeNamed,
  kCamera,
  kComponentDefinition,
  kComponentInstance,
  kConstructionLine,
  kConstructionPoint,
  kCurve,
  kCustomLineStyle,
  kDib,
  kDimensionLinear,
  kDimensionRadial,
  kEdge,
  kEdgeUse,
  kFace,
  kFaceTextureCoords,
  kGroup,
  kImage,
  kLayer,
  kLayerGroup,
  kLoop,
  kMaterial,
  kRelationship,
  kSectionPlane,
  kSkFont,
  kText,
  kThumbnail,
  kVertex,
};

// kUnknown for names the parser does not read.
ClassicClass ClassicClassFromName(std::string_view name);
std::string_view ClassicClassName(ClassicClass type);

// A class declared in the stream whose layout this reader does not know.
struct UndecodedClass {
  std::string name;
  std::uint16_t schema = 0;
};

// A class record (FF FF, u16 schema, u16 name length, the ASCII name) found
// among raw bytes.
struct ClassicClassRecord {
  std::size_t offset = 0;  // of the FF FF
  std::uint16_t schema = 0;
  std::string_view name;  // a view of the bytes searched
};

// The first class record that starts at or after from, ends at or before to
// and whose name accept takes. The one search for class records in raw
// bytes: finding where the walk starts, and what bytes left out declare.
std::optional<ClassicClassRecord> FindClassRecord(
    std::span<const std::byte> bytes, std::size_t from, std::size_t to,
    const std::function<bool(std::string_view)>& accept);

// What one object-pointer position of the stream holds.
struct ClassicTag {
  enum class Kind : std::uint8_t {
    kNull,
    kNew,        // a new object whose body follows; walkIndex is its slot
    kReference,  // an object serialized earlier; fileSlot says which
  };
  Kind kind = Kind::kNull;
  ClassicClass type = ClassicClass::kUnknown;  // kNew only
  std::uint32_t walkIndex = 0;                 // kNew only
  std::uint32_t fileSlot = 0;                  // kReference only
  std::uint64_t offset = 0;                    // where the tag starts
};

// Where an object reference leads.
struct ClassicTarget {
  enum class Kind : std::uint8_t {
    kWalked,    // an object read by this walk: walkIndex is valid
    kPreWalk,   // an object in the part of the stream before the walk start
    kUnplaced,  // the walk base is not known yet
  };
  Kind kind = Kind::kUnplaced;
  std::uint32_t walkIndex = 0;
  ClassicClass type = ClassicClass::kUnknown;
};

// The object-pointer layer of the classic stream (an MFC archive): tags for
// new classes, new objects of known classes and back-references, with one
// store map numbered from 1 for the whole file.
//
// The walk does not start at the beginning of the stream (the document
// header region before the material manager is not decoded), so the file
// slot of the first walked entry, the base, is unknown at first. Walked
// entries are numbered from 0 in walk order; the base is learnt from the
// first reference whose target is certain (see Calibrate) and from then on
// file slot = base + walk index. Classes declared before the walk start are
// learnt from the class the position requires.
class ClassicStream {
 public:
  // reader: its bytes must outlive the stream.
  explicit ClassicStream(ByteReader reader);

  ByteReader& GetReader() { return m_reader; }
  const ByteReader& GetReader() const { return m_reader; }
  std::uint64_t GetOffset() const { return m_reader.GetOffset(); }

  // Reads one object pointer. expected: the class this position holds, used
  // to learn classes declared before the walk start and to calibrate the
  // base; kUnknown where several classes may appear. A new class outside the
  // known set takes its slots as any other and gives a kUndecoded object.
  Result<ClassicTag> ReadTag(ClassicClass expected);

  // Peeks the class of the next tag without moving: kUnknown for null tags,
  // back-references and classes not yet known. Escaped class references
  // count as class references.
  ClassicClass PeekNewObjectClass();

  // Where a back-reference leads. Fails for slots beyond the last object
  // read (references never point forward) and for class slots.
  Result<ClassicTarget> Resolve(std::uint32_t fileSlot) const;

  // The walked object at walkIndex; its class.
  ClassicClass GetWalkedClass(std::uint32_t walkIndex) const;

  // Fixes the base from a reference known to lead to the walked object at
  // walkIndex. Fails when that contradicts what is known already.
  Status Calibrate(std::uint32_t fileSlot, std::uint32_t walkIndex);
  bool IsCalibrated() const { return m_base.has_value(); }

  // The class of the last kUndecoded tag read, as declared (valid until the
  // next Rewind); null before one.
  const UndecodedClass* GetLastUndecoded() const { return m_lastUndecoded; }

  // The class that the class slot classSlot holds, as far as the walk knows
  // it: kUnknown for slots that are no class or that it has not learnt.
  ClassicClass GetClassOfSlot(std::uint32_t classSlot) const;

  // The walk index of the first object of type in walk order, if any.
  std::optional<std::uint32_t> FindFirstObject(ClassicClass type) const;
  std::size_t GetObjectCount(ClassicClass type) const;
  // Objects read so far per class; slots taken without an object read
  // (unwritten or skipped) count under kUnknown.
  std::map<ClassicClass, std::size_t> CountObjects() const;

  // kCorrupt at the current offset or at offset.
  Status Error(const std::string& message) const;
  Status ErrorAt(std::uint64_t offset, const std::string& message) const;

  // Takes a store-map slot for an entry of bytes the walk left out, which
  // may have been an object or a class declaration: a later class reference
  // to it learns its class from the position, as for classes declared
  // before the walk start.
  void AddSkippedEntry() { m_entries.push_back({false, ClassicClass::kUnknown, true}); }

  // The size of the store map: every class and object read by the walk.
  std::size_t GetWalkedCount() const { return m_entries.size(); }

  // A point of the walk to come back to: the read position and what the
  // store map held. Taking one is cheap (a few counters).
  struct Mark {
    std::size_t position = 0;
    std::size_t entries = 0;
    std::size_t preWalkClasses = 0;
    std::size_t walkedClasses = 0;
    bool isCalibrated = false;
  };
  Mark GetMark() const {
    return {m_reader.GetPosition(), m_entries.size(), m_preWalkOrder.size(), m_walkedOrder.size(),
            m_base.has_value()};
  }
  // Forgets everything learnt after mark and reads on from its position.
  void Rewind(const Mark& mark);

 private:
  struct Entry {
    bool isClass = false;
    ClassicClass type = ClassicClass::kUnknown;
    bool isSkipped = false;  // added by AddSkippedEntry, whatever it learnt since
  };

  Result<ClassicClass> ResolveClassSlot(std::uint32_t classSlot, ClassicClass expected,
                                        std::uint64_t offset);
  std::uint32_t AddObject(ClassicClass type);

  ByteReader m_reader;
  std::vector<Entry> m_entries;
  std::optional<std::uint32_t> m_base;
  // Classes declared before the walk start, by file slot.
  std::map<std::uint32_t, ClassicClass> m_preWalkClasses;
  // Walk index of each class declared in the walk.
  std::map<ClassicClass, std::uint32_t> m_walkedClasses;
  // The keys of both maps in the order they were learnt, for Rewind.
  std::vector<std::uint32_t> m_preWalkOrder;
  std::vector<ClassicClass> m_walkedOrder;
  // Classes without a known layout, by the walk index of their declaration.
  std::map<std::uint32_t, UndecodedClass> m_undecodedClasses;
  const UndecodedClass* m_lastUndecoded = nullptr;
};

}  // namespace skp
