#pragma once

#include "scene/CVelmarDataMembersManager.h"
#include "scene/CVelmarString.h"

#include <cstdint>

namespace Velmar {

// A pair of shader texts carried by a material. The texts are stored and streamed, never run.
class CVelmarShaderHolder : public CVelmarDataMembersManager {
 public:
  CVelmarShaderHolder();
  CVelmarShaderHolder(const CVelmarShaderHolder& other) = default;
  CVelmarShaderHolder& operator=(const CVelmarShaderHolder& other) = default;
  ~CVelmarShaderHolder() override = default;

  // Members: 0 "Vertex Shader", 1 "Pixel Shader" (type code 1).
  // Pixel shader, vertex shader, shader attribute.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  // Empties both texts and sets the attribute to 0.
  void Reset();

  const CVelmarString& GetPixelShader() const { return m_pixelShader; }
  const CVelmarString& GetVertexShader() const { return m_vertexShader; }
  std::int32_t GetShaderAttribute() const { return m_shaderAttribute; }
  void SetPixelShader(const CVelmarString& text) { m_pixelShader = text; }
  void SetVertexShader(const CVelmarString& text) { m_vertexShader = text; }
  void SetShaderAttribute(std::int32_t value) { m_shaderAttribute = value; }

 private:
  CVelmarString m_pixelShader;
  CVelmarString m_vertexShader;
  std::int32_t m_shaderAttribute = 0;
};

}  // namespace Velmar
