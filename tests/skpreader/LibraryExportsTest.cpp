#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "readerapi/SketchUpReaderApi.h"

namespace {

const std::string kLibraryPath = std::string(VELMAR_BINARY_DIR) + "/libSketchUpReader.so";

std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::vector<std::string> symbols;
  const std::string command = "nm -D --defined-only --format=posix '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return symbols;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    symbols.push_back(text.substr(0, text.find(' ')));
  }
  pclose(pipe);
  return symbols;
}

TEST(LibraryExports, OnlyTheEntryIsExported) {
  const std::vector<std::string> symbols = DefinedDynamicSymbols(kLibraryPath);
  ASSERT_FALSE(symbols.empty()) << "cannot list the symbols of " << kLibraryPath;
  for (const std::string& symbol : symbols) {
    EXPECT_EQ(symbol, kSketchUpReaderEntryName);
  }
}

TEST(LibraryExports, EntryIsFoundByName) {
  void* handle = dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, kSketchUpReaderEntryName), nullptr);
  dlclose(handle);
}

}  // namespace
