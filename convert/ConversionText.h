#pragma once

#include <string>

namespace Velmar {

// Texts of the command-line conversion are UTF-8; where a rule counts or classifies characters,
// it works on the UTF-16 text the scene model keeps, so that it counts as the plug-in does.

// Blanks at either end removed, every run of blanks inside (as Unicode counts them) made one
// space.
std::string Simplified(const std::string& text);

// Blanks, control characters and "#", which readers split names at or cut them at, as "_".
std::string PortableName(const std::string& name);

// Lower case for telling file names apart regardless of case.
std::u16string Lower(std::u16string text);

// The key under which two spellings of the same file compare equal: its canonical path, else
// (a file not there yet) its absolute form without "." and "..".
std::string FileKey(const std::string& path);

}  // namespace Velmar
