#include "skpreader/TextureWriterObject.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>

#include "skpreader/BinaryFile.h"
#include "skpreader/Text.h"
#include "skpreader/TextureImage.h"

namespace skp {
namespace {

constexpr std::size_t kMaxNameBytes = 120;
// Threads that convert textures at once, the calling one included.
constexpr std::size_t kMaxConvertingThreads = 4;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::pair<std::string, std::string> SplitExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return {name, ""};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Windows opens a device instead of a file for these names, whatever follows the first dot
// and with blanks before it ignored ("nul.tar.png" and "COM1 .png" are devices too); the
// digits of COM and LPT include the superscripts 1 to 3 of Latin-1.
bool IsWindowsDeviceName(const std::string& name) {
  std::string stem = Lower(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') {
    stem.pop_back();
  }
  static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  if (std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices)) {
    return true;
  }
  if (!stem.starts_with("com") && !stem.starts_with("lpt")) {
    return false;
  }
  const std::string_view number = std::string_view(stem).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
         number == "\xc2\xb2" || number == "\xc2\xb3";
}

}  // namespace

std::string SanitizeFileName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  std::string part = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string clean;
  for (char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    const bool isRejected = byte < 0x20 || byte == 0x7F ||
                            std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
    clean.push_back(isRejected ? '_' : c);
  }
  // Leading dots would hide the file or make ".."; trailing dots and spaces
  // are dropped by some file systems.
  const std::size_t first = clean.find_first_not_of(". ");
  clean = first == std::string::npos ? "" : clean.substr(first);
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) {
    clean.pop_back();
  }
  if (clean.size() > kMaxNameBytes) {
    auto [stem, extension] = SplitExtension(clean);
    const std::size_t keep = kMaxNameBytes - std::min<std::size_t>(extension.size() + 1, 16);
    stem.resize(std::min(stem.size(), keep));
    // Do not leave half a UTF-8 sequence at the cut.
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) {
      stem.pop_back();
    }
    if (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0x80) != 0) {
      stem.pop_back();
    }
    clean = extension.empty() ? stem : stem + "." + extension.substr(0, 15);
  }
  clean = SanitizeUtf8(clean);
  if (IsWindowsDeviceName(clean)) {
    clean = "_" + clean;
  }
  return clean.empty() ? "texture" : clean;
}

api::Status TextureWriterObject::QueryInterface(api::InterfaceId id, void** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  if (id == api::kObjectId || id == api::kTextureWriterId) {
    return Share(static_cast<api::TextureWriter*>(this), out);
  }
  if (id == api::kTextureFilesId) {
    return Share(static_cast<api::TextureFiles*>(this), out);
  }
  if (id == api::kTextureConversionId) {
    return Share(static_cast<api::TextureConversion*>(this), out);
  }
  return api::Status::kNoInterface;
}

std::int32_t TextureWriterObject::IndexOf(const std::shared_ptr<ModelData>& data,
                                          ModelIndex material) {
  if (material == kNone) {
    return 0;
  }
  const skp::Material& info = data->model.materials[static_cast<std::size_t>(material)];
  if (!HasUsableTexture(info)) {
    return 0;
  }
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].data == data && m_entries[i].material == material) {
      return static_cast<std::int32_t>(i + 1);
    }
  }
  // Name: the recorded file part, sanitised, with the extension of the
  // written format; made unique (case-insensitively, for case-insensitive
  // file systems) against every earlier texture.
  const TextureOutput plan = PlanTextureOutput(info);
  std::string stem = SplitExtension(SanitizeFileName(info.texture->fileName)).first;
  if (stem.empty()) {
    stem = "texture";
  }
  std::string written;
  for (int attempt = 1;; ++attempt) {
    const std::string candidateStem = attempt == 1 ? stem : stem + "_" + std::to_string(attempt);
    written = candidateStem + "." + plan.extension;
    const bool isTaken = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
      return Lower(e.writtenName) == Lower(written);
    });
    if (!isTaken) {
      stem = candidateStem;
      break;
    }
  }
  Entry entry;
  entry.data = data;
  entry.material = material;
  entry.writtenName = written;
  // A TGA keeps its ".tga" name: the import maps exactly "tga" to "png",
  // which is the file written.
  entry.fileName = plan.source == ImageFormat::kTga ? stem + ".tga" : written;
  if (plan.isConverted) {
    // Materials that share an image and its colouring share its conversion.
    const auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
      return e.sameAs == std::string::npos && IsSameConversion(MaterialOf(e), info);
    });
    if (same != m_entries.end()) {
      entry.sameAs = static_cast<std::size_t>(same - m_entries.begin());
    }
  }
  m_entries.push_back(std::move(entry));
  // Ahead, a texture is converted when the pixels it decodes fit what is
  // left of its model's budget, which is taken in the order of loading as a
  // write takes it: the write converts the same textures.
  if (m_ahead && plan.isConverted && TakeTexturePixels(info, m_aheadBudgets[data.get()]).IsOk() &&
      m_entries.back().sameAs == std::string::npos) {
    m_ahead->Queue(m_entries.size() - 1, data, material);
  }
  return static_cast<std::int32_t>(m_entries.size());
}

