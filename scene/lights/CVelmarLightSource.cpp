/*
 * Light source nodes place a CVelmarLight that is referred to only by ID, so several sources can
 * share one light, and the light's data answers for them. Cloning, data-member access and bounds
 * all go through GetLight. GetLight resolves the ID on every call, so each path must handle a null
 * light. SetLight is the one place that changes the reference, and it keeps each light's set of
 * users in step with the sources pointing at it. ImportReferences keeps a process-wide record of
 * copied lights, so sources that share a light keep sharing its one copy.
 */
#include "scene/lights/CVelmarLightSource.h"

#include "scene/CVelmarStream.h"
#include "scene/lights/CVelmarLight.h"

#include <unordered_map>

namespace Velmar {

namespace {

// Lights already copied by ImportReferences, for the whole process.
std::unordered_map<const CVelmarLight*, CVelmarLight*>& ImportedLights() {
  // Allocated once and never deleted, so the map has no destructor to run at exit.
  static auto* const kMap = new std::unordered_map<const CVelmarLight*, CVelmarLight*>();
  return *kMap;
}

}  // namespace

CVelmarDataMembersManager* CVelmarLightSource::Clone() const {
  CVelmarLight* light = GetLight();
  return light != nullptr ? light->Clone() : nullptr;
}

void CVelmarLightSource::CopyFrom(const CVelmarDataMembersManager* other) {
  // Replacing the data of the shared light changes what every source using that light shows; a
  // source without a light ignores the data.
  if (const auto* data = dynamic_cast<const CVelmarBasicLight*>(other)) {
    if (CVelmarLight* light = GetLight()) {
      light->SetData(data->CloneLight());
    }
  } else if (const auto* light = dynamic_cast<const CVelmarLight*>(other)) {
    // SetLight registers this source as a user of the light, which changes the light, hence the
    // const_cast.
    SetLight(const_cast<CVelmarLight*>(light));
  }
}

void* CVelmarLightSource::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                        bool flag) {
  // Indices 0 and 1 are this node's own members; the count request and every higher index go to
  // the light's data, passing 2 as the number of own members and a data pointer that may be null.
  constexpr int kOwnMembers = 2;
  if (index != kDataMembersCountRequest && index < kOwnMembers) {
    return CVelmarSceneNode::GetDataMember(index, typeCode, memberName, flag);
  }
  CVelmarLight* light = GetLight();
  return GetDelegatedDataMember(index, kOwnMembers, light != nullptr ? light->GetData() : nullptr,
                                typeCode, memberName, flag);
}

bool CVelmarLightSource::Write(CVelmarStream& stream) {
  return CVelmarSceneNode::Write(stream) && WriteID(stream, m_light);
}

bool CVelmarLightSource::Read(CVelmarStream& stream) {
  return CVelmarSceneNode::Read(stream) && ReadID(stream, m_light);
}

void CVelmarLightSource::GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes,
                                          int exclusionMask) {
  // A hidden or deleted source contributes nothing, not even its children's boxes.
  if (IsHidden() || IsDeleted()) {
    return;
  }
  CVelmarSceneNode::GetBoundingBoxes(boxes, exclusionMask);
  // The children's boxes are already added; the mask bit and hidden geometry only drop this
  // source's own box.
  if ((exclusionMask & kKindLightSource) != 0 || IsGeometryHidden()) {
    return;
  }
  if (CVelmarLight* light = GetLight(); light != nullptr && light->GetData() != nullptr) {
    boxes.push_back(light->GetData()->GetBounds());
  }
}

// Shallow: the copy points at the same light, and SetLight adds the copy to that light's users.
CVelmarSceneNode* CVelmarLightSource::CreateCopy(CVelmarDocument* document, bool /*deep*/) {
  CVelmarLightSource* copy = CreateLightSource(document);
  copy->SetLight(GetLight());
  copy->SetName(GetName());
  return copy;
}

void CVelmarLightSource::ImportReferences(CVelmarDocument* document, int /*kindMask*/) {
  CVelmarLight* light = GetLight();
  if (light == nullptr) {
    return;
  }
  auto& imported = ImportedLights();
  auto found = imported.find(light);
  if (found == imported.end()) {
    // First sight of this light makes its copy; e.g. two sources sharing light L: the first
    // creates L' in `document`, the second finds L' and shows it too.
    found = imported.emplace(light, light->CopyInto(document)).first;
  }
  SetLight(found->second);
}

void CVelmarLightSource::SetLight(CVelmarLight* light) {
  // Setting the same light again removes and re-adds this source, leaving the users unchanged.
  if (CVelmarLight* old = GetLight()) {
    old->RemoveUser(this);
  }
  if (light != nullptr) {
    m_light = light->GetID();
    light->AddUser(this);
  } else {
    m_light.Reset();
  }
  // The reference is marked active whether it was set or reset.
  m_light.SetInactive(false);
}

CVelmarLight* CVelmarLightSource::GetLight() const {
  return m_light.ResolveAs<CVelmarLight>();
}

CVelmarLightSource* CreateLightSource(CVelmarDocument* document) {
  auto* source = new CVelmarLightSource();
  // The source is created unattached and only then added to the document.
  source->AddToDocument(document);
  return source;
}

}  // namespace Velmar
