#include "skpreader/ClassicParser.h"

namespace skp {

Result<Model> ParseClassic(std::span<const std::byte> /*bytes*/, const FileHeader& /*header*/) {
  return Status(StatusCode::kUnsupported,
                "models saved by SketchUp 3 to 2020 (classic container) are not supported yet");
}

}  // namespace skp
