#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Velmar {

// The program's one log: a file holding the last error message, replaced by
// every write.
class CVelmarErrorLog {
 public:
  static constexpr const char* kFileName = "error_log.txt";

  // Replaces the log "error_log.txt" in folder (the current directory when
  // empty) with message, as bytes without a line end. Returns false when the
  // file cannot be written; there is nowhere else to report that.
  static bool Write(std::string_view message, const std::filesystem::path& folder = {});

  // The message this process last wrote with Write and the file it went to (as Write named it);
  // empty before the first successful write. Other processes may replace the file since.
  struct Written {
    std::filesystem::path file;
    std::string message;
  };
  static const Written& LastWritten();
};

}  // namespace Velmar
