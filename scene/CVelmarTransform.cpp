/*
 * Streams a transform, copies it into a document and keeps the set of scene-node IDs that use it.
 * Write and Read must stay in step: entity record, the matrix, the second matrix, the stored link
 * count, then the number of non-null users followed by those IDs. Older data may lack the second
 * matrix or carry null users, and Read branches on the read version for both.
 */
#include "scene/CVelmarTransform.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarStream.h"

#include <algorithm>
#include <cstdint>

namespace Velmar {

bool CVelmarTransform::Write(CVelmarStream& stream) {
  if (!CVelmarEntity::Write(stream) || !WriteMatrix(stream, m_matrix) ||
      !WriteMatrix(stream, m_secondMatrix) || !stream.WriteInt(m_userCount)) {
    return false;
  }
  // Null IDs are counted out so the count matches the IDs written below: users {null, A, B} give
  // 2, then A and B.
  const auto users = static_cast<std::int32_t>(std::count_if(
      m_users.begin(), m_users.end(), [](const CVelmarID& id) { return !id.IsNull(); }));
  if (!stream.WriteInt(users)) {
    return false;
  }
  return std::all_of(m_users.begin(), m_users.end(),
                     [&stream](const CVelmarID& id) { return id.IsNull() || WriteID(stream, id); });
}

bool CVelmarTransform::Read(CVelmarStream& stream) {
  if (!CVelmarEntity::Read(stream) || !ReadMatrix(stream, m_matrix)) {
    return false;
  }
  if (IsReadVersionAtLeast(kVersionSecondTransformMatrix) && !ReadMatrix(stream, m_secondMatrix)) {
    return false;
  }
  std::int32_t users = 0;
  if (!stream.ReadInt(m_userCount) || !stream.ReadInt(users)) {
    return false;
  }
  const bool keepNullUsers = IsReadVersionAtLeast(kVersionAllTransformUsers);
  for (std::int32_t i = 0; i < users; ++i) {
    CVelmarID user;
    if (!ReadID(stream, user)) {
      return false;
    }
    // The set ignores repeated IDs, so fewer users than the count read may remain.
    if (keepNullUsers || !user.IsNull()) {
      m_users.insert(user);
    }
  }
  return true;
}

CVelmarTransform* CVelmarTransform::CloneInto(CVelmarDocument* document) const {
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetMainDocument();
  }
  CVelmarTransform* copy = CreateTransform(document);
  copy->SetName(GetName());
  // The second matrix is not copied and stays at its default.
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
