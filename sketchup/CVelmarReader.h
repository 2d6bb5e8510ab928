#pragma once

#include "scene/CVelmarString.h"

namespace Velmar {

class CVelmarDocument;

// A reader turns a model file into a new document.
class CVelmarReader {
 public:
  // Returns a new document holding the whole model, or null when reading
  // failed (the reason is in the error log). The document is registered in
  // the context and outlives the reader.
  virtual CVelmarDocument* Read(CVelmarString path) = 0;

 protected:
  // Not deleted through this interface.
  ~CVelmarReader() = default;
};

}  // namespace Velmar
