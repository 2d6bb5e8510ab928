#include "skpreader/ClassicParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "skpreader/ByteReader.h"
#include "skpreader/ClassicLayout.h"
#include "skpreader/ClassicStream.h"
#include "skpreader/Text.h"

namespace skp {
namespace {

// Nesting of object bodies inside object bodies (a face holds loops, a loop
// edge uses, an edge use an edge, an edge vertices; an instance can hold its
// definition inline). Real files stay far below.
constexpr int kMaxObjectDepth = 256;
// Component definitions written inline inside other definitions.
constexpr int kMaxDefinitionDepth = 64;
// Plausibility caps on counts; beyond them the stream is out of step.
constexpr std::uint32_t kMaxLoopsPerFace = 10000;
constexpr std::uint32_t kMaxEntities = 5000000;
constexpr std::uint32_t kMaxDefinitions = 1000000;
constexpr std::uint32_t kMaxLayers = 100000;
constexpr std::uint32_t kMaxMaterials = 100000;
constexpr std::uint32_t kMaxRelationships = 100000;
constexpr std::uint32_t kMaxAttributeArray = 100000;
constexpr int kMaxAttributeDepth = 16;
// The stream's version header is "{major.minor.build}". Classic streams were
// written by SketchUp 3 to 8 and 2013 to 2020; one 2021 build still wrote
// them. Majors 9 to 12 were never used.
constexpr int kFirstMajor = 3;
constexpr int kLastMajor = 21;

constexpr std::array<std::byte, 3> kTextMarker{std::byte{0xFF}, std::byte{0xFE}, std::byte{0xFF}};

// A pointer position as read: nothing, an object read by the walk (by walk
// index) or a back-reference (by file slot, resolved when the walk ends).
struct ObjectRef {
  enum class Kind : std::uint8_t { kNull, kWalked, kFile };
  Kind kind = Kind::kNull;
  std::uint32_t value = 0;

