/*
 * A single 3D character is streamed, copied and named here. Write and Read handle the same fields
 * in the same order. The glyph matrix is present only in data from version 10015 on.
 * SetCharacterName turns one-character texts into display names; copy and assignment both name
 * objects through it. The owning string is stored only as an ID.
 */
#include "scene/text3d/CVelmarChar3D.h"

#include "scene/CVelmarStream.h"
#include "scene/text3d/CVelmarString3D.h"

#include <string>

namespace Velmar {

namespace {

constexpr int kVersionGlyphMatrix = 10015;

}  // namespace

bool CVelmarChar3D::Write(CVelmarStream& stream) {
  return CVelmar3DObject::Write(stream) &&
         stream.WriteString(CVelmarString(std::u16string(1, m_character))) &&
         stream.WriteInt(m_index) && WriteID(stream, m_string) &&
         WriteMatrix(stream, m_glyphMatrix);
}

bool CVelmarChar3D::Read(CVelmarStream& stream) {
  CVelmarString character;
  if (!CVelmar3DObject::Read(stream) || !stream.ReadString(character)) {
    return false;
  }
  // An empty string leaves character 0 and stops before the index and string ID are read.
  if (character.IsEmpty()) {
    m_character = 0;
    return false;
  }
  // Only the first UTF-16 unit is kept.
  m_character = character.GetText()[0];
  if (!stream.ReadInt(m_index) || !ReadID(stream, m_string)) {
    return false;
  }
  // Older data has no matrix, so the current matrix is left unchanged.
  return !IsReadVersionAtLeast(kVersionGlyphMatrix) || ReadMatrix(stream, m_glyphMatrix);
}

CVelmarSceneNode* CVelmarChar3D::CreateCopy(CVelmarDocument* document, bool /*deep*/) {
  CVelmarChar3D* copy = CreateChar3D(document);
  copy->m_character = m_character;
  // The current name is passed through again; a name such as "Letter 'a'" is longer than one
  // character and is kept as it is.
  copy->SetCharacterName(false, GetName());
  copy->SetGeometry(GetGeometry());
  copy->m_index = m_index;
  // Only the ID is copied, so the copy still belongs to the same string as this character.
  copy->m_string = m_string;
  copy->m_glyphMatrix = m_glyphMatrix;
  copy->SetMaterial(GetMaterial());
  copy->SetTextureCoordinates(GetTextureCoordinates());
  copy->SetDecalTransform(GetDecalTransform());
  copy->SetDecalTextureCoordinates(GetDecalTextureCoordinates());
  copy->SetDecal(GetDecal());
  return copy;
}

void CVelmarChar3D::AssignFrom(const CVelmar3DObject* other) {
  CVelmar3DObject::AssignFrom(other);
  if (const auto* character = dynamic_cast<const CVelmarChar3D*>(other)) {
    m_character = character->m_character;
    // The name is rebuilt from the character, e.g. 'a' gives "Letter 'a'".
    SetCharacterName(false, CVelmarString(std::u16string(1, m_character)));
    m_glyphMatrix = character->m_glyphMatrix;
  }
}

void CVelmarChar3D::SetCharacterName(bool verbatim, const CVelmarString& text) {
  CVelmarString shown = text;
  if (text.Length() == 1) {
    switch (text.GetText()[0]) {
      case u'\n':
      case u'\r':
        shown = "New Line";
        break;
      case u' ':
        shown = "Space";
        break;
      case u'\t':
        shown = "Tap";
        break;
      default:
        break;
    }
  }
  // A mapped word such as "Space" is longer than one character and is used directly; "b" becomes
  // "Letter 'b'", or just "b" with `verbatim`.
  if (shown.Length() != 1 || verbatim) {
    SetName(shown);
  } else {
    SetName(CVelmarString("Letter '") + shown + CVelmarString("'"));
  }
}

void CVelmarChar3D::SetString(const CVelmarString3D* string) {
  if (string != nullptr) {
    // Only the ID is recorded; no user set is updated on the string.
    m_string = string->GetID();
  } else {
    m_string.Reset();
  }
}

CVelmarChar3D* CreateChar3D(CVelmarDocument* document) {
  auto* character = new CVelmarChar3D();
  character->AddToDocument(document);
  return character;
}

}  // namespace Velmar
