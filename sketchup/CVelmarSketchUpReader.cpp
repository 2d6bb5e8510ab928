#include "sketchup/CVelmarSketchUpReader.h"

#include "geometry/CVelmar3DObject.h"
#include "readerapi/SketchUpReaderApi.h"
#include "scene/CVelmarDocument.h"
#include "sketchup/CVelmarSketchUpCamera.h"
#include "sketchup/CVelmarSketchUpLibrary.h"
#include "sketchup/CVelmarSketchUpMaterials.h"
#include "sketchup/CVelmarSketchUpMeshes.h"
#include "sketchup/CVelmarSketchUpWalk.h"
#include "sketchup/CVelmarSkpCalls.h"
#include "sketchup/CVelmarSkpRef.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace Velmar {

namespace {

using skp::api::Status;

// Warnings beyond this many are counted, not listed: one line each is read
// by a person.
constexpr std::int32_t kMaxWarnings = CVelmarSketchUpMaterials::kMaxWarnings;

// The program keeps Windows separators in its path strings; on other systems
// they are turned into the native one where a path reaches the file system or
// the library.
std::u16string ToSystemSeparators(std::u16string text) {
#if !defined(_WIN32)
  for (char16_t& c : text) {
    if (c == u'\\') {
      c = u'/';
    }
  }
#endif
  return text;
}

std::filesystem::path ToFileSystemPath(const std::u16string& text) {
#if defined(_WIN32)
  return std::filesystem::path(std::wstring(text.begin(), text.end()));
#else
  return std::filesystem::path(std::string(CVelmarString(text).ToNarrow()));
#endif
}

// With "/" as the separator, as the toolkit gives directory paths.
CVelmarString FromFileSystemPath(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::wstring wide = path.generic_wstring();
  return CVelmarString(std::u16string(wide.begin(), wide.end()));
#else
  return CVelmarString(path.generic_string());
#endif
}

// folder as the library takes it (absolute, ending in "\\"), created when its parent exists;
// empty when it cannot be made.
CVelmarString UsableTextureFolder(const CVelmarString& folder) {
  std::error_code error;
  std::filesystem::path absolute =
      std::filesystem::absolute(ToFileSystemPath(ToSystemSeparators(folder.GetText())), error);
  if (error) {
    return CVelmarString();
  }
  // The absolute form ends without a separator, the root excepted.
  std::filesystem::path trimmed = absolute;
  while (trimmed.has_relative_path() && !trimmed.has_filename()) {
    trimmed = trimmed.parent_path();
  }
  std::filesystem::create_directory(trimmed, error);
  if (!std::filesystem::is_directory(trimmed, error)) {
    return CVelmarString();
  }
  std::u16string text = FromFileSystemPath(trimmed).GetText();
  if (text.empty() || text.back() != u'\\') {
    text += u'\\';
  }
  return CVelmarString(text);
}

// A C stream: C++ streams would bring their locale machinery into every program that imports.
bool CanOpenForReading(const std::filesystem::path& path) {
#if defined(_WIN32)
  std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (file == nullptr) {
    return false;
  }
  std::fclose(file);
  return true;
}

// Runs step; true when it ran through. A failure of any kind, also while its message is built,
// leaves the message in state.error instead of leaving the call.
template <typename State, typename Step>
bool RanThrough(State& state, Step step) {
  try {
    try {
      step();
      return true;
    } catch (const CVelmarReadError& error) {
      state.error = error.what();
    } catch (const std::bad_alloc&) {
      state.error = "Could not read \"" + state.calls.GetFileName() + "\": out of memory";
    } catch (const std::exception& error) {
      state.error = "Could not read \"" + state.calls.GetFileName() + "\": " + error.what();
    }
  } catch (...) {
    state.error = "Could not read the model: unexpected failure";
  }
  return false;
}

}  // namespace

struct CVelmarSketchUpReader::ReaderState {
  // Destroyed in reverse order: second view, texture writer, model.
  CVelmarSkpRef<skp::api::Model> model;
  CVelmarSkpRef<skp::api::TextureWriter> textureWriter;
  CVelmarSkpRef<skp::api::TextureWriter> textureWriterView;
  CVelmarString textureFolder;
  // When set, gives textureFolder for each Read that loads a texture.
  std::function<CVelmarString()> textureFolderMaker;
  Options options;
  FileDetails details;
  CVelmarDocument* document = nullptr;
  std::vector<CVelmarString> warnings;
  // Why the last read failed; empty after a successful one.
  std::string error;
  // Whether a Read leaves the images to WriteTextures, and whether the last one did.
  bool isWriteDeferred = false;
  bool hasPendingWrite = false;
  // The library's calls, naming the file being read.
  CVelmarSkpCalls calls;
  CVelmarSketchUpMaterials materials{calls};

