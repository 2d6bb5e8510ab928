#include "geometry/CVelmarShaderHolder.h"

namespace Velmar {

CVelmarShaderHolder::CVelmarShaderHolder() : CVelmarDataMembersManager(NameStorage::kNone) {}

void* CVelmarShaderHolder::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                         bool /*flag*/) {
  switch (index) {
    case 0:
      typeCode = kDataMemberString;
      memberName = "Vertex Shader";
      return &m_vertexShader;
    case 1:
      typeCode = kDataMemberString;
      memberName = "Pixel Shader";
      return &m_pixelShader;
    case kDataMembersCountRequest:
      SetDataMembersCount(2);
      return nullptr;
    default:
      return nullptr;
  }
}

void CVelmarShaderHolder::Reset() {
  m_pixelShader = CVelmarString();
  m_vertexShader = CVelmarString();
  m_shaderAttribute = 0;
}

}  // namespace Velmar
