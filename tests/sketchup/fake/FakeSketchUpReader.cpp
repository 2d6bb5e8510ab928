#include "fake/FakeSketchUpReader.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <utility>

namespace fake {

namespace {

using skp::api::Status;
using MeshData = fake::Mesh;
using MaterialData = fake::Material;
using CameraData = fake::Camera;
using ModelData = fake::Model;

struct Session {
  std::shared_ptr<const ModelData> model = std::make_shared<ModelData>();
  std::vector<std::string> calls;
  std::map<std::string, int> counts;
  std::u16string lastError;
  std::u16string lastOpenedPath;
  skp::api::Status entryStatus = skp::api::Status::kOk;
  int live = 0;
};

Session& State() {
  static Session session;
  return session;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Logs the call and answers an injected failure for it, if one is due.
Status Enter(const std::string& operation, const std::string& details = {}) {
  Session& session = State();
  session.calls.push_back(details.empty() ? operation : operation + " " + details);
  const int count = ++session.counts[operation];
  for (const Failure& failure : session.model->failures) {
    if (failure.operation == operation && failure.occurrence == count) {
      session.lastError = failure.text;
      return failure.status;
    }
  }
  return Status::kOk;
}

Status Fail(Status status, const std::u16string& text) {
  State().lastError = text;
  return status;
}

Status CopyText(const std::u16string& text, char16_t* buffer, std::int32_t capacity,
                std::int32_t* length) {
  if (length == nullptr) {
    return Fail(Status::kInvalidArgument, u"length is null");
  }
  const auto size = static_cast<std::int32_t>(text.size());
  *length = size;
  if (capacity < size) {
    return Status::kBufferTooSmall;
  }
  std::copy(text.begin(), text.end(), buffer);
  return Status::kOk;
}

template <typename... Interfaces>
class Counted : public Interfaces... {
 public:
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  std::int32_t AddRef() override { return ++m_refs; }
  std::int32_t Release() override {
    const std::int32_t refs = --m_refs;
    if (refs == 0) {
      delete this;
    }
    return refs;
  }

 protected:
  Counted() { ++State().live; }
  virtual ~Counted() { --State().live; }

  template <typename View>
  static Status Give(View* view, void** out) {
    if (out == nullptr) {
      return Fail(Status::kInvalidArgument, u"out is null");
    }
    view->AddRef();
    *out = view;
    return Status::kOk;
  }

 private:
  std::int32_t m_refs = 1;
};

template <typename T>
Status Hand(T* object, T** out) {
  if (out == nullptr) {
    object->Release();
    return Fail(Status::kInvalidArgument, u"out is null");
  }
  *out = object;
  return Status::kOk;
}

Status PutPoint(const std::vector<Point>& points, std::int32_t index, Point* out) {
  if (out == nullptr) {
    return Fail(Status::kInvalidArgument, u"out is null");
  }
  if (index < 1 || static_cast<std::size_t>(index) > points.size()) {
    return Fail(Status::kOutOfRange, u"point number out of range");
  }
  *out = points[static_cast<std::size_t>(index - 1)];
  return Status::kOk;
}

class FakeMesh final : public Counted<skp::api::Mesh> {
 public:
  FakeMesh(std::shared_ptr<const ModelData> model, const MeshData* mesh)
      : m_model(std::move(model)), m_mesh(mesh) {}

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kMeshId) {
      return Give(static_cast<skp::api::Mesh*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status GetPolygonCount(std::int32_t* count) override {
    if (Status s = Enter("GetPolygonCount"); s != Status::kOk) {
      return s;
    }
    *count = static_cast<std::int32_t>(m_mesh->polygons.size());
    return Status::kOk;
  }
  Status GetPointCount(std::int32_t* count) override {
    if (Status s = Enter("GetPointCount"); s != Status::kOk) {
      return s;
    }
    *count = static_cast<std::int32_t>(m_mesh->points.size());
    return Status::kOk;
  }
  Status GetPoint(std::int32_t point, Point* out) override {
    if (Status s = Enter("GetPoint"); s != Status::kOk) {
      return s;
    }
    return PutPoint(m_mesh->points, point, out);
  }
  Status GetNormal(std::int32_t point, Point* out) override {
    if (Status s = Enter("GetNormal"); s != Status::kOk) {
      return s;
    }
    return PutPoint(m_mesh->normals, point, out);
  }
  Status GetFrontUV(std::int32_t point, Point* out) override {
    if (Status s = Enter("GetFrontUV"); s != Status::kOk) {
      return s;
    }
    return PutPoint(m_mesh->frontUV, point, out);
  }
  Status GetBackUV(std::int32_t point, Point* out) override {
    if (Status s = Enter("GetBackUV"); s != Status::kOk) {
      return s;
    }
    return PutPoint(m_mesh->backUV, point, out);
  }
  Status GetPolygonCornerCount(std::int32_t polygon, std::int32_t* count) override {
    if (Status s = Enter("GetPolygonCornerCount"); s != Status::kOk) {
      return s;
    }
    if (polygon < 1 || static_cast<std::size_t>(polygon) > m_mesh->polygons.size()) {
      return Fail(Status::kOutOfRange, u"polygon number out of range");
    }
    *count =
        static_cast<std::int32_t>(m_mesh->polygons[static_cast<std::size_t>(polygon - 1)].size());
    return Status::kOk;
  }
  Status GetPolygonCorner(std::int32_t polygon, std::int32_t corner, std::int32_t* point) override {
    if (Status s = Enter("GetPolygonCorner"); s != Status::kOk) {
      return s;
    }
    if (polygon < 1 || static_cast<std::size_t>(polygon) > m_mesh->polygons.size()) {
      return Fail(Status::kOutOfRange, u"polygon number out of range");
    }
    const auto& corners = m_mesh->polygons[static_cast<std::size_t>(polygon - 1)];
    if (corner < 1 || static_cast<std::size_t>(corner) > corners.size()) {
      return Fail(Status::kOutOfRange, u"corner number out of range");
    }
    *point = corners[static_cast<std::size_t>(corner - 1)];
    return Status::kOk;
  }

 private:
  std::shared_ptr<const ModelData> m_model;
  const MeshData* m_mesh;
};

// One identity per model material or definition, so that two objects of the
// same one answer the same kObjectId view.
class FakeIdentity final : public Counted<skp::api::Object> {
 public:
  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId) {
      return Give(static_cast<skp::api::Object*>(this), out);
    }
    return Status::kNoInterface;
  }
};

// Identities are kept for the process, so that they stay stable across
// material objects; they are not counted as live objects.
template <typename Key>
struct IdentityHolder {
  std::map<Key, FakeIdentity*> identities;
  ~IdentityHolder() {
    for (const auto& entry : identities) {
      ++State().live;
      entry.second->Release();
    }
  }
};

template <typename Key>
Status GiveIdentity(std::map<Key, FakeIdentity*>& identities, Key key, void** out) {
  FakeIdentity*& identity = identities[key];
  if (identity == nullptr) {
    identity = new FakeIdentity();
    --State().live;
  }
  if (out == nullptr) {
    return Fail(Status::kInvalidArgument, u"out is null");
  }
  identity->AddRef();
  *out = static_cast<skp::api::Object*>(identity);
  return Status::kOk;
}

std::map<int, FakeIdentity*>& MaterialIdentities() {
  static IdentityHolder<int> holder;
  return holder.identities;
}

std::map<const void*, FakeIdentity*>& DefinitionIdentities() {
  static IdentityHolder<const void*> holder;
  return holder.identities;
}

// Every request for a material gives a new object, as a library may do; only
// the identity view tells that two of them are the same material.
class FakeMaterial final : public Counted<skp::api::Material> {
 public:
  FakeMaterial(std::shared_ptr<const ModelData> model, int index)
      : m_model(std::move(model)), m_index(index) {}

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kMaterialId) {
      return Give(static_cast<skp::api::Material*>(this), out);
    }
    if (id == skp::api::kObjectId) {
      return GiveIdentity(MaterialIdentities(), m_index, out);
    }
    return Status::kNoInterface;
  }
  Status GetName(char16_t* buffer, std::int32_t capacity, std::int32_t* length) override {
    if (Status s = Enter("GetName"); s != Status::kOk) {
      return s;
    }
    return CopyText(Data().name, buffer, capacity, length);
  }
  Status HasColor(std::int32_t* value) override {
    if (Status s = Enter("HasColor"); s != Status::kOk) {
      return s;
    }
    *value = Data().hasColor ? 1 : 0;
    return Status::kOk;
  }
  Status HasTexture(std::int32_t* value) override {
    if (Status s = Enter("HasTexture"); s != Status::kOk) {
      return s;
    }
    *value = Data().hasTexture ? 1 : 0;
    return Status::kOk;
  }
  Status GetColor(std::uint32_t* color) override {
    if (Status s = Enter("GetColor"); s != Status::kOk) {
      return s;
    }
    *color = Data().color;
    return Status::kOk;
  }
  Status HasTransparency(std::int32_t* value) override {
    if (Status s = Enter("HasTransparency"); s != Status::kOk) {
      return s;
    }
    *value = Data().hasTransparency ? 1 : 0;
    return Status::kOk;
  }
  Status GetOpacity(double* opacity) override {
    if (Status s = Enter("GetOpacity"); s != Status::kOk) {
      return s;
    }
    *opacity = Data().opacity;
    return Status::kOk;
  }