  bool IsNull() const { return kind == Kind::kNull; }
};

struct DrawingElement {
  ObjectRef material;
  ObjectRef layer;
  bool isHidden = false;
};

struct PendingEdge {
  ObjectRef start;
  ObjectRef end;
};

struct PendingEdgeUse {
  ObjectRef edge;
  bool isReversed = false;
};

struct PendingFace {
  std::vector<ObjectRef> loops;
  Vec3 normal;
  DrawingElement element;
  ObjectRef frontMaterial;  // SketchUp 3 keeps it in the preamble pointer
  ObjectRef backMaterial;
  ObjectRef attributes;
};

struct PendingInstance {
  ClassicClass type = ClassicClass::kComponentInstance;
  ObjectRef definition;
  std::array<double, 13> placement{};
  DrawingElement element;
  std::string name;
};

struct PendingDefinition {
  std::string name;
  std::vector<ObjectRef> items;
};

struct PendingMaterial {
  Material material;
  ObjectRef dib;                           // the image object (SketchUp 6 and later)
  std::span<const std::byte> inlineImage;  // written inline (SketchUp 3 to 5)
};

// How a material's texture holds its image, by the CTexture schema of the
// version map: SketchUp 3 and 4 write the image bare (kind, length, bytes),
// SketchUp 5 (schema 4) puts a presence byte in front of it, and from
// SketchUp 6 (schema 6) the texture is an entity whose image is a CDib
// object shared between materials.
enum class TextureLayout : std::uint8_t { kBareImage, kFlaggedImage, kImageObject };

struct FacePlacements {
  TexturePlacement front;
  TexturePlacement back;
};

std::string ToUtf8(const std::u16string& text) {
  return Utf16ToUtf8(text);
}

bool IsEntityClass(ClassicClass type) {
  switch (type) {
    case ClassicClass::kEdge:
    case ClassicClass::kFace:
    case ClassicClass::kComponentInstance:
    case ClassicClass::kGroup:
    case ClassicClass::kImage:
    case ClassicClass::kConstructionLine:
    case ClassicClass::kConstructionPoint:
    case ClassicClass::kDimensionLinear:
    case ClassicClass::kSectionPlane:
    case ClassicClass::kText:
    case ClassicClass::kCurve:
    case ClassicClass::kArcCurve:
      return true;
    default:
      return false;
  }
}

bool IsFinite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class ClassicParser {
 public:
  ClassicParser(std::span<const std::byte> bytes, const FileHeader& header)
      : m_bytes(bytes), m_header(header), m_stream(ByteReader(bytes)) {}

  Result<Model> Parse();

 private:
  // Layout of the header region.
  Status ReadVersionMap();
  std::optional<std::size_t> FindClassDeclaration(std::string_view name, std::size_t from) const;
  void ReadModelCamera(std::size_t declaration);

  // Objects.
  Result<ObjectRef> ReadObject(ClassicClass expected);
  Status ReadBody(ClassicClass type, std::uint32_t walkIndex);
  Result<ObjectRef> ReadPreamble(bool hasAttributePointer);
  Status SkipPersistentId();
  Result<DrawingElement> ReadDrawingElement();
  Result<std::string> ReadText();
  Result<double> ReadF64();
  Result<Vec3> ReadVec3();
  Status Skip(std::size_t count);
  // A byte that must be 0 or 1.
  Result<bool> ReadFlag(std::string_view what);
  bool IsTextMarkerAt(std::size_t position) const;
  void SetPayload(std::uint32_t walkIndex, std::size_t payload);

  Status ReadVertex(std::uint32_t walkIndex);
  Status ReadEdge(std::uint32_t walkIndex);
  Status ReadCurve();
  Status ReadArcCurve();
  Status ReadLoop(std::uint32_t walkIndex);
  Status ReadEdgeUse(std::uint32_t walkIndex);
  Status ReadFace(std::uint32_t walkIndex);
  Status ReadAttributeContainer(std::uint32_t walkIndex);
  Status ReadAttributeNamed();
  Status ReadAttributeValue(std::uint8_t type, int depth);
  Status ReadFaceTextureCoords(std::uint32_t walkIndex);
  Status ReadDib(std::uint32_t walkIndex);
  Status ReadMaterial(std::uint32_t walkIndex);
  Status ReadMaterialBody(PendingMaterial& pending);
  Status ReadTextureBlock(PendingMaterial& pending);
  Status ReadLayer(std::uint32_t walkIndex);
  Status ReadComponentDefinition(std::uint32_t walkIndex);
  Status ReadThumbnail();
  Status ReadCamera(std::optional<Camera>* camera);
  Status ReadInstance(ClassicClass type, std::uint32_t walkIndex);
  Status ReadRelationship();
  Status ReadConstructionPoint();
  Status ReadConstructionLine();
  Status ReadSectionPlane();
  Status ReadSkFont();
  Status ReadCustomLineStyle();
  Status ReadConnectionPoint();
  Status ReadDimensionLinear();
  Status ReadTextNote();

  // Lists.
  Result<std::uint32_t> ReadCount(std::uint32_t cap, std::size_t minimumItemSize,
                                  std::string_view what);
  Status ReadEntityList(std::vector<ObjectRef>& items);
  Status ReadLayerList(std::uint32_t count);
  Status ReadLayerFolderTree();
  Status ReadLayerFolder();
  Status ReadLayerFolderBody(std::optional<std::size_t> folder);

  // Assembly once the walk is complete.
  Result<std::optional<std::uint32_t>> WalkIndexOf(const ObjectRef& ref) const;
  Result<ModelIndex> PayloadOf(const ObjectRef& ref, ClassicClass type,
                               std::string_view what) const;
  Result<Vec3> VertexOf(const ObjectRef& ref) const;
  Status BuildContainer(const std::vector<ObjectRef>& items, Definition& out);
  Result<std::optional<Face>> BuildFace(std::size_t faceIndex);
  Result<std::optional<Instance>> BuildInstance(std::size_t instanceIndex);
  Status CheckDefinitionCycles(const Model& model) const;
  Result<Model> Assemble();

  std::span<const std::byte> m_bytes;
  FileHeader m_header;
  ClassicStream m_stream;
  int m_major = 0;
  std::map<std::string, std::uint32_t> m_schemas;
  ClassicLayout m_layout;
  bool m_hasPersistentIds = false;
  bool m_layerHasLineStyle = false;
  TextureLayout m_textureLayout = TextureLayout::kImageObject;
  std::optional<std::uint32_t> m_layerGroupSchema;
  // Bytes after a camera's description: 33 from CCamera schema 5 (two-point
  // perspective and image width), 8 before.
  std::size_t m_cameraTailSize = 33;
  // Bytes between a definition's save time and its thumbnail: the embedded
  // component behaviour (4 more from CComponentBehavior schema 5, SketchUp
  // 7) and, with persistent ids, one more mask byte.
  std::size_t m_definitionTailSize = 42;
  bool m_burnsLeaderPoints = false;

  int m_depth = 0;
  int m_definitionDepth = 0;
  bool m_errorHasContext = false;
  std::vector<std::uint32_t> m_loopStack;

  // Payload of each walked object: the index into the table of its class.
  std::vector<std::int64_t> m_payloads;
  std::vector<Vec3> m_vertices;
  std::vector<PendingEdge> m_edges;
  std::vector<PendingEdgeUse> m_edgeUses;
  std::vector<std::vector<ObjectRef>> m_loops;
  std::vector<PendingFace> m_faces;
  std::vector<std::optional<std::size_t>> m_containers;  // -> m_placements
  std::vector<FacePlacements> m_placements;
  std::vector<std::span<const std::byte>> m_dibs;
  std::vector<PendingMaterial> m_materials;
  std::vector<Layer> m_layers;
  std::vector<LayerFolder> m_layerFolders;
  // Tags named by folders, resolved once the walk is complete.
  std::vector<std::pair<ObjectRef, std::size_t>> m_folderMembers;
  // The folder whose body is being read (nullopt for a root record).
  std::vector<std::optional<std::size_t>> m_folderStack;
  std::vector<PendingDefinition> m_definitions;
  std::vector<PendingInstance> m_instances;
  std::vector<ObjectRef> m_rootItems;
  std::optional<Camera> m_camera;
  std::vector<std::string> m_warnings;
};

// ---------------------------------------------------------------------------
// Primitive reads

Result<double> ClassicParser::ReadF64() {
  return m_stream.GetReader().ReadF64();
}

Result<Vec3> ClassicParser::ReadVec3() {
  Vec3 v;
  auto x = ReadF64();
  SKP_RETURN_IF_ERROR(x);
  auto y = ReadF64();
  SKP_RETURN_IF_ERROR(y);
  auto z = ReadF64();
  SKP_RETURN_IF_ERROR(z);
  v.x = *x;
  v.y = *y;
  v.z = *z;
  return v;
}

Result<bool> ClassicParser::ReadFlag(std::string_view what) {
  // Read as a one-byte span: another inlined byte read here would push the
  // hot ones of the geometry records out of line.
  const std::uint64_t offset = m_stream.GetOffset();
  auto bytes = m_stream.GetReader().ReadBytes(1);
  SKP_RETURN_IF_ERROR(bytes);
  const auto value = std::to_integer<unsigned>((*bytes)[0]);
  if (value > 1) {
    return m_stream.ErrorAt(
        offset, std::string(what) + " flag " + std::to_string(value) + " (0 or 1 expected)");
  }
  return value != 0;
}

Status ClassicParser::Skip(std::size_t count) {
  return m_stream.GetReader().Skip(count);
}

Result<std::string> ClassicParser::ReadText() {
  auto text = ReadCString(m_stream.GetReader());
  SKP_RETURN_IF_ERROR(text);
  return ToUtf8(*text);
}

bool ClassicParser::IsTextMarkerAt(std::size_t position) const {
  return position <= m_bytes.size() && m_bytes.size() - position >= kTextMarker.size() &&
         std::equal(kTextMarker.begin(), kTextMarker.end(),
                    m_bytes.begin() + static_cast<std::ptrdiff_t>(position));
}

void ClassicParser::SetPayload(std::uint32_t walkIndex, std::size_t payload) {
  if (m_payloads.size() <= walkIndex) {
    m_payloads.resize(static_cast<std::size_t>(walkIndex) + 1, -1);
  }
  m_payloads[walkIndex] = static_cast<std::int64_t>(payload);
}

Status ClassicParser::SkipPersistentId() {
  // From SketchUp 2017 every entity carries a persistent id: a mask byte
  // whose set bits say which id bytes follow, low byte first.
  auto mask = m_stream.GetReader().ReadU8();
  SKP_RETURN_IF_ERROR(mask);
  if (*mask > 0x0F) {
    return m_stream.ErrorAt(m_stream.GetOffset() - 1,
                            "persistent-id mask " + std::to_string(*mask) +
                                " (at most 15 expected): the stream is out of step");
  }
  return Skip(static_cast<std::size_t>(std::popcount(*mask)));
}

Result<ObjectRef> ClassicParser::ReadPreamble(bool hasAttributePointer) {
  ObjectRef attributes;
  if (hasAttributePointer) {
    auto ref = ReadObject(ClassicClass::kAttributeContainer);
    SKP_RETURN_IF_ERROR(ref);
    attributes = *ref;
  }
  if (m_hasPersistentIds) {
    SKP_RETURN_IF_ERROR(SkipPersistentId());
  }
  return attributes;
}

Result<DrawingElement> ClassicParser::ReadDrawingElement() {
  // Material pointer, hidden flag, four flag bytes (01 01, soft, smooth) and
  // a zero, then the layer pointer. Both pointers are read as general
  // object pointers: big files write the layer as an escaped slot.
  DrawingElement element;
  if (m_layout.hasElementMaterial) {
    auto material = ReadObject(ClassicClass::kMaterial);
    SKP_RETURN_IF_ERROR(material);
    element.material = *material;
  }
  auto flags = m_stream.GetReader().ReadBytes(m_layout.elementFlagBytes);
  SKP_RETURN_IF_ERROR(flags);
  element.isHidden = m_layout.hasElementMaterial && (*flags)[0] != std::byte{0};
  auto layer = ReadObject(ClassicClass::kLayer);
  SKP_RETURN_IF_ERROR(layer);
  element.layer = *layer;
  return element;
}

Result<std::uint32_t> ClassicParser::ReadCount(std::uint32_t cap, std::size_t minimumItemSize,
                                               std::string_view what) {
  const std::uint64_t offset = m_stream.GetOffset();
  auto count = m_stream.GetReader().ReadU32();
  SKP_RETURN_IF_ERROR(count);
  const std::size_t remaining = m_stream.GetReader().GetRemaining();
  if (*count > cap || *count > remaining / minimumItemSize) {
    return m_stream.ErrorAt(offset, std::string(what) + " count " + std::to_string(*count) +
                                        " is implausible (at most " + std::to_string(cap) +
                                        ", and " + std::to_string(remaining) + " bytes remain)");
  }
  return *count;
}

// ---------------------------------------------------------------------------
// Object dispatch

Result<ObjectRef> ClassicParser::ReadObject(ClassicClass expected) {
  auto tag = m_stream.ReadTag(expected);
  SKP_RETURN_IF_ERROR(tag);
  if (tag->kind == ClassicTag::Kind::kNull) {
    return ObjectRef{};
  }
  if (tag->kind == ClassicTag::Kind::kReference) {
    return ObjectRef{ObjectRef::Kind::kFile, tag->fileSlot};
  }
  const bool isCompatible =
      expected == ClassicClass::kUnknown || expected == tag->type ||
      (expected == ClassicClass::kAttributeNamed &&
       tag->type == ClassicClass::kFaceTextureCoords) ||
      (expected == ClassicClass::kCurve && tag->type == ClassicClass::kArcCurve);
  if (!isCompatible) {
    return m_stream.ErrorAt(
        tag->offset, "found a " + std::string(ClassicClassName(tag->type)) + " object where a " +
                         std::string(ClassicClassName(expected)) + " was expected");
  }
  if (++m_depth > kMaxObjectDepth) {
    return m_stream.ErrorAt(
        tag->offset, "objects nested more than " + std::to_string(kMaxObjectDepth) + " deep");
  }
  Status status = ReadBody(tag->type, tag->walkIndex);
  --m_depth;
  if (!status.IsOk()) {
    if (m_errorHasContext) {
      return status;
    }
    m_errorHasContext = true;
    return Status(status.GetCode(),
                  status.GetMessage() + " (while reading the " +
                      std::string(ClassicClassName(tag->type)) + " object that starts at offset " +
                      std::to_string(tag->offset) + ")",
                  status.GetOffset());
  }
  return ObjectRef{ObjectRef::Kind::kWalked, tag->walkIndex};
}

Status ClassicParser::ReadBody(ClassicClass type, std::uint32_t walkIndex) {
  switch (type) {
    case ClassicClass::kVertex:
      return ReadVertex(walkIndex);
    case ClassicClass::kEdge:
      return ReadEdge(walkIndex);
    case ClassicClass::kCurve:
      return ReadCurve();
    case ClassicClass::kArcCurve:
      return ReadArcCurve();
    case ClassicClass::kLoop:
      return ReadLoop(walkIndex);
    case ClassicClass::kEdgeUse:
      return ReadEdgeUse(walkIndex);
    case ClassicClass::kFace:
      return ReadFace(walkIndex);
    case ClassicClass::kAttributeContainer:
      return ReadAttributeContainer(walkIndex);
    case ClassicClass::kAttributeNamed:
      return ReadAttributeNamed();
    case ClassicClass::kFaceTextureCoords:
      return ReadFaceTextureCoords(walkIndex);
    case ClassicClass::kDib:
      return ReadDib(walkIndex);
    case ClassicClass::kMaterial:
      return ReadMaterial(walkIndex);
    case ClassicClass::kLayer:
      return ReadLayer(walkIndex);
    case ClassicClass::kLayerGroup:
      return ReadLayerFolder();
    case ClassicClass::kComponentDefinition:
      return ReadComponentDefinition(walkIndex);
    case ClassicClass::kThumbnail:
      return ReadThumbnail();
    case ClassicClass::kCamera:
      return ReadCamera(nullptr);
    case ClassicClass::kComponentInstance:
    case ClassicClass::kGroup:
    case ClassicClass::kImage:
      return ReadInstance(type, walkIndex);
    case ClassicClass::kRelationship:
      return ReadRelationship();
    case ClassicClass::kConstructionPoint:
      return ReadConstructionPoint();
    case ClassicClass::kConstructionLine:
      return ReadConstructionLine();
    case ClassicClass::kSectionPlane:
      return ReadSectionPlane();
    case ClassicClass::kSkFont:
      return ReadSkFont();
    case ClassicClass::kCustomLineStyle:
      return ReadCustomLineStyle();
    case ClassicClass::kDimensionLinear:
      return ReadDimensionLinear();
    case ClassicClass::kText:
      return ReadTextNote();
    case ClassicClass::kUnknown:
    case ClassicClass::kVersionMap:
      break;
  }
  return m_stream.Error("objects of class " + std::string(ClassicClassName(type)) +
                        " cannot appear here");
}

// ---------------------------------------------------------------------------
// Geometry

Status ClassicParser::ReadVertex(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(m_layout.hasSmallAttributePointers));
  auto position = ReadVec3();
  SKP_RETURN_IF_ERROR(position);
  SetPayload(walkIndex, m_vertices.size());
  m_vertices.push_back(*position);
  return Status::Ok();
}

Status ClassicParser::ReadEdge(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  // Register the edge before its vertices: its slot precedes theirs.
  const std::size_t index = m_edges.size();
  SetPayload(walkIndex, index);
  m_edges.emplace_back();
  auto start = ReadObject(ClassicClass::kVertex);
  SKP_RETURN_IF_ERROR(start);
  auto end = ReadObject(ClassicClass::kVertex);
  SKP_RETURN_IF_ERROR(end);
  m_edges[index] = {*start, *end};
  // The curve the edge belongs to, if any; curves own no children.
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kCurve));
  return Status::Ok();
}

