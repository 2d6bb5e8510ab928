#include "ApiWalk.h"

#include <algorithm>
#include <cstring>

#include "skpreader/Library.h"

namespace skptest {

using namespace skp::api;

Application* GetApplication() {
  static Application* application = [] {
    Application* created = nullptr;
    skp::CreateApplication(&created);
    return created;
  }();
  return application;
}

std::string LastError() {
  char16_t buffer[2048];
  std::int32_t length = 0;
  if (GetApplication()->GetLastErrorText(buffer, 2048, &length) != Status::kOk) {
    return "?";
  }
  std::string text;
  for (std::int32_t i = 0; i < length; ++i) {
    text.push_back(buffer[i] < 128 ? static_cast<char>(buffer[i]) : '?');
  }
  return text;
}

Model* OpenModel(const std::string& path, std::string* error, Status* status) {
  auto opener = Query<ModelOpener>(GetApplication(), kModelOpenerId);
  std::u16string wide;
  for (unsigned char c : path) {
    wide.push_back(c);  // test paths are ASCII
  }
  Model* model = nullptr;
  const Status result = opener->OpenModel(wide.c_str(), &model);
  if (status != nullptr) {
    *status = result;
  }
  if (result != Status::kOk && error != nullptr) {
    *error = LastError();
  }
  return result == Status::kOk ? model : nullptr;
}

Model* OpenModelFromMemory(const std::vector<std::byte>& bytes, std::string* error,
                           Status* status) {
  auto opener = Query<ModelOpener>(GetApplication(), kModelOpenerId);
  // A heap copy of exactly the bytes, so that sanitizers see over-reads.
  std::vector<std::uint8_t> copy(bytes.size());
  if (!bytes.empty()) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
  }
  Model* model = nullptr;
  const Status result = opener->OpenModelFromMemory(copy.data(), copy.size(), &model);
  if (status != nullptr) {
    *status = result;
  }
  if (result != Status::kOk && error != nullptr) {
    *error = LastError();
  }
  return result == Status::kOk ? model : nullptr;
}

