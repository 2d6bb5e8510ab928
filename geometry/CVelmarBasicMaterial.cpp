#include "geometry/CVelmarBasicMaterial.h"

namespace Velmar {

CVelmarBasicMaterial::CVelmarBasicMaterial() : CVelmarDataMembersManager(NameStorage::kNone) {}

void* CVelmarBasicMaterial::GetDataMember(int index, int& /*typeCode*/,
                                          CVelmarString& /*memberName*/, bool /*flag*/) {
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

}  // namespace Velmar
