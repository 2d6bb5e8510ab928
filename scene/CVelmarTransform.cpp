#include "scene/CVelmarTransform.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarSceneNode.h"

namespace Velmar {

CVelmarTransform* CVelmarTransform::CloneInto(CVelmarDocument* document) const {
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetMainDocument();
  }
  CVelmarTransform* copy = CreateTransform(document);
  copy->SetName(GetName());
  copy->m_matrix = m_matrix;
  return copy;
}

void CVelmarTransform::AddUser(const CVelmarSceneNode* node) {
  if (node == nullptr) {
    return;
  }
  CVelmarID id = node->GetID();
  if (!id.IsNull()) {
    m_users.insert(id);
  }
}

void CVelmarTransform::RemoveUser(const CVelmarSceneNode* node) {
  if (node == nullptr) {
    return;
  }
  const CVelmarID id = node->GetID();
  if (!id.IsNull()) {
    m_users.erase(id);
  }
}

CVelmarTransform* CreateTransform(CVelmarDocument* document) {
  auto* transform = new CVelmarTransform();
  transform->AddToDocument(document);
  return transform;
}

}  // namespace Velmar