  ~ReaderState() { textureFolder = CVelmarString(); }

  void Check(Status status, const char* operation) const { calls.Check(status, operation); }
  [[noreturn]] void Fail(const char* operation, Status status) const {
    calls.Fail(operation, status);
  }
  template <typename View, typename Interface>
  CVelmarSkpRef<View> Query(Interface* object, skp::api::InterfaceId id,
                            const char* operation) const {
    return calls.Query<View>(object, id, operation);
  }
  template <typename View, typename Interface>
  CVelmarSkpRef<View> QueryOptional(Interface* object, skp::api::InterfaceId id,
                                    const char* operation) const {
    return calls.QueryOptional<View>(object, id, operation);
  }
  template <typename Call>
  std::u16string ReadText(Call call, const char* operation) const {
    return calls.ReadText(call, operation);
  }

  // The two walks over the root container: the first loads the textures and counts, so that a
  // model past the budget is refused before anything is expanded; the second builds.
  void WalkModel(skp::api::EntityContainer* root) {
    CVelmarImportBudget budget(calls);
    CVelmarSketchUpMeshes meshes(calls, budget);
    const CVelmarWalkContext context{
        calls,    budget,    options, textureWriter.Get(), textureWriterView.Get(),
        document, materials, meshes,  details.faceCount};
    CVelmarCountingWalk counting(context);
    counting.Walk(root, nullptr, nullptr, -1, 0);
    budget.CheckExpandedWork(options.maxTriangles, Options::kPlacementTriangles);
    CVelmarBuildingWalk building(context);
    building.Walk(root, nullptr, nullptr, -1, 0);
  }

  void ReadFileDetails() {
    details = FileDetails();
    CVelmarSkpRef<skp::api::ModelDetails> view;
    if (model->QueryInterface(skp::api::kModelDetailsId, reinterpret_cast<void**>(view.Put())) !=
            Status::kOk ||
        !view) {
      return;
    }
    details.versionText = CVelmarString(ReadText(
        [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
          return view->GetVersionText(buffer, capacity, length);
        },
        "ModelDetails::GetVersionText"));
    std::int32_t container = 0;
    Check(view->GetContainer(&container), "ModelDetails::GetContainer");
    if (container == skp::api::kContainerClassic) {
      details.container = CVelmarString("classic");
    } else if (container == skp::api::kContainerArchive) {
      details.container = CVelmarString("archive");
    }
  }

  CVelmarDocument* ReadModel(const CVelmarString& path) {
    calls.SetFileName(path.ToNarrow());
    if (!CanOpenForReading(ToFileSystemPath(path.GetText()))) {
      throw CVelmarReadError("input File (.skp) couldn't be found");
    }

    const CVelmarSketchUpLibrary::LoadResult loaded = CVelmarSketchUpLibrary::GetApplication();
    switch (loaded.error) {
      case CVelmarSketchUpLibrary::LoadError::kNone:
        break;
      case CVelmarSketchUpLibrary::LoadError::kLibraryNotFound:
        throw CVelmarReadError("Could not load SketchUp Reader, can't find dll");
      case CVelmarSketchUpLibrary::LoadError::kEntryNotFound:
        throw CVelmarReadError("Could not find the SKP Application!");
      case CVelmarSketchUpLibrary::LoadError::kEntryFailed:
        throw CVelmarReadError("Could not start SketchUp Reader: " + loaded.reason);
    }
    skp::api::Application* application = loaded.application;

    auto opener = Query<skp::api::ModelOpener>(application, skp::api::kModelOpenerId,
                                               "QueryInterface(model opener)");
    std::int32_t openOptions = 0;
    if (options.edges != Options::Edges::kNone) {
      openOptions |= skp::api::kOpenEdges;
    }
    if (options.normals == Options::Normals::kSmooth) {
      openOptions |= skp::api::kOpenSmoothNormals;
    }
    if (openOptions != 0) {
      OpenWithOptions(application, path, openOptions);
    } else {
      Check(opener->OpenModel(path.GetText().c_str(), model.Put()), "ModelOpener::OpenModel");
    }
    if (!model) {
      Fail("ModelOpener::OpenModel", Status::kNoData);
    }
    auto root = Query<skp::api::EntityContainer>(model.Get(), skp::api::kEntityContainerId,
                                                 "QueryInterface(entity container)");
    CollectWarnings();

    Check(application->CreateTextureWriter(textureWriter.Put()),
          "Application::CreateTextureWriter");
    if (!textureWriter) {
      Fail("Application::CreateTextureWriter", Status::kNoData);
    }
    textureWriterView = Query<skp::api::TextureWriter>(
        textureWriter.Get(), skp::api::kTextureWriterId, "QueryInterface(texture writer)");

    ReadFileDetails();
    document = CVelmarDocument::Create(true);

    ImportCamera();

    materials.Clear();
    // Textures are written when there is a folder, or one is made once the walk loads one.
    if (options.textures == Options::Textures::kWritten &&
        (textureFolderMaker || !textureFolder.IsEmpty())) {
      materials.ConvertWhenLoaded(textureWriter.Get());
    }
    WalkModel(root.Get());
    if (options.textures == Options::Textures::kWritten) {
      // Only a read that loaded a texture holds its library objects for later.
      if (isWriteDeferred && HasLoadedTextures()) {
        hasPendingWrite = true;
      } else {
        const std::vector<CVelmarString> left = WriteTextureFiles();
        warnings.insert(warnings.end(), left.begin(), left.end());
      }
    }
    if (!hasPendingWrite) {
      materials.Clear();
    }

    RepairMirroredNormals(document);
    return document;
  }

