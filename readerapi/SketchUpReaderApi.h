#pragma once

// The interfaces of the SketchUp reader library, the only header shared by the
// import (sketchup/) and the library (skpreader/). It lives in a folder of
// its own so that each side depends on the interface and not on the other.
//
// The library is loaded at run time by name ("SketchUpReader") and reached
// through one exported C entry, "GetSketchUpSkpApplication". Everything else
// is a reference-counted interface reached by identifier queries:
//
//   - Every object starts with one reference held by whoever received it.
//     Release() gives it back; the object dies when the count reaches 0.
//     Objects handed out by a call (an out-parameter) carry a reference that
//     the caller owns. Objects handed *in* are borrowed for the call.
//   - QueryInterface(id, &out) gives another view of the same object, with a
//     reference of its own; querying kObjectId gives the object's identity
//     (two views of one object answer the same pointer).
//   - Every operation returns a Status. Out-parameters are written only on
//     kOk; after a failure they keep what they held (callers pass null or 0).
//     On a failure other than kOk the library keeps a message that
//     Application::GetLastErrorText gives back (the last failure of the
//     process; the library is single-threaded, as its caller).
//   - Nothing but plain data crosses: integers, doubles, the structs below,
//     interface pointers, and UTF-16 text as char16_t. No C++ standard library
//     type and no exception crosses; the library catches everything inside.
//   - Indices of collections are 0-based; mesh points, polygons and corners
//     are 1-based, as the mesh interface says.
//   - Release every object before unloading the library: their code lives in
//     it. The import never unloads it.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#if defined(SKP_BUILDING_LIBRARY)
#define SKP_API_EXPORT __declspec(dllexport)
#else
#define SKP_API_EXPORT __declspec(dllimport)
#endif
#define SKP_API_CALL __cdecl
#else
#define SKP_API_EXPORT __attribute__((visibility("default")))
#define SKP_API_CALL
#endif

namespace skp::api {

enum class Status : std::int32_t {
  kOk = 0,
  kFailed = 1,           // an unexpected failure inside the library
  kInvalidArgument = 2,  // a null pointer, a foreign object, a bad flag
  kOutOfRange = 3,       // an index outside its collection
  kNoInterface = 4,      // QueryInterface: the object has no such view
  kFileNotFound = 5,     // the model file cannot be opened for reading
  kNotSketchUp = 6,      // the bytes are not a SketchUp model
  kUnsupported = 7,      // a SketchUp model the library cannot read (version, class)
  kCorrupt = 8,          // a SketchUp model whose contents are damaged or truncated
  kOutOfMemory = 9,
  kNoData = 10,          // the object has no such data (e.g. a face without material)
  kWriteFailed = 11,     // writing texture files failed
  kBufferTooSmall = 12,  // text buffer too small; the length tells what is needed
};

using InterfaceId = std::uint32_t;

inline constexpr InterfaceId kObjectId = 0x534B0001;
inline constexpr InterfaceId kApplicationId = 0x534B0002;
inline constexpr InterfaceId kModelOpenerId = 0x534B0003;
inline constexpr InterfaceId kModelId = 0x534B0004;
inline constexpr InterfaceId kEntityContainerId = 0x534B0005;
inline constexpr InterfaceId kDrawingElementId = 0x534B0006;
inline constexpr InterfaceId kFaceId = 0x534B0007;
inline constexpr InterfaceId kGroupId = 0x534B0008;
inline constexpr InterfaceId kComponentInstanceId = 0x534B0009;
inline constexpr InterfaceId kTransformId = 0x534B000A;
inline constexpr InterfaceId kMeshId = 0x534B000B;
inline constexpr InterfaceId kUVMapperId = 0x534B000C;
inline constexpr InterfaceId kMaterialId = 0x534B000D;
inline constexpr InterfaceId kTextureWriterId = 0x534B000E;
inline constexpr InterfaceId kCameraId = 0x534B000F;
inline constexpr InterfaceId kModelWarningsId = 0x534B0010;
inline constexpr InterfaceId kElementNamesId = 0x534B0011;
inline constexpr InterfaceId kModelDetailsId = 0x534B0012;
inline constexpr InterfaceId kTextureFilesId = 0x534B0013;
inline constexpr InterfaceId kModelOpenerOptionsId = 0x534B0014;
inline constexpr InterfaceId kEntityEdgesId = 0x534B0015;
inline constexpr InterfaceId kCameraProjectionId = 0x534B0016;
inline constexpr InterfaceId kFaceTrianglesId = 0x534B0017;
inline constexpr InterfaceId kTextureConversionId = 0x534B0018;

// Mesh content flags for Face::GetMesh and Face::GetMeshFromUVMapper; the
// import asks for all three (7).
inline constexpr std::int32_t kMeshPoints = 1;
inline constexpr std::int32_t kMeshFrontUV = 2;
inline constexpr std::int32_t kMeshBackUV = 4;
inline constexpr std::int32_t kMeshAll = kMeshPoints | kMeshFrontUV | kMeshBackUV;

struct Point3 {
  double x;
  double y;
  double z;
};

// Interfaces have no virtual destructor on purpose: objects are destroyed by
// Release() inside the library that made them.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class Object {
 public:
  virtual std::int32_t SKP_API_CALL AddRef() = 0;
  virtual std::int32_t SKP_API_CALL Release() = 0;
  // out: another view of this object, owned by the caller; kNoInterface when
  // it has none.
  virtual Status SKP_API_CALL QueryInterface(InterfaceId id, void** out) = 0;