 private:
  const MaterialData& Data() const {
    return m_model->materials.at(static_cast<std::size_t>(m_index));
  }

  std::shared_ptr<const ModelData> m_model;
  int m_index;
};

Status HandMaterial(const std::shared_ptr<const ModelData>& model, int index,
                    skp::api::Material** out) {
  if (index < 0) {
    return Fail(Status::kNoData, u"no material");
  }
  if (static_cast<std::size_t>(index) >= model->materials.size()) {
    return Fail(Status::kFailed, u"test model refers to a missing material");
  }
  return Hand<skp::api::Material>(new FakeMaterial(model, index), out);
}

// Answers the drawing-element calls for a face, group or instance.
template <typename Element, typename... Interfaces>
class FakeElement : public Counted<Interfaces..., skp::api::DrawingElement> {
 public:
  FakeElement(std::shared_ptr<const ModelData> model, const Element* element)
      : m_model(std::move(model)), m_element(element) {}

  Status IsVisible(std::int32_t* visible) override {
    if (Status s = Enter("IsVisible", m_element->name); s != Status::kOk) {
      return s;
    }
    *visible = m_element->visible ? 1 : 0;
    return Status::kOk;
  }
  Status HasMaterial(std::int32_t* hasMaterial) override {
    if (Status s = Enter("HasMaterial", m_element->name); s != Status::kOk) {
      return s;
    }
    *hasMaterial = OwnMaterial() >= 0 ? 1 : 0;
    return Status::kOk;
  }
  Status GetMaterial(skp::api::Material** out) override {
    if (Status s = Enter("GetMaterial", m_element->name); s != Status::kOk) {
      return s;
    }
    return HandMaterial(m_model, OwnMaterial(), out);
  }

