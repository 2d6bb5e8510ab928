/*
 * Returns the process-wide import maps, created once and never freed.
 */
#include "scene/CVelmarImportMaps.h"

namespace Velmar {

CVelmarImportMaps& CVelmarImportMaps::Instance() {
  static CVelmarImportMaps* const kMaps = new CVelmarImportMaps();
  return *kMaps;
}

}  // namespace Velmar
