#pragma once

#include "scene/CVelmarDataMembersManager.h"
#include "scene/CVelmarString.h"

namespace Velmar {

// The image of a material: a file name (with "\" as separator) and a few carried parameters.
class CVelmarTexture : public CVelmarDataMembersManager {
 public:
  CVelmarTexture();
  CVelmarTexture(const CVelmarTexture& other) = default;
  CVelmarTexture& operator=(const CVelmarTexture& other) = default;
  ~CVelmarTexture() override = default;

  // The int 1, the file name, the three parameters. Reading ignores the leading int and keeps
  // the file name exactly as read.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // Member 0 "Texture Filename" (type code 256). With `flag` set the texture first re-applies
  // its file name with SetFileName(name, false), which resets the other fields.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  // Unless keepOthers is set, every field returns to its default first. Then the file name is
  // stored with every "/" turned into "\".
  void SetFileName(const CVelmarString& name, bool keepOthers);
  // The file name when it has a directory part or is empty; otherwise the base directory
  // followed directly by the file name.
  CVelmarString GetFullPath() const;

  const CVelmarString& GetFileName() const { return m_fileName; }
  const CVelmarString& GetAlternateName() const { return m_alternateName; }
  void SetAlternateName(const CVelmarString& name) { m_alternateName = name; }
  const CVelmarString& GetBaseDirectory() const { return m_baseDirectory; }
  void SetBaseDirectory(const CVelmarString& directory) { m_baseDirectory = directory; }
  double GetParameter1() const { return m_parameter1; }
  double GetParameter2() const { return m_parameter2; }
  double GetParameter3() const { return m_parameter3; }
  void SetParameters(double parameter1, double parameter2, double parameter3);

 private:
  CVelmarString m_fileName;
  CVelmarString m_alternateName;
  double m_parameter1 = 0.0;
  double m_parameter2 = 1.0;
  double m_parameter3 = 1.0;
  CVelmarString m_baseDirectory;
};

}  // namespace Velmar