Status ClassicParser::ReadCurve() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(Skip(1));
  return m_stream.GetReader().ReadU32().GetStatus();
}

Status ClassicParser::ReadArcCurve() {
  // Five flag bytes, then centre, normal, x axis, start and end angle and
  // y axis (14 doubles); the arc is centre + cos t x + sin t y.
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  return Skip(5 + 14 * 8);
}

Status ClassicParser::ReadLoop(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(m_layout.hasSmallAttributePointers));
  SKP_RETURN_IF_ERROR(Skip(2));
  const std::size_t index = m_loops.size();
  SetPayload(walkIndex, index);
  m_loops.emplace_back();
  m_loopStack.push_back(walkIndex);
  // Edge uses until a null pointer.
  while (true) {
    auto use = ReadObject(ClassicClass::kEdgeUse);
    if (!use.IsOk()) {
      m_loopStack.pop_back();
      return use.GetStatus();
    }
    if (use->IsNull()) {
      break;
    }
    m_loops[index].push_back(*use);
  }
  m_loopStack.pop_back();
  return Status::Ok();
}

Status ClassicParser::ReadEdgeUse(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(m_layout.hasSmallAttributePointers));
  const std::size_t index = m_edgeUses.size();
  SetPayload(walkIndex, index);
  m_edgeUses.emplace_back();
  auto edge = ReadObject(ClassicClass::kEdge);
  SKP_RETURN_IF_ERROR(edge);
  // 0 runs the edge from start to end, 1 the other way.
  auto direction = m_stream.GetReader().ReadU8();
  SKP_RETURN_IF_ERROR(direction);
  m_edgeUses[index] = {*edge, *direction != 0};
  // The loop that holds this use, always a back-reference. It is the
  // strongest check that the walk is in step: it must name the loop being
  // read, and the first one fixes the store-map numbering if nothing did.
  auto parent = m_stream.ReadTag(ClassicClass::kLoop);
  SKP_RETURN_IF_ERROR(parent);
  if (m_loopStack.empty()) {
    return m_stream.ErrorAt(parent->offset, "edge use outside a loop");
  }
  if (parent->kind != ClassicTag::Kind::kReference) {
    return m_stream.ErrorAt(parent->offset, "edge use without a reference to its loop");
  }
  const std::uint32_t loop = m_loopStack.back();
  if (!m_stream.IsCalibrated()) {
    return m_stream.Calibrate(parent->fileSlot, loop);
  }
  auto target = m_stream.Resolve(parent->fileSlot);
  SKP_RETURN_IF_ERROR(target);
  if (target->kind != ClassicTarget::Kind::kWalked || target->walkIndex != loop) {
    return m_stream.ErrorAt(parent->offset,
                            "edge use names loop slot " + std::to_string(parent->fileSlot) +
                                ", not the loop it sits in (slot " +
                                std::to_string(parent->fileSlot - target->walkIndex + loop) +
                                "): the store-map numbering is off");
  }
  return Status::Ok();
}

