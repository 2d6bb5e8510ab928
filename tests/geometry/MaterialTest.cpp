/*
 * Tests materials and their general data. It covers a new material's name and defaults and what
 * Reset clears, and how CVelmarTexture stores file names and builds full paths. It also covers the
 * indexed data-member interface of the general data and the shader holder, Blend, Duplicate and
 * GetTextures. Finally it checks copying a material between documents, where only a copy into the
 * main document receives a source key, and the default image that each CreateImage replaces. Most
 * cases use a fresh document; the copy test also uses the context's main document.
 */
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarImage.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarShaderHolder.h"
#include "geometry/CVelmarTexture.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Velmar {
namespace {

const CVelmarColor kBlack{0, 0, 0, 1};
const CVelmarColor kGrey{0.7, 0.7, 0.7, 1};

TEST(MaterialTest, NewMaterialIsLightGreyAndResetMakesItBlack) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarMaterial* material = CreateMaterial(document);
  // The first material in a fresh document is named "Material~1" here.
  EXPECT_EQ(material->GetName(), CVelmarString("Material~1"));
  EXPECT_EQ(material->GetDataClassName(), CVelmarString("CVelmarGeneralMaterial"));
  EXPECT_EQ(material->GetDataMembersCount(), 1);
  CVelmarBasicGeneralMaterial* data = material->GetGeneralData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetDiffuse(), kGrey);
  EXPECT_EQ(data->GetAmbient(), kBlack);
  EXPECT_EQ(data->GetSpecular(), kBlack);
  EXPECT_EQ(data->GetEmission(), kBlack);
  EXPECT_EQ(data->GetAlpha(), 1.0);
  EXPECT_TRUE(data->GetTexture().GetFileName().IsEmpty());

  material->SetLabel("label");
  data->SetTextureFileName("a/b.png");
  // Reset clears the name, label and texture file name and makes the diffuse black, unlike the
  // grey of a new material.
  material->Reset();
  EXPECT_TRUE(material->GetName().IsEmpty());
  EXPECT_TRUE(material->GetLabel().IsEmpty());
  EXPECT_EQ(data->GetDiffuse(), kBlack);
  EXPECT_TRUE(data->GetTexture().GetFileName().IsEmpty());
}

TEST(MaterialTest, TextureFileNameAndFullPath) {
  struct Row {
    std::string name;
    CVelmarString fileName;
    CVelmarString baseDirectory;
    CVelmarString stored;
    CVelmarString fullPath;
  };
  // Slashes are stored as backslashes. Only a bare file name gets the base directory prefixed. A
  // name with a directory part, or one starting at the root, is its own full path, and an empty
  // name stays empty.
  const std::vector<Row> rows = {
      {"relative with directory", "textures/wood.png", "C:\\tex\\", "textures\\wood.png",
       "textures\\wood.png"},
      {"bare name", "wood.png", "C:\\tex\\", "wood.png", "C:\\tex\\wood.png"},
      {"empty", "", "C:\\tex\\", "", ""},
      {"absolute", "/tmp/a.png", "C:\\tex\\", "\\tmp\\a.png", "\\tmp\\a.png"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarTexture texture;
    texture.SetFileName(row.fileName, false);
    texture.SetBaseDirectory(row.baseDirectory);
    EXPECT_EQ(texture.GetFileName(), row.stored);
    EXPECT_EQ(texture.GetFullPath(), row.fullPath);
  }

  CVelmarTexture texture;
  texture.SetParameters(0.5, 2, 2);
  texture.SetAlternateName("alt");
  // Passing true keeps the parameters and alternate name set before. The false call below resets
  // the parameters to 0 and 1 and clears the alternate name.
  texture.SetFileName("x.png", true);
  EXPECT_EQ(texture.GetParameter1(), 0.5);
  EXPECT_EQ(texture.GetAlternateName(), CVelmarString("alt"));
  texture.SetFileName("y.png", false);
  EXPECT_EQ(texture.GetParameter1(), 0.0);
  EXPECT_EQ(texture.GetParameter2(), 1.0);
  EXPECT_TRUE(texture.GetAlternateName().IsEmpty());
}

TEST(MaterialTest, DataMembersDelegateToTexture) {
  CVelmarBasicGeneralMaterial data;
  CVelmarShaderHolder shaders;
  EXPECT_EQ(data.GetDataMembersCount(), 6);
  EXPECT_EQ(shaders.GetDataMembersCount(), 2);

  struct Row {
    int index;
    int code;
    CVelmarString name;
  };
  // Index order is four colours, then alpha, then the texture file name. Index 6 is past the six
  // members and returns nullptr.
  const std::vector<Row> rows = {{0, 2, "Ambient Color"},  {1, 2, "Diffuse Color"},
                                 {2, 2, "Specular Color"}, {3, 2, "Emission Color"},
                                 {4, 16, "Alpha"},         {5, 256, "Texture Filename"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index);
    int code = 0;
    CVelmarString name;
    EXPECT_NE(data.GetDataMemberInfo(row.index, &code, &name, false), nullptr);
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(name, row.name);
  }
  EXPECT_EQ(data.GetDataMemberInfo(6, nullptr, nullptr, false), nullptr);
  // With the flag set, the texture re-applies its file name and resets its parameters.
  data.GetTexture().SetFileName("dir/t.png", false);
  data.GetTexture().SetParameters(0.5, 2, 2);
  // The returned pointer addresses the texture's file-name storage. Asking with true also resets
  // the parameters and re-stores the name with a backslash.
  void* storage = data.GetDataMemberInfo(5, nullptr, nullptr, true);
  EXPECT_EQ(storage, &data.GetTexture().GetFileName());
  EXPECT_EQ(data.GetTexture().GetParameter1(), 0.0);
  EXPECT_EQ(data.GetTexture().GetParameter2(), 1.0);
  EXPECT_EQ(data.GetTexture().GetParameter3(), 1.0);
  EXPECT_EQ(data.GetTexture().GetFileName(), CVelmarString("dir\\t.png"));
}

TEST(MaterialTest, DuplicateBlendAndTextures) {
  CVelmarBasicGeneralMaterial a;
  a.SetDiffuse({0, 0, 0, 1});
  a.SetTextureFileName("a.png");
  a.GetShaders().SetPixelShader("pa");
  CVelmarBasicGeneralMaterial b;
  b.SetDiffuse({1, 1, 1, 1});
  b.SetAlpha(0.0);
  b.SetTextureFileName("b.png");
  b.GetShaders().SetPixelShader("pb");

  // Halfway between diffuse (0,0,0) and (1,1,1) gives 0.5, and between alpha 1 and 0 also gives
  // 0.5. With false, the texture and pixel shader come from a; with true, the texture comes from
  // b.
  std::unique_ptr<CVelmarBasicMaterial> blended(a.Blend(&b, 0.5, false));
  auto* general = dynamic_cast<CVelmarBasicGeneralMaterial*>(blended.get());
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->GetDiffuse(), (CVelmarColor{0.5, 0.5, 0.5, 1}));
  EXPECT_EQ(general->GetAlpha(), 0.5);
  EXPECT_EQ(general->GetTexture().GetFileName(), CVelmarString("a.png"));
  EXPECT_EQ(general->GetShaders().GetPixelShader(), CVelmarString("pa"));
  std::unique_ptr<CVelmarBasicMaterial> keepOwn(a.Blend(&b, 0.5, true));
  EXPECT_EQ(dynamic_cast<CVelmarBasicGeneralMaterial&>(*keepOwn).GetTexture().GetFileName(),
            CVelmarString("b.png"));
  // Blending with null yields null, so there is nothing to free.
  EXPECT_EQ(a.Blend(nullptr, 0.5, false), nullptr);

  std::unique_ptr<CVelmarBasicMaterial> copy = a.Duplicate();
  auto& copied = dynamic_cast<CVelmarBasicGeneralMaterial&>(*copy);
  // Changing the copy's diffuse leaves a unchanged, while the copy still has a's texture and
  // shader.
  copied.SetDiffuse({1, 0, 0, 1});
  EXPECT_EQ(a.GetDiffuse(), (CVelmarColor{0, 0, 0, 1}));
  EXPECT_EQ(copied.GetTexture().GetFileName(), CVelmarString("a.png"));
  EXPECT_EQ(copied.GetShaders().GetPixelShader(), CVelmarString("pa"));

  std::vector<CVelmarTexture*> textures;
  CVelmarBasicGeneralMaterial untextured;
  // With false, an empty texture is left out; with true, it is listed by address.
  untextured.GetTextures(textures, false);
  EXPECT_TRUE(textures.empty());
  untextured.GetTextures(textures, true);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0], &untextured.GetTexture());
}