  const Element* Data() const { return m_element; }

 protected:
  virtual int OwnMaterial() const = 0;

  std::shared_ptr<const ModelData> m_model;
  const Element* m_element;
};

class FakeTextureWriter;

class FakeFace final : public FakeElement<Face, skp::api::Face> {
 public:
  using FakeElement::FakeElement;

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kFaceId) {
      return Give(static_cast<skp::api::Face*>(this), out);
    }
    if (id == skp::api::kDrawingElementId) {
      return Give(static_cast<skp::api::DrawingElement*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status GetFrontMaterial(skp::api::Material** out) override {
    if (Status s = Enter("GetFrontMaterial", m_element->name); s != Status::kOk) {
      return s;
    }
    return HandMaterial(m_model, m_element->frontMaterial, out);
  }
  Status GetBackMaterial(skp::api::Material** out) override {
    if (Status s = Enter("GetBackMaterial", m_element->name); s != Status::kOk) {
      return s;
    }
    return HandMaterial(m_model, m_element->backMaterial, out);
  }
  Status GetMesh(std::int32_t flags, skp::api::TextureWriter* writer,
                 skp::api::Mesh** out) override;
  Status GetUVMapper(std::int32_t front, std::int32_t back, skp::api::TextureWriter* writer,
                     std::int32_t textureIndex, skp::api::UVMapper** out) override;
  Status GetMeshFromUVMapper(skp::api::UVMapper* mapper, std::int32_t flags,
                             skp::api::Mesh** out) override;

 protected:
  int OwnMaterial() const override { return m_element->frontMaterial; }
};

class FakeUVMapper final : public Counted<skp::api::UVMapper> {
 public:
  FakeUVMapper(const Face* face, int textureIndex) : m_face(face), m_textureIndex(textureIndex) {}

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kUVMapperId) {
      return Give(static_cast<skp::api::UVMapper*>(this), out);
    }
    return Status::kNoInterface;
  }

  const Face* m_face;
  int m_textureIndex;
};

class FakeContainer;

