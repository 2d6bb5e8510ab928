#pragma once

#include "scene/CVelmarSceneNode.h"

#include <cstdint>

namespace Velmar {

class CVelmarDocument;
class CVelmarString3DInfo;

// A text shown as 3D characters: its CVelmarChar3D children, in the order of their indices. The
// text is rebuilt from them on demand; the style is a shared CVelmarString3DInfo.
class CVelmarString3D : public CVelmarSceneNode {
 public:
  CVelmarString3D() : CVelmarSceneNode(HideGeometryMember::kAbsent) {}

  int GetType() const override { return kKindString3D; }
  CVelmarString GetTypeName() const override { return "3DString"; }
  // 0 "Name"; 1 "String" (rebuilt from the characters first, or with `flag` taken as it is);
  // from 2 on the members of the info. The count is always 2 plus an info's 3 members.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // Scene node record, code, info. Data older than version 10009 holds the style in the string
  // (font, factor, depth, code and, from 10007, left justified); it is applied to the info read
  // when that resolves.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // A new string in `document` with this name, code and info.
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
  // With the info bit (262144) in `kindMask`: uses a copy of the info made in `document`, each
  // info being copied once per process.
  void ImportReferences(CVelmarDocument* document, int kindMask) override;

  void SetText(const CVelmarString& text) { m_text = text; }
  const CVelmarString& GetText() const { return m_text; }
  // The characters of the children that are CVelmarChar3D objects of this string and not
  // deleted, by ascending index; of two with the same index the later child counts.
  void RebuildText();
  // `info` may be null. An info of the main document set on a string of another document is
  // replaced by a copy made in the string's document. Keeps the infos' users in step.
  void SetInfo(CVelmarString3DInfo* info);
  // Null when unset or when the reference names something else.
  CVelmarString3DInfo* GetInfo() const;
  std::int32_t GetCode() const { return m_code; }
  void SetCode(std::int32_t code) { m_code = code; }

 private:
  bool ReadInlineStyle(CVelmarStream& stream);

  CVelmarString m_text;
  std::int32_t m_code = 0;
  CVelmarID m_info;
};

// A new string in `document` (null: the current document) with node kind 1.
CVelmarString3D* CreateString3D(CVelmarDocument* document);

}  // namespace Velmar
