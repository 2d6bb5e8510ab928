/*
 * Implements the library's application object, through which callers open models from a path or
 * from memory and create texture writers. Each open builds OpenOptions and gets the bytes, then
 * passes them to OpenBytes, which parses them with ReadModel and wraps the result in a
 * ModelObject. Parse errors keep their code and offset, and their message gains the file name.
 * CreateApplication hands out one static object whose Release stops at zero.
 */
#include "skpreader/Library.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "skpreader/BinaryFile.h"
#include "skpreader/LargeBlock.h"
#include "skpreader/ModelReader.h"
#include "skpreader/Objects.h"
#include "skpreader/Text.h"
#include "skpreader/TextureWriterObject.h"

namespace skp {
namespace {

// Model files above this size are refused before reading them into memory.
constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{8} << 30;

// What an open asks of the parser and of the model's views.
struct OpenOptions {
  ReadOptions read;
  bool hasSmoothNormals = false;
};

Status OpenBytes(std::span<const std::byte> bytes, const std::string& fileName,
                 const OpenOptions& options, api::Model** out) {
  auto model = ReadModel(bytes, options.read);
  // The code and offset pass through unchanged; only the message gains the file name, as in
  // "a.skp: ...".
  if (!model.IsOk()) {
    return Status(model.GetStatus().GetCode(), fileName + ": " + model.GetStatus().GetMessage(),
                  model.GetStatus().GetOffset());
  }
  // The model moves into shared data together with the file name and the smooth-normal flag, so
  // the ModelObject holds all three together.
  auto data = std::make_shared<ModelData>();
  data->model = std::move(*model);
  data->fileName = fileName;
  data->hasSmoothNormals = options.hasSmoothNormals;
  *out = new ModelObject(std::move(data));
  return Status::Ok();
}

// The process's one application object. It lives as long as the library and
// is never destroyed; its count only answers AddRef and Release.
class ApplicationObject final : public api::Application,
                                public api::ModelOpener,
                                public api::ModelOpenerOptions {
 public:
  virtual ~ApplicationObject() = default;

  std::int32_t SKP_API_CALL AddRef() override { return ++m_count; }
  // Stops at zero instead of going negative; the object is static, so no count ever deletes it.
  std::int32_t SKP_API_CALL Release() override { return m_count > 0 ? --m_count : 0; }

  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    switch (id) {
      // The base object id and the application id both resolve to the Application interface.
      case api::kObjectId:
      case api::kApplicationId:
        return Share(static_cast<api::Application*>(this), out);
      case api::kModelOpenerId:
        return Share(static_cast<api::ModelOpener*>(this), out);
      case api::kModelOpenerOptionsId:
        return Share(static_cast<api::ModelOpenerOptions*>(this), out);
      default:
        return api::Status::kNoInterface;
    }
  }

  api::Status SKP_API_CALL CreateTextureWriter(api::TextureWriter** out) override {
    if (out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    return Guard("CreateTextureWriter", [&] {
      *out = new TextureWriterObject();
      return Status::Ok();
    });
  }

  api::Status SKP_API_CALL GetLastErrorText(char16_t* buffer, std::int32_t capacity,
                                            std::int32_t* length) override {
    return CopyText(GetLastError(), buffer, capacity, length);
  }

  const char* SKP_API_CALL GetVersionText() override { return "0.1.0"; }

  api::Status SKP_API_CALL OpenModel(const char16_t* path, api::Model** out) override {
    return Open("OpenModel", path, OpenOptions(), out);
  }

  api::Status SKP_API_CALL OpenModelWithOptions(const char16_t* path, std::int32_t options,
                                                api::Model** out) override {
    // Any bit besides kOpenEdges and kOpenSmoothNormals makes the call fail before anything is
    // opened.
    if ((options & ~(api::kOpenEdges | api::kOpenSmoothNormals)) != 0) {
      return api::Status::kInvalidArgument;
    }
    OpenOptions open;
    open.hasSmoothNormals = (options & api::kOpenSmoothNormals) != 0;
    // Smooth shading follows the smooth edges.
    open.read.readEdges = (options & api::kOpenEdges) != 0 || open.hasSmoothNormals;
    return Open("OpenModelWithOptions", path, open, out);
  }

  api::Status SKP_API_CALL OpenModelFromMemory(const std::uint8_t* bytes, std::size_t size,
                                               api::Model** out) override {
    // A null pointer is accepted only with size zero, which parses an empty span. These bytes
    // belong to the caller, so, unlike Open, this path does not set mayReleaseBytes.
    if ((bytes == nullptr && size > 0) || out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    return Guard("OpenModelFromMemory", [&] {
      return OpenBytes(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes), size),
                       "model in memory", OpenOptions(), out);
    });
  }

 private:
  api::Status Open(const char* operation, const char16_t* path, const OpenOptions& options,
                   api::Model** out) {
    if (path == nullptr || out == nullptr) {
      return api::Status::kInvalidArgument;
    }
    return Guard(operation, [&]() -> Status {
      const std::string pathUtf8 = Utf16ToUtf8(path);
      // Building the path from a u8string makes std::filesystem read the converted text as UTF-8
      // on every platform.
      const std::filesystem::path file(std::u8string(pathUtf8.begin(), pathUtf8.end()));
      const std::string fileName = Utf16ToUtf8(std::u16string_view(path));
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(file, error);
      BinaryFile stream(file, BinaryFile::Mode::kRead);
      // A failed size query and a failed open both map to kFileNotFound; the size limit is checked
      // only after the file has opened.
      if (error || !stream.IsOpen()) {
        return Status(StatusCode::kFileNotFound, fileName + ": cannot open the file for reading");
      }
      if (size > kMaxFileSize) {
        return Status(StatusCode::kUnsupported,
                      fileName + ": the file is too large (" + std::to_string(size) + " bytes)");
      }
      // Not zero-filled first: the read overwrites every byte, and filling a
      // large model's buffer twice is time for nothing.
      const auto length = static_cast<std::size_t>(size);
      const UniqueBytes bytes = MakeBytesForOverwrite(length);
      // A short read is reported like a missing file, not as a corrupt model.
      if (stream.Read(bytes.get(), length) != length) {
        return Status(StatusCode::kFileNotFound, fileName + ": the file cannot be read");
      }
      // The bytes are this call's own and read only by the open.
      OpenOptions opening = options;
      // Only a large block can hand pages back, so smaller files never ask the parser to release
      // bytes.
      opening.read.mayReleaseBytes = IsLargeBlock(length);
      return OpenBytes(std::span<const std::byte>(bytes.get(), length), fileName, opening, out);
    });
  }

  std::int32_t m_count = 0;
};

}  // namespace

api::Status CreateApplication(api::Application** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  // A function-local static is built once, even when the first calls run concurrently; each call
  // adds a reference and returns the same object.
  static ApplicationObject application;
  application.AddRef();
  *out = &application;
  return api::Status::kOk;
}

}  // namespace skp