// The test names are ASCII.
std::u16string Widen(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

class FakeGroup final : public FakeElement<Group, skp::api::Group, skp::api::EntityContainer,
                                           skp::api::ElementNames> {
 public:
  using FakeElement::FakeElement;

  Status GetName(char16_t* buffer, std::int32_t capacity, std::int32_t* length) override {
    if (Status s = Enter("GetName", m_element->name); s != Status::kOk) {
      return s;
    }
    return CopyText(Widen(m_element->name), buffer, capacity, length);
  }
  Status GetDefinitionName(char16_t* buffer, std::int32_t capacity, std::int32_t* length) override {
    if (Status s = Enter("GetDefinitionName", m_element->name); s != Status::kOk) {
      return s;
    }
    return CopyText(u"Group", buffer, capacity, length);
  }

  Status QueryInterface(skp::api::InterfaceId id, void** out) override;
  Status GetTransform(skp::api::Transform** out) override;
  Status GetFaceCount(std::int32_t* count) override;
  Status GetFace(std::int32_t index, skp::api::Face** out) override;
  Status GetGroupCount(std::int32_t* count) override;
  Status GetGroup(std::int32_t index, skp::api::Group** out) override;
  Status GetComponentInstanceCount(std::int32_t* count) override;
  Status GetComponentInstance(std::int32_t index, skp::api::ComponentInstance** out) override;

 protected:
  int OwnMaterial() const override { return m_element->material; }
};

class FakeInstance final
    : public FakeElement<Instance, skp::api::ComponentInstance, skp::api::ElementNames> {
 public:
  using FakeElement::FakeElement;

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kComponentInstanceId) {
      return Give(static_cast<skp::api::ComponentInstance*>(this), out);
    }
    if (id == skp::api::kDrawingElementId) {
      return Give(static_cast<skp::api::DrawingElement*>(this), out);
    }
    if (id == skp::api::kElementNamesId) {
      return Give(static_cast<skp::api::ElementNames*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status GetName(char16_t* buffer, std::int32_t capacity, std::int32_t* length) override {
    if (Status s = Enter("GetName", m_element->name); s != Status::kOk) {
      return s;
    }
    return CopyText(Widen(m_element->name), buffer, capacity, length);
  }
  Status GetDefinitionName(char16_t* buffer, std::int32_t capacity, std::int32_t* length) override {
    if (Status s = Enter("GetDefinitionName", m_element->name); s != Status::kOk) {
      return s;
    }
    return CopyText(u"definition " + Widen(std::to_string(m_element->definition)), buffer, capacity,
                    length);
  }
  Status GetDefinition(skp::api::EntityContainer** out) override;
  Status GetTransform(skp::api::Transform** out) override;

 protected:
  int OwnMaterial() const override { return m_element->material; }
};

class FakeTransform final : public Counted<skp::api::Transform> {
 public:
  explicit FakeTransform(const Matrix& values) : m_values(values) {}

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kTransformId) {
      return Give(static_cast<skp::api::Transform*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status GetValues(double values[16]) override {
    if (Status s = Enter("GetValues"); s != Status::kOk) {
      return s;
    }
    std::copy(m_values.begin(), m_values.end(), values);
    return Status::kOk;
  }

 private:
  Matrix m_values;
};

// The container calls of the model root, a group's content and a definition.
Status ContainerCount(const char* operation, std::size_t size, std::int32_t* count) {
  if (Status s = Enter(operation); s != Status::kOk) {
    return s;
  }
  if (count == nullptr) {
    return Fail(Status::kInvalidArgument, u"count is null");
  }
  *count = static_cast<std::int32_t>(size);
  return Status::kOk;
}

template <typename Item>
const Item* ContainerItem(const std::vector<Item>& items, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
    Fail(Status::kOutOfRange, u"index out of range");
    return nullptr;
  }
  return &items[static_cast<std::size_t>(index)];
}

struct ContainerCalls {
  std::shared_ptr<const ModelData> model;
  const Container* container;

  Status GetFace(std::int32_t index, skp::api::Face** out) const {
    if (Status s = Enter("GetFace"); s != Status::kOk) {
      return s;
    }
    const Face* face = ContainerItem(container->faces, index);
    return face == nullptr ? Status::kOutOfRange
                           : Hand<skp::api::Face>(new FakeFace(model, face), out);
  }
  Status GetGroup(std::int32_t index, skp::api::Group** out) const {
    if (Status s = Enter("GetGroup"); s != Status::kOk) {
      return s;
    }
    const Group* group = ContainerItem(container->groups, index);
    return group == nullptr ? Status::kOutOfRange
                            : Hand<skp::api::Group>(new FakeGroup(model, group), out);
  }
  Status GetComponentInstance(std::int32_t index, skp::api::ComponentInstance** out) const {
    if (Status s = Enter("GetComponentInstance"); s != Status::kOk) {
      return s;
    }
    const Instance* instance = ContainerItem(container->instances, index);
    return instance == nullptr
               ? Status::kOutOfRange
               : Hand<skp::api::ComponentInstance>(new FakeInstance(model, instance), out);
  }
};

class FakeContainer final : public Counted<skp::api::EntityContainer> {
 public:
  FakeContainer(std::shared_ptr<const ModelData> model, const Container* container)
      : m_calls{std::move(model), container} {}

  // Every request for a definition gives a new object, as a library may do; the
  // identity view tells that two of them are the same definition.
  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kEntityContainerId) {
      return Give(static_cast<skp::api::EntityContainer*>(this), out);
    }
    if (id == skp::api::kObjectId) {
      return GiveIdentity(DefinitionIdentities(), static_cast<const void*>(m_calls.container), out);
    }
    return Status::kNoInterface;
  }
  Status GetFaceCount(std::int32_t* count) override {
    return ContainerCount("GetFaceCount", m_calls.container->faces.size(), count);
  }
  Status GetFace(std::int32_t index, skp::api::Face** out) override {
    return m_calls.GetFace(index, out);
  }
  Status GetGroupCount(std::int32_t* count) override {
    return ContainerCount("GetGroupCount", m_calls.container->groups.size(), count);
  }
  Status GetGroup(std::int32_t index, skp::api::Group** out) override {
    return m_calls.GetGroup(index, out);
  }
  Status GetComponentInstanceCount(std::int32_t* count) override {
    return ContainerCount("GetComponentInstanceCount", m_calls.container->instances.size(), count);
  }
  Status GetComponentInstance(std::int32_t index, skp::api::ComponentInstance** out) override {
    return m_calls.GetComponentInstance(index, out);
  }

 private:
  ContainerCalls m_calls;
};

