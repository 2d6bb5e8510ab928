#pragma once

#include "scene/CVelmarEntity.h"

#include <cstdint>

namespace Velmar {

class CVelmarDocument;

// A picture size; its width over height is the aspect ratio of imported cameras.
class CVelmarImage : public CVelmarEntity {
 public:
  int GetType() const override { return kKindImage; }
  std::uint32_t GetWidth() const { return m_width; }
  std::uint32_t GetHeight() const { return m_height; }

 protected:
  std::uint32_t m_width = 1280;
  std::uint32_t m_height = 720;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarImage* CreateImage(CVelmarDocument* document);

}  // namespace Velmar
