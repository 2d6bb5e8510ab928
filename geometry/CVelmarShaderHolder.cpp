/*
 * Holds two shader texts and an integer attribute. It exposes the two texts as indexed, named data
 * members and streams all three fields in a fixed order that Write and Read must keep matching.
 */
#include "geometry/CVelmarShaderHolder.h"

#include "scene/CVelmarStream.h"

namespace Velmar {

CVelmarShaderHolder::CVelmarShaderHolder() : CVelmarDataMembersManager(NameStorage::kNone) {}

void* CVelmarShaderHolder::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                         bool /*flag*/) {
  // Index 0 is the vertex text, even though the stream starts with the pixel text. The flag is
  // ignored here.
  switch (index) {
    case 0:
      typeCode = kDataMemberString;
      memberName = "Vertex Shader";
      return &m_vertexShader;
    case 1:
      typeCode = kDataMemberString;
      memberName = "Pixel Shader";
      return &m_pixelShader;
    // A count request records two members and returns no pointer.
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

bool CVelmarShaderHolder::Write(CVelmarStream& stream) {
  return stream.WriteString(m_pixelShader) && stream.WriteString(m_vertexShader) &&
         stream.WriteInt(m_shaderAttribute);
}

bool CVelmarShaderHolder::Read(CVelmarStream& stream) {
  return stream.ReadString(m_pixelShader) && stream.ReadString(m_vertexShader) &&
         stream.ReadInt(m_shaderAttribute);
}

}  // namespace Velmar
