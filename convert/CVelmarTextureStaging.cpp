#include "convert/CVelmarTextureStaging.h"

#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarTexture.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Velmar {

namespace {

namespace fs = std::filesystem;

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string WithBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

fs::path FileSystemPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

CVelmarTextureStaging::CVelmarTextureStaging(const CVelmarString& textureFolder)
    : m_textureFolder(WithSlashes(textureFolder.ToNarrow())) {}

void CVelmarTextureStaging::MakeRunFolder() const {
  if (m_isRootMade) {
    return;
  }
  m_isRootMade = true;
  if (m_textureFolder.empty()) {
    return;
  }
  // mkdtemp makes the folder with a name nobody has taken, readable by this user only.
  std::string pattern = (fs::path(m_textureFolder) / ".skp2obj-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) {
    m_root = pattern;
  }
}

CVelmarTextureStaging::~CVelmarTextureStaging() {
  if (!m_root.empty()) {
    std::error_code error;
    fs::remove_all(FileSystemPath(m_root), error);
  }
}

CVelmarString CVelmarTextureStaging::ModelFolder(std::size_t index) const {
  MakeRunFolder();
  if (m_root.empty()) {
    return CVelmarString(WithBackslashes(m_textureFolder));
  }
  const fs::path folder = OwnFolder(index);
  if (index != 0) {
    std::error_code error;
    fs::create_directory(folder, error);
  }
  return CVelmarString(WithBackslashes(folder.string()));
}

std::filesystem::path CVelmarTextureStaging::OwnFolder(std::size_t index) const {
  // The first model writes into the run's folder itself: a run of one model makes and removes
  // one folder (on some file systems each removal waits for the freed block to be discarded).
  // The images of a model are files and the other models' folders are folders.
  return index == 0 ? FileSystemPath(m_root) : FileSystemPath(m_root) / std::to_string(index);
}

std::u16string CVelmarTextureStaging::Marker(std::size_t index) const {
  // The reader records texture paths with "\" as separator.
  std::string marker(1, '\\');
  marker += fs::path(m_root).filename().string();
  marker += '\\';
  if (index != 0) {
    marker += std::to_string(index);
    marker += '\\';
  }
  return CVelmarString(marker).GetText();
}

std::vector<std::string> CVelmarTextureStaging::PointIntoTextureFolder(CVelmarDocument* document,
                                                                       std::size_t index) const {
  std::vector<std::string> warnings;
  if (m_root.empty()) {
    return warnings;
  }
  const std::u16string marker = Marker(index);
  for (int number = 0; number < document->GetEntityCount(kKindMaterial); ++number) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, number));
    CVelmarBasicGeneralMaterial* data = material != nullptr ? material->GetGeneralData() : nullptr;
    if (data == nullptr) {
      continue;
    }
    const std::u16string staged = data->GetTexture().GetFileName().GetText();
    const std::size_t found = staged.find(marker);
    if (found == std::u16string::npos) {
      continue;
    }
    const std::u16string name = staged.substr(found + marker.size());
    // A link there could lead out of the folder, and a folder or anything else of that name
    // belongs to someone else: the folder may be the shared temporary one.
    std::error_code error;
    const fs::file_status existing = fs::symlink_status(
        FileSystemPath(m_textureFolder) / FileSystemPath(CVelmarString(name).ToNarrow()), error);
    std::string why;
    if (fs::is_symlink(existing)) {
      why = "a link of that name is in the way";
    } else if (fs::exists(existing) && !fs::is_regular_file(existing)) {
      why = fs::is_directory(existing) ? "a folder of that name is in the way"
                                       : "something of that name is in the way";
    }
    if (why.empty()) {
      data->SetTextureFileName(
          CVelmarString(staged.substr(0, found + 1) + staged.substr(found + marker.size())));
    } else {
      warnings.push_back("texture \"" + std::string(CVelmarString(name).ToNarrow()) +
                         "\" of material \"" + std::string(material->GetName().ToNarrow()) +
                         "\" was not written (" + why + "); the material keeps its colour");
      data->SetTextureFileName(CVelmarString());
      // Published, it would fail to replace what is in the way.
      fs::remove(OwnFolder(index) / FileSystemPath(CVelmarString(name).ToNarrow()), error);
    }
  }
  return warnings;
}

std::string CVelmarTextureStaging::Publish(std::size_t index) const {
  if (m_root.empty()) {
    return {};
  }
  const fs::path own = OwnFolder(index);
  std::error_code error;
  std::string failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(own, error)) {
    std::error_code kind;
    if (fs::is_directory(entry.symlink_status(kind))) {
      continue;  // another model's folder
    }
    const fs::path target = FileSystemPath(m_textureFolder) / entry.path().filename();
    // An image of the run before is removed, not replaced by the rename: replacing a file makes
    // ext4 (its default auto_da_alloc) write the new one's data out first, which costs a
    // conversion into the same folder again several times the whole of the rest. Only a file
    // is removed; a folder or anything else in the way still fails the rename.
    std::error_code looked;
    if (fs::is_regular_file(fs::symlink_status(target, looked))) {
      std::error_code removed;
      fs::remove(target, removed);
    }
    std::error_code moved;
    fs::rename(entry.path(), target, moved);
    if (moved && failure.empty()) {
      failure = "cannot move the texture \"" + entry.path().filename().string() + "\" into \"" +
                m_textureFolder + "\": " + moved.message();
    }
  }
  if (index != 0) {
    fs::remove_all(own, error);
  }
  return failure;
}

}  // namespace Velmar
