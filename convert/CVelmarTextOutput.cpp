/*
 * Sends messages either onto the end of a caller's string or into a C stream, as the constructor
 * chose.
 */
#include "convert/CVelmarTextOutput.h"

namespace Velmar {

void CVelmarTextOutput::Write(std::string_view text) {
  if (m_text != nullptr) {
    m_text->append(text);
  } else if (m_file != nullptr && !text.empty()) {
    std::fwrite(text.data(), 1, text.size(), m_file);
  }
}

void CVelmarTextOutput::Flush() {
  // A string target needs no flushing, so only the stream is flushed.
  if (m_file != nullptr) {
    std::fflush(m_file);
  }
}

}  // namespace Velmar
