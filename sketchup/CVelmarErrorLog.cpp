#include "sketchup/CVelmarErrorLog.h"

#include <fstream>

namespace Velmar {

namespace {

CVelmarErrorLog::Written& Last() {
  static CVelmarErrorLog::Written last;
  return last;
}

}  // namespace

bool CVelmarErrorLog::Write(std::string_view message, const std::filesystem::path& folder) {
  const std::filesystem::path file =
      folder.empty() ? std::filesystem::path(kFileName) : folder / kFileName;
  std::ofstream stream(file, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!stream) {
    return false;
  }
  stream.write(message.data(), static_cast<std::streamsize>(message.size()));
  stream.close();
  if (stream.fail()) {
    return false;
  }
  Last() = {file, std::string(message)};
  return true;
}

const CVelmarErrorLog::Written& CVelmarErrorLog::LastWritten() {
  return Last();
}

}  // namespace Velmar
