#include "scene/CVelmarSceneNode.h"

namespace Velmar {

CVelmarSceneNode::CVelmarSceneNode(HideGeometryMember member)
    : m_hasHideGeometryMember(member == HideGeometryMember::kPresent),
      m_hideGeometry(member == HideGeometryMember::kAbsent) {}

void* CVelmarSceneNode::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                      bool flag) {
  if (index == kDataMembersCountRequest) {
    SetDataMembersCount(m_hasHideGeometryMember ? 2 : 1);
    return nullptr;
  }
  if (index <= 0) {
    return CVelmarEntity::GetDataMember(index, typeCode, memberName, flag);
  }
  if (index == 1 && m_hasHideGeometryMember) {
    typeCode = kDataMemberBool;
    memberName = "Hide Geometry";
    return &m_hideGeometry;
  }
  return nullptr;
}

CVelmarString CVelmarSceneNode::GetTypeName() const {
  switch (m_nodeKind) {
    case 0:
      return "Part";
    case 1:
      return "Assembly";
    case 2:
      return "Transform";
    default:
      return "Node";
  }
}

}  // namespace Velmar
