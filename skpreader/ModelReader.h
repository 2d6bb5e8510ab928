#pragma once

#include <cstddef>
#include <span>

#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

// Reads a whole model file from memory, whichever container it uses, and
// checks it with FinishModel. kNotSketchUp, kUnsupported or kCorrupt with a
// message naming the version, container and byte offset.
Result<Model> ReadModel(std::span<const std::byte> bytes, const ReadOptions& options = {});

}  // namespace skp
