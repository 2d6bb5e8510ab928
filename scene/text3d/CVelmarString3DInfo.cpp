/*
 * Holds the style that 3D strings share. CVelmarString3D::SetInfo keeps the set of user IDs
 * current through AddUser and RemoveUser, and the set is also streamed. Depth is kept positive by
 * SetDepth, and by GetDataMember when `flag` is set. Clone and CopyInto both produce a copy
 * without users.
 */
#include "scene/text3d/CVelmarString3DInfo.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarStream.h"
#include "scene/text3d/CVelmarString3D.h"

#include <algorithm>
#include <cstdint>

namespace Velmar {

namespace {

constexpr double kMinimumDepth = 0.01;
constexpr int kVersionInfoUsers = 10015;

}  // namespace

CVelmarDataMembersManager* CVelmarString3DInfo::Clone() const {
  // A null document sends the copy to the main document.
  return CopyInto(nullptr);
}

void* CVelmarString3DInfo::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                         bool flag) {
  switch (index) {
    case 0:
      typeCode = kDataMemberFont;
      memberName = "Font";
      return &m_font;
    case 1:
      // Without `flag` the stored depth is returned even when it is 0 or less.
      if (flag && m_depth <= 0.0) {
        m_depth = kMinimumDepth;
      }
      typeCode = kDataMemberDouble;
      memberName = "Depth";
      return &m_depth;
    case 2:
      typeCode = kDataMemberBool;
      memberName = "Left Justified";
      return &m_leftJustified;
    case kDataMembersCountRequest:
      SetDataMembersCount(kString3DInfoMembers);
      return nullptr;
    default:
      return nullptr;
  }
}

bool CVelmarString3DInfo::Write(CVelmarStream& stream) {
  if (!CVelmarEntity::Write(stream) || !m_font.Write(stream) || !stream.WriteDouble(m_factor) ||
      !stream.WriteDouble(m_depth) || !stream.WriteBool(m_leftJustified)) {
    return false;
  }
  // Null IDs are left out of both the count and the list, so they match; e.g. {null, A, B} writes
  // 2, then A and B.
  const auto users = static_cast<std::int32_t>(std::count_if(
      m_users.begin(), m_users.end(), [](const CVelmarID& id) { return !id.IsNull(); }));
  if (!stream.WriteInt(users)) {
    return false;
  }
  return std::all_of(m_users.begin(), m_users.end(),
                     [&stream](const CVelmarID& id) { return id.IsNull() || WriteID(stream, id); });
}

bool CVelmarString3DInfo::Read(CVelmarStream& stream) {
  if (!CVelmarEntity::Read(stream) || !m_font.Read(stream) || !stream.ReadDouble(m_factor) ||
      !stream.ReadDouble(m_depth) || !stream.ReadBool(m_leftJustified)) {
    return false;
  }
  // Older data stores no users, and the current set is kept.
  if (!IsReadVersionAtLeast(kVersionInfoUsers)) {
    return true;
  }
  std::int32_t users = 0;
  if (!stream.ReadInt(users)) {
    return false;
  }
  for (std::int32_t i = 0; i < users; ++i) {
    CVelmarID user;
    if (!ReadID(stream, user)) {
      return false;
    }
    // IDs are added to the existing set; duplicates collapse, so the set can end up smaller than
    // the count read.
    m_users.insert(user);
  }
  return true;
}

CVelmarString3DInfo* CVelmarString3DInfo::CopyInto(CVelmarDocument* document) const {
  // Here null means the main document, while CreateString3DInfo takes null as the current
  // document.
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetMainDocument();
  }
  CVelmarString3DInfo* copy = CreateString3DInfo(document);
  copy->SetName(GetName());
  copy->m_font = m_font;
  copy->m_factor = m_factor;
  // The depth is copied as it is, without SetDepth's clamp.
  copy->m_depth = m_depth;
  copy->m_leftJustified = m_leftJustified;
  return copy;
}

void CVelmarString3DInfo::SetDepth(double depth) {
  // E.g. -1 becomes 0.01, while 0.5 is kept.
  m_depth = depth > 0.0 ? depth : kMinimumDepth;
}

void CVelmarString3DInfo::AddUser(const CVelmarString3D* string) {
  if (string != nullptr) {
    // A set, so adding the same string twice keeps one entry.
    m_users.insert(string->GetID());
  }
}

void CVelmarString3DInfo::RemoveUser(const CVelmarString3D* string) {
  if (string != nullptr) {
    m_users.erase(string->GetID());
  }
}

CVelmarString3DInfo* CreateString3DInfo(CVelmarDocument* document) {
  auto* info = new CVelmarString3DInfo();
  info->AddToDocument(document);
  return info;
}

}  // namespace Velmar
