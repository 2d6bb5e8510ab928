#pragma once

#include "convert/CVelmarCommandLineOptions.h"
#include "convert/CVelmarConversionReport.h"

#include <cstddef>
#include <set>
#include <string>

namespace Velmar {

class CVelmarTextureStaging;

// One model of a command-line run.
struct CVelmarConversionJob {
  // Paths as given or derived, UTF-8.
  std::string input;
  std::string output;
  // The model's number in the run: its folder among the staged textures.
  std::size_t index = 0;
  // Where the run stages its texture images; not null.
  const CVelmarTextureStaging* staging = nullptr;
  // The file keys (FileKey) of every input of the run, which no output may replace; not null.
  const std::set<std::string>* inputs = nullptr;
  // Threads the OBJ writer may format a large model with.
  int writerThreads = 1;
};

// Converts one model as the settings say: reads it with its images staged, writes OBJ and MTL
// and, with --portable, the copies of the images beside them. The entry's error is empty when
// the model was converted, else the reason; the entry names every file written. The texture
// paths of the entry hold once the caller has published the model's staged images.
CVelmarConversionReport::Entry ConvertModel(const CVelmarConversionJob& job,
                                            const CVelmarCommandLineSettings& settings);

}  // namespace Velmar
