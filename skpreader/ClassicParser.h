#pragma once

#include <cstddef>
#include <span>

#include "skpreader/FileHeader.h"
#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

// Parses a model in the classic container (SketchUp 3 to 2020).
// bytes: the whole file; header: its header as ReadFileHeader gave it.
// kUnsupported for versions the parser cannot read, kCorrupt for damaged
// streams (message with the byte offset).
Result<Model> ParseClassic(std::span<const std::byte> bytes, const FileHeader& header);

}  // namespace skp
