#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "readerapi/SketchUpReaderApi.h"
#include "skpreader/Objects.h"
#include "skpreader/TextureImage.h"

namespace skp {

// Converts textures on background threads in the order they are queued,
// each result kept until it is taken.
class TextureConversions {
 public:
  using Converted = Result<std::vector<std::byte>>;
  TextureConversions() = default;
  // Waits for the conversions under way; those not started are dropped.
  ~TextureConversions();
  TextureConversions(const TextureConversions&) = delete;
  TextureConversions& operator=(const TextureConversions&) = delete;

  // Queues the conversion of a material's texture under key.
  void Queue(std::size_t key, std::shared_ptr<ModelData> data, ModelIndex material);
  // The result queued under key, waiting for it; null when nothing is
  // queued under key (any more).
  std::unique_ptr<Converted> Take(std::size_t key);

 private:
  struct Job {
    std::size_t key = 0;
    std::shared_ptr<ModelData> data;
    ModelIndex material = kNone;
  };
  void Work();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_queue;
  std::map<std::size_t, std::unique_ptr<Converted>> m_results;  // null while converting
  std::size_t m_busy = 0;
  bool m_isStopping = false;
  std::vector<std::thread> m_threads;
};

// Collects the textures a walk uses. One texture index (from 1) per
// textured material of a model, so colourised copies of one image keep
// their own look. Each texture gets a file name unique within the writer
// at load time, so the names the import builds from GetFileName never
// collide in the folder. A write records which textures it wrote and what
// it left out (the TextureFiles view).
class TextureWriterObject final
    : public RefCounted<api::TextureWriter, api::TextureFiles, api::TextureConversion> {
 public:
  api::Status SKP_API_CALL QueryInterface(api::InterfaceId id, void** out) override;
  api::Status SKP_API_CALL LoadFaceTexture(api::Face* face, std::int32_t front) override;
  api::Status SKP_API_CALL GetFaceTextureIndex(api::Face* face, std::int32_t front,
                                               std::int32_t* index) override;
  api::Status SKP_API_CALL LoadComponentInstanceTexture(api::ComponentInstance* instance) override;
  api::Status SKP_API_CALL GetComponentInstanceTextureIndex(api::ComponentInstance* instance,
                                                            std::int32_t* index) override;
  api::Status SKP_API_CALL LoadGroupTexture(api::Group* group) override;
  api::Status SKP_API_CALL GetGroupTextureIndex(api::Group* group, std::int32_t* index) override;
  api::Status SKP_API_CALL GetFileName(std::int32_t index, char16_t* buffer, std::int32_t capacity,
                                       std::int32_t* length) override;
  api::Status SKP_API_CALL WriteAllTextures(const char16_t* folder, std::int32_t flags) override;
  api::Status SKP_API_CALL WriteTextures(const char16_t* folder, std::int32_t flags) override;
  api::Status SKP_API_CALL IsTextureWritten(std::int32_t index, std::int32_t* written) override;
  api::Status SKP_API_CALL GetWarningCount(std::int32_t* count) override;
  api::Status SKP_API_CALL GetWarningText(std::int32_t index, char16_t* buffer,
                                          std::int32_t capacity, std::int32_t* length) override;
  api::Status SKP_API_CALL ConvertWhenLoaded(std::int32_t flags) override;

  // The applied size (width, height in inches) of a texture index.
  // kOutOfRange for an unknown index.
  Result<std::pair<double, double>> GetTextureSize(std::int32_t index) const;

 private:
  struct Entry {
    std::shared_ptr<ModelData> data;
    ModelIndex material = kNone;
    std::string fileName;     // what GetFileName reports
    std::string writtenName;  // the file written (differs for TGA: ".png")
    // An earlier entry whose conversion gives this one's bytes (npos: none), converted once
    // for both.
    std::size_t sameAs = std::string::npos;
  };

  // The index of a material's texture, added on first use; 0 when the
  // material has none.
  std::int32_t IndexOf(const std::shared_ptr<ModelData>& data, ModelIndex material);
  api::Status IndexOfFace(api::Face* face, std::int32_t front, std::int32_t* index);
  api::Status IndexOfInstance(api::Object* object, bool isGroup, std::int32_t* index);
  // Writes every texture it can into folder, recording m_written and
  // m_warnings; the first texture left out gives the failure, a missing
  // folder fails before anything is written.
  Status WriteFiles(const char16_t* folder);
  static const skp::Material& MaterialOf(const Entry& entry);
  // Converts the textures of the given entries into converted, each slot
  // by one thread: an image, or why there is none.
  void ConvertAll(const std::vector<std::size_t>& entries,
                  std::vector<std::optional<Result<std::vector<std::byte>>>>& converted) const;

  std::vector<Entry> m_entries;
  std::vector<bool> m_written;  // per entry, by the last write
  std::vector<std::string> m_warnings;
  // Converting ahead (ConvertWhenLoaded): entries by index, each model's
  // textures within the pixels that a write would let them decode.
  std::unique_ptr<TextureConversions> m_ahead;
  std::map<const ModelData*, PixelBudget> m_aheadBudgets;
};

// A file name that is safe inside any folder: the file part of name only,
// without characters file systems reject, without leading dots, not a
// reserved device name, at most 120 bytes; "texture" when nothing is left.
std::string SanitizeFileName(const std::string& name);

}  // namespace skp
