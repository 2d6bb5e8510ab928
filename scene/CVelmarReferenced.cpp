#include "scene/CVelmarReferenced.h"

namespace Velmar {

// Out of line on purpose: with the delete inlined into every CVelmarRef, GCC 12 reports
// use-after-free for any later use of a pointer that other references still keep alive.
void CVelmarReferenced::ReleaseReference() {
  if (--m_referenceCount == 0) {
    delete this;
  }
}

}  // namespace Velmar
