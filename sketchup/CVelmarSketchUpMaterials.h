#pragma once

#include "readerapi/SketchUpReaderApi.h"
#include "scene/CVelmarString.h"
#include "sketchup/CVelmarSkpCalls.h"
#include "sketchup/CVelmarSkpRef.h"

#include <map>
#include <string>
#include <vector>

namespace Velmar {

class CVelmarDocument;
class CVelmarMaterial;

// The materials of one read and their texture files: one document material per library
// material name and texture index, and, once the texture writer has written the images, each
// textured material pointed at its file.
class CVelmarSketchUpMaterials {
 public:
  // Warnings beyond this many are counted, not listed: one line each is read by a person.
  static constexpr std::int32_t kMaxWarnings = 1000;

  explicit CVelmarSketchUpMaterials(const CVelmarSkpCalls& calls) : m_calls(calls) {}

  // The document's material for libraryMaterial with textureIndex (-1: none), made with its
  // colour, opacity and texture on first use; null for a null libraryMaterial.
  CVelmarMaterial* Lookup(CVelmarDocument* document, skp::api::Material* libraryMaterial,
                          int textureIndex);

  // Has writer convert each texture it will have to convert for the write as soon as the walk
  // loads it, when the library can; call it before the walk, and only when the textures will
  // be written.
  void ConvertWhenLoaded(skp::api::TextureWriter* writer);

  // Has writer write every loaded texture into folder (the native form; empty: none) and
  // returns its warnings, one line each. One texture that cannot be written costs only its own
  // map.
  std::vector<CVelmarString> WriteTextures(skp::api::TextureWriter* writer,
                                           const std::u16string& folder);
  // Points every textured material whose image was written at its file in textureFolder
  // (the reader's form, ending in "\").
  void PointAtTextureFiles(skp::api::TextureWriter* writer, const CVelmarString& textureFolder);

  // Forgets the materials and releases the library's view.
  // Whether a material made since the last Clear has a texture.
  bool HasTexturedMaterials() const { return !m_texturedMaterials.empty(); }
  void Clear();

 private:
  bool IsTextureWritten(int textureIndex);

  const CVelmarSkpCalls& m_calls;
  std::map<CVelmarMaterial*, int> m_texturedMaterials;
  std::map<CVelmarString, std::map<int, CVelmarMaterial*>> m_lookup;
  // Null with a library that predates the view: every texture then counts as written, since
  // its write fails the read otherwise.
  CVelmarSkpRef<skp::api::TextureFiles> m_textureFiles;
};

}  // namespace Velmar
