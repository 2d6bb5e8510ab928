#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace skp {

// A file opened for reading or writing bytes, closed when it goes. The C library's files, not
// the C++ streams: a stream brings the locale machinery with it, code and set-up that every
// process loading the reader would pay for without using it.
class BinaryFile {
 public:
  enum class Mode { kRead, kReplace };

  // Opens path; IsOpen() says whether it worked. kReplace creates the file or empties it.
  BinaryFile(const std::filesystem::path& path, Mode mode);
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  // Reads up to size bytes into bytes (room for size); returns how many arrived.
  std::size_t Read(void* bytes, std::size_t size);
  // Writes size bytes and closes the file; false when a byte or the close failed.
  bool WriteAndClose(const void* bytes, std::size_t size);

 private:
  std::FILE* m_file = nullptr;
};

}  // namespace skp
