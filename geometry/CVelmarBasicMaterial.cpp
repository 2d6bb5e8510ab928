/*
 * Base behaviour of material data: no members, no stream record, no textures, nothing to reset or
 * copy, and a Blend that hands back the object itself.
 */
#include "geometry/CVelmarBasicMaterial.h"

#include "scene/CVelmarStream.h"

namespace Velmar {

CVelmarBasicMaterial::CVelmarBasicMaterial() : CVelmarDataMembersManager(NameStorage::kNone) {}

void* CVelmarBasicMaterial::GetDataMember(int index, int& /*typeCode*/,
                                          CVelmarString& /*memberName*/, bool /*flag*/) {
  // Only the count request is answered, with zero members; every index, that one included, returns
  // null.
  if (index == kDataMembersCountRequest) {
    SetDataMembersCount(0);
  }
  return nullptr;
}

void CVelmarBasicMaterial::Reset() {}

CVelmarBasicMaterial* CVelmarBasicMaterial::Blend(const CVelmarBasicMaterial* /*other*/,
                                                  double /*t*/, bool /*keepOwn*/) {
  return this;
}

void CVelmarBasicMaterial::Assign(const CVelmarBasicGeneralMaterial& /*other*/) {}

void CVelmarBasicMaterial::GetTextures(std::vector<CVelmarTexture*>& /*textures*/,
                                       bool /*includeEmpty*/) {}

// Succeeding without writing leaves the stream position where it was.
bool CVelmarBasicMaterial::Write(CVelmarStream& /*stream*/) {
  return true;
}

bool CVelmarBasicMaterial::Read(CVelmarStream& /*stream*/) {
  return true;
}

}  // namespace Velmar
