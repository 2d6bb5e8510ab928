/*
 * Keeps a texture's file name, an alternate name, a base directory and three numeric parameters.
 * SetFileName turns separators into backslashes and can reset the other fields, GetFullPath joins
 * the base directory and the name, and the stream form carries only the name and the parameters.
 */
#include "geometry/CVelmarTexture.h"

#include "scene/CVelmarStream.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Velmar {

CVelmarTexture::CVelmarTexture() : CVelmarDataMembersManager(NameStorage::kNone) {}

bool CVelmarTexture::Write(CVelmarStream& stream) {
  // A format tag that readers skip.
  return stream.WriteInt(1) && stream.WriteString(m_fileName) && stream.WriteDouble(m_parameter1) &&
         stream.WriteDouble(m_parameter2) && stream.WriteDouble(m_parameter3);
}

// The leading tag is read into a local and then discarded. The alternate name and base directory
// are not in the stream, so they keep what the object held before, and the name is stored without
// any separator conversion.
bool CVelmarTexture::Read(CVelmarStream& stream) {
  std::int32_t tag = 0;
  return stream.ReadInt(tag) && stream.ReadString(m_fileName) && stream.ReadDouble(m_parameter1) &&
         stream.ReadDouble(m_parameter2) && stream.ReadDouble(m_parameter3);
}

void* CVelmarTexture::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                    bool flag) {
  if (index == 0) {
    // With the flag set, the name is passed back through SetFileName. That resets the alternate
    // name and base directory, sets the parameters to 0, 1, 1 and turns each "/" into "\".
    if (flag) {
      const CVelmarString current = m_fileName;
      SetFileName(current, false);
    }
    typeCode = kDataMemberFileName;
    memberName = "Texture Filename";
    return &m_fileName;
  }
  if (index == kDataMembersCountRequest) {
    SetDataMembersCount(1);
  }
  return nullptr;
}

void CVelmarTexture::SetFileName(const CVelmarString& name, bool keepOthers) {
  if (!keepOthers) {
    m_alternateName = CVelmarString();
    m_baseDirectory = CVelmarString();
    m_parameter1 = 0.0;
    m_parameter2 = 1.0;
    m_parameter3 = 1.0;
  }
  // Example: "maps/wood.png" is stored as "maps\wood.png".
  std::u16string text = name.GetText();
  std::replace(text.begin(), text.end(), u'/', u'\\');
  m_fileName = CVelmarString(text);
}

CVelmarString CVelmarTexture::GetFullPath() const {
  if (!m_fileName.GetDirectory().IsEmpty() || m_fileName.IsEmpty()) {
    return m_fileName;
  }
  // No separator is added here, so base "tex\" with name "a.png" gives "tex\a.png", while base
  // "tex" would give "texa.png".
  return m_baseDirectory + m_fileName;
}

void CVelmarTexture::SetParameters(double parameter1, double parameter2, double parameter3) {
  m_parameter1 = parameter1;
  m_parameter2 = parameter2;
  m_parameter3 = parameter3;
}

}  // namespace Velmar
