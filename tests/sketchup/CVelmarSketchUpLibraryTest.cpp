#include "fake/FakeSketchUpReader.h"
#include "sketchup/CVelmarSketchUpLibrary.h"
#include "sketchup/CVelmarSkpRef.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Velmar::CVelmarSketchUpLibrary;

const std::string kBin = VELMAR_BINARY_DIR;

class SketchUpLibraryTest : public ::testing::Test {
 protected:
  void TearDown() override { CVelmarSketchUpLibrary::SetLibraryNameForTesting({}); }
};

TEST_F(SketchUpLibraryTest, ReportsWhichPartOfTheLoadFailed) {
  struct Row {
    const char* name;
    std::string library;
    CVelmarSketchUpLibrary::LoadError expected;
  } rows[] = {
      {"missing library", kBin + "/libSketchUpReaderMissing.so",
       CVelmarSketchUpLibrary::LoadError::kLibraryNotFound},
      {"library without entry", kBin + "/libSketchUpReaderNoEntry.so",
       CVelmarSketchUpLibrary::LoadError::kEntryNotFound},
      {"working library", kBin + "/libSketchUpReaderFake.so",
       CVelmarSketchUpLibrary::LoadError::kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarSketchUpLibrary::SetLibraryNameForTesting(row.library);
    const auto result = CVelmarSketchUpLibrary::GetApplication();
    EXPECT_EQ(result.error, row.expected);
    EXPECT_EQ(result.application != nullptr,
              row.expected == CVelmarSketchUpLibrary::LoadError::kNone);
  }
}

TEST_F(SketchUpLibraryTest, KeepsOneApplicationAndReleasesItWhenReset) {
  const int before = fake::LiveObjects();
  CVelmarSketchUpLibrary::SetLibraryNameForTesting(kBin + "/libSketchUpReaderFake.so");
  const auto first = CVelmarSketchUpLibrary::GetApplication();
  const auto second = CVelmarSketchUpLibrary::GetApplication();
  ASSERT_NE(first.application, nullptr);
  EXPECT_EQ(first.application, second.application);
  EXPECT_EQ(fake::LiveObjects(), before + 1);
  CVelmarSketchUpLibrary::SetLibraryNameForTesting({});
  EXPECT_EQ(fake::LiveObjects(), before);
}

TEST_F(SketchUpLibraryTest, FailureTextCarriesTheLibraryMessage) {
  CVelmarSketchUpLibrary::SetLibraryNameForTesting(kBin + "/libSketchUpReaderFake.so");
  fake::Model model;
  model.failures.push_back({"OpenModel", 1, skp::api::Status::kNotSketchUp, u"bad magic at 0x10"});
  fake::SetModel(model);
  const auto loaded = CVelmarSketchUpLibrary::GetApplication();
  ASSERT_NE(loaded.application, nullptr);
  Velmar::CVelmarSkpRef<skp::api::ModelOpener> opener;
  ASSERT_EQ(loaded.application->QueryInterface(skp::api::kModelOpenerId,
                                               reinterpret_cast<void**>(opener.Put())),
            skp::api::Status::kOk);
  Velmar::CVelmarSkpRef<skp::api::Model> opened;
  const skp::api::Status status = opener->OpenModel(u"x.skp", opened.Put());
  EXPECT_EQ(CVelmarSketchUpLibrary::DescribeFailure(status),
            "the file is not a SketchUp model (status 6): bad magic at 0x10");
}

}  // namespace
