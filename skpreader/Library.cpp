#include "skpreader/Library.h"

namespace skp {

api::Status CreateApplication(api::Application** out) {
  if (out == nullptr) {
    return api::Status::kInvalidArgument;
  }
  return api::Status::kUnsupported;
}

}  // namespace skp