  // A library that cannot read edges or smooth normals still gives the faces; the output says
  // what it lacks.
  void OpenWithOptions(skp::api::Application* application, const CVelmarString& path,
                       std::int32_t openOptions) {
    CVelmarSkpRef<skp::api::ModelOpenerOptions> opener;
    const Status status = application->QueryInterface(skp::api::kModelOpenerOptionsId,
                                                      reinterpret_cast<void**>(opener.Put()));
    if (status == Status::kNoInterface || (status == Status::kOk && !opener)) {
      OpenPlain(application, path, openOptions);
      return;
    }
    Check(status, "QueryInterface(model opener options)");
    const Status opened =
        opener->OpenModelWithOptions(path.GetText().c_str(), openOptions, model.Put());
    if (opened == Status::kInvalidArgument && (openOptions & skp::api::kOpenSmoothNormals) != 0) {
      // A library that reads edges but predates smooth normals refuses the option.
      const std::int32_t withoutSmooth = openOptions & ~skp::api::kOpenSmoothNormals;
      warnings.push_back(CVelmarString("the SketchUp Reader in use gives no smooth normals"));
      if (withoutSmooth == 0) {
        OpenPlain(application, path, 0);
        return;
      }
      Check(opener->OpenModelWithOptions(path.GetText().c_str(), withoutSmooth, model.Put()),
            "ModelOpenerOptions::OpenModelWithOptions");
      return;
    }
    Check(opened, "ModelOpenerOptions::OpenModelWithOptions");
  }

  void OpenPlain(skp::api::Application* application, const CVelmarString& path,
                 std::int32_t wantedOptions) {
    auto plain = Query<skp::api::ModelOpener>(application, skp::api::kModelOpenerId,
                                              "QueryInterface(model opener)");
    Check(plain->OpenModel(path.GetText().c_str(), model.Put()), "ModelOpener::OpenModel");
    if ((wantedOptions & skp::api::kOpenEdges) != 0) {
      warnings.push_back(CVelmarString("the SketchUp Reader in use gives no edges"));
    }
    if ((wantedOptions & skp::api::kOpenSmoothNormals) != 0) {
      warnings.push_back(CVelmarString("the SketchUp Reader in use gives no smooth normals"));
    }
  }

  void CollectWarnings() {
    const auto view = QueryOptional<skp::api::ModelWarnings>(
        model.Get(), skp::api::kModelWarningsId, "QueryInterface(model warnings)");
    if (!view) {
      return;
    }
    std::int32_t count = 0;
    Check(view->GetWarningCount(&count), "ModelWarnings::GetWarningCount");
    const std::int32_t shown = std::min(count, kMaxWarnings);
    for (std::int32_t index = 0; index < shown; ++index) {
      warnings.push_back(CVelmarString(ReadText(
          [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
            return view->GetWarningText(index, buffer, capacity, length);
          },
          "ModelWarnings::GetWarningText")));
    }
    if (count > shown) {
      warnings.push_back(CVelmarString(std::to_string(count - shown) + " further warnings"));
    }
  }