Status FakeGroup::QueryInterface(skp::api::InterfaceId id, void** out) {
  if (id == skp::api::kObjectId || id == skp::api::kGroupId) {
    return Give(static_cast<skp::api::Group*>(this), out);
  }
  if (id == skp::api::kElementNamesId) {
    return Give(static_cast<skp::api::ElementNames*>(this), out);
  }
  if (id == skp::api::kEntityContainerId) {
    return Give(static_cast<skp::api::EntityContainer*>(this), out);
  }
  if (id == skp::api::kDrawingElementId) {
    return Give(static_cast<skp::api::DrawingElement*>(this), out);
  }
  return Status::kNoInterface;
}
Status FakeGroup::GetTransform(skp::api::Transform** out) {
  if (Status s = Enter("GetTransform", m_element->name); s != Status::kOk) {
    return s;
  }
  return Hand<skp::api::Transform>(new FakeTransform(m_element->transform), out);
}
Status FakeGroup::GetFaceCount(std::int32_t* count) {
  return ContainerCount("GetFaceCount", m_element->content.faces.size(), count);
}
Status FakeGroup::GetFace(std::int32_t index, skp::api::Face** out) {
  return ContainerCalls{m_model, &m_element->content}.GetFace(index, out);
}
Status FakeGroup::GetGroupCount(std::int32_t* count) {
  return ContainerCount("GetGroupCount", m_element->content.groups.size(), count);
}
Status FakeGroup::GetGroup(std::int32_t index, skp::api::Group** out) {
  return ContainerCalls{m_model, &m_element->content}.GetGroup(index, out);
}
Status FakeGroup::GetComponentInstanceCount(std::int32_t* count) {
  return ContainerCount("GetComponentInstanceCount", m_element->content.instances.size(), count);
}
Status FakeGroup::GetComponentInstance(std::int32_t index, skp::api::ComponentInstance** out) {
  return ContainerCalls{m_model, &m_element->content}.GetComponentInstance(index, out);
}

Status FakeInstance::GetDefinition(skp::api::EntityContainer** out) {
  if (Status s = Enter("GetDefinition", m_element->name); s != Status::kOk) {
    return s;
  }
  const auto index = static_cast<std::size_t>(m_element->definition);
  if (m_element->definition < 0 || index >= m_model->definitions.size()) {
    return Fail(Status::kFailed, u"test model refers to a missing definition");
  }
  return Hand<skp::api::EntityContainer>(new FakeContainer(m_model, &m_model->definitions[index]),
                                         out);
}
Status FakeInstance::GetTransform(skp::api::Transform** out) {
  if (Status s = Enter("GetTransform", m_element->name); s != Status::kOk) {
    return s;
  }
  return Hand<skp::api::Transform>(new FakeTransform(m_element->transform), out);
}

