#include "ReaderApi.h"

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

bool LoadRootFaceTextures(Model* model, TextureWriter* writer) {
  auto root = Query<EntityContainer>(model, kEntityContainerId);
  std::int32_t count = 0;
  if (!root || root->GetFaceCount(&count) != Status::kOk) {
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    Ref<Face> face;
    if (root->GetFace(i, face.Out()) != Status::kOk ||
        writer->LoadFaceTexture(face.Get(), 1) != Status::kOk) {
      return false;
    }
  }
  return true;
}

}  // namespace skptest
