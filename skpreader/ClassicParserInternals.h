#pragma once

// The classic parser's insides, shared by the files that read each family of
// the object stream's records:
//   ClassicRecords.cpp     the object stream: tags, preambles, counts, entity
//                          lists, and the references between records
//   ClassicGeometry.cpp    vertices, edges, loops, faces, their attributes and
//                          texture placement
//   ClassicComponents.cpp  definitions, instances, groups and images
//   ClassicMaterials.cpp   materials, textures and images, layers and folders
//   ClassicAnnotations.cpp guides, dimensions, texts, section planes
//   ClassicRecovery.cpp    leaving out a list item that draws nothing when it
//                          cannot be read
//   ClassicLayout.cpp      the per-version layout table
//   ClassicParser.cpp      the document: version map, where the walk starts,
//                          and the model assembled from the walk
// Nothing here is part of the library's surface; ParseClassic is.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "skpreader/ByteReader.h"
#include "skpreader/ClassicLayout.h"
#include "skpreader/ClassicParser.h"
#include "skpreader/ClassicStream.h"
#include "skpreader/Openings.h"
#include "skpreader/Text.h"

namespace skp::classic {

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
// Recovery from an entity that cannot be read: how far on the stream must
// continue, how many objects the skipped bytes may have taken in the store
// map, how many later items must read to prove it, and how often per file.
constexpr std::size_t kMaxRecoverySkip = 64 * 1024;
constexpr int kMaxRecoverySlots = 8;
constexpr std::uint32_t kRecoveryCheckItems = 64;
constexpr int kMaxRecoveries = 100;
constexpr int kMaxRecoveryAttempts = 1000;
constexpr int kMaxRecoveryAttemptsPerFile = 10000;
constexpr int kMaxNestedRecoveries = 4;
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
  bool isSoft = false;
  bool isSmooth = false;
};

struct PendingEdge {
  ObjectRef start;
  ObjectRef end;
  DrawingElement element;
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
  // Glued to a face it cuts an opening in.
  bool cutsOpening = false;
};

// A relationship's two entities (a glued instance and its face, among
// others).
struct PendingRelationship {
  ObjectRef first;
  ObjectRef second;
};

struct PendingMaterial {
  Material material;
  ObjectRef dib;                           // the image object (SketchUp 6 and later)
  std::span<const std::byte> inlineImage;  // written inline (SketchUp 3 to 5)
};

struct FacePlacements {
  TexturePlacement front;
  TexturePlacement back;
};

inline std::string ToUtf8(const std::u16string& text) {
  return Utf16ToUtf8(text);
}

inline bool IsEntityClass(ClassicClass type) {
  switch (type) {
    case ClassicClass::kEdge:
    case ClassicClass::kFace:
    case ClassicClass::kComponentInstance:
    case ClassicClass::kGroup:
    case ClassicClass::kImage:
    case ClassicClass::kConstructionLine:
    case ClassicClass::kConstructionPoint:
    case ClassicClass::kDimensionLinear:
    case ClassicClass::kDimensionRadial:
    case ClassicClass::kSectionPlane:
    case ClassicClass::kText:
    case ClassicClass::kCurve:
    case ClassicClass::kArcCurve:
      return true;
    default:
      return false;
  }
}

// Entities that carry no geometry: a list may leave one out that it cannot
// read. Everything else (faces, edges, placements) costs the model.
inline bool IsRecoverableClass(ClassicClass type) {
  switch (type) {
    case ClassicClass::kConstructionLine:
    case ClassicClass::kConstructionPoint:
    case ClassicClass::kDimensionLinear:
    case ClassicClass::kDimensionRadial:
    case ClassicClass::kSectionPlane:
    case ClassicClass::kText:
      return true;
    default:
      return false;
  }
}

// Objects whose failure inside a recoverable entity still means geometry
// would be lost with it (a dimension's instance path can hold a group, and
// with it a definition, written in full).
inline bool IsGeometryClass(ClassicClass type) {
  switch (type) {
    case ClassicClass::kVertex:
    case ClassicClass::kEdge:
    case ClassicClass::kLoop:
    case ClassicClass::kEdgeUse:
    case ClassicClass::kFace:
    case ClassicClass::kFaceTextureCoords:
    case ClassicClass::kComponentDefinition:
    case ClassicClass::kComponentInstance:
    case ClassicClass::kGroup:
    case ClassicClass::kImage:
    case ClassicClass::kMaterial:
    case ClassicClass::kLayer:
    case ClassicClass::kDib:
      return true;
    default:
      return false;
  }
}