  void ImportCamera() {
    if (!model) {
      return;
    }
    CVelmarSkpRef<skp::api::Camera> camera;
    const Status status = model->GetCamera(camera.Put());
    if (status == Status::kNoData) {
      // A model without a stored view keeps the document's default camera.
      return;
    }
    Check(status, "Model::GetCamera");
    CVelmarSketchUpCamera::View view;
    Check(camera->GetEye(&view.eye), "Camera::GetEye");
    Check(camera->GetUp(&view.up), "Camera::GetUp");
    Check(camera->GetTarget(&view.target), "Camera::GetTarget");
    Check(camera->GetFieldOfView(&view.fieldOfView), "Camera::GetFieldOfView");
    CVelmarSketchUpCamera::Import(document, view);

    SavedCamera saved;
    saved.eye = {view.eye.x, view.eye.y, view.eye.z};
    saved.target = {view.target.x, view.target.y, view.target.z};
    saved.up = {view.up.x, view.up.y, view.up.z};
    saved.fieldOfView = view.fieldOfView;
    const auto projection = QueryOptional<skp::api::CameraProjection>(
        camera.Get(), skp::api::kCameraProjectionId, "QueryInterface(camera projection)");
    if (projection) {
      std::int32_t perspective = 1;
      saved.isPerspective = calls.IsFlagSet(projection->IsPerspective(&perspective), perspective,
                                            "CameraProjection::IsPerspective");
      Check(projection->GetOrthographicHeight(&saved.orthographicHeight),
            "CameraProjection::GetOrthographicHeight");
      if (!std::isfinite(saved.orthographicHeight)) {
        saved.orthographicHeight = 0.0;
      }
    }
    details.camera = saved;
  }

  // Whether the walk loaded a texture: a material refers to one, or the writer knows number 1
  // (our library numbers them from 1 in the order loaded).
  bool HasLoadedTextures() const {
    std::int32_t length = 0;
    return materials.HasTexturedMaterials() ||
           textureWriter->GetFileName(1, nullptr, 0, &length) != Status::kOutOfRange;
  }

  // Writes the images the walk loaded and points the materials at them; the warnings of those
  // left out.
  std::vector<CVelmarString> WriteTextureFiles() {
    if (textureFolderMaker) {
      textureFolder =
          HasLoadedTextures() ? UsableTextureFolder(textureFolderMaker()) : CVelmarString();
    }
    std::vector<CVelmarString> left =
        materials.WriteTextures(textureWriter.Get(), ToSystemSeparators(textureFolder.GetText()));
    materials.PointAtTextureFiles(textureWriter.Get(), textureFolder);
    return left;
  }

  void ReleaseLibraryObjects() {
    hasPendingWrite = false;
    materials.Clear();
    textureWriterView = {};
    textureWriter = {};
    model = {};
  }

  // After a failure: no reference of this read survives, and the document
  // built so far is emptied, since nobody will get it.
  void Abandon() {
    ReleaseLibraryObjects();
    warnings.clear();
    if (document != nullptr) {
      document->Clear();
      document = nullptr;
    }
  }
};

CVelmarSketchUpReader::CVelmarSketchUpReader() : m_state(std::make_unique<ReaderState>()) {}

CVelmarSketchUpReader::~CVelmarSketchUpReader() = default;

void CVelmarSketchUpReader::SetTextureFolder(CVelmarString folder) {
  m_state->textureFolderMaker = nullptr;
  m_state->textureFolder = UsableTextureFolder(folder);
}

void CVelmarSketchUpReader::SetTextureFolder(std::function<CVelmarString()> makeFolder) {
  m_state->textureFolderMaker = std::move(makeFolder);
  m_state->textureFolder = CVelmarString();
}

void CVelmarSketchUpReader::SetOptions(const Options& options) {
  m_state->options = options;
}

const CVelmarSketchUpReader::FileDetails& CVelmarSketchUpReader::GetFileDetails() const {
  return m_state->details;
}

CVelmarDocument* CVelmarSketchUpReader::Read(CVelmarString path) {
  ReaderState& state = *m_state;
  state.ReleaseLibraryObjects();
  state.document = nullptr;
  state.warnings.clear();
  state.error.clear();
  // Nothing may leave Read.
  CVelmarDocument* document = nullptr;
  if (RanThrough(state, [&] { document = state.ReadModel(path); })) {
    return document;
  }
  state.Abandon();
  return nullptr;
}

void CVelmarSketchUpReader::SetTexturesWrittenLater(bool later) {
  m_state->isWriteDeferred = later;
}

bool CVelmarSketchUpReader::HasTexturesToWrite() const {
  return m_state->hasPendingWrite;
}

std::vector<CVelmarString> CVelmarSketchUpReader::WriteTextures() {
  ReaderState& state = *m_state;
  if (!state.hasPendingWrite) {
    return {};
  }
  state.hasPendingWrite = false;
  std::vector<CVelmarString> left;
  RanThrough(state, [&] { left = state.WriteTextureFiles(); });
  state.materials.Clear();
  return left;
}

const std::string& CVelmarSketchUpReader::GetErrorText() const {
  return m_state->error;
}

const std::vector<CVelmarString>& CVelmarSketchUpReader::GetWarnings() const {
  return m_state->warnings;
}

}  // namespace Velmar