api::Status TextureWriterObject::IndexOfFace(api::Face* face, std::int32_t front,
                                             std::int32_t* index) {
  auto* ours = dynamic_cast<FaceObject*>(face);
  if (ours == nullptr || (front != 0 && front != 1)) {
    return api::Status::kInvalidArgument;
  }
  const skp::Face& data = ours->GetFace();
  const std::int32_t found =
      IndexOf(ours->GetData(), front == 1 ? data.frontMaterial : data.backMaterial);
  if (index != nullptr) {
    *index = found;
  }
  return api::Status::kOk;
}

api::Status TextureWriterObject::IndexOfInstance(api::Object* object, bool isGroup,
                                                 std::int32_t* index) {
  auto* ours = dynamic_cast<InstanceObject*>(object);
  if (ours == nullptr || (ours->GetKind() == InstanceObject::Kind::kGroup) != isGroup) {
    return api::Status::kInvalidArgument;
  }
  const std::int32_t found = IndexOf(ours->GetData(), ours->GetInstance().material);
  if (index != nullptr) {
    *index = found;
  }
  return api::Status::kOk;
}

api::Status TextureWriterObject::LoadFaceTexture(api::Face* face, std::int32_t front) {
  return Guard("LoadFaceTexture", [&] {
    return Status(IndexOfFace(face, front, nullptr), "not a face of this library");
  });
}

api::Status TextureWriterObject::GetFaceTextureIndex(api::Face* face, std::int32_t front,
                                                     std::int32_t* index) {
  if (index == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetFaceTextureIndex", [&] {
    return Status(IndexOfFace(face, front, index), "not a face of this library");
  });
}

api::Status TextureWriterObject::LoadComponentInstanceTexture(api::ComponentInstance* instance) {
  return Guard("LoadComponentInstanceTexture", [&] {
    return Status(IndexOfInstance(instance, false, nullptr), "not an instance of this library");
  });
}

api::Status TextureWriterObject::GetComponentInstanceTextureIndex(api::ComponentInstance* instance,
                                                                  std::int32_t* index) {
  if (index == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetComponentInstanceTextureIndex", [&] {
    return Status(IndexOfInstance(instance, false, index), "not an instance of this library");
  });
}

api::Status TextureWriterObject::LoadGroupTexture(api::Group* group) {
  return Guard("LoadGroupTexture", [&] {
    return Status(IndexOfInstance(group, true, nullptr), "not a group of this library");
  });
}

