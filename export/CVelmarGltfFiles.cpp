#include "export/CVelmarGltfFiles.h"

#include "export/CVelmarFileCopy.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

namespace Velmar::gltf {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

OutputPaths MakePaths(const CVelmarString& path, CVelmarGltfWriter::Options::Container container) {
  OutputPaths paths;
  const bool isBinary = container == CVelmarGltfWriter::Options::Container::kBinary;
  std::string text = Utf8(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  paths.main = PathOf(text);
  if (!paths.main.has_extension()) {
    paths.main += isBinary ? ".glb" : ".gltf";
  }
  paths.buffer = paths.main;
  paths.buffer.replace_extension(".bin");
  paths.imageFolderName = Utf8(paths.main.stem()) + "_textures";
  paths.imageFolder = paths.main.parent_path() / PathOf(paths.imageFolderName);
  return paths;
}

std::string UriOf(const std::string& relativePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : relativePath) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::isalnum(byte) != 0 ||
        std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

ImageCopies PlaceImages(Scene& scene, const OutputPaths& paths) {
  ImageCopies copies;
  std::set<std::string> taken;
  for (Scene::Image& image : scene.images) {
    if (!image.relativeName.empty() && image.converted.empty()) {
      image.uri = UriOf(image.relativeName);
      continue;
    }
    fs::path name = image.source.filename();
    if (!image.converted.empty()) {
      name.replace_extension(image.facts.mimeType == "image/png" ? ".png" : ".jpg");
    }
    const std::string stem = Utf8(name.stem());
    const std::string extension = Utf8(name.extension());
    std::string unique = Utf8(name);
    for (int number = 2; taken.contains(Lower(unique)); ++number) {
      unique = stem + "_" + std::to_string(number) + extension;
    }
    taken.insert(Lower(unique));
    image.uri = UriOf(paths.imageFolderName + "/" + unique);
    copies.emplace_back(image.source, paths.imageFolder / PathOf(unique));
  }
  return copies;
}

void CopyImages(const Scene& scene, const ImageCopies& copies) {
  for (const auto& [source, target] : copies) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    const Scene::Image* converted = nullptr;
    for (const Scene::Image& image : scene.images) {
      if (image.source == source && !image.converted.empty()) {
        converted = &image;
      }
    }
    if (converted != nullptr) {
      // A C stream: C++ streams would bring their locale machinery into the program.
      std::FILE* out = std::fopen(Utf8(target).c_str(), "wb");
      const std::size_t size = converted->converted.size();
      bool isWritten =
          out != nullptr && std::fwrite(converted->converted.data(), 1, size, out) == size;
      if (out != nullptr && std::fclose(out) != 0) {
        isWritten = false;
      }
      if (!isWritten) {
        throw WriteError("couldn't write the texture " + Utf8(target));
      }
    } else {
      fs::remove(target, error);
      if (!CopyNewFile(source, target, error)) {
        throw WriteError("couldn't copy the texture " + Utf8(source) + " to " + Utf8(target));
      }
    }
  }
}

void RemoveQuietly(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
}

}  // namespace Velmar::gltf