// Hands out texture indices only after the texture was loaded, so that an
// import asking too early fails visibly.
class FakeTextureWriter final : public Counted<skp::api::TextureWriter, skp::api::TextureFiles> {
 public:
  explicit FakeTextureWriter(std::shared_ptr<const ModelData> model) : m_model(std::move(model)) {}

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kTextureWriterId) {
      return Give(static_cast<skp::api::TextureWriter*>(this), out);
    }
    if (id == skp::api::kTextureFilesId && m_model->hasTextureFiles) {
      return Give(static_cast<skp::api::TextureFiles*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status LoadFaceTexture(skp::api::Face* face, std::int32_t front) override {
    const Face* data = FaceData(face);
    if (Status s = Enter("LoadFaceTexture", Name(data) + " front=" + std::to_string(front));
        s != Status::kOk) {
      return s;
    }
    if (data == nullptr) {
      return Fail(Status::kInvalidArgument, u"not a face of this library");
    }
    Load(front != 0 ? data->frontTexture : data->backTexture, data, front);
    return Status::kOk;
  }
  Status GetFaceTextureIndex(skp::api::Face* face, std::int32_t front,
                             std::int32_t* index) override {
    const Face* data = FaceData(face);
    if (Status s = Enter("GetFaceTextureIndex", Name(data) + " front=" + std::to_string(front));
        s != Status::kOk) {
      return s;
    }
    if (data == nullptr) {
      return Fail(Status::kInvalidArgument, u"not a face of this library");
    }
    if (m_loaded.count({data, front != 0 ? 1 : 0}) == 0) {
      return Fail(Status::kInvalidArgument, u"face texture asked before it was loaded");
    }
    *index = front != 0 ? data->frontTexture : data->backTexture;
    return Status::kOk;
  }
  Status LoadComponentInstanceTexture(skp::api::ComponentInstance* instance) override {
    const Instance* data = ElementData<FakeInstance, Instance>(instance);
    if (Status s = Enter("LoadComponentInstanceTexture", Name(data)); s != Status::kOk) {
      return s;
    }
    if (data == nullptr) {
      return Fail(Status::kInvalidArgument, u"not an instance of this library");
    }
    Load(data->texture, data, 0);
    return Status::kOk;
  }
  Status GetComponentInstanceTextureIndex(skp::api::ComponentInstance* instance,
                                          std::int32_t* index) override {
    const Instance* data = ElementData<FakeInstance, Instance>(instance);
    if (Status s = Enter("GetComponentInstanceTextureIndex", Name(data)); s != Status::kOk) {
      return s;
    }
    return Answer(data, data == nullptr ? 0 : data->texture, index);
  }
  Status LoadGroupTexture(skp::api::Group* group) override {
    const Group* data = ElementData<FakeGroup, Group>(group);
    if (Status s = Enter("LoadGroupTexture", Name(data)); s != Status::kOk) {
      return s;
    }
    if (data == nullptr) {
      return Fail(Status::kInvalidArgument, u"not a group of this library");
    }
    Load(data->texture, data, 0);
    return Status::kOk;
  }
  Status GetGroupTextureIndex(skp::api::Group* group, std::int32_t* index) override {
    const Group* data = ElementData<FakeGroup, Group>(group);
    if (Status s = Enter("GetGroupTextureIndex", Name(data)); s != Status::kOk) {
      return s;
    }
    return Answer(data, data == nullptr ? 0 : data->texture, index);
  }
  Status GetFileName(std::int32_t index, char16_t* buffer, std::int32_t capacity,
                     std::int32_t* length) override {
    if (Status s = Enter("GetFileName", std::to_string(index)); s != Status::kOk) {
      return s;
    }
    if (m_indices.count(index) == 0) {
      return Fail(Status::kOutOfRange, u"texture index was never loaded");
    }
    return CopyText(FileName(index), buffer, capacity, length);
  }
  Status WriteAllTextures(const char16_t* folder, std::int32_t flags) override {
    return Write("WriteAllTextures", folder, flags, Leaving::kFails);
  }
  Status WriteTextures(const char16_t* folder, std::int32_t flags) override {
    return Write("WriteTextures", folder, flags, Leaving::kWarns);
  }
  Status IsTextureWritten(std::int32_t index, std::int32_t* written) override {
    if (Status s = Enter("IsTextureWritten", std::to_string(index)); s != Status::kOk) {
      return s;
    }
    if (written == nullptr || !Knows(index)) {
      return Fail(Status::kOutOfRange, u"texture index was never loaded");
    }
    *written = m_written.count(index) != 0 ? 1 : 0;
    return Status::kOk;
  }
  Status GetWarningCount(std::int32_t* count) override {
    if (Status s = Enter("GetTextureWarningCount"); s != Status::kOk) {
      return s;
    }
    *count = static_cast<std::int32_t>(m_warnings.size());
    return Status::kOk;
  }
  Status GetWarningText(std::int32_t index, char16_t* buffer, std::int32_t capacity,
                        std::int32_t* length) override {
    if (Status s = Enter("GetTextureWarningText", std::to_string(index)); s != Status::kOk) {
      return s;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_warnings.size()) {
      return Fail(Status::kOutOfRange, u"no such warning");
    }
    return CopyText(m_warnings[static_cast<std::size_t>(index)], buffer, capacity, length);
  }

 private:
  static const Face* FaceData(skp::api::Face* face) {
    auto* fake = dynamic_cast<FakeFace*>(face);
    return fake == nullptr ? nullptr : fake->Data();
  }
  template <typename Fake, typename Element, typename View>
  static const Element* ElementData(View* view) {
    auto* fake = dynamic_cast<Fake*>(view);
    return fake == nullptr ? nullptr : fake->Data();
  }
  template <typename Element>
  static std::string Name(const Element* element) {
    return element == nullptr ? std::string("?") : element->name;
  }
  void Load(int index, const void* element, std::int32_t front) {
    m_loaded.insert({element, front != 0 ? 1 : 0});
    if (index > 0) {
      m_indices.insert(index);
    }
  }
  Status Answer(const void* element, int texture, std::int32_t* index) {
    if (element == nullptr) {
      return Fail(Status::kInvalidArgument, u"not an element of this library");
    }
    if (m_loaded.count({element, 0}) == 0) {
      return Fail(Status::kInvalidArgument, u"texture asked before it was loaded");
    }
    *index = texture;
    return Status::kOk;
  }
  std::u16string FileName(int index) const {
    const auto found = m_model->textureFiles.find(index);
    if (found != m_model->textureFiles.end()) {
      return found->second;
    }
    const std::string name = "texture" + std::to_string(index) + ".png";
    return std::u16string(name.begin(), name.end());
  }

  enum class Leaving { kFails, kWarns };
  // A texture whose file cannot be written fails the write (kFails, after
  // the others) or is left out with a warning (kWarns).
  Status Write(const std::string& operation, const char16_t* folder, std::int32_t flags,
               Leaving leaving) {
    if (folder == nullptr) {
      return Fail(Status::kInvalidArgument, u"folder is null");
    }
    const std::u16string folderText(folder);
    if (Status s = Enter(operation, "[" + Narrow(folderText) + "] flags=" + std::to_string(flags));
        s != Status::kOk) {
      return s;
    }
    m_written.clear();
    m_warnings.clear();
    if (folderText.empty()) {
      return Status::kOk;
    }
    const std::filesystem::path directory(Narrow(folderText));
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
      return Fail(Status::kWriteFailed, u"texture folder does not exist");
    }
    bool hasFailed = false;
    for (int index : m_indices) {
      std::u16string name = FileName(index);
      const std::size_t slash = name.find_last_of(u"\\/");
      if (slash != std::u16string::npos) {
        name = name.substr(slash + 1);
      }
      if (name.size() > 4 && name.compare(name.size() - 4, 4, u".tga") == 0) {
        name.replace(name.size() - 3, 3, u"png");
      }
      std::ofstream file(directory / Narrow(name), std::ios::binary | std::ios::trunc);
      file << "texture " << index;
      file.close();
      if (!file) {
        hasFailed = true;
        m_warnings.push_back(u"cannot write " + name);
        continue;
      }
      m_written.insert(index);
    }
    if (hasFailed && leaving == Leaving::kFails) {
      return Fail(Status::kWriteFailed, u"cannot write a texture file");
    }
    return Status::kOk;
  }

  std::shared_ptr<const ModelData> m_model;
  std::set<std::pair<const void*, int>> m_loaded;
  std::set<int> m_indices;
  std::set<int> m_written;
  std::vector<std::u16string> m_warnings;

 public:
  bool Knows(int index) const { return m_indices.count(index) != 0; }
};