Status ClassicParser::ReadFace(std::uint32_t walkIndex) {
  const std::size_t index = m_faces.size();
  SetPayload(walkIndex, index);
  m_faces.emplace_back();
  PendingFace face;
  if (m_major >= 4) {
    auto attributes = ReadPreamble(true);
    SKP_RETURN_IF_ERROR(attributes);
    face.attributes = *attributes;
  } else {
    // SketchUp 3 puts the front material where later versions have the
    // attribute pointer.
    auto front = ReadObject(ClassicClass::kMaterial);
    SKP_RETURN_IF_ERROR(front);
    face.frontMaterial = *front;
  }
  auto element = ReadDrawingElement();
  SKP_RETURN_IF_ERROR(element);
  face.element = *element;
  if (m_major >= 4) {
    face.frontMaterial = element->material;
  }
  // Plane a, b, c, d: the unit normal and the offset.
  auto normal = ReadVec3();
  SKP_RETURN_IF_ERROR(normal);
  face.normal = *normal;
  SKP_RETURN_IF_ERROR(ReadF64());
  auto loopCount = ReadCount(kMaxLoopsPerFace, 2, "loop");
  SKP_RETURN_IF_ERROR(loopCount);
  for (std::uint32_t i = 0; i < *loopCount; ++i) {
    auto loop = ReadObject(ClassicClass::kLoop);
    SKP_RETURN_IF_ERROR(loop);
    face.loops.push_back(*loop);
  }
  auto back = ReadObject(ClassicClass::kMaterial);
  SKP_RETURN_IF_ERROR(back);
  face.backMaterial = *back;
  m_faces[index] = std::move(face);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Attributes and texture placement

Status ClassicParser::ReadAttributeContainer(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  const std::size_t index = m_containers.size();
  SetPayload(walkIndex, index);
  m_containers.emplace_back();
  // Dictionaries and, on textured faces, the face texture coordinates, until
  // a null pointer.
  while (true) {
    auto child = ReadObject(ClassicClass::kAttributeNamed);
    SKP_RETURN_IF_ERROR(child);
    if (child->IsNull()) {
      break;
    }
    auto childIndex = WalkIndexOf(*child);
    SKP_RETURN_IF_ERROR(childIndex);
    if (childIndex->has_value() &&
        m_stream.GetWalkedClass(**childIndex) == ClassicClass::kFaceTextureCoords &&
        **childIndex < m_payloads.size() && m_payloads[**childIndex] >= 0) {
      m_containers[index] = static_cast<std::size_t>(m_payloads[**childIndex]);
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadAttributeValue(std::uint8_t type, int depth) {
  ByteReader& reader = m_stream.GetReader();
  switch (type) {
    case 0x00:  // nil
      return Status::Ok();
    case 0x04:  // i32
    case 0x09:  // time
      return Skip(4);
    case 0x06:  // double
    case 0x0C:  // length
      return Skip(8);
    case 0x07:  // bool
      return Skip(1);
    case 0x0A:
      return ReadText().GetStatus();
    case 0x11:  // point
    case 0x12:  // vector
      return Skip(24);
    case 0x0B: {
      if (depth >= kMaxAttributeDepth) {
        return m_stream.Error("attribute arrays nested too deep");
      }
      auto count = ReadCount(kMaxAttributeArray, 1, "attribute array");
      SKP_RETURN_IF_ERROR(count);
      for (std::uint32_t i = 0; i < *count; ++i) {
        auto itemType = reader.ReadU8();
        SKP_RETURN_IF_ERROR(itemType);
        SKP_RETURN_IF_ERROR(ReadAttributeValue(*itemType, depth + 1));
      }
      return Status::Ok();
    }
    default:
      break;
  }
  return m_stream.ErrorAt(m_stream.GetOffset() - 1,
                          "attribute value of unknown type " + std::to_string(type));
}

Status ClassicParser::ReadAttributeNamed() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(Skip(4));
  SKP_RETURN_IF_ERROR(ReadText());  // dictionary name
  // key, type byte, value; an empty key ends the dictionary.
  while (true) {
    auto key = ReadCString(m_stream.GetReader());
    SKP_RETURN_IF_ERROR(key);
    if (key->empty()) {
      break;
    }
    auto type = m_stream.GetReader().ReadU8();
    SKP_RETURN_IF_ERROR(type);
    SKP_RETURN_IF_ERROR(ReadAttributeValue(*type, 0));
  }
  if (m_layout.hasAttributeDictionaryTail) {
    SKP_RETURN_IF_ERROR(Skip(4));
  }
  return Status::Ok();
}

Status ClassicParser::ReadFaceTextureCoords(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(Skip(4));
  // 24 doubles: front K (3x3, row by row), three extra values, back K, three
  // extra values.
  std::array<double, 24> k{};
  for (double& value : k) {
    auto read = ReadF64();
    SKP_RETURN_IF_ERROR(read);
    value = *read;
  }
  // Pins (texture u, v and face x, y) encode the same mapping again.
  for (int side = 0; side < 2; ++side) {
    auto pins = ReadCount(kMaxAttributeArray, 32, "texture pin");
    SKP_RETURN_IF_ERROR(pins);
    SKP_RETURN_IF_ERROR(Skip(static_cast<std::size_t>(*pins) * 32));
  }
  auto frontFlags = m_stream.GetReader().ReadU32();
  SKP_RETURN_IF_ERROR(frontFlags);
  auto backFlags = m_stream.GetReader().ReadU32();
  SKP_RETURN_IF_ERROR(backFlags);
  FacePlacements placements;
  std::copy_n(k.begin(), 9, placements.front.matrix.begin());
  std::copy_n(k.begin() + 12, 9, placements.back.matrix.begin());
  placements.front.isPositioned = (*frontFlags & 1U) != 0;
  placements.front.isProjected = (*frontFlags & 2U) != 0;
  placements.back.isPositioned = (*backFlags & 1U) != 0;
  placements.back.isProjected = (*backFlags & 2U) != 0;
  SetPayload(walkIndex, m_placements.size());
  m_placements.push_back(placements);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Materials, images and layers

Status ClassicParser::ReadDib(std::uint32_t walkIndex) {
  // u32 image kind (1 JPEG, 4 PNG), u32 length, the image file's bytes.
  ByteReader& reader = m_stream.GetReader();
  SKP_RETURN_IF_ERROR(reader.ReadU32());
  const std::uint64_t offset = reader.GetOffset();
  auto length = reader.ReadU32();
  SKP_RETURN_IF_ERROR(length);
  if (*length > reader.GetRemaining()) {
    return m_stream.ErrorAt(offset, "image of " + std::to_string(*length) + " bytes, but only " +
                                        std::to_string(reader.GetRemaining()) + " remain");
  }
  auto bytes = reader.ReadBytes(*length);
  SKP_RETURN_IF_ERROR(bytes);
  SetPayload(walkIndex, m_dibs.size());
  m_dibs.push_back(*bytes);
  return Status::Ok();
}

Status ClassicParser::ReadTextureBlock(PendingMaterial& pending) {
  ByteReader& reader = m_stream.GetReader();
  if (m_textureLayout == TextureLayout::kImageObject) {
    // The texture's own entity preamble, then its image object, shared
    // between materials by back-references.
    SKP_RETURN_IF_ERROR(ReadPreamble(true));
    auto dib = ReadObject(ClassicClass::kDib);
    SKP_RETURN_IF_ERROR(dib);
    pending.dib = *dib;
  } else {
    // The image inline, without a tag or a slot: kind, length, bytes.
    bool hasImage = true;
    if (m_textureLayout == TextureLayout::kFlaggedImage) {
      auto flag = ReadFlag("texture image");
      SKP_RETURN_IF_ERROR(flag);
      hasImage = *flag;
    }
    if (hasImage) {
      SKP_RETURN_IF_ERROR(reader.ReadU32());
      const std::uint64_t offset = reader.GetOffset();
      auto length = reader.ReadU32();
      SKP_RETURN_IF_ERROR(length);
      if (*length > reader.GetRemaining()) {
        return m_stream.ErrorAt(offset, "texture image of " + std::to_string(*length) +
                                            " bytes, but only " +
                                            std::to_string(reader.GetRemaining()) + " remain");
      }
      auto bytes = reader.ReadBytes(*length);
      SKP_RETURN_IF_ERROR(bytes);
      pending.inlineImage = *bytes;
    }
  }
  // A JPEG quality word follows freshly written JPEG images; the file name
  // text sits 16 bytes on without it (two doubles), 20 with it.
  const std::size_t position = reader.GetPosition();
  if (!IsTextMarkerAt(position + 16)) {
    if (!IsTextMarkerAt(position + 20)) {
      return m_stream.Error("texture size and file name not where expected");
    }
    SKP_RETURN_IF_ERROR(Skip(4));
  }
  auto width = ReadF64();
  SKP_RETURN_IF_ERROR(width);
  auto height = ReadF64();
  SKP_RETURN_IF_ERROR(height);
  auto fileName = ReadText();
  SKP_RETURN_IF_ERROR(fileName);
  auto color = reader.ReadBytes(4);
  SKP_RETURN_IF_ERROR(color);
  Texture texture;
  texture.fileName = *fileName;
  texture.width = std::isfinite(*width) && *width > 0.0 ? *width : 0.0;
  texture.height = std::isfinite(*height) && *height > 0.0 ? *height : 0.0;
  pending.material.texture = std::move(texture);
  // The colour in front of the texture name is the material's own; the one
  // after the block repeats it or holds the image's average.
  pending.material.red = std::to_integer<std::uint8_t>((*color)[0]);
  pending.material.green = std::to_integer<std::uint8_t>((*color)[1]);
  pending.material.blue = std::to_integer<std::uint8_t>((*color)[2]);
  return Status::Ok();
}

Status ClassicParser::ReadMaterialBody(PendingMaterial& pending) {
  ByteReader& reader = m_stream.GetReader();
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  pending.material.name = *name;
  auto hasTexture = reader.ReadU8();
  SKP_RETURN_IF_ERROR(hasTexture);
  if (*hasTexture != 0) {
    SKP_RETURN_IF_ERROR(ReadTextureBlock(pending));
  }
  SKP_RETURN_IF_ERROR(Skip(1));
  auto color = reader.ReadBytes(4);
  SKP_RETURN_IF_ERROR(color);
  if (!pending.material.texture.has_value()) {
    pending.material.red = std::to_integer<std::uint8_t>((*color)[0]);
    pending.material.green = std::to_integer<std::uint8_t>((*color)[1]);
    pending.material.blue = std::to_integer<std::uint8_t>((*color)[2]);
  }
  SKP_RETURN_IF_ERROR(ReadText());
  auto type = reader.ReadU32();
  SKP_RETURN_IF_ERROR(type);
  auto colorize = reader.ReadU32();
  SKP_RETURN_IF_ERROR(colorize);
  auto transparency = ReadF64();
  SKP_RETURN_IF_ERROR(transparency);
  auto usesTransparency = reader.ReadU8();
  SKP_RETURN_IF_ERROR(usesTransparency);
  Material& material = pending.material;
  material.kind = !material.texture.has_value() ? MaterialKind::kSolid
                  : *type == 2                  ? MaterialKind::kColorized
                                                : MaterialKind::kTextured;
  material.colorizeKind = *colorize == 1 ? ColorizeKind::kTint : ColorizeKind::kShift;
  // The stored number is the transparency; it only counts when the flag is
  // set, otherwise it is a stale slider value.
  material.usesTransparency = *usesTransparency != 0 && std::isfinite(*transparency);
  material.opacity = material.usesTransparency ? std::clamp(1.0 - *transparency, 0.0, 1.0) : 1.0;
  return Status::Ok();
}

Status ClassicParser::ReadMaterial(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(m_major >= 4));
  const std::size_t index = m_materials.size();
  SetPayload(walkIndex, index);
  m_materials.emplace_back();
  PendingMaterial pending;
  SKP_RETURN_IF_ERROR(ReadMaterialBody(pending));
  m_materials[index] = std::move(pending);
  return Status::Ok();
}

Status ClassicParser::ReadLayer(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadPreamble(m_major >= 4));
  const std::size_t index = m_layers.size();
  SetPayload(walkIndex, index);
  m_layers.emplace_back();
  Layer layer;
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  layer.name = *name;
  auto hidden = m_stream.GetReader().ReadU8();
  SKP_RETURN_IF_ERROR(hidden);
  layer.isVisible = *hidden == 0;
  // The layer's colour is an embedded material without a tag: its own
  // preamble and a material body named "Layer_<name>", then one more word.
  SKP_RETURN_IF_ERROR(ReadPreamble(m_major >= 4));
  PendingMaterial colour;
  SKP_RETURN_IF_ERROR(ReadMaterialBody(colour));
  if (m_major >= 4) {
    SKP_RETURN_IF_ERROR(Skip(4));
  }
  m_layers[index] = std::move(layer);
  if (m_layerHasLineStyle) {
    // Layers of 2019 and later may point to a line style: a new object, a
    // reference to one read before, or a null pointer. Some writers write
    // nothing at all, so only a pointer that leads to a line style is taken.
    const std::size_t position = m_stream.GetReader().GetPosition();
    const ClassicClass next = m_stream.PeekNewObjectClass();
    if (next == ClassicClass::kCustomLineStyle) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kCustomLineStyle));
    } else if (next == ClassicClass::kUnknown) {
      auto word = m_stream.GetReader().ReadU16();
      SKP_RETURN_IF_ERROR(word);
      bool isLineStyle = *word == 0;
      if (!isLineStyle && *word < 0x7FFF && m_stream.IsCalibrated()) {
        auto target = m_stream.Resolve(*word);
        isLineStyle = target.IsOk() && target->kind == ClassicTarget::Kind::kWalked &&
                      target->type == ClassicClass::kCustomLineStyle;
      }
      if (!isLineStyle) {
        SKP_RETURN_IF_ERROR(m_stream.GetReader().Seek(position));
      }
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadCustomLineStyle() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadText());  // name
  SKP_RETURN_IF_ERROR(ReadText());  // dash pattern
  return Skip(3 * 8);
}

