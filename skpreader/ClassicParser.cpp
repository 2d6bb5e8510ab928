#include "skpreader/ClassicParser.h"

namespace skp {

Result<Model> ParseClassic(std::span<const std::byte> /*bytes*/, const FileHeader& header) {
  return Status(StatusCode::kUnsupported, "SketchUp " + header.versionText +
                                              " files (classic container) are not supported yet");
}

}  // namespace skp
