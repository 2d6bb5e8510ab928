/*
 * Implements the image entity, which holds only a width and a height; its stream record is the
 * entity record followed by both values as signed 32-bit ints.
 */
#include "geometry/CVelmarImage.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarStream.h"

namespace Velmar {

CVelmarImage::CVelmarImage() = default;

int CVelmarImage::GetType() const {
  return kKindImage;
}

void CVelmarImage::SetSize(std::uint32_t width, std::uint32_t height) {
  m_width = width;
  m_height = height;
}

CVelmarImage* CreateImage(CVelmarDocument* document) {
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetCurrentDocument();
  }
  auto* image = new CVelmarImage();
  image->AddToDocument(document);
  // Each image made this way becomes the document's default image in place of the previous one.
  document->SetDefaultImage(image);
  return image;
}

bool CVelmarImage::Write(CVelmarStream& stream) {
  return CVelmarEntity::Write(stream) && stream.WriteInt(static_cast<std::int32_t>(m_width)) &&
         stream.WriteInt(static_cast<std::int32_t>(m_height));
}

bool CVelmarImage::Read(CVelmarStream& stream) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (!CVelmarEntity::Read(stream) || !stream.ReadInt(width) || !stream.ReadInt(height)) {
    return false;
  }
  // Casting back undoes Write's cast, so large values survive a round trip: 3000000000 is written
  // as -1294967296 and read back as 3000000000.
  m_width = static_cast<std::uint32_t>(width);
  m_height = static_cast<std::uint32_t>(height);
  return true;
}

}  // namespace Velmar
