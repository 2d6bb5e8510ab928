#include "geometry/CVelmarImage.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"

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
  document->SetDefaultImage(image);
  return image;
}

}  // namespace Velmar
