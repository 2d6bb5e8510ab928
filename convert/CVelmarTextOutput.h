#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace Velmar {

// Where the command line's messages go: a C stream (skp2obj's standard output and error), or a
// string that collects them (tests). The C streams keep C++ streams, and the locale machinery
// they start, out of the program.
class CVelmarTextOutput {
 public:
  // file stays open and owned by the caller.
  explicit CVelmarTextOutput(std::FILE* file) : m_file(file) {}
  // text must outlive this object; what is written is appended to it.
  explicit CVelmarTextOutput(std::string& text) : m_text(&text) {}

  void Write(std::string_view text);
  // Hands what was written on to the system, e.g. before the process forks.
  void Flush();

 private:
  std::FILE* m_file = nullptr;
  std::string* m_text = nullptr;
};

}  // namespace Velmar