 protected:
  ~Object() = default;
};

class Model;
class Face;
class Group;
class ComponentInstance;
class Material;
class TextureWriter;

// Views of the same application: Application, ModelOpener.
class Application : public Object {
 public:
  // A new texture writer, empty; textures are loaded into it by the walk.
  virtual Status SKP_API_CALL CreateTextureWriter(TextureWriter** out) = 0;
  // The message of the last failure, as UTF-16 without terminator when
  // capacity allows. length receives the message's length in code units.
  // kBufferTooSmall (with length set) when capacity is too small.
  virtual Status SKP_API_CALL GetLastErrorText(char16_t* buffer, std::int32_t capacity,
                                               std::int32_t* length) = 0;
  // The library's version as "major.minor.patch" in ASCII, NUL-terminated;
  // valid while the library is loaded.
  virtual const char* SKP_API_CALL GetVersionText() = 0;

 protected:
  ~Application() = default;
};

class ModelOpener : public Object {
 public:
  // path: NUL-terminated UTF-16 path of a .skp file.
  // kFileNotFound, kNotSketchUp, kUnsupported, kCorrupt with a message naming
  // the file and, for format errors, the version, class and byte offset.
  virtual Status SKP_API_CALL OpenModel(const char16_t* path, Model** out) = 0;
  // The same from bytes in memory (copied; the caller keeps its buffer).
  virtual Status SKP_API_CALL OpenModelFromMemory(const std::uint8_t* bytes, std::size_t size,
                                                  Model** out) = 0;

 protected:
  ~ModelOpener() = default;
};

// Options of ModelOpenerOptions::OpenModelWithOptions, or-ed together.
// kOpenEdges: the model's edges are read too (EntityEdges); they cost memory
// in proportion to the model, so a caller asks only when it uses them.
inline constexpr std::int32_t kOpenEdges = 1;
// kOpenSmoothNormals: face meshes are shaded as SketchUp shades them: Mesh::GetNormal gives at
// each corner the average of the normals of the faces of the same container that meet there
// across smooth edges (weighted by their angles at the corner; a neighbour wound the other way
// counts with its back), and the face's own normal where no smooth edge joins it to another.
// Without it every point has its face's normal. Reads the edges as kOpenEdges does.
inline constexpr std::int32_t kOpenSmoothNormals = 2;

// A view of the application (kModelOpenerOptionsId): opening with options.
// A library that predates it answers kNoInterface; ModelOpener still opens.
class ModelOpenerOptions : public Object {
 public:
  // As ModelOpener::OpenModel; kInvalidArgument for an unknown option.
  virtual Status SKP_API_CALL OpenModelWithOptions(const char16_t* path, std::int32_t options,
                                                   Model** out) = 0;

 protected:
  ~ModelOpenerOptions() = default;
};

class Camera;

// Views of a model: Model, EntityContainer (the model's root entities),
// ModelWarnings, ModelDetails.
class Model : public Object {
 public:
  // The model's current camera. kNoData when the file has none.
  virtual Status SKP_API_CALL GetCamera(Camera** out) = 0;

 protected:
  ~Model() = default;
};

// Views of a model: what the library met while reading it and recovered
// from. The model is complete but for what a warning names. A library that
// predates this view answers kNoInterface: it has no warnings to give.
class ModelWarnings : public Object {
 public:
  virtual Status SKP_API_CALL GetWarningCount(std::int32_t* count) = 0;
  // One line of UTF-16 text without terminator, same buffer rules as
  // Material::GetName. Warnings about the file's contents name the version,
  // the class and the byte offset of what was left out.
  virtual Status SKP_API_CALL GetWarningText(std::int32_t index, char16_t* buffer,
                                             std::int32_t capacity, std::int32_t* length) = 0;

