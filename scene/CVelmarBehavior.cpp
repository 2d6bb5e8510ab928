#include "scene/CVelmarBehavior.h"

namespace Velmar {

CVelmarBehaviorFactory& CVelmarBehaviorFactory::Instance() {
  // Never destroyed, so that behaviours released during exit still find it.
  static CVelmarBehaviorFactory* const kFactory = new CVelmarBehaviorFactory();
  return *kFactory;
}

CVelmarBehavior* CVelmarBehaviorFactory::Create(int /*behaviorType*/) {
  return nullptr;
}

}  // namespace Velmar