api::Status TextureWriterObject::GetGroupTextureIndex(api::Group* group, std::int32_t* index) {
  if (index == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return Guard("GetGroupTextureIndex", [&] {
    return Status(IndexOfInstance(group, true, index), "not a group of this library");
  });
}

api::Status TextureWriterObject::GetFileName(std::int32_t index, char16_t* buffer,
                                             std::int32_t capacity, std::int32_t* length) {
  if (index < 1 || static_cast<std::size_t>(index) > m_entries.size()) {
    return api::Status::kOutOfRange;
  }
  api::Status copied = api::Status::kOk;
  const api::Status guarded = Guard("GetFileName", [&] {
    copied = CopyText(Utf8ToUtf16(m_entries[static_cast<std::size_t>(index - 1)].fileName), buffer,
                      capacity, length);
    return Status::Ok();
  });
  return guarded != api::Status::kOk ? guarded : copied;
}

Result<std::pair<double, double>> TextureWriterObject::GetTextureSize(std::int32_t index) const {
  if (index < 1 || static_cast<std::size_t>(index) > m_entries.size()) {
    return Status(StatusCode::kOutOfRange,
                  "texture index " + std::to_string(index) + " was not loaded by this writer");
  }
  const Entry& entry = m_entries[static_cast<std::size_t>(index - 1)];
  const Texture& texture =
      *entry.data->model.materials[static_cast<std::size_t>(entry.material)].texture;
  return std::pair<double, double>(texture.width, texture.height);
}

Status TextureWriterObject::WriteFiles(const char16_t* folder) {
  m_written.assign(m_entries.size(), false);
  m_warnings.clear();
  std::u16string folderText(folder);
  if (folderText.empty()) {
    return Status::Ok();
  }
  const std::string folderUtf8 = Utf16ToUtf8(folderText);
  const std::filesystem::path root(std::u8string(folderUtf8.begin(), folderUtf8.end()));
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    return Status(StatusCode::kWriteFailed, "texture folder \"" + folderUtf8 + "\" does not exist");
  }
  Status firstFailure;
  // Each model's textures share one budget of decoded pixels, taken in the
  // order the textures were loaded, before any is converted.
  std::map<const ModelData*, PixelBudget> budgets;
  std::vector<std::optional<Result<std::vector<std::byte>>>> converted(m_entries.size());
  std::vector<std::size_t> toConvert;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const skp::Material& material = MaterialOf(m_entries[i]);
    if (!PlanTextureOutput(material).isConverted) {
      continue;
    }
    Status taken = TakeTexturePixels(material, budgets[m_entries[i].data.get()]);
    std::unique_ptr<TextureConversions::Converted> ahead;
    if (m_ahead) {
      ahead = m_ahead->Take(i);
    }
    if (!taken.IsOk()) {
      converted[i] = std::move(taken);
    } else if (m_entries[i].sameAs != std::string::npos) {
      // Copied from its twin's below.
    } else if (ahead) {
      converted[i] = std::move(*ahead);
    } else {
      toConvert.push_back(i);
    }
  }
  ConvertAll(toConvert, converted);
  std::vector<std::size_t> unshared;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const std::size_t twin = m_entries[i].sameAs;
    if (twin == std::string::npos || converted[i].has_value()) {
      continue;
    }
    if (converted[twin].has_value() && converted[twin]->IsOk()) {
      converted[i] = converted[twin];
    } else {
      unshared.push_back(i);  // its own failure names its own material
    }
  }
  ConvertAll(unshared, converted);
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    const skp::Material& material = MaterialOf(entry);
    auto leaveOut = [&](const std::string& why) {
      m_warnings.push_back("texture \"" + entry.writtenName + "\" of material \"" + material.name +
                           "\" was not written (" + why + "); the material keeps its colour");
      if (firstFailure.IsOk()) {
        firstFailure =
            Status(StatusCode::kWriteFailed, "cannot write texture file \"" + entry.writtenName +
                                                 "\" into \"" + folderUtf8 + "\": " + why);
      }
    };
    // An image that needs no change is written as stored. A converted name
    // promises the converted format: an image that cannot be converted is
    // not written under it as stored.
    std::span<const std::byte> content = material.texture->imageBytes;
    if (converted[i].has_value()) {
      if (!converted[i]->IsOk()) {
        leaveOut(converted[i]->GetStatus().GetMessage());
        continue;
      }
      content = **converted[i];
    }
    // Names are sanitised file parts, so the path cannot leave the folder
    // by its text; a link of that name could lead out of it, and a folder or
    // another user's file of that name belongs to someone else. The folder
    // may be the shared temporary one.
    const std::filesystem::path path =
        root /
        std::filesystem::path(std::u8string(entry.writtenName.begin(), entry.writtenName.end()));
    const std::filesystem::file_status existing = std::filesystem::symlink_status(path, error);
    if (std::filesystem::is_symlink(existing)) {
      leaveOut("a link of that name is in the way");
      continue;
    }
    if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing)) {
      leaveOut(std::filesystem::is_directory(existing) ? "a folder of that name is in the way"
                                                       : "something of that name is in the way");
      continue;
    }
    BinaryFile stream(path, BinaryFile::Mode::kReplace);
    if (!stream.IsOpen()) {
      leaveOut("the file cannot be opened for writing");
      continue;
    }
    if (!stream.WriteAndClose(content.data(), content.size())) {
      // Half an image under the texture's name would be taken for all of it.
      std::filesystem::remove(path, error);
      leaveOut("writing the file failed");
      continue;
    }
    m_written[i] = true;
    converted[i].reset();
  }
  return firstFailure;
}

const skp::Material& TextureWriterObject::MaterialOf(const Entry& entry) {
  return entry.data->model.materials[static_cast<std::size_t>(entry.material)];
}

void TextureWriterObject::ConvertAll(
    const std::vector<std::size_t>& entries,
    std::vector<std::optional<Result<std::vector<std::byte>>>>& converted) const {
  // Textures are converted side by side; the model's pixel budget, taken
  // already, bounds the memory of those in flight. Fewer textures than
  // threads share the threads out, each converting its image in bands.
  const std::size_t threads = std::min<std::size_t>(
      {entries.size(), kMaxConvertingThreads, std::max(1U, std::thread::hardware_concurrency())});
  const std::size_t threadsEach =
      threads == 0 ? 1
                   : std::min<std::size_t>(kMaxConvertingThreads,
                                           std::max(1U, std::thread::hardware_concurrency())) /
                         threads;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next++; k < entries.size(); k = next++) {
      const std::size_t i = entries[k];
      try {
        converted[i] = EncodeTexture(MaterialOf(m_entries[i]), threadsEach);
      } catch (const std::exception& failure) {
        // Out of memory, most likely; the other textures go on.
        converted[i] =
            Status(StatusCode::kFailed, std::string("converting failed: ") + failure.what());
      } catch (...) {
        converted[i] = Status(StatusCode::kFailed, "converting failed");
      }
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& helper : helpers) {
    helper.join();
  }
}

