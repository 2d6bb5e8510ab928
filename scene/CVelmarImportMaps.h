#pragma once

#include <unordered_map>

namespace Velmar {

class CVelmarDocument;
class CVelmarTransform;

// The process-wide maps of the reference import and copy walks. They are never emptied: a
// transform or document handled once stays mapped for the rest of the process.
struct CVelmarImportMaps {
  static CVelmarImportMaps& Instance();

  std::unordered_map<const CVelmarTransform*, CVelmarTransform*> transforms;
  std::unordered_map<const CVelmarDocument*, CVelmarDocument*> documents;
};

}  // namespace Velmar