Status FakeFace::GetMesh(std::int32_t flags, skp::api::TextureWriter* writer,
                         skp::api::Mesh** out) {
  const bool ours = writer == nullptr || dynamic_cast<FakeTextureWriter*>(writer) != nullptr;
  if (Status s = Enter("GetMesh", m_element->name + " flags=" + std::to_string(flags));
      s != Status::kOk) {
    return s;
  }
  if (!ours) {
    return Fail(Status::kInvalidArgument, u"not a texture writer of this library");
  }
  return Hand<skp::api::Mesh>(new FakeMesh(m_model, &m_element->mesh), out);
}

Status FakeFace::GetUVMapper(std::int32_t front, std::int32_t back, skp::api::TextureWriter* writer,
                             std::int32_t textureIndex, skp::api::UVMapper** out) {
  auto* fakeWriter = dynamic_cast<FakeTextureWriter*>(writer);
  if (Status s = Enter("GetUVMapper", m_element->name + " front=" + std::to_string(front) +
                                          " back=" + std::to_string(back) +
                                          " texture=" + std::to_string(textureIndex));
      s != Status::kOk) {
    return s;
  }
  if (fakeWriter == nullptr || !fakeWriter->Knows(textureIndex)) {
    return Fail(Status::kInvalidArgument, u"texture index unknown to the writer");
  }
  return Hand<skp::api::UVMapper>(new FakeUVMapper(m_element, textureIndex), out);
}

Status FakeFace::GetMeshFromUVMapper(skp::api::UVMapper* mapper, std::int32_t flags,
                                     skp::api::Mesh** out) {
  auto* fakeMapper = dynamic_cast<FakeUVMapper*>(mapper);
  if (Status s = Enter("GetMeshFromUVMapper", m_element->name + " flags=" + std::to_string(flags));
      s != Status::kOk) {
    return s;
  }
  if (fakeMapper == nullptr || fakeMapper->m_face != m_element) {
    return Fail(Status::kInvalidArgument, u"mapper of another face");
  }
  const MeshData* mesh = m_element->mappedMesh ? &*m_element->mappedMesh : &m_element->mesh;
  return Hand<skp::api::Mesh>(new FakeMesh(m_model, mesh), out);
}

