#pragma once

#include "geometry/CVelmarBasicMaterial.h"
#include "geometry/CVelmarColor.h"
#include "geometry/CVelmarShaderHolder.h"
#include "geometry/CVelmarTexture.h"

namespace Velmar {

// Material data of four colours, an opacity, one texture and a pair of shader texts.
// A new object is light grey (diffuse 0.7); Reset makes every colour opaque black.
class CVelmarBasicGeneralMaterial : public CVelmarBasicMaterial {
 public:
  CVelmarBasicGeneralMaterial() = default;
  CVelmarBasicGeneralMaterial(const CVelmarBasicGeneralMaterial& other) = default;
  CVelmarBasicGeneralMaterial& operator=(const CVelmarBasicGeneralMaterial& other) = default;
  ~CVelmarBasicGeneralMaterial() override = default;

  // Members 0 to 4: "Ambient Color", "Diffuse Color", "Specular Color", "Emission Color"
  // (type code 2) and "Alpha" (16); from 5 on the texture's members.
  // The four colours, alpha, the int 1, the texture record, the shaders record (read above
  // version 10016).
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  // "CVelmarGeneralMaterial".
  CVelmarString GetClassName() const override;
  void Reset() override;
  std::unique_ptr<CVelmarBasicMaterial> Duplicate() const override;
  // Linear blend of colours and alpha; texture and shaders from this data, or from `other` when
  // keepOwn is set. Null when `other` is not general data.
  CVelmarBasicMaterial* Blend(const CVelmarBasicMaterial* other, double t, bool keepOwn) override;
  // Copies colours, alpha, texture and shaders.
  void Assign(const CVelmarBasicGeneralMaterial& other) override;
  std::unique_ptr<CVelmarBasicGeneralMaterial> ToGeneral() const override;
  void GetTextures(std::vector<CVelmarTexture*>& textures, bool includeEmpty) override;

  // Sets the texture's file name, resetting its other fields.
  void SetTextureFileName(const CVelmarString& name);

  const CVelmarColor& GetAmbient() const { return m_ambient; }
  const CVelmarColor& GetDiffuse() const { return m_diffuse; }
  const CVelmarColor& GetSpecular() const { return m_specular; }
  const CVelmarColor& GetEmission() const { return m_emission; }
  double GetAlpha() const { return m_alpha; }
  void SetAmbient(const CVelmarColor& color) { m_ambient = color; }
  void SetDiffuse(const CVelmarColor& color) { m_diffuse = color; }
  void SetSpecular(const CVelmarColor& color) { m_specular = color; }
  void SetEmission(const CVelmarColor& color) { m_emission = color; }
  void SetAlpha(double alpha) { m_alpha = alpha; }
  CVelmarTexture& GetTexture() { return m_texture; }
  const CVelmarTexture& GetTexture() const { return m_texture; }
  CVelmarShaderHolder& GetShaders() { return m_shaders; }
  const CVelmarShaderHolder& GetShaders() const { return m_shaders; }

 private:
  static constexpr int kOwnMembers = 5;

  CVelmarShaderHolder m_shaders;
  CVelmarColor m_ambient{0.0, 0.0, 0.0, 1.0};
  CVelmarColor m_diffuse{0.7, 0.7, 0.7, 1.0};
  CVelmarColor m_specular{0.0, 0.0, 0.0, 1.0};
  CVelmarColor m_emission{0.0, 0.0, 0.0, 1.0};
  double m_alpha = 1.0;
  CVelmarTexture m_texture;
};

}  // namespace Velmar
