#pragma once

#include <cstddef>
#include <span>

#include "skpreader/FileHeader.h"
#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

class ZipArchive;

// Parses a model in the 2021+ container: the ZIP archive that starts at the
// first "PK" after the header, its model.dat record tree, the materials'
// XML and texture bytes. bytes: the whole file; header: its header.
// kCorrupt (with the offset inside the file or inside model.dat) for
// damaged or truncated data.
Result<Model> ParseModern(std::span<const std::byte> bytes, const FileHeader& header,
                          const ReadOptions& options = {});

// Parses a model.dat record tree into model. archive: where material XML and
// texture bytes are looked up; null leaves materials with their folder
// names and no texture. Offsets in messages are inside model.dat.
Status ParseModelRecords(std::span<const std::byte> modelDat, const ZipArchive* archive,
                         Model& model, const ReadOptions& options = {});

}  // namespace skp
