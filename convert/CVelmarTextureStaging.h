#pragma once

#include "scene/CVelmarString.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace Velmar {

class CVelmarDocument;

// Where the texture images of a run's models wait until their model is converted. The reader
// writes each model's images into a folder of its own inside a folder that this run created
// exclusively in the texture folder, so that no other conversion on the machine writes, reads or
// replaces them meanwhile. They move into the texture folder whole (a rename), model by model, in
// the order the caller publishes them.
class CVelmarTextureStaging {
 public:
  // textureFolder: where the images end up, in the reader's form (either separator). When it is
  // empty or no folder can be made in it, the images are written straight into it. The staging
  // folder is made when the first model folder is asked for.
  explicit CVelmarTextureStaging(const CVelmarString& textureFolder);
  // Removes the staging folder with whatever is still in it.
  ~CVelmarTextureStaging();
  CVelmarTextureStaging(const CVelmarTextureStaging&) = delete;
  CVelmarTextureStaging& operator=(const CVelmarTextureStaging&) = delete;

  // Makes the staging folder now if it is not made yet. Worker processes must find it made: one
  // that a worker made would be unknown to the process that publishes and removes it.
  void MakeRunFolder() const;

  // The folder into which the reader writes the images of model `index`, created here.
  CVelmarString ModelFolder(std::size_t index) const;

  // The texture paths of `document` (not null) into the staging folder of model `index` lead
  // into the texture folder instead, where Publish puts the images. An image whose place there
  // is taken by a link, a folder or anything but a file is left out and its material keeps its
  // colour, as the reader does with its own writes; one warning each.
  std::vector<std::string> PointIntoTextureFolder(CVelmarDocument* document,
                                                  std::size_t index) const;

  // Moves the images of model `index` into the texture folder, replacing same-named files; empty
  // when every image arrived, else the reason.
  std::string Publish(std::size_t index) const;

 private:
  // The path into the staging folder of model `index`, as texture paths spell it.
  std::u16string Marker(std::size_t index) const;
  // The folder of model `index`'s images in the run's folder.
  std::filesystem::path OwnFolder(std::size_t index) const;

  // "/"-separated; the images' destination.
  std::string m_textureFolder;
  // This run's folder inside it, made on first use (a conversion without textures makes none);
  // empty when the images go straight into the texture folder, or before it is made.
  mutable std::string m_root;
  mutable bool m_isRootMade = false;
};

}  // namespace Velmar