api::Status TextureWriterObject::ConvertWhenLoaded(std::int32_t flags) {
  if (flags != 0) {
    return api::Status::kInvalidArgument;
  }
  return Guard("ConvertWhenLoaded", [&] {
    if (!m_ahead) {
      m_ahead = std::make_unique<TextureConversions>();
    }
    return Status::Ok();
  });
}

TextureConversions::~TextureConversions() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_isStopping = true;
    m_queue.clear();
  }
  m_changed.notify_all();
  for (std::thread& thread : m_threads) {
    thread.join();
  }
}

void TextureConversions::Queue(std::size_t key, std::shared_ptr<ModelData> data,
                               ModelIndex material) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_results[key];
  m_queue.push_back(Job{key, std::move(data), material});
  // A thread more while every one is busy, up to the writer's number.
  const std::size_t most = std::min<std::size_t>(kMaxConvertingThreads,
                                                 std::max(1U, std::thread::hardware_concurrency()));
  if (m_busy + m_queue.size() > m_threads.size() && m_threads.size() < most) {
    try {
      m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (m_threads.empty()) {
        // No thread at all: the write converts it.
        m_queue.pop_back();
        m_results.erase(key);
      }
    }
  }
  m_changed.notify_all();
}

void TextureConversions::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_isStopping || !m_queue.empty(); });
    if (m_isStopping) {
      return;
    }
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_busy;
    // A texture converting alone has the threads to itself.
    const std::size_t threads = std::max<std::size_t>(1, kMaxConvertingThreads / m_busy);
    lock.unlock();
    std::unique_ptr<Converted> converted;
    try {
      converted = std::make_unique<Converted>(EncodeTexture(
          job.data->model.materials[static_cast<std::size_t>(job.material)], threads));
    } catch (const std::exception& failure) {
      converted = std::make_unique<Converted>(
          Status(StatusCode::kFailed, std::string("converting failed: ") + failure.what()));
    } catch (...) {
      converted = std::make_unique<Converted>(Status(StatusCode::kFailed, "converting failed"));
    }
    job.data.reset();
    lock.lock();
    --m_busy;
    m_results[job.key] = std::move(converted);
    m_changed.notify_all();
  }
}

std::unique_ptr<TextureConversions::Converted> TextureConversions::Take(std::size_t key) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto found = m_results.find(key);
  if (found == m_results.end()) {
    return nullptr;
  }
  m_changed.wait(lock, [&] { return found->second != nullptr; });
  std::unique_ptr<Converted> taken = std::move(found->second);
  m_results.erase(found);
  return taken;
}

api::Status TextureWriterObject::WriteAllTextures(const char16_t* folder, std::int32_t flags) {
  if (folder == nullptr || flags != 0) {
    return api::Status::kInvalidArgument;
  }
  return Guard("WriteAllTextures", [&] { return WriteFiles(folder); });
}

api::Status TextureWriterObject::WriteTextures(const char16_t* folder, std::int32_t flags) {
  if (folder == nullptr || flags != 0) {
    return api::Status::kInvalidArgument;
  }
  return Guard("WriteTextures", [&] {
    const Status status = WriteFiles(folder);
    // Textures left out are warnings; only a folder that is not there fails.
    return m_warnings.empty() ? status : Status::Ok();
  });
}

api::Status TextureWriterObject::IsTextureWritten(std::int32_t index, std::int32_t* written) {
  if (written == nullptr) {
    return api::Status::kInvalidArgument;
  }
  if (index < 1 || static_cast<std::size_t>(index) > m_entries.size()) {
    return api::Status::kOutOfRange;
  }
  const auto entry = static_cast<std::size_t>(index - 1);
  *written = entry < m_written.size() && m_written[entry] ? 1 : 0;
  return api::Status::kOk;
}

api::Status TextureWriterObject::GetWarningCount(std::int32_t* count) {
  if (count == nullptr) {
    return api::Status::kInvalidArgument;
  }
  // At most one warning per texture, and texture indices are int32.
  *count = static_cast<std::int32_t>(m_warnings.size());
  return api::Status::kOk;
}

api::Status TextureWriterObject::GetWarningText(std::int32_t index, char16_t* buffer,
                                                std::int32_t capacity, std::int32_t* length) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_warnings.size()) {
    return api::Status::kOutOfRange;
  }
  return CopyGuardedText("GetWarningText", m_warnings[static_cast<std::size_t>(index)], buffer,
                         capacity, length);
}

}  // namespace skp
