#pragma once

#include <filesystem>
#include <system_error>

namespace Velmar {

// Copies the regular file from to to, which must not exist yet, with from's permission bits: what
// std::filesystem::copy_file does without options. Returns false, with error set, when from
// cannot be read or is not a regular file, to exists or cannot be created, or a write fails.
//
// Unlike the standard one it never falls back to a C++ file stream, so that a program that copies
// files does not carry the C++ locale machinery, whose set-up runs at every start.
bool CopyNewFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error);

}  // namespace Velmar
