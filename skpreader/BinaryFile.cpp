#include "skpreader/BinaryFile.h"

namespace skp {

BinaryFile::BinaryFile(const std::filesystem::path& path, Mode mode) {
#if defined(_WIN32)
  // The wide form: the narrow one takes the path in the code page, not as Unicode.
  m_file = _wfopen(path.c_str(), mode == Mode::kRead ? L"rb" : L"wb");
#else
  m_file = std::fopen(path.c_str(), mode == Mode::kRead ? "rb" : "wb");
#endif
}

BinaryFile::~BinaryFile() {
  if (m_file != nullptr) {
    std::fclose(m_file);
  }
}

std::size_t BinaryFile::Read(void* bytes, std::size_t size) {
  return m_file != nullptr ? std::fread(bytes, 1, size, m_file) : 0;
}

bool BinaryFile::WriteAndClose(const void* bytes, std::size_t size) {
  if (m_file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes, 1, size, m_file) == size;
  const bool closed = std::fclose(m_file) == 0;
  m_file = nullptr;
  return written && closed;
}

}  // namespace skp
