#include "app/CVelmarErrorLog.h"

#include <fstream>

namespace Velmar {

bool CVelmarErrorLog::Write(std::string_view message, const std::filesystem::path& folder) {
  const std::filesystem::path file =
      folder.empty() ? std::filesystem::path("error_log.txt") : folder / "error_log.txt";
  std::ofstream stream(file, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!stream) {
    return false;
  }
  stream.write(message.data(), static_cast<std::streamsize>(message.size()));
  stream.close();
  return !stream.fail();
}

}  // namespace Velmar
