#include "sketchup/CVelmarSketchUpMaterials.h"

#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarMaterial.h"
#include "scene/CVelmarDocument.h"

#include <algorithm>
#include <cstdint>

namespace Velmar {

using skp::api::Status;

CVelmarMaterial* CVelmarSketchUpMaterials::Lookup(CVelmarDocument* document,
                                                  skp::api::Material* libraryMaterial,
                                                  int textureIndex) {
  if (libraryMaterial == nullptr) {
    return nullptr;
  }
  const CVelmarString name(m_calls.ReadText(
      [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
        return libraryMaterial->GetName(buffer, capacity, length);
      },
      "Material::GetName"));
  std::map<int, CVelmarMaterial*>& byIndex = m_lookup[name];
  const auto found = byIndex.find(textureIndex);
  if (found != byIndex.end()) {
    return found->second;
  }
  CVelmarMaterial* material = CreateMaterial(document);
  byIndex[textureIndex] = material;
  material->SetName(name);

  std::int32_t hasColor = 0;
  std::int32_t hasTexture = 0;
  const bool colored =
      m_calls.IsFlagSet(libraryMaterial->HasColor(&hasColor), hasColor, "Material::HasColor");
  if (!colored && !m_calls.IsFlagSet(libraryMaterial->HasTexture(&hasTexture), hasTexture,
                                     "Material::HasTexture")) {
    return material;
  }
  std::uint32_t color = 0;
  m_calls.Check(libraryMaterial->GetColor(&color), "Material::GetColor");
  const double r = static_cast<double>(color & 255u) / 255.0;
  const double g = static_cast<double>((color >> 8) & 255u) / 255.0;
  const double b = static_cast<double>((color >> 16) & 255u) / 255.0;
  auto* data = material->GetGeneralData();
  if (data != nullptr) {
    data->SetDiffuse(CVelmarColor{r, g, b, 1.0});
    data->SetAmbient(CVelmarColor{r, g, b, 1.0});
    data->SetSpecular(CVelmarColor{r, g, b, 1.0});
  }
  std::int32_t hasTransparency = 0;
  if (m_calls.IsFlagSet(libraryMaterial->HasTransparency(&hasTransparency), hasTransparency,
                        "Material::HasTransparency")) {
    double opacity = 1.0;
    m_calls.Check(libraryMaterial->GetOpacity(&opacity), "Material::GetOpacity");
    if (data != nullptr) {
      CVelmarColor diffuse = data->GetDiffuse();
      diffuse.alpha = opacity;
      data->SetDiffuse(diffuse);
      data->SetAlpha(opacity);
    }
  }
  if (colored) {
    m_calls.Check(libraryMaterial->HasTexture(&hasTexture), "Material::HasTexture");
  }
  if (hasTexture != 0) {
    m_texturedMaterials[material] = textureIndex;
  }
  return material;
}

void CVelmarSketchUpMaterials::ConvertWhenLoaded(skp::api::TextureWriter* writer) {
  const auto view = m_calls.QueryOptional<skp::api::TextureConversion>(
      writer, skp::api::kTextureConversionId, "QueryInterface(texture conversion)");
  if (view) {
    m_calls.Check(view->ConvertWhenLoaded(0), "TextureConversion::ConvertWhenLoaded");
  }
}

std::vector<CVelmarString> CVelmarSketchUpMaterials::WriteTextures(skp::api::TextureWriter* writer,
                                                                   const std::u16string& folder) {
  std::vector<CVelmarString> warnings;
  m_textureFiles = m_calls.QueryOptional<skp::api::TextureFiles>(writer, skp::api::kTextureFilesId,
                                                                 "QueryInterface(texture files)");
  if (!m_textureFiles) {
    m_calls.Check(writer->WriteAllTextures(folder.c_str(), 0), "TextureWriter::WriteAllTextures");
    return warnings;
  }
  m_calls.Check(m_textureFiles->WriteTextures(folder.c_str(), 0), "TextureFiles::WriteTextures");
  if (folder.empty()) {
    // Nothing is written on purpose (no folder could be made): the
    // materials keep the names, as with a library without the view.
    m_textureFiles = {};
    return warnings;
  }
  std::int32_t count = 0;
  m_calls.Check(m_textureFiles->GetWarningCount(&count), "TextureFiles::GetWarningCount");
  const std::int32_t shown = std::min(count, kMaxWarnings);
  for (std::int32_t index = 0; index < shown; ++index) {
    warnings.push_back(CVelmarString(m_calls.ReadText(
        [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
          return m_textureFiles->GetWarningText(index, buffer, capacity, length);
        },
        "TextureFiles::GetWarningText")));
  }
  if (count > shown) {
    warnings.push_back(CVelmarString(std::to_string(count - shown) + " further warnings"));
  }
  return warnings;
}

bool CVelmarSketchUpMaterials::IsTextureWritten(int textureIndex) {
  if (!m_textureFiles) {
    return true;
  }
  std::int32_t written = 0;
  return m_calls.IsFlagSet(m_textureFiles->IsTextureWritten(textureIndex, &written), written,
                           "TextureFiles::IsTextureWritten");
}

void CVelmarSketchUpMaterials::PointAtTextureFiles(skp::api::TextureWriter* writer,
                                                   const CVelmarString& textureFolder) {
  for (const auto& entry : m_texturedMaterials) {
    CVelmarMaterial* material = entry.first;
    const int textureIndex = entry.second;
    auto* data = material->GetGeneralData();
    // Index 0 is the library's "no texture" (e.g. an image it could not
    // load): there is no file to point at, and asking for one would fail.
    // A texture left unwritten keeps its material's colour only, so the
    // MTL never names a file that is not the texture.
    if (data == nullptr || textureIndex < 1 || !IsTextureWritten(textureIndex)) {
      continue;
    }
    std::u16string recorded = m_calls.ReadText(
        [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
          return writer->GetFileName(textureIndex, buffer, capacity, length);
        },
        "TextureWriter::GetFileName");
    const std::size_t slash = recorded.find_last_of(u"\\/");
    if (slash != std::u16string::npos) {
      recorded.erase(0, slash + 1);
    }
    std::u16string path = textureFolder.GetText() + recorded;
    for (char16_t& c : path) {
      if (c == u'/') {
        c = u'\\';
      }
    }
    const std::size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos && path.compare(dot + 1, std::u16string::npos, u"tga") == 0) {
      path.replace(dot + 1, std::u16string::npos, u"png");
    }
    data->SetTextureFileName(CVelmarString(path));
  }
}

void CVelmarSketchUpMaterials::Clear() {
  m_texturedMaterials.clear();
  m_lookup.clear();
  m_textureFiles = {};
}

}  // namespace Velmar
