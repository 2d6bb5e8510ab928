#include "export/CVelmarFileCopy.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#endif

namespace Velmar {

#if defined(_WIN32)

bool CopyNewFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) {
  return std::filesystem::copy_file(from, to, error) && !error;
}

#else

namespace {

// A descriptor closed on every path out; Close reports the close's own failure.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
  ~Descriptor() {
    if (m_descriptor >= 0) {
      ::close(m_descriptor);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return m_descriptor; }
  bool Close() {
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return ::close(descriptor) == 0;
  }

 private:
  int m_descriptor;
};

bool Failed(std::error_code& error) {
  error.assign(errno, std::generic_category());
  return false;
}

// Copies the rest of in to out: through the kernel where it can, else a buffer at a time.
bool CopyBytes(int in, int out, std::error_code& error) {
  for (;;) {
    const ssize_t sent = ::sendfile(out, in, nullptr, std::size_t{1} << 30);
    if (sent > 0) {
      continue;
    }
    if (sent == 0) {
      return true;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EINVAL && errno != ENOSYS) {
      return Failed(error);
    }
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(in, buffer, sizeof buffer);
    if (count == 0) {
      return true;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Failed(error);
    }
    for (ssize_t written = 0; written < count;) {
      const ssize_t piece =
          ::write(out, buffer + written, static_cast<std::size_t>(count - written));
      if (piece < 0) {
        if (errno == EINTR) {
          continue;
        }
        return Failed(error);
      }
      written += piece;
    }
  }
}

}  // namespace

bool CopyNewFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) {
  error.clear();
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) {
    return Failed(error);
  }
  struct stat status {};
  if (::fstat(in.Get(), &status) != 0) {
    return Failed(error);
  }
  if (!S_ISREG(status.st_mode)) {
    error = std::make_error_code(std::errc::not_supported);
    return false;
  }
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IWUSR));
  if (out.Get() < 0) {
    return Failed(error);
  }
  if (::fchmod(out.Get(), status.st_mode) != 0 || !CopyBytes(in.Get(), out.Get(), error)) {
    if (!error) {
      Failed(error);
    }
    return false;
  }
  if (!out.Close()) {
    return Failed(error);
  }
  return true;
}

#endif

}  // namespace Velmar
