#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "skpreader/Model.h"

namespace skpsample {

// Writes a model in the 2021+ container (header, "VFF" block, ZIP archive
// with model.dat, material XML and texture images). Only what the reader
// understands is written; everything else of a real file is left out.
// versionText: the header's version, e.g. "{21.0.0}".
// Returns the file's bytes; empty when the archive cannot be built.
std::vector<std::byte> WriteModel(const skp::Model& model,
                                  const std::string& versionText = "{21.0.0}");

// Only the model.dat record tree of WriteModel (materials' XML and images,
// which live beside it in the archive, are left out).
std::vector<std::byte> WriteModelDat(const skp::Model& model);

}  // namespace skpsample
