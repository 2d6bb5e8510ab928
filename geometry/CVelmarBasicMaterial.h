#pragma once

#include "scene/CVelmarDataMembersManager.h"
#include "scene/CVelmarString.h"

#include <memory>
#include <vector>

namespace Velmar {

class CVelmarBasicGeneralMaterial;
class CVelmarTexture;

// The appearance data of a material. Abstract; the one concrete kind is
// CVelmarBasicGeneralMaterial.
class CVelmarBasicMaterial : public CVelmarDataMembersManager {
 public:
  CVelmarBasicMaterial();
  CVelmarBasicMaterial(const CVelmarBasicMaterial& other) = default;
  CVelmarBasicMaterial& operator=(const CVelmarBasicMaterial& other) = default;
  ~CVelmarBasicMaterial() override = default;

  // The base has no members.
  // The base kind has no record: both write and read nothing.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  virtual CVelmarString GetClassName() const = 0;
  // Returns the data to its reset values; the base does nothing.
  virtual void Reset();
  // A new copy, owned by the caller.
  virtual std::unique_ptr<CVelmarBasicMaterial> Duplicate() const = 0;
  // Data between this (t = 0) and `other` (t = 1). The base returns this object itself (not
  // owned by the caller); general data returns new data owned by the caller, or null when
  // `other` is not general data. `other` may be null.
  virtual CVelmarBasicMaterial* Blend(const CVelmarBasicMaterial* other, double t, bool keepOwn);
  // Copies the appearance of `other`; the base does nothing.
  virtual void Assign(const CVelmarBasicGeneralMaterial& other);
  // The data as general material data, owned by the caller.
  virtual std::unique_ptr<CVelmarBasicGeneralMaterial> ToGeneral() const = 0;
  // Appends the textures of the data to `textures`; with includeEmpty false, textures without a
  // file name are left out. The pointers live as long as this data. The base appends nothing.
  virtual void GetTextures(std::vector<CVelmarTexture*>& textures, bool includeEmpty);
};

}  // namespace Velmar