Status ClassicParser::ReadLayerList(std::uint32_t count) {
  // 2020 writes null pointers between the layers; they are not counted.
  std::uint32_t read = 0;
  std::uint32_t nulls = 0;
  while (read < count) {
    auto layer = ReadObject(ClassicClass::kLayer);
    SKP_RETURN_IF_ERROR(layer);
    if (layer->IsNull()) {
      if (++nulls > count) {
        return m_stream.Error("more null pointers than layers in a layer list");
      }
      continue;
    }
    ++read;
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Components, groups and images

Status ClassicParser::ReadLayerFolderBody(std::optional<std::size_t> folder) {
  // Preamble, name, the folders inside (CLayerGroup objects, whose bodies
  // are this one again), the member tags, a hidden flag and, from schema 3,
  // one more flag byte: the record of the 2021+ container in the same order.
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  auto children = ReadCount(kMaxLayers, 2, "tag folder");
  SKP_RETURN_IF_ERROR(children);
  m_folderStack.push_back(folder);
  for (std::uint32_t i = 0; i < *children; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto child = ReadObject(ClassicClass::kLayerGroup);
    if (child.IsOk() && child->IsNull()) {
      child = m_stream.ErrorAt(offset, "a null pointer in a tag folder's folder list");
    }
    if (!child.IsOk()) {
      m_folderStack.pop_back();
      return child.GetStatus();
    }
  }
  m_folderStack.pop_back();
  auto members = ReadCount(kMaxLayers, 2, "tag folder member");
  SKP_RETURN_IF_ERROR(members);
  for (std::uint32_t i = 0; i < *members; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto layer = ReadObject(ClassicClass::kLayer);
    SKP_RETURN_IF_ERROR(layer);
    if (layer->IsNull()) {
      return m_stream.ErrorAt(offset, "a null pointer in a tag folder's tag list");
    }
    if (folder.has_value()) {
      m_folderMembers.emplace_back(*layer, *folder);
    }
  }
  auto hidden = ReadFlag("tag folder hidden");
  SKP_RETURN_IF_ERROR(hidden);
  if (folder.has_value()) {
    m_layerFolders[*folder].name = *name;
    m_layerFolders[*folder].isVisible = !*hidden;
  }
  return Skip(m_layerGroupSchema.value_or(0) >= 3 ? 1 : 0);
}

Status ClassicParser::ReadLayerFolder() {
  const std::size_t index = m_layerFolders.size();
  LayerFolder folder;
  if (!m_folderStack.empty() && m_folderStack.back().has_value()) {
    folder.parent = static_cast<ModelIndex>(*m_folderStack.back());
  }
  m_layerFolders.push_back(std::move(folder));
  return ReadLayerFolderBody(index);
}

Status ClassicParser::ReadLayerFolderTree() {
  // Files whose version map lists CLayerGroup (2020) write a folder tree
  // before the definition count and inside each definition: a root record
  // without a tag that holds the top-level folders and is no folder itself.
  if (!m_layerGroupSchema.has_value()) {
    return Status::Ok();
  }
  return ReadLayerFolderBody(std::nullopt);
}

Status ClassicParser::ReadComponentDefinition(std::uint32_t walkIndex) {
  if (++m_definitionDepth > kMaxDefinitionDepth) {
    return m_stream.Error("component definitions nested more than " +
                          std::to_string(kMaxDefinitionDepth) + " deep");
  }
  const std::size_t index = m_definitions.size();
  SetPayload(walkIndex, index);
  m_definitions.emplace_back();
  ByteReader& reader = m_stream.GetReader();
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  // A drawing-element block and flags, not needed for the geometry.
  SKP_RETURN_IF_ERROR(Skip(m_major >= 17 ? 22 : m_major >= 5 ? 20 : m_major == 4 ? 19 : 13));
  if (m_major >= 4) {
    // Each definition carries the layers its entities use.
    auto layerCount = ReadCount(kMaxLayers, 2, "definition layer");
    SKP_RETURN_IF_ERROR(layerCount);
    SKP_RETURN_IF_ERROR(ReadLayerList(*layerCount));
    if (m_major == 19 && reader.GetRemaining() >= 2 &&
        m_bytes[reader.GetPosition()] == std::byte{0} &&
        m_bytes[reader.GetPosition() + 1] == std::byte{0}) {
      SKP_RETURN_IF_ERROR(Skip(2));  // 2019 ends the list with a null pointer
    }
  }
  // The writer's own slot number for the definition (escaped to 32 bits
  // when large); it can be stale and is not needed.
  auto declared = reader.ReadU16();
  SKP_RETURN_IF_ERROR(declared);
  if (*declared == 0x7FFF) {
    SKP_RETURN_IF_ERROR(Skip(4));
  }
  SKP_RETURN_IF_ERROR(ReadLayerFolderTree());
  SKP_RETURN_IF_ERROR(Skip(4));
  PendingDefinition definition;
  std::vector<ObjectRef> items;
  SKP_RETURN_IF_ERROR(ReadEntityList(items));
  auto relationships = ReadCount(kMaxRelationships, 2, "relationship");
  SKP_RETURN_IF_ERROR(relationships);
  for (std::uint32_t i = 0; i < *relationships; ++i) {
    SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kRelationship));
  }
  SKP_RETURN_IF_ERROR(Skip(2));
  // 16-byte GUID, then the name. Some files shift the GUID by a few bytes;
  // the name's text marker says where it really ends.
  const std::size_t guid = reader.GetPosition();
  std::optional<std::size_t> nameStart;
  for (std::size_t shift = 0; shift <= 4; ++shift) {
    if (IsTextMarkerAt(guid + 16 + shift)) {
      nameStart = guid + 16 + shift;
      break;
    }
    if (shift != 0 && guid + 16 >= shift && IsTextMarkerAt(guid + 16 - shift)) {
      nameStart = guid + 16 - shift;
      break;
    }
  }
  if (!nameStart.has_value()) {
    return m_stream.Error("definition name not found after its GUID");
  }
  if (*nameStart != guid + 16) {
    m_warnings.push_back(
        "definition GUID at offset " + std::to_string(guid) + " shifted by " +
        std::to_string(static_cast<long long>(*nameStart) - static_cast<long long>(guid + 16)) +
        " bytes");
  }
  SKP_RETURN_IF_ERROR(reader.Seek(*nameStart));
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  definition.name = *name;
  SKP_RETURN_IF_ERROR(ReadText());  // description
  SKP_RETURN_IF_ERROR(ReadText());  // source path
  SKP_RETURN_IF_ERROR(Skip(4));     // save time
  // Behaviour flags and other fixed fields, then the thumbnail object.
  SKP_RETURN_IF_ERROR(Skip(m_definitionTailSize));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kThumbnail));
  definition.items = std::move(items);
  m_definitions[index] = std::move(definition);
  --m_definitionDepth;
  return Status::Ok();
}

Status ClassicParser::ReadCamera(std::optional<Camera>* camera) {
  ByteReader& reader = m_stream.GetReader();
  // eye, target, up, two constants, perspective flag, field of view,
  // orthographic height, 32 bytes of frustum, a u16, a description, a tail.
  Camera value;
  auto eye = ReadVec3();
  SKP_RETURN_IF_ERROR(eye);
  auto target = ReadVec3();
  SKP_RETURN_IF_ERROR(target);
  auto up = ReadVec3();
  SKP_RETURN_IF_ERROR(up);
  SKP_RETURN_IF_ERROR(Skip(16));
  auto perspective = reader.ReadU8();
  SKP_RETURN_IF_ERROR(perspective);
  auto fieldOfView = ReadF64();
  SKP_RETURN_IF_ERROR(fieldOfView);
  auto height = ReadF64();
  SKP_RETURN_IF_ERROR(height);
  SKP_RETURN_IF_ERROR(Skip(32 + 2));
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(Skip(m_cameraTailSize));
  value.eye = *eye;
  value.target = *target;
  value.up = *up;
  value.isPerspective = *perspective != 0;
  value.fieldOfView = *fieldOfView;
  value.orthographicHeight = *height;
  if (camera != nullptr) {
    *camera = value;
  }
  return Status::Ok();
}

Status ClassicParser::ReadThumbnail() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  if (m_major <= 3) {
    return Skip(129);
  }
  auto tag = m_stream.ReadTag(ClassicClass::kCamera);
  SKP_RETURN_IF_ERROR(tag);
  if (tag->kind == ClassicTag::Kind::kNew) {
    if (tag->type != ClassicClass::kCamera) {
      return m_stream.ErrorAt(tag->offset, "thumbnail without its camera");
    }
    SKP_RETURN_IF_ERROR(ReadCamera(nullptr));
  }
  // The preview image, a null pointer when there is none.
  return ReadObject(ClassicClass::kDib).GetStatus();
}

Status ClassicParser::ReadInstance(ClassicClass type, std::uint32_t walkIndex) {
  const std::size_t index = m_instances.size();
  SetPayload(walkIndex, index);
  m_instances.emplace_back();
  PendingInstance instance;
  instance.type = type;
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  auto element = ReadDrawingElement();
  SKP_RETURN_IF_ERROR(element);
  instance.element = *element;
  // The definition: a back-reference, or the definition itself inline.
  auto definition = ReadObject(ClassicClass::kComponentDefinition);
  SKP_RETURN_IF_ERROR(definition);
  instance.definition = *definition;
  for (double& value : instance.placement) {
    auto read = ReadF64();
    SKP_RETURN_IF_ERROR(read);
    value = *read;
  }
  const bool hasName =
      m_layout.hasInstanceName || IsTextMarkerAt(m_stream.GetReader().GetPosition());
  if (hasName) {
    auto name = ReadText();
    SKP_RETURN_IF_ERROR(name);
    instance.name = *name;
  }
  // A GUID, for images as for instances and groups (a SketchUp 8 image ends
  // at its source path).
  if (m_layout.hasInstanceGuid) {
    SKP_RETURN_IF_ERROR(Skip(16));
  }
  m_instances[index] = std::move(instance);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Records that are consumed and dropped

Status ClassicParser::ReadRelationship() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  // Two entity pointers, which may lead forward; only their bytes matter.
  for (int i = 0; i < 2; ++i) {
    auto tag = m_stream.ReadTag(ClassicClass::kUnknown);
    SKP_RETURN_IF_ERROR(tag);
    if (tag->kind == ClassicTag::Kind::kNew) {
      SKP_RETURN_IF_ERROR(ReadBody(tag->type, tag->walkIndex));
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadConstructionPoint() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  return Skip(6 * 8 + 1);
}

Status ClassicParser::ReadConstructionLine() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  // Point, direction and two parameters (+-1e30 for infinite ends), then
  // the tail the schema gives (the stipple word).
  SKP_RETURN_IF_ERROR(Skip(8 * 8));
  return Skip(m_layout.constructionLineTail);
}

Status ClassicParser::ReadSectionPlane() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  // An optional object pointer comes first: present when the first double
  // is not a plausible unit-normal component.
  ByteReader& reader = m_stream.GetReader();
  if (reader.GetRemaining() >= 8) {
    double first = 0.0;
    std::memcpy(&first, m_bytes.data() + reader.GetPosition(), sizeof(first));
    if (!std::isfinite(first) || std::fabs(first) > 1.0 + 1e-6) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
    }
  }
  SKP_RETURN_IF_ERROR(Skip(4 * 8));
  if (m_layout.hasSectionPlaneNames) {
    SKP_RETURN_IF_ERROR(ReadText());
    SKP_RETURN_IF_ERROR(ReadText());
  }
  return Status::Ok();
}

