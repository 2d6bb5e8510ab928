/*
 * Exports the library's entry point, which hands out the application object.
 */
#include "skpreader/Library.h"

extern "C" SKP_API_EXPORT std::int32_t SKP_API_CALL
GetSketchUpSkpApplication(skp::api::Application** out) {
  return static_cast<std::int32_t>(skp::CreateApplication(out));
}