 protected:
  ~ModelWarnings() = default;
};

// Views: the model, a group, a component definition.
class EntityContainer : public Object {
 public:
  virtual Status SKP_API_CALL GetFaceCount(std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetFace(std::int32_t index, Face** out) = 0;
  virtual Status SKP_API_CALL GetGroupCount(std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetGroup(std::int32_t index, Group** out) = 0;
  virtual Status SKP_API_CALL GetComponentInstanceCount(std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetComponentInstance(std::int32_t index, ComponentInstance** out) = 0;

 protected:
  ~EntityContainer() = default;
};

// Bits of EdgeData::flags.
inline constexpr std::int32_t kEdgeHidden = 1;       // the edge's own hidden flag
inline constexpr std::int32_t kEdgeOnHiddenTag = 2;  // its tag (or a folder of it) is hidden
inline constexpr std::int32_t kEdgeSoft = 4;         // soft: not drawn
inline constexpr std::int32_t kEdgeSmooth = 8;       // smooth: its faces shade as one
inline constexpr std::int32_t kEdgeBoundsFace = 16;  // a face of the container runs along it

struct EdgeData {
  Point3 start;  // in the container's coordinates, inches
  Point3 end;
  std::int32_t flags;
};

// A view of an entity container (kEntityEdgesId): its edges. Empty unless
// the model was opened with kOpenEdges.
class EntityEdges : public Object {
 public:
  virtual Status SKP_API_CALL GetEdgeCount(std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetEdge(std::int32_t index, EdgeData* out) = 0;

 protected:
  ~EntityEdges() = default;
};

// Views: faces, groups, component instances.
class DrawingElement : public Object {
 public:
  // 1 when the element is shown: its own hidden flag is clear and its layer
  // (tag) is visible; 0 otherwise.
  virtual Status SKP_API_CALL IsVisible(std::int32_t* visible) = 0;
  virtual Status SKP_API_CALL HasMaterial(std::int32_t* hasMaterial) = 0;
  // kNoData when the element has no material.
  virtual Status SKP_API_CALL GetMaterial(Material** out) = 0;

 protected:
  ~DrawingElement() = default;
};

class Transform : public Object {
 public:
  // 16 doubles, column by column; values[12..14] hold the translation. The
  // scale term of the file is already folded in (values[15] is 1).
  virtual Status SKP_API_CALL GetValues(double values[16]) = 0;

 protected:
  ~Transform() = default;
};

// Views of a group: Group, EntityContainer (its content), DrawingElement,
// ElementNames.
class Group : public Object {
 public:
  virtual Status SKP_API_CALL GetTransform(Transform** out) = 0;

 protected:
  ~Group() = default;
};

// Views of an instance: ComponentInstance, DrawingElement, ElementNames.
class ComponentInstance : public Object {
 public:
  // The definition's content.
  virtual Status SKP_API_CALL GetDefinition(EntityContainer** out) = 0;
  virtual Status SKP_API_CALL GetTransform(Transform** out) = 0;

 protected:
  ~ComponentInstance() = default;
};

// A triangulated face. Point numbers, polygon numbers and corner numbers are
// 1-based. A corner is a point number; a negative sign marks an edge that
// follows it as hidden (a triangulation diagonal); its absolute value is the
// point.
class Mesh : public Object {
 public:
  virtual Status SKP_API_CALL GetPolygonCount(std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetPointCount(std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetPoint(std::int32_t point, Point3* out) = 0;
  virtual Status SKP_API_CALL GetNormal(std::int32_t point, Point3* out) = 0;
  // x is u and y is v; z is 1 (a projective coordinate already divided out).
  virtual Status SKP_API_CALL GetFrontUV(std::int32_t point, Point3* out) = 0;
  virtual Status SKP_API_CALL GetBackUV(std::int32_t point, Point3* out) = 0;
  virtual Status SKP_API_CALL GetPolygonCornerCount(std::int32_t polygon, std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetPolygonCorner(std::int32_t polygon, std::int32_t corner,
                                               std::int32_t* point) = 0;

 protected:
  ~Mesh() = default;
};

// The texture placement of one face for the texture of one texture index.
class UVMapper : public Object {
 protected:
  ~UVMapper() = default;
};

// Views of a face: Face, DrawingElement.
class Face : public Object {
 public:
  // kNoData when the side has no material.
  virtual Status SKP_API_CALL GetFrontMaterial(Material** out) = 0;
  virtual Status SKP_API_CALL GetBackMaterial(Material** out) = 0;
  // flags: a combination of kMesh*; textureWriter may be null. UVs are those
  // of the face's own materials.
  virtual Status SKP_API_CALL GetMesh(std::int32_t flags, TextureWriter* textureWriter,
                                      Mesh** out) = 0;
  // A mapper that places the texture of textureIndex on this face (front and
  // back: 1 to compute that side). The texture's size comes from the writer.
  virtual Status SKP_API_CALL GetUVMapper(std::int32_t front, std::int32_t back,
                                          TextureWriter* textureWriter, std::int32_t textureIndex,
                                          UVMapper** out) = 0;
  // The mesh with UVs computed by the mapper; same point numbering as GetMesh.
  virtual Status SKP_API_CALL GetMeshFromUVMapper(UVMapper* mapper, std::int32_t flags,
                                                  Mesh** out) = 0;

 protected:
  ~Face() = default;
};

// A view of a face (kFaceTrianglesId): what its mesh holds, told without
// making it. A library that predates this view answers kNoInterface.
class FaceTriangles : public Object {
 public:
  // The polygon count of the face's mesh (GetMesh, any flags).
  virtual Status SKP_API_CALL GetTriangleCount(std::int32_t* count) = 0;

 protected:
  ~FaceTriangles() = default;
};

class Material : public Object {
 public:
  // UTF-16 name without terminator; kBufferTooSmall with length set when the
  // buffer is too small (call with capacity 0 to learn the length).
  virtual Status SKP_API_CALL GetName(char16_t* buffer, std::int32_t capacity,
                                      std::int32_t* length) = 0;
  virtual Status SKP_API_CALL HasColor(std::int32_t* hasColor) = 0;
  virtual Status SKP_API_CALL HasTexture(std::int32_t* hasTexture) = 0;
  // Red in the low byte, then green, then blue; the high byte is 0.
  virtual Status SKP_API_CALL GetColor(std::uint32_t* color) = 0;
  virtual Status SKP_API_CALL HasTransparency(std::int32_t* hasTransparency) = 0;
  // 0 (clear) to 1 (opaque).
  virtual Status SKP_API_CALL GetOpacity(double* opacity) = 0;

 protected:
  ~Material() = default;
};

// Collects the textures that the walk uses and writes them out. A texture
// index (from 1) names one texture and stays valid for the writer's life.
class TextureWriter : public Object {
 public:
  // front: 1 for the front side, 0 for the back.
  virtual Status SKP_API_CALL LoadFaceTexture(Face* face, std::int32_t front) = 0;
  // index 0 when that side has no texture.
  virtual Status SKP_API_CALL GetFaceTextureIndex(Face* face, std::int32_t front,
                                                  std::int32_t* index) = 0;
  virtual Status SKP_API_CALL LoadComponentInstanceTexture(ComponentInstance* instance) = 0;
  virtual Status SKP_API_CALL GetComponentInstanceTextureIndex(ComponentInstance* instance,
                                                               std::int32_t* index) = 0;
  virtual Status SKP_API_CALL LoadGroupTexture(Group* group) = 0;
  virtual Status SKP_API_CALL GetGroupTextureIndex(Group* group, std::int32_t* index) = 0;
  // The texture's file name as recorded in the model (may be a full path from
  // the author's machine), UTF-16 without terminator, same buffer rules as
  // Material::GetName.
  virtual Status SKP_API_CALL GetFileName(std::int32_t index, char16_t* buffer,
                                          std::int32_t capacity, std::int32_t* length) = 0;
  // Writes every loaded texture into folder (NUL-terminated UTF-16, an
  // existing folder; an empty text writes nothing and succeeds) under the
  // file part of its GetFileName, sanitised; a "tga" name is written as PNG
  // with the extension "png". flags: 0.
  // kWriteFailed when a texture could not be written (the others are
  // written), or when its image cannot be converted (nothing is written for
  // it).
  virtual Status SKP_API_CALL WriteAllTextures(const char16_t* folder, std::int32_t flags) = 0;

 protected:
  ~TextureWriter() = default;
};

// Views of a texture writer (kTextureFilesId): writing that gets past the
// textures it cannot write, and what it left out. A library that predates
// this view answers kNoInterface.
class TextureFiles : public Object {
 public:
  // As TextureWriter::WriteAllTextures, but a texture that cannot be written
  // is left out with a warning and the others are written: its name is taken
  // in folder (by a folder, a link or a file that cannot be replaced), its
  // write fails, or its image cannot be converted to the format its name
  // says. kOk unless folder itself is missing (kWriteFailed) or an argument
  // is wrong.
  virtual Status SKP_API_CALL WriteTextures(const char16_t* folder, std::int32_t flags) = 0;
  // written: 1 when the last write of this writer wrote the texture's file
  // under the name GetFileName gives, 0 otherwise. kOutOfRange for an index
  // the writer did not load.
  virtual Status SKP_API_CALL IsTextureWritten(std::int32_t index, std::int32_t* written) = 0;
  // What the last write left out, one line each; same buffer rules as
  // Material::GetName.
  virtual Status SKP_API_CALL GetWarningCount(std::int32_t* count) = 0;
  virtual Status SKP_API_CALL GetWarningText(std::int32_t index, char16_t* buffer,
                                             std::int32_t capacity, std::int32_t* length) = 0;

 protected:
  ~TextureFiles() = default;
};

// A view of a texture writer (kTextureConversionId): converting ahead of
// the write. A library that predates it answers kNoInterface; its textures
// are converted when they are written.
class TextureConversion : public Object {
 public:
  // From now on a texture that a write will convert (a colourised one, or
  // one stored in a format the write changes) starts converting in the
  // background when it is first loaded, and the write takes what is ready.
  // What a write writes and reports does not change. Call it only when the
  // textures will be written: the work is lost otherwise. flags: 0.
  virtual Status SKP_API_CALL ConvertWhenLoaded(std::int32_t flags) = 0;

 protected:
  ~TextureConversion() = default;
};

class Camera : public Object {
 public:
  virtual Status SKP_API_CALL GetEye(Point3* out) = 0;
  virtual Status SKP_API_CALL GetTarget(Point3* out) = 0;
  virtual Status SKP_API_CALL GetUp(Point3* out) = 0;
  // Vertical field of view in degrees (as the model stores it).
  virtual Status SKP_API_CALL GetFieldOfView(double* degrees) = 0;

 protected:
  ~Camera() = default;
};

// A view of a camera (kCameraProjectionId): how it projects. A library that predates it answers
// kNoInterface; its cameras are then taken as perspective.
class CameraProjection : public Object {
 public:
  // 1 for a perspective view, 0 for a parallel (orthographic) one.
  virtual Status SKP_API_CALL IsPerspective(std::int32_t* perspective) = 0;
  // The height of a parallel view's field in inches, as the model stores it (also when the
  // camera is perspective).
  virtual Status SKP_API_CALL GetOrthographicHeight(double* height) = 0;

 protected:
  ~CameraProjection() = default;
};

// Views of groups and component instances (kElementNamesId): the names a
// user sees in the outliner. Both texts follow the buffer rules of
// Material::GetName and are empty (length 0) when there is no name.
class ElementNames : public Object {
 public:
  // The element's own name.
  virtual Status SKP_API_CALL GetName(char16_t* buffer, std::int32_t capacity,
                                      std::int32_t* length) = 0;
  // The name of the definition it places; for a group, its own definition's
  // (often generated) name.
  virtual Status SKP_API_CALL GetDefinitionName(char16_t* buffer, std::int32_t capacity,
                                                std::int32_t* length) = 0;

 protected:
  ~ElementNames() = default;
};

// The file's two containers, as ModelDetails::GetContainer answers.
inline constexpr std::int32_t kContainerClassic = 1;  // SketchUp 3 to 2020: one object stream
inline constexpr std::int32_t kContainerArchive = 2;  // SketchUp 2021 and later: a ZIP archive

// A view of a model (kModelDetailsId): what kind of file it was read from.
class ModelDetails : public Object {
 public:
  // The version the file's header records, e.g. "{21.0.339}", buffer rules
  // of Material::GetName.
  virtual Status SKP_API_CALL GetVersionText(char16_t* buffer, std::int32_t capacity,
                                             std::int32_t* length) = 0;
  // kContainerClassic or kContainerArchive.
  virtual Status SKP_API_CALL GetContainer(std::int32_t* container) = 0;

 protected:
  ~ModelDetails() = default;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace skp::api

// The library's one exported entry: stores the process's application object,
// with a reference owned by the caller, in *out. Returns 0 (kOk) on success.
extern "C" {
using GetSketchUpSkpApplicationFn = std::int32_t(SKP_API_CALL*)(skp::api::Application** out);
}

inline constexpr const char* kSketchUpReaderEntryName = "GetSketchUpSkpApplication";