class FakeCamera final : public Counted<skp::api::Camera> {
 public:
  explicit FakeCamera(const CameraData& camera) : m_camera(camera) {}

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kCameraId) {
      return Give(static_cast<skp::api::Camera*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status GetEye(Point* out) override { return Put("GetEye", m_camera.eye, out); }
  Status GetTarget(Point* out) override { return Put("GetTarget", m_camera.target, out); }
  Status GetUp(Point* out) override { return Put("GetUp", m_camera.up, out); }
  Status GetFieldOfView(double* degrees) override {
    if (Status s = Enter("GetFieldOfView"); s != Status::kOk) {
      return s;
    }
    *degrees = m_camera.fieldOfView;
    return Status::kOk;
  }

 private:
  static Status Put(const char* operation, const Point& value, Point* out) {
    if (Status s = Enter(operation); s != Status::kOk) {
      return s;
    }
    *out = value;
    return Status::kOk;
  }

  CameraData m_camera;
};

class FakeModel final
    : public Counted<skp::api::Model, skp::api::EntityContainer, skp::api::ModelWarnings> {
 public:
  explicit FakeModel(std::shared_ptr<const ModelData> model)
      : m_model(std::move(model)), m_calls{m_model, &m_model->root} {}

  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kModelId) {
      return Give(static_cast<skp::api::Model*>(this), out);
    }
    if (id == skp::api::kEntityContainerId) {
      return Give(static_cast<skp::api::EntityContainer*>(this), out);
    }
    if (id == skp::api::kModelWarningsId && m_model->warnings) {
      return Give(static_cast<skp::api::ModelWarnings*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status GetWarningCount(std::int32_t* count) override {
    if (Status s = Enter("GetWarningCount"); s != Status::kOk) {
      return s;
    }
    if (count == nullptr) {
      return Fail(Status::kInvalidArgument, u"count is null");
    }
    *count = static_cast<std::int32_t>(m_model->warnings->size());
    return Status::kOk;
  }
  Status GetWarningText(std::int32_t index, char16_t* buffer, std::int32_t capacity,
                        std::int32_t* length) override {
    if (Status s = Enter("GetWarningText"); s != Status::kOk) {
      return s;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_model->warnings->size()) {
      return Fail(Status::kOutOfRange, u"no such warning");
    }
    return CopyText((*m_model->warnings)[static_cast<std::size_t>(index)], buffer, capacity,
                    length);
  }
  Status GetCamera(skp::api::Camera** out) override {
    if (Status s = Enter("GetCamera"); s != Status::kOk) {
      return s;
    }
    if (!m_model->camera) {
      return Fail(Status::kNoData, u"the model has no camera");
    }
    return Hand<skp::api::Camera>(new FakeCamera(*m_model->camera), out);
  }
  Status GetFaceCount(std::int32_t* count) override {
    return ContainerCount("GetFaceCount", m_model->root.faces.size(), count);
  }
  Status GetFace(std::int32_t index, skp::api::Face** out) override {
    return m_calls.GetFace(index, out);
  }
  Status GetGroupCount(std::int32_t* count) override {
    return ContainerCount("GetGroupCount", m_model->root.groups.size(), count);
  }
  Status GetGroup(std::int32_t index, skp::api::Group** out) override {
    return m_calls.GetGroup(index, out);
  }
  Status GetComponentInstanceCount(std::int32_t* count) override {
    return ContainerCount("GetComponentInstanceCount", m_model->root.instances.size(), count);
  }
  Status GetComponentInstance(std::int32_t index, skp::api::ComponentInstance** out) override {
    return m_calls.GetComponentInstance(index, out);
  }

 private:
  std::shared_ptr<const ModelData> m_model;
  ContainerCalls m_calls;
};

class FakeApplication final : public Counted<skp::api::Application, skp::api::ModelOpener> {
 public:
  Status QueryInterface(skp::api::InterfaceId id, void** out) override {
    if (id == skp::api::kObjectId || id == skp::api::kApplicationId) {
      return Give(static_cast<skp::api::Application*>(this), out);
    }
    if (id == skp::api::kModelOpenerId) {
      return Give(static_cast<skp::api::ModelOpener*>(this), out);
    }
    return Status::kNoInterface;
  }
  Status CreateTextureWriter(skp::api::TextureWriter** out) override {
    if (Status s = Enter("CreateTextureWriter"); s != Status::kOk) {
      return s;
    }
    return Hand<skp::api::TextureWriter>(new FakeTextureWriter(State().model), out);
  }
  Status GetLastErrorText(char16_t* buffer, std::int32_t capacity, std::int32_t* length) override {
    return CopyText(State().lastError, buffer, capacity, length);
  }
  const char* GetVersionText() override { return "0.0.0"; }
  Status OpenModel(const char16_t* path, skp::api::Model** out) override {
    if (path == nullptr) {
      return Fail(Status::kInvalidArgument, u"path is null");
    }
    State().lastOpenedPath = path;
    if (Status s = Enter("OpenModel"); s != Status::kOk) {
      return s;
    }
    return Hand<skp::api::Model>(new FakeModel(State().model), out);
  }
  Status OpenModelFromMemory(const std::uint8_t*, std::size_t, skp::api::Model**) override {
    return Fail(Status::kUnsupported, u"not scripted");
  }
};

}  // namespace

void SetModel(const Model& model) {
  Session& session = State();
  session.model = std::make_shared<const ModelData>(model);
  session.calls.clear();
  session.counts.clear();
  session.lastError.clear();
}

std::vector<std::string> Calls() {
  return State().calls;
}

int LiveObjects() {
  return State().live;
}

std::u16string LastOpenedPath() {
  return State().lastOpenedPath;
}

void SetEntryStatus(skp::api::Status status) {
  State().entryStatus = status;
}

}  // namespace fake

extern "C" FAKE_SKP_EXPORT std::int32_t GetSketchUpSkpApplication(skp::api::Application** out) {
  if (out == nullptr) {
    return static_cast<std::int32_t>(skp::api::Status::kInvalidArgument);
  }
  if (fake::State().entryStatus != skp::api::Status::kOk) {
    return static_cast<std::int32_t>(fake::State().entryStatus);
  }
  try {
    *out = new fake::FakeApplication();
  } catch (const std::bad_alloc&) {
    return static_cast<std::int32_t>(skp::api::Status::kOutOfMemory);
  }
  return static_cast<std::int32_t>(skp::api::Status::kOk);
}