inline bool IsFinite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class ClassicParser {
 public:
  ClassicParser(std::span<const std::byte> bytes, const FileHeader& header,
                const ReadOptions& options)
      : m_bytes(bytes), m_header(header), m_options(options), m_stream(ByteReader(bytes)) {}

  Result<Model> Parse();
  // What the walk met, as far as it got.
  void Report(ReadDiagnostics& diagnostics) const;

 private:
  // Layout of the header region.
  Status ReadVersionMap();
  // The managers and lists before the root entities, in their file order:
  // materials (with the camera before them), layers with the active material
  // and layer, the layer folders and definitions.
  Status ReadMaterialManager(std::size_t streamStart);
  Status ReadLayerManager();
  Status ReadDefinitionList();
  std::optional<std::size_t> FindClassDeclaration(std::string_view name, std::size_t from) const;
  void ReadModelCamera(std::size_t declaration);
  std::optional<std::uint32_t> U32At(std::size_t position) const;
  bool IsNullPreambleAt(std::size_t position) const;
  std::size_t GetPreambleSize() const;
  bool IsMaterialManagerAt(std::size_t declaration, std::size_t streamStart) const;
  bool IsLayerManagerAt(std::size_t declaration, std::size_t back, std::size_t streamStart) const;
  bool ReadEarlyLayer(std::size_t layer, std::size_t materialDeclaration);

  // Objects.
  Result<ObjectRef> ReadObject(ClassicClass expected);
  Status ReadBody(ClassicClass type, std::uint32_t walkIndex);
  // The refusal of an object whose class has no known layout.
  Status UndecodedError(const ClassicTag& tag) const;
  // An entity's attribute pointer and persistent id.
  Result<ObjectRef> ReadPreamble();
  // The preamble of vertices, loops, edge uses, materials and layers, whose
  // attribute pointer the layout may leave out.
  Status ReadSmallPreamble();
  Status SkipPersistentId();
  Result<DrawingElement> ReadDrawingElement();
  Result<std::string> ReadText();
  Result<double> ReadF64();
  Result<Vec3> ReadVec3();
  Status Skip(std::size_t count);
  // A byte that must be 0 or 1.
  Result<bool> ReadFlag(std::string_view what);
  // Whether a text starts ahead bytes on from the read position.
  bool IsTextMarkerAhead(std::size_t ahead) const;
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
  Status ReadDimensionRadial();
  Status ReadTextNote();

  // Lists.
  Result<std::uint32_t> ReadCount(std::uint32_t cap, std::size_t minimumItemSize,
                                  std::string_view what);
  Status ReadEntityList(std::vector<ObjectRef>& items);
  Status CheckListReference(const ObjectRef& item, std::uint32_t index, std::uint64_t offset) const;

  // Recovery from an entity that cannot be read.
  // Only what the model is assembled from as a whole is rewound; pending
  // objects of a rewound walk are left unreferenced, and their walk indices
  // are given out again.
  struct WalkMark {
    ClassicStream::Mark stream;
    std::size_t materials = 0;
    std::size_t layers = 0;
    std::size_t definitions = 0;
    std::size_t warnings = 0;
    std::size_t undecoded = 0;
    std::size_t loopStack = 0;
    int definitionDepth = 0;
    std::size_t relationships = 0;
  };
  WalkMark GetWalkMark() const {
    return {m_stream.GetMark(),   m_materials.size(), m_layers.size(),
            m_definitions.size(), m_warnings.size(),  m_undecoded.size(),
            m_loopStack.size(),   m_definitionDepth,  m_relationships.size()};
  }
  // An object of a class without a known layout that the walk left out.
  struct LeftOut {
    std::string className;
    std::uint32_t schema = 0;
    std::size_t offset = 0;
    std::string reason;
  };
  // One warning per such class, however many of its objects were left out.
  void WarnUndecoded();
  void RewindWalk(const WalkMark& mark);
  Status RecoverEntity(const WalkMark& before, std::uint32_t remaining, const Status& failure);
  bool CanContinueAt(std::size_t position, std::uint32_t remaining);
  bool DeclaresGeometry(std::size_t from, std::size_t to) const;
  // Where, behind an object's tag (afterTag), the list verifiably goes on,
  // and how many slots the bytes left out took. depth: how many objects
  // without a known layout the search is inside; attempts: its budget.
  struct Continuation {
    std::size_t position = 0;
    int slots = 0;
    bool isExact = true;  // false: the list's end holds a shifted GUID
  };
  std::optional<Continuation> FindContinuation(const WalkMark& afterTag, std::uint32_t remaining,
                                               int depth, int& attempts);
  bool IsContinuationVerified(std::uint32_t remaining, int depth, int& attempts, bool& isExact);
  // Whether, ahead bytes on, an entity list's relationships end and what
  // follows them starts (a definition's GUID and name, the document tail).
  bool IsListTailAhead(std::size_t ahead, bool& isExact) const;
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
  // The walked object a reference leads to, as its class and payload; none
  // when it leads elsewhere or to an object not read in full.
  std::optional<std::pair<ClassicClass, std::size_t>> PayloadAt(const ObjectRef& ref) const;
  // Which face each glued component instance (by payload) is glued to.
  void FindGluedFaces();
  // The outlines of the openings a cutting definition's edges draw in z = 0.
  std::vector<std::vector<Vec3>> OpeningOutlines(const std::vector<ObjectRef>& items) const;
  // Appends the face to out unless it is left out with a warning.
  Status BuildFace(std::size_t faceIndex, Definition& out);
  Result<std::optional<Edge>> BuildEdge(const ObjectRef& item);
  Status MarkFaceEdges();
  Result<std::optional<Instance>> BuildInstance(std::size_t instanceIndex);
  Status CheckDefinitionCycles(const Model& model) const;
  Result<Model> Assemble();

  std::span<const std::byte> m_bytes;
  FileHeader m_header;
  ReadOptions m_options;
  ClassicStream m_stream;
  int m_major = 0;
  std::map<std::string, std::uint32_t> m_schemas;
  ClassicLayout m_layout;

  int m_depth = 0;
  int m_definitionDepth = 0;
  bool m_errorHasContext = false;
  ClassicClass m_failedClass = ClassicClass::kUnknown;  // the innermost object of a failure
  bool m_isVerifying = false;
  int m_recoveries = 0;
  int m_recoveryAttempts = 0;
  std::vector<std::uint32_t> m_loopStack;

  // Payload of each walked object: the index into the table of its class.
  std::vector<std::int64_t> m_payloads;
  std::vector<Vec3> m_vertices;
  std::vector<PendingEdge> m_edges;
  std::vector<PendingEdgeUse> m_edgeUses;
  // Per edge: whether a face's loop runs along it (made when edges are asked for).
  std::vector<bool> m_edgeBoundsFace;
  // Per walked object: whether an entity list holds it inline (made when
  // the containers are built).
  std::vector<bool> m_isListedInline;
  std::vector<std::vector<ObjectRef>> m_loops;
  std::vector<PendingFace> m_faces;
  std::vector<std::optional<std::size_t>> m_containers;  // -> m_placements
  std::vector<FacePlacements> m_placements;
  std::vector<std::span<const std::byte>> m_dibs;
  std::vector<PendingMaterial> m_materials;
  std::vector<Layer> m_layers;
  std::vector<std::uint32_t> m_layerWalkIndices;  // parallel to m_layers
  std::vector<LayerFolder> m_layerFolders;
  // Tags named by folders, resolved once the walk is complete.
  std::vector<std::pair<ObjectRef, std::size_t>> m_folderMembers;
  // The folder whose body is being read (nullopt for a root record).
  std::vector<std::optional<std::size_t>> m_folderStack;
  std::vector<PendingDefinition> m_definitions;
  std::vector<PendingInstance> m_instances;
  std::vector<ObjectRef> m_rootItems;
  std::vector<PendingRelationship> m_relationships;
  std::map<std::size_t, std::size_t> m_gluedFaces;  // instance payload to face payload
  std::optional<Camera> m_camera;
  std::vector<std::string> m_warnings;
  std::vector<LeftOut> m_undecoded;
};

}  // namespace skp::classic
