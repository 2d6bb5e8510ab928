#pragma once

#include <filesystem>
#include <string_view>

namespace Velmar {

// The plug-in's log, which its host reads after a failed conversion: a file holding the last
// error message, replaced by every write.
class CVelmarErrorLog {
 public:
  // Replaces the log "error_log.txt" in folder (the current directory when
  // empty) with message, as bytes without a line end. Returns false when the
  // file cannot be written; there is nowhere else to report that.
  static bool Write(std::string_view message, const std::filesystem::path& folder = {});
};

}  // namespace Velmar
