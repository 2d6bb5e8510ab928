#pragma once

#include "scene/CVelmarEntity.h"

#include <cstdint>

namespace Velmar {

class CVelmarDocument;

// A picture size (kind 512); the document's default image gives the camera its aspect ratio.
class CVelmarImage : public CVelmarEntity {
 public:
  CVelmarImage();

  int GetType() const override;
  // Entity record, width, height (32-bit ints).
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  std::uint32_t GetWidth() const { return m_width; }
  std::uint32_t GetHeight() const { return m_height; }
  void SetSize(std::uint32_t width, std::uint32_t height);

 private:
  std::uint32_t m_width = 1280;
  std::uint32_t m_height = 720;
};

// A new 1280 x 720 image added to the document (null: the current document), which then becomes
// the document's default image.
CVelmarImage* CreateImage(CVelmarDocument* document);

}  // namespace Velmar
