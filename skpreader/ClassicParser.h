#pragma once

#include <cstddef>
#include <span>

#include "skpreader/FileHeader.h"
#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

// Parses a model in the classic container (SketchUp 3 to 2020, and the rare
// later header over the same stream): the object stream after the header,
// from the material manager to the end of the root entity list, plus the
// model camera.
// bytes: the whole file; header: its header as ReadFileHeader gave it.
// Returns the whole model or a failure, never a partly read model:
// kUnsupported for versions the parser cannot read, kCorrupt for streams it
// cannot follow (the message names the version, the class and the offset).
Result<Model> ParseClassic(std::span<const std::byte> bytes, const FileHeader& header,
                           const ReadOptions& options = {});

}  // namespace skp