std::string MaterialName(Material* material) {
  std::int32_t length = 0;
  material->GetName(nullptr, 0, &length);
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  material->GetName(text.data(), length, &length);
  std::string narrow;
  for (char16_t c : text) {
    narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  return narrow;
}

std::vector<std::string> Warnings(Model* model) {
  std::vector<std::string> warnings;
  auto view = Query<ModelWarnings>(model, kModelWarningsId);
  std::int32_t count = 0;
  if (!view || view->GetWarningCount(&count) != Status::kOk) {
    return {"(no warnings view)"};
  }
  for (std::int32_t index = 0; index < count; ++index) {
    std::int32_t length = 0;
    view->GetWarningText(index, nullptr, 0, &length);
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    view->GetWarningText(index, text.data(), length, &length);
    std::string narrow;
    for (char16_t c : text) {
      narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    warnings.push_back(std::move(narrow));
  }
  return warnings;
}

namespace {

void Fail(WalkFigures& figures, const std::string& what) {
  if (!figures.hasFailed) {
    figures.hasFailed = true;
    figures.failure = what + ": " + LastError();
  }
}

bool IsVisible(Object* object, WalkFigures& figures) {
  auto element = Query<DrawingElement>(object, kDrawingElementId);
  std::int32_t visible = 0;
  if (!element || element->IsVisible(&visible) != Status::kOk) {
    Fail(figures, "IsVisible");
  }
  return visible == 1;
}

void WalkContainer(EntityContainer* container, TextureWriter* writer, Material* inherited,
                   std::int32_t inheritedIndex, WalkFigures& figures, int depth) {
  if (depth > 64) {
    Fail(figures, "depth");
    return;
  }
  std::int32_t count = 0;
  container->GetFaceCount(&count);
  for (std::int32_t i = 0; i < count; ++i) {
    Ref<Face> face;
    if (container->GetFace(i, face.Out()) != Status::kOk) {
      Fail(figures, "GetFace");
      return;
    }
    if (!IsVisible(face.Get(), figures)) {
      ++figures.hiddenFaces;
      continue;
    }
    ++figures.visibleFaces;
    Ref<Material> front;
    Ref<Material> back;
    face->GetFrontMaterial(front.Out());
    face->GetBackMaterial(back.Out());
    Material* effective = front ? front.Get() : (back ? back.Get() : inherited);
    std::int32_t index = -1;
    auto hasTexture = [](Material* m) {
      std::int32_t value = 0;
      return m != nullptr && m->HasTexture(&value) == Status::kOk && value == 1;
    };
    if (front && hasTexture(front.Get())) {
      writer->LoadFaceTexture(face.Get(), 1);
      writer->GetFaceTextureIndex(face.Get(), 1, &index);
    } else if (back && hasTexture(back.Get())) {
      writer->LoadFaceTexture(face.Get(), 0);
      writer->GetFaceTextureIndex(face.Get(), 0, &index);
    } else if (!front && !back && inherited != nullptr) {
      index = inheritedIndex;
    }
    if (effective != nullptr) {
      const std::string name = MaterialName(effective);
      if (std::find(figures.materialNames.begin(), figures.materialNames.end(), name) ==
          figures.materialNames.end()) {
        figures.materialNames.push_back(name);
      }
    }
    // The count the import asks for before it meshes the face, as it asks.
    std::int32_t counted = -1;
    if (auto triangles = Query<skp::api::FaceTriangles>(face.Get(), skp::api::kFaceTrianglesId);
        !triangles || triangles->GetTriangleCount(&counted) != Status::kOk) {
      Fail(figures, "GetTriangleCount");
      return;
    }
    Ref<Mesh> mesh;
    if (index >= 1) {
      ++figures.texturedFaces;
      Ref<UVMapper> mapper;
      if (face->GetUVMapper(1, 1, writer, index, mapper.Out()) != Status::kOk ||
          face->GetMeshFromUVMapper(mapper.Get(), kMeshAll, mesh.Out()) != Status::kOk) {
        Fail(figures, "GetMeshFromUVMapper");
        return;
      }
    } else if (face->GetMesh(kMeshAll, writer, mesh.Out()) != Status::kOk) {
      Fail(figures, "GetMesh");
      return;
    }
    std::int32_t polygons = 0;
    std::int32_t points = 0;
    mesh->GetPolygonCount(&polygons);
    mesh->GetPointCount(&points);
    if (counted != polygons) {
      Fail(figures, "GetTriangleCount (" + std::to_string(counted) + ") and the mesh (" +
                        std::to_string(polygons) + " polygons)");
      return;
    }
    figures.triangles += polygons;
    figures.points += points;
  }
  auto walkChild = [&](Object* element, EntityContainer* content, bool isGroup) {
    if (!IsVisible(element, figures)) {
      ++figures.hiddenElements;
      return;
    }
    auto drawing = Query<DrawingElement>(element, kDrawingElementId);
    std::int32_t hasMaterial = 0;
    drawing->HasMaterial(&hasMaterial);
    Ref<Material> material;
    Material* childMaterial = inherited;
    std::int32_t childIndex = inheritedIndex;
    if (hasMaterial == 1 && drawing->GetMaterial(material.Out()) == Status::kOk) {
      childMaterial = material.Get();
      std::int32_t hasTexture = 0;
      material->HasTexture(&hasTexture);
      if (hasTexture == 1) {
        if (isGroup) {
          auto group = Query<Group>(element, kGroupId);
          writer->LoadGroupTexture(group.Get());
          writer->GetGroupTextureIndex(group.Get(), &childIndex);
        } else {
          auto instance = Query<ComponentInstance>(element, kComponentInstanceId);
          writer->LoadComponentInstanceTexture(instance.Get());
          writer->GetComponentInstanceTextureIndex(instance.Get(), &childIndex);
        }
      }
    }
    WalkContainer(content, writer, childMaterial, childIndex, figures, depth + 1);
  };
  container->GetComponentInstanceCount(&count);
  for (std::int32_t i = 0; i < count; ++i) {
    Ref<ComponentInstance> instance;
    Ref<EntityContainer> definition;
    if (container->GetComponentInstance(i, instance.Out()) != Status::kOk ||
        instance->GetDefinition(definition.Out()) != Status::kOk) {
      Fail(figures, "GetComponentInstance");
      return;
    }
    ++figures.instances;
    walkChild(instance.Get(), definition.Get(), false);
  }
  container->GetGroupCount(&count);
  for (std::int32_t i = 0; i < count; ++i) {
    Ref<Group> group;
    if (container->GetGroup(i, group.Out()) != Status::kOk) {
      Fail(figures, "GetGroup");
      return;
    }
    ++figures.groups;
    auto content = Query<EntityContainer>(group.Get(), kEntityContainerId);
    walkChild(group.Get(), content.Get(), true);
  }
}

}  // namespace

WalkFigures Walk(Model* model, TextureWriter* writer) {
  WalkFigures figures;
  auto root = Query<EntityContainer>(model, kEntityContainerId);
  if (!root) {
    Fail(figures, "root");
    return figures;
  }
  WalkContainer(root.Get(), writer, nullptr, -1, figures, 0);
  figures.warnings = Warnings(model);
  return figures;
}

}  // namespace skptest
