#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// A shareable transform that scene nodes refer to.
class CVelmarTransform : public CVelmarEntity {
 public:
  int GetType() const override { return kKindTransform; }
  CVelmarString GetTypeName() const override { return "Transform"; }

  int GetUserCount() const { return m_userCount; }

 private:
  int m_userCount = 0;
  std::set<CVelmarID> m_users;
};

// A new transform added to `document` (null: the current document).
CVelmarTransform* CreateTransform(CVelmarDocument* document);

}  // namespace Velmar