Status ClassicParser::ReadSkFont() {
  // Preamble, face name, then two flag bytes, a u32, a flag byte and the
  // height as a double.
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadText());
  return Skip(15);
}

Status ClassicParser::ReadConnectionPoint() {
  // Kind, flags, a point, the entity attached to and a second pointer
  // (null in every file seen), then two instance paths: a count and the
  // instances and groups that lead to the entity. A group or instance met
  // there for the first time is written in full inside the path.
  SKP_RETURN_IF_ERROR(Skip(8 + 3 * 8));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  for (int list = 0; list < 2; ++list) {
    auto count = ReadCount(1000, 2, "instance path");
    SKP_RETURN_IF_ERROR(count);
    for (std::uint32_t i = 0; i < *count; ++i) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadDimensionLinear() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  if (!m_layout.isDimensionKnown) {
    return m_stream.Error("linear dimensions of schema " +
                          std::to_string(m_schemas["CDimensionLinear"]) + " are not decoded");
  }
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  // A flag byte and a u32, the start and end connection points, then the
  // offset and direction vectors (six doubles), the text placement (u32),
  // two doubles and a u32.
  SKP_RETURN_IF_ERROR(Skip(1 + 4));
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  return Skip(6 * 8 + 4 + 2 * 8 + 4);
}

Status ClassicParser::ReadTextNote() {
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  // The leader's middle part varies; its end is an 11-byte block
  // (01 00 00 00 ?? 00 03 00 00 00 01) right before the text. A leader
  // attached to an entity holds a connection point, which takes a slot.
  ByteReader& reader = m_stream.GetReader();
  const std::size_t start = reader.GetPosition();
  constexpr std::size_t kSearch = 512;
  std::optional<std::size_t> textStart;
  for (std::size_t i = start; i + 14 <= m_bytes.size() && i - start <= kSearch; ++i) {
    const auto at = [this, i](std::size_t k) { return std::to_integer<unsigned>(m_bytes[i + k]); };
    if (at(0) == 1 && at(1) == 0 && at(2) == 0 && at(3) == 0 && at(5) == 0 && at(6) == 3 &&
        at(7) == 0 && at(8) == 0 && at(9) == 0 && at(10) == 1 && IsTextMarkerAt(i + 11)) {
      textStart = i + 11;
      break;
    }
  }
  if (!textStart.has_value()) {
    return m_stream.Error("the text of a text note was not found within " +
                          std::to_string(kSearch) + " bytes");
  }
  // 13 bytes, then (for a leader) a connection point of 44 bytes or more,
  // six doubles and the 21 bytes of counts up to the text.
  const bool hasLeaderPoint = *textStart - start >= 13 + 44 + 48 + 21;
  if (hasLeaderPoint && m_burnsLeaderPoints) {
    m_stream.AddUnwrittenObject();
  }
  SKP_RETURN_IF_ERROR(reader.Seek(*textStart));
  SKP_RETURN_IF_ERROR(ReadText());
  return Skip(5);
}

// ---------------------------------------------------------------------------
// Lists and the document

Status ClassicParser::ReadEntityList(std::vector<ObjectRef>& items) {
  auto count = ReadCount(kMaxEntities, 2, "entity");
  SKP_RETURN_IF_ERROR(count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto item = ReadObject(ClassicClass::kUnknown);
    SKP_RETURN_IF_ERROR(item);
    if (item->kind == ObjectRef::Kind::kFile) {
      // Items written earlier (edges first met inside this list's faces)
      // repeat as references. Anything else means the walk is out of step.
      auto target = m_stream.Resolve(item->value);
      SKP_RETURN_IF_ERROR(target);
      if (target->kind != ClassicTarget::Kind::kWalked || !IsEntityClass(target->type)) {
        return m_stream.ErrorAt(offset, "entity list item " + std::to_string(i) +
                                            " refers to slot " + std::to_string(item->value) +
                                            ", which holds no entity read before");
      }
    }
    items.push_back(*item);
  }
  return Status::Ok();
}

std::optional<std::size_t> ClassicParser::FindClassDeclaration(std::string_view name,
                                                               std::size_t from) const {
  // FF FF, u16 schema, u16 name length, the ASCII name.
  const std::size_t recordSize = 6 + name.size();
  for (std::size_t i = from; i + recordSize <= m_bytes.size(); ++i) {
    if (m_bytes[i] != std::byte{0xFF} || m_bytes[i + 1] != std::byte{0xFF} ||
        std::to_integer<std::size_t>(m_bytes[i + 4]) != name.size() ||
        m_bytes[i + 5] != std::byte{0}) {
      continue;
    }
    if (std::memcmp(m_bytes.data() + i + 6, name.data(), name.size()) == 0) {
      return i;
    }
  }
  return std::nullopt;
}

Status ClassicParser::ReadVersionMap() {
  // GUID, a text (usually empty, sometimes the save path), a u32, then the
  // stream starts with the CVersionMap class record.
  ByteReader& reader = m_stream.GetReader();
  SKP_RETURN_IF_ERROR(reader.Seek(m_header.bodyOffset));
  SKP_RETURN_IF_ERROR(Skip(16));
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(Skip(4));
  const std::uint64_t offset = reader.GetOffset();
  auto marker = reader.ReadU16();
  SKP_RETURN_IF_ERROR(marker);
  SKP_RETURN_IF_ERROR(Skip(2));
  auto length = reader.ReadU16();
  SKP_RETURN_IF_ERROR(length);
  auto name = reader.ReadBytes(*length);
  SKP_RETURN_IF_ERROR(name);
  if (*marker != 0xFFFF || std::string_view(reinterpret_cast<const char*>(name->data()),
                                            name->size()) != "CVersionMap") {
    return m_stream.ErrorAt(offset, "the object stream does not start with CVersionMap");
  }
  // (class name, schema) pairs up to "End-Of-Version-Map".
  for (std::size_t i = 0;; ++i) {
    if (i > 4096) {
      return m_stream.Error("version map without its end");
    }
    auto className = ReadText();
    SKP_RETURN_IF_ERROR(className);
    auto schema = reader.ReadU32();
    SKP_RETURN_IF_ERROR(schema);
    if (*className == "End-Of-Version-Map") {
      break;
    }
    m_schemas[*className] = *schema;
  }
  return Status::Ok();
}

void ClassicParser::ReadModelCamera(std::size_t declaration) {
  // The first CCamera record of the stream is the current view; later ones
  // belong to thumbnails and scenes. A camera that does not parse is left
  // out rather than failing the model.
  ByteReader& reader = m_stream.GetReader();
  const std::size_t saved = reader.GetPosition();
  if (reader.Seek(declaration + 13).IsOk()) {
    std::optional<Camera> camera;
    if (ReadCamera(&camera).IsOk() && camera.has_value() && IsFinite(camera->eye) &&
        IsFinite(camera->target) && IsFinite(camera->up) && std::isfinite(camera->fieldOfView)) {
      m_camera = camera;
    }
  }
  if (!m_camera.has_value()) {
    m_warnings.push_back("the model camera could not be read");
  }
  (void)reader.Seek(saved);
}

Result<Model> ClassicParser::Parse() {
  m_major = m_header.majorVersion;
  if (m_major < kFirstMajor || m_major > kLastMajor || (m_major > 8 && m_major < 13)) {
    return Status(StatusCode::kUnsupported,
                  "version " + std::to_string(m_major) +
                      " of the classic format is not known to this reader (it reads versions 3 "
                      "to 8 and 2013 to 2020), so its classes cannot be read safely",
                  0);
  }
  SKP_RETURN_IF_ERROR(ReadVersionMap());
  const auto schemaOf = [this](const std::string& name) -> std::optional<std::uint32_t> {
    auto found = m_schemas.find(name);
    return found == m_schemas.end() ? std::nullopt : std::optional(found->second);
  };
  // Persistent ids came with CEntity schema 5 (2017).
  m_layout = DecideClassicLayout(m_major, m_schemas);
  m_hasPersistentIds = m_layout.hasPersistentIds;
  m_layerHasLineStyle = schemaOf("CLayer").value_or(2) >= 3;
  m_definitionTailSize =
      (schemaOf("CComponentBehavior").value_or(m_major >= 7 ? 5 : 4) >= 5 ? 42U : 38U) +
      (m_hasPersistentIds ? 1U : 0U);
  m_layerGroupSchema = schemaOf("CLayerGroup");
  m_cameraTailSize = schemaOf("CCamera").value_or(m_major >= 6 ? 5 : 4) >= 5 ? 33 : 8;
  if (const auto texture = schemaOf("CTexture"); texture.has_value()) {
    m_textureLayout = *texture >= 6   ? TextureLayout::kImageObject
                      : *texture >= 4 ? TextureLayout::kFlaggedImage
                                      : TextureLayout::kBareImage;
  } else {
    m_textureLayout = m_major >= 6 ? TextureLayout::kImageObject : TextureLayout::kBareImage;
  }
  const std::size_t streamStart = m_stream.GetReader().GetPosition();

  // The region between the version map and the material manager is not
  // walked (its layout varies and holds nothing the model needs but the
  // camera). The walk starts at the material manager, found by its first
  // class record, or by the layer manager when there are no materials.
  const auto layerDeclaration = FindClassDeclaration("CLayer", streamStart);
  if (!layerDeclaration.has_value()) {
    return m_stream.ErrorAt(streamStart, "no layer record found (every model has Layer0)");
  }
  const auto materialDeclaration = FindClassDeclaration("CMaterial", streamStart);
  const bool hasMaterials =
      materialDeclaration.has_value() && *materialDeclaration < *layerDeclaration;
  const std::size_t anchorEnd = hasMaterials ? *materialDeclaration : *layerDeclaration;
  if (const auto camera = FindClassDeclaration("CCamera", streamStart);
      camera.has_value() && *camera < anchorEnd) {
    ReadModelCamera(*camera);
  } else {
    m_warnings.push_back("no model camera record");
  }

  ByteReader& reader = m_stream.GetReader();
  if (hasMaterials) {
    if (*materialDeclaration < streamStart + 4) {
      return m_stream.ErrorAt(*materialDeclaration, "material manager without its count");
    }
    SKP_RETURN_IF_ERROR(reader.Seek(*materialDeclaration - 4));
    auto count = ReadCount(kMaxMaterials, 2, "material");
    SKP_RETURN_IF_ERROR(count);
    if (*count == 0) {
      return m_stream.ErrorAt(*materialDeclaration - 4,
                              "a material record follows a material count of 0");
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
      auto material = ReadObject(ClassicClass::kMaterial);
      SKP_RETURN_IF_ERROR(material);
      if (material->kind != ObjectRef::Kind::kWalked) {
        return m_stream.Error("material manager entry " + std::to_string(i) +
                              " is not a new material");
      }
    }
  } else {
    // Active material u16, layer manager preamble, layer count.
    const std::size_t back =
        std::size_t{m_hasPersistentIds ? 9U : 8U} - std::size_t{m_major >= 4 ? 0U : 4U};
    if (*layerDeclaration < streamStart + back) {
      return m_stream.ErrorAt(*layerDeclaration, "layer manager without its preamble");
    }
    SKP_RETURN_IF_ERROR(reader.Seek(*layerDeclaration - back));
  }
  // The active paint material.
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kMaterial));
  // The layer manager: a preamble, the layer count (absent in SketchUp 3,
  // whose layers run up to the active-layer pointer) and the layers.
  SKP_RETURN_IF_ERROR(ReadPreamble(true));
  if (m_major >= 4) {
    auto layerCount = ReadCount(kMaxLayers, 2, "layer");
    SKP_RETURN_IF_ERROR(layerCount);
    SKP_RETURN_IF_ERROR(ReadLayerList(*layerCount));
  } else {
    while (m_stream.PeekNewObjectClass() == ClassicClass::kLayer) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kLayer));
    }
  }
  // The active layer: with a single layer and nothing else to go by, this
  // reference fixes the store-map numbering.
  auto activeLayer = m_stream.ReadTag(ClassicClass::kLayer);
  SKP_RETURN_IF_ERROR(activeLayer);
  if (activeLayer->kind == ClassicTag::Kind::kReference && !m_stream.IsCalibrated() &&
      m_stream.GetObjectCount(ClassicClass::kLayer) == 1) {
    SKP_RETURN_IF_ERROR(
        m_stream.Calibrate(activeLayer->fileSlot, *m_stream.FindFirstObject(ClassicClass::kLayer)));
  } else if (activeLayer->kind == ClassicTag::Kind::kNew) {
    SKP_RETURN_IF_ERROR(ReadBody(activeLayer->type, activeLayer->walkIndex));
  }
  if (m_stream.IsCalibrated()) {
    // The active layer must be one of the layers just read.
    if (activeLayer->kind == ClassicTag::Kind::kReference) {
      auto target = m_stream.Resolve(activeLayer->fileSlot);
      SKP_RETURN_IF_ERROR(target);
      if (target->kind != ClassicTarget::Kind::kWalked || target->type != ClassicClass::kLayer) {
        return m_stream.ErrorAt(activeLayer->offset,
                                "the active layer reference does not lead to a layer");
      }
    }
  }
  // The definition list: every definition of the model, purged ones as null
  // pointers and those already written inline (placed inside an earlier
  // definition) as references.
  SKP_RETURN_IF_ERROR(ReadLayerFolderTree());
  auto definitionCount = ReadCount(kMaxDefinitions, 2, "definition");
  SKP_RETURN_IF_ERROR(definitionCount);
  for (std::uint32_t i = 0; i < *definitionCount; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto definition = ReadObject(ClassicClass::kComponentDefinition);
    SKP_RETURN_IF_ERROR(definition);
    if (definition->kind == ObjectRef::Kind::kFile && m_stream.IsCalibrated()) {
      auto target = m_stream.Resolve(definition->value);
      SKP_RETURN_IF_ERROR(target);
      if (target->kind != ClassicTarget::Kind::kWalked ||
          target->type != ClassicClass::kComponentDefinition) {
        return m_stream.ErrorAt(offset, "definition list entry " + std::to_string(i) +
                                            " refers to slot " + std::to_string(definition->value) +
                                            ", which holds no definition read before");
      }
    }
  }
  SKP_RETURN_IF_ERROR(ReadEntityList(m_rootItems));
  // The document tail starts with the root relationships; reading them
  // checks that the root list ended where it should.
  auto relationships = ReadCount(kMaxRelationships, 2, "root relationship");
  SKP_RETURN_IF_ERROR(relationships);
  for (std::uint32_t i = 0; i < *relationships; ++i) {
    SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kRelationship));
  }
  if (!m_stream.IsCalibrated()) {
    return m_stream.Error("the store-map numbering could not be settled");
  }
  return Assemble();
}