TEST(MaterialTest, CopyToDocumentRecordsSourceKeyOnlyIntoMainDocument) {
  CVelmarDocument* mainDocument = CVelmarContext::Instance().GetMainDocument();
  CVelmarDocument* other = CVelmarDocument::Create(true);

  CVelmarMaterial* source = CreateMaterial(mainDocument);
  source->SetName("wood");
  source->SetLabel("label");
  source->GetGeneralData()->SetTextureFileName("wood.png");
  CVelmarMaterial* intoOther = source->CopyToDocument(other);
  EXPECT_EQ(intoOther->GetDocument(), other);
  EXPECT_EQ(intoOther->GetName(), CVelmarString("wood"));
  EXPECT_EQ(intoOther->GetLabel(), CVelmarString("label"));
  // A copy into a document other than the main one has an empty source key and no users. It is
  // also independent: the diffuse change below does not reach the source.
  EXPECT_TRUE(intoOther->GetSourceKey().IsEmpty());
  EXPECT_TRUE(intoOther->GetUsers().empty());
  EXPECT_EQ(intoOther->GetGeneralData()->GetTexture().GetFileName(), CVelmarString("wood.png"));
  intoOther->GetGeneralData()->SetDiffuse({1, 0, 0, 1});
  EXPECT_EQ(source->GetGeneralData()->GetDiffuse(), kGrey);

  // A null target copies into the main document, and only that copy records a source key.
  CVelmarMaterial* back = intoOther->CopyToDocument(nullptr);
  EXPECT_EQ(back->GetDocument(), mainDocument);
  // The key names the material's kind (4), the source document's UUID in its lowercase text
  // form and the index, built here from the raw bytes so that the code's own conversions are
  // checked, not repeated.
  std::string uuidText;
  // Lowercase hex with a dash before bytes 4, 6, 8 and 10 gives the 8-4-4-4-12 text form.
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      uuidText += '-';
    }
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", other->GetUuid().GetBytes()[i]);
    uuidText += digits;
  }
  const std::string expectedKey =
      "4_" + uuidText + "_" + std::to_string(intoOther->GetID().GetIndex());
  EXPECT_STREQ(back->GetSourceKey().ToNarrow(), expectedKey.c_str());
}

TEST(MaterialTest, CreatingImagesMovesTheDefaultImage) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CreateImage(document);
  CVelmarImage* second = CreateImage(document);
  // Each new image becomes the document's default; its size is 1280 by 720.
  EXPECT_EQ(document->GetDefaultImage(), second);
  EXPECT_EQ(second->GetWidth(), 1280u);
  EXPECT_EQ(second->GetHeight(), 720u);
}

}  // namespace
}  // namespace Velmar
