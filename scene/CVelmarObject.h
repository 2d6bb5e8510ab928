#pragma once

#include "scene/CVelmarReferenced.h"

namespace Velmar {

// Intermediate base between the reference count and the scene objects; adds nothing.
class CVelmarObject : public CVelmarReferenced {};

}  // namespace Velmar