// ---------------------------------------------------------------------------
// Assembly

Result<std::optional<std::uint32_t>> ClassicParser::WalkIndexOf(const ObjectRef& ref) const {
  switch (ref.kind) {
    case ObjectRef::Kind::kNull:
      return std::optional<std::uint32_t>();
    case ObjectRef::Kind::kWalked:
      return std::optional<std::uint32_t>(ref.value);
    case ObjectRef::Kind::kFile:
      break;
  }
  auto target = m_stream.Resolve(ref.value);
  SKP_RETURN_IF_ERROR(target);
  if (target->kind != ClassicTarget::Kind::kWalked) {
    return std::optional<std::uint32_t>();
  }
  return std::optional<std::uint32_t>(target->walkIndex);
}

Result<ModelIndex> ClassicParser::PayloadOf(const ObjectRef& ref, ClassicClass type,
                                            std::string_view what) const {
  auto walkIndex = WalkIndexOf(ref);
  SKP_RETURN_IF_ERROR(walkIndex);
  if (!walkIndex->has_value()) {
    // Materials, layers, geometry and definitions all live in the walked
    // part; a reference before it means the numbering is off. Only
    // attribute dictionaries may be shared with the document header.
    if (!ref.IsNull() && type != ClassicClass::kAttributeContainer) {
      return Corrupt(std::string(what) + " reference to slot " + std::to_string(ref.value) +
                     " leads before the walked part of the stream");
    }
    return kNone;
  }
  const ClassicClass found = m_stream.GetWalkedClass(**walkIndex);
  if (found != type) {
    return Corrupt(std::string(what) + " reference to slot " + std::to_string(ref.value) +
                   " leads to a " + std::string(ClassicClassName(found)) + ", not a " +
                   std::string(ClassicClassName(type)));
  }
  if (**walkIndex >= m_payloads.size() || m_payloads[**walkIndex] < 0) {
    return Corrupt(std::string(what) + " reference to an object that was not read in full");
  }
  return static_cast<ModelIndex>(m_payloads[**walkIndex]);
}

Result<Vec3> ClassicParser::VertexOf(const ObjectRef& ref) const {
  auto vertex = PayloadOf(ref, ClassicClass::kVertex, "vertex");
  SKP_RETURN_IF_ERROR(vertex);
  if (*vertex == kNone) {
    return Corrupt("an edge without a vertex");
  }
  return m_vertices[static_cast<std::size_t>(*vertex)];
}

