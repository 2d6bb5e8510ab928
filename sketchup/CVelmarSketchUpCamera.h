#pragma once

#include "readerapi/SketchUpReaderApi.h"

namespace Velmar {

class CVelmarDocument;

// Turns the model's stored view into the document's current camera.
class CVelmarSketchUpCamera {
 public:
  // The model camera as the library gives it.
  struct View {
    skp::api::Point3 eye{};
    skp::api::Point3 target{};
    skp::api::Point3 up{};
    double fieldOfView = 0.0;  // vertical, in degrees
  };

  // Creates a camera in document (not null) placed as view says, named
  // "Camera" and its index, and makes it the current camera.
  static void Import(CVelmarDocument* document, const View& view);
};

}  // namespace Velmar
