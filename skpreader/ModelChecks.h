#pragma once

#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

// Makes a freshly parsed model safe to hand out, whichever parser made it:
// hides the tags of hidden tag folders, drops references out of range,
// instances that would close a cycle of definitions and faces with
// non-finite or too few points (each with a warning), and refuses
// (kUnsupported) a model whose placements would expand beyond
// kMaxExpandedFaces faces.
Status FinishModel(Model& model);

// Upper bound of faces that placing every instance would produce.
inline constexpr std::uint64_t kMaxExpandedFaces = 200'000'000;

}  // namespace skp
