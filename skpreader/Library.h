#pragma once

#include "readerapi/SketchUpReaderApi.h"

namespace skp {

// Creates the process's application object (one reference for the caller).
api::Status CreateApplication(api::Application** out);

}  // namespace skp
