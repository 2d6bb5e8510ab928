#pragma once

#include "scene/CVelmarEntity.h"
#include "scene/text3d/CVelmarFont.h"

#include <set>

namespace Velmar {

class CVelmarDocument;
class CVelmarString3D;

// The style (font, depth, justification) shared by 3D strings.
class CVelmarString3DInfo : public CVelmarEntity {
 public:
  int GetType() const override { return kKindString3DInfo; }
  CVelmarString GetTypeName() const override { return "String3DInfo"; }
  // CopyInto the main document.
  CVelmarDataMembersManager* Clone() const override;
  // 0 "Font", 1 "Depth" (with `flag`, a depth of 0 or less first becomes 0.01), 2 "Left
  // Justified". The entity's "Name" is not among them.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // Entity record, font, factor, depth, left justified, the users that are not null (read from
  // version 10015).
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // A new info in `document` (null: the main document) with this name and style; no users.
  CVelmarString3DInfo* CopyInto(CVelmarDocument* document) const;
  // Values of 0 or less are stored as 0.01.
  void SetDepth(double depth);
  double GetDepth() const { return m_depth; }
  CVelmarFont& GetFont() { return m_font; }
  const CVelmarFont& GetFont() const { return m_font; }
  double GetFactor() const { return m_factor; }
  void SetFactor(double factor) { m_factor = factor; }
  bool IsLeftJustified() const { return m_leftJustified; }
  void SetLeftJustified(bool leftJustified) { m_leftJustified = leftJustified; }

  // `string` may be null (ignored).
  void AddUser(const CVelmarString3D* string);
  void RemoveUser(const CVelmarString3D* string);
  const std::set<CVelmarID>& GetUsers() const { return m_users; }

 private:
  std::set<CVelmarID> m_users;
  CVelmarFont m_font;
  double m_factor = 1.0;
  double m_depth = 0.2;
  bool m_leftJustified = false;
};

// The number of data members of an info.
inline constexpr int kString3DInfoMembers = 3;

// A new info with the default style in `document` (null: the current document).
CVelmarString3DInfo* CreateString3DInfo(CVelmarDocument* document);

}  // namespace Velmar
