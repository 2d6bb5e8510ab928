#pragma once

#include "geometry/CVelmar3DObject.h"
#include "scene/CVelmarMatrix.h"

#include <cstdint>

namespace Velmar {

class CVelmarDocument;
class CVelmarString3D;

// One character of a 3D string: a 3D object (collected and exported like any other) that knows
// its character, its position in the string and the string it belongs to.
class CVelmarChar3D : public CVelmar3DObject {
 public:
  int GetType() const override { return kKindChar3D; }
  CVelmarString GetTypeName() const override { return "3DChar"; }
  // 3D object record, the character as a one-character string, index, string, glyph matrix
  // (read above version 10014). An empty character string fails the read with character 0.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // A new character in `document` with this object's references, character, name, index,
  // string and glyph matrix.
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
  // The 3D object's AssignFrom; from another character also its character, glyph matrix and a
  // name made from the character.
  void AssignFrom(const CVelmar3DObject* other) override;

  // Names the object after `text`: a one-character text becomes "Letter 'x'" (line feed or
  // carriage return "New Line", space "Space", tab "Tap"); with `verbatim`, or for longer texts,
  // the text itself.
  void SetCharacterName(bool verbatim, const CVelmarString& text);

  char16_t GetCharacter() const { return m_character; }
  void SetCharacter(char16_t character) { m_character = character; }
  std::int32_t GetIndex() const { return m_index; }
  void SetIndex(std::int32_t index) { m_index = index; }
  const CVelmarMatrix& GetGlyphMatrix() const { return m_glyphMatrix; }
  void SetGlyphMatrix(const CVelmarMatrix& matrix) { m_glyphMatrix = matrix; }
  // `string` may be null.
  void SetString(const CVelmarString3D* string);
  const CVelmarID& GetStringID() const { return m_string; }

 private:
  char16_t m_character = 0;
  std::int32_t m_index = 0;
  CVelmarMatrix m_glyphMatrix;
  CVelmarID m_string;
};

// A new character object in `document` (null: the current document).
CVelmarChar3D* CreateChar3D(CVelmarDocument* document);

}  // namespace Velmar
