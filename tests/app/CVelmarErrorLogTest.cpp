#include "app/CVelmarErrorLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(ErrorLogTest, KeepsOnlyTheLastMessageWithoutLineEnd) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("velmar-error-log-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(Velmar::CVelmarErrorLog::Write("a first, longer message", folder));
  ASSERT_TRUE(Velmar::CVelmarErrorLog::Write("second", folder));
  std::ifstream file(folder / "error_log.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "second");
  std::filesystem::remove_all(folder);
}

}  // namespace