Result<std::optional<Face>> ClassicParser::BuildFace(std::size_t faceIndex) {
  const PendingFace& pending = m_faces[faceIndex];
  Face face;
  face.normal = pending.normal;
  face.isHidden = pending.element.isHidden;
  auto front = PayloadOf(pending.frontMaterial, ClassicClass::kMaterial, "face material");
  SKP_RETURN_IF_ERROR(front);
  face.frontMaterial = *front;
  auto back = PayloadOf(pending.backMaterial, ClassicClass::kMaterial, "face back material");
  SKP_RETURN_IF_ERROR(back);
  face.backMaterial = *back;
  auto layer = PayloadOf(pending.element.layer, ClassicClass::kLayer, "face layer");
  SKP_RETURN_IF_ERROR(layer);
  face.layer = *layer;
  bool isFinite = IsFinite(face.normal);
  for (std::size_t i = 0; i < pending.loops.size(); ++i) {
    auto loop = PayloadOf(pending.loops[i], ClassicClass::kLoop, "face loop");
    SKP_RETURN_IF_ERROR(loop);
    if (*loop == kNone) {
      continue;
    }
    std::vector<Vec3> ring;
    for (const ObjectRef& useRef : m_loops[static_cast<std::size_t>(*loop)]) {
      auto use = PayloadOf(useRef, ClassicClass::kEdgeUse, "edge use");
      SKP_RETURN_IF_ERROR(use);
      if (*use == kNone) {
        continue;
      }
      const PendingEdgeUse& edgeUse = m_edgeUses[static_cast<std::size_t>(*use)];
      auto edge = PayloadOf(edgeUse.edge, ClassicClass::kEdge, "edge");
      SKP_RETURN_IF_ERROR(edge);
      if (*edge == kNone) {
        continue;
      }
      const PendingEdge& pendingEdge = m_edges[static_cast<std::size_t>(*edge)];
      auto point = VertexOf(edgeUse.isReversed ? pendingEdge.end : pendingEdge.start);
      SKP_RETURN_IF_ERROR(point);
      isFinite = isFinite && IsFinite(*point);
      ring.push_back(*point);
    }
    if (i == 0) {
      face.outerLoop = std::move(ring);
    } else {
      face.holes.push_back(std::move(ring));
    }
  }
  if (!isFinite) {
    m_warnings.push_back("a face with a non-finite coordinate was left out");
    return std::optional<Face>();
  }
  if (face.outerLoop.size() < 3) {
    m_warnings.push_back("a face with fewer than three corners was left out");
    return std::optional<Face>();
  }
  auto container = PayloadOf(pending.attributes, ClassicClass::kAttributeContainer, "attributes");
  SKP_RETURN_IF_ERROR(container);
  if (*container != kNone) {
    if (const auto placement = m_containers[static_cast<std::size_t>(*container)]) {
      face.frontPlacement = m_placements[*placement].front;
      face.backPlacement = m_placements[*placement].back;
    }
  }
  return std::optional<Face>(std::move(face));
}

Result<std::optional<Instance>> ClassicParser::BuildInstance(std::size_t instanceIndex) {
  const PendingInstance& pending = m_instances[instanceIndex];
  Instance instance;
  auto definition =
      PayloadOf(pending.definition, ClassicClass::kComponentDefinition, "instance definition");
  SKP_RETURN_IF_ERROR(definition);
  if (*definition == kNone) {
    m_warnings.push_back("an instance without a readable definition was left out");
    return std::optional<Instance>();
  }
  instance.definition = *definition;
  auto material = PayloadOf(pending.element.material, ClassicClass::kMaterial, "instance material");
  SKP_RETURN_IF_ERROR(material);
  instance.material = *material;
  auto layer = PayloadOf(pending.element.layer, ClassicClass::kLayer, "instance layer");
  SKP_RETURN_IF_ERROR(layer);
  instance.layer = *layer;
  instance.isHidden = pending.element.isHidden;
  instance.name = pending.name;
  // 3x3 rows, translation, and a scale term s (the stored 1/w) that
  // multiplies everything: p' = s (R p + t).
  const std::array<double, 13>& m = pending.placement;
  const double s = m[12];
  if (!std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); }) || s == 0.0) {
    m_warnings.push_back("an instance with a non-finite placement was left out");
    return std::optional<Instance>();
  }
  instance.transform = {s * m[0], s * m[3], s * m[6], 0.0, s * m[1], s * m[4],  s * m[7],  0.0,
                        s * m[2], s * m[5], s * m[8], 0.0, s * m[9], s * m[10], s * m[11], 1.0};
  return std::optional<Instance>(std::move(instance));
}

Status ClassicParser::BuildContainer(const std::vector<ObjectRef>& items, Definition& out) {
  for (const ObjectRef& item : items) {
    // Only objects written inline in this list belong to it; back-references
    // repeat edges first written inside this list's faces.
    if (item.kind != ObjectRef::Kind::kWalked) {
      continue;
    }
    const ClassicClass type = m_stream.GetWalkedClass(item.value);
    if (item.value >= m_payloads.size() || m_payloads[item.value] < 0) {
      continue;
    }
    const auto payload = static_cast<std::size_t>(m_payloads[item.value]);
    if (type == ClassicClass::kFace) {
      auto face = BuildFace(payload);
      SKP_RETURN_IF_ERROR(face);
      if (face->has_value()) {
        out.faces.push_back(std::move(**face));
      }
    } else if (type == ClassicClass::kComponentInstance || type == ClassicClass::kGroup ||
               type == ClassicClass::kImage) {
      auto instance = BuildInstance(payload);
      SKP_RETURN_IF_ERROR(instance);
      if (!instance->has_value()) {
        continue;
      }
      if (type == ClassicClass::kGroup) {
        out.groups.push_back(std::move(**instance));
      } else if (type == ClassicClass::kImage) {
        out.images.push_back(std::move(**instance));
      } else {
        out.instances.push_back(std::move(**instance));
      }
    }
  }
  return Status::Ok();
}

Status ClassicParser::CheckDefinitionCycles(const Model& model) const {
  // A definition normally holds only definitions written before it or
  // inline in it, but a damaged stream can close a loop; the meshing walk
  // must never meet one. Iterative depth-first search with three colours.
  enum class Mark : std::uint8_t { kUnvisited, kActive, kDone };
  std::vector<Mark> marks(model.definitions.size(), Mark::kUnvisited);
  const auto children = [&model](std::size_t index) {
    std::vector<std::size_t> out;
    const Definition& definition = model.definitions[index];
    for (const auto* list : {&definition.instances, &definition.groups, &definition.images}) {
      for (const Instance& instance : *list) {
        out.push_back(static_cast<std::size_t>(instance.definition));
      }
    }
    return out;
  };
  for (std::size_t start = 0; start < marks.size(); ++start) {
    if (marks[start] != Mark::kUnvisited) {
      continue;
    }
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> stack;
    stack.emplace_back(start, children(start));
    marks[start] = Mark::kActive;
    while (!stack.empty()) {
      auto& [node, pending] = stack.back();
      if (pending.empty()) {
        marks[node] = Mark::kDone;
        stack.pop_back();
        continue;
      }
      const std::size_t next = pending.back();
      pending.pop_back();
      if (marks[next] == Mark::kActive) {
        return Corrupt("definition \"" + model.definitions[next].name + "\" contains itself");
      }
      if (marks[next] == Mark::kUnvisited) {
        marks[next] = Mark::kActive;
        stack.emplace_back(next, children(next));
      }
    }
  }
  return Status::Ok();
}

Result<Model> ClassicParser::Assemble() {
  Model model;
  model.versionText = m_header.versionText;
  model.majorVersion = m_header.majorVersion;
  model.camera = m_camera;
  for (PendingMaterial& pending : m_materials) {
    Material material = pending.material;
    if (material.texture.has_value()) {
      std::span<const std::byte> image = pending.inlineImage;
      if (!pending.dib.IsNull()) {
        auto dib = PayloadOf(pending.dib, ClassicClass::kDib, "texture image");
        SKP_RETURN_IF_ERROR(dib);
        if (*dib != kNone) {
          image = m_dibs[static_cast<std::size_t>(*dib)];
        }
      }
      if (image.empty()) {
        m_warnings.push_back("material \"" + material.name + "\" has no texture image");
      }
      material.texture->imageBytes.assign(image.begin(), image.end());
    }
    model.materials.push_back(std::move(material));
  }
  model.layers = m_layers;
  model.layerFolders = m_layerFolders;
  for (const auto& [ref, folder] : m_folderMembers) {
    auto layer = PayloadOf(ref, ClassicClass::kLayer, "tag folder member");
    SKP_RETURN_IF_ERROR(layer);
    if (*layer != kNone) {
      model.layers[static_cast<std::size_t>(*layer)].folder = static_cast<ModelIndex>(folder);
    }
  }
  model.definitions.resize(m_definitions.size());
  for (std::size_t i = 0; i < m_definitions.size(); ++i) {
    model.definitions[i].name = m_definitions[i].name;
    SKP_RETURN_IF_ERROR(BuildContainer(m_definitions[i].items, model.definitions[i]));
  }
  SKP_RETURN_IF_ERROR(BuildContainer(m_rootItems, model.root));
  // A definition placed by a group or an image is that kind of definition.
  const auto markKinds = [&model](const Definition& container) {
    for (const Instance& group : container.groups) {
      model.definitions[static_cast<std::size_t>(group.definition)].kind = DefinitionKind::kGroup;
    }
    for (const Instance& image : container.images) {
      model.definitions[static_cast<std::size_t>(image.definition)].kind = DefinitionKind::kImage;
    }
  };
  markKinds(model.root);
  for (const Definition& definition : model.definitions) {
    markKinds(definition);
  }
  SKP_RETURN_IF_ERROR(CheckDefinitionCycles(model));
  model.warnings = std::move(m_warnings);
  return model;
}

}  // namespace

Result<Model> ParseClassic(std::span<const std::byte> bytes, const FileHeader& header) {
  ClassicParser parser(bytes, header);
  return parser.Parse();
}

}  // namespace skp
