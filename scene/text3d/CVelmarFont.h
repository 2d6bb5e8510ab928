#pragma once

#include "scene/CVelmarString.h"

#include <array>

namespace Velmar {

class CVelmarStream;

// The font of 3D text: a face name and a size, with further values that are only stored, copied
// and streamed. The storage behind data members of the font type.
class CVelmarFont {
 public:
  CVelmarFont() = default;
  CVelmarFont(const CVelmarFont&) = default;
  CVelmarFont& operator=(const CVelmarFont&) = default;
  virtual ~CVelmarFont() = default;

  // Name, size, the four further strings, the three flags. Data older than version 10010 holds
  // the size as an int in twelfths; the strings and flags are read from version 10008.
  virtual bool Write(CVelmarStream& stream) const;
  virtual bool Read(CVelmarStream& stream);

  const CVelmarString& GetName() const { return m_name; }
  void SetName(const CVelmarString& name) { m_name = name; }
  double GetSize() const { return m_size; }
  void SetSize(double size) { m_size = size; }
  std::array<CVelmarString, 4>& GetStrings() { return m_strings; }
  std::array<bool, 3>& GetFlags() { return m_flags; }

  bool operator==(const CVelmarFont&) const = default;

 private:
  CVelmarString m_name;
  double m_size = 1.0;
  std::array<CVelmarString, 4> m_strings;
  std::array<bool, 3> m_flags{};
};

}  // namespace Velmar
