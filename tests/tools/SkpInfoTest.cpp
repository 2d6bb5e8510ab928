// skpinfo over real samples of both containers and over a cut copy of one:
// what it reports is what the reader found, and a refused file still shows
// what was read before the failure and where it stopped.

#include <gtest/gtest.h>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "skpreader/ModelReader.h"
#include "tools/skpinfo/ModelInfo.h"

namespace {

const std::filesystem::path kSamples = std::filesystem::path(VELMAR_FIXTURES_DIR) / "skp";

std::vector<std::byte> ReadBytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  const std::vector<char> chars((std::istreambuf_iterator<char>(stream)), {});
  std::vector<std::byte> bytes;
  for (const char c : chars) {
    bytes.push_back(static_cast<std::byte>(c));
  }
  return bytes;
}

struct ToolRun {
  int status = 0;
  std::string out;
  std::string err;
};

ToolRun RunTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"skpinfo"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::ostringstream out;
  std::ostringstream err;
  const int status = skpinfo::RunSkpInfo(all, out, err);
  return {status, out.str(), err.str()};
}

const nlohmann::json* FindClass(const nlohmann::json& file, const std::string& name) {
  for (const nlohmann::json& row : file["classes"]) {
    if (row["name"] == name) {
      return &row;
    }
  }
  return nullptr;
}

class SkpInfo : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kSamples)) {
      GTEST_SKIP() << "the shared sample models are missing: " << kSamples;
    }
    // A classic file cut inside its geometry.
    const std::vector<std::byte> bytes = ReadBytes(kSamples / kClassic);
    ASSERT_GT(bytes.size(), kCutAt);
    m_cut = std::filesystem::temp_directory_path() /
            ("skpinfo-cut-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + ".skp");
    std::ofstream(m_cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(kCutAt));
  }
  void TearDown() override {
    if (!m_cut.empty()) {
      std::filesystem::remove(m_cut);
    }
  }

  static constexpr const char* kClassic = "classic-17-chapel-textured.skp";
  static constexpr const char* kModern = "modern-25-ocl-playground.skp";
  static constexpr std::size_t kCutAt = 200000;
  std::filesystem::path m_cut;
};

TEST_F(SkpInfo, JsonTellsWhatTheReaderFoundInEachFile) {
  const ToolRun run = RunTool(
      {"--json", (kSamples / kClassic).string(), (kSamples / kModern).string(), m_cut.string()});
  EXPECT_EQ(run.status, 1);  // one file refused
  EXPECT_EQ(run.err, "");
  const nlohmann::json files = nlohmann::json::parse(run.out);
  ASSERT_EQ(files.size(), 3u);

  // Both read files against the reader's own model.
  for (const nlohmann::json& file : {files[0], files[1]}) {
    SCOPED_TRACE(file["file"].get<std::string>());
    skp::ReadOptions options;
    options.readEdges = true;
    auto model = skp::ReadModel(ReadBytes(file["file"].get<std::string>()), options);
    ASSERT_TRUE(model.IsOk());
    EXPECT_TRUE(file["read"]);
    EXPECT_TRUE(file["error"].is_null());
    std::size_t faces = 0;
    std::size_t edges = 0;
    std::size_t placements = 0;
    const auto count = [&](const skp::Definition& container) {
      faces += container.faces.size();
      edges += container.edges.size();
      placements += container.instances.size() + container.groups.size() + container.images.size();
    };
    count(model->root);
    for (const skp::Definition& definition : model->definitions) {
      count(definition);
    }
    const nlohmann::json& counts = file["counts"];
    EXPECT_EQ(counts["faces"], faces);
    EXPECT_EQ(counts["edges"], edges);
    EXPECT_EQ(counts["groups"].get<std::size_t>() + counts["instances"].get<std::size_t>() +
                  counts["images"].get<std::size_t>(),
              placements);
    EXPECT_EQ(counts["definitions"], model->definitions.size());
    EXPECT_EQ(counts["materials"], model->materials.size());
    ASSERT_EQ(file["layers"].size(), model->layers.size());
    for (std::size_t i = 0; i < model->layers.size(); ++i) {
      EXPECT_EQ(file["layers"][i]["name"], model->layers[i].name);
      EXPECT_EQ(file["layers"][i]["visible"], model->layers[i].isVisible);
    }
    EXPECT_EQ(file["warnings"].size(), model->warnings.size());
    ASSERT_TRUE(model->camera.has_value());  // the view a thumbnail is drawn from
    EXPECT_EQ(
        file["camera"]["eye"],
        (std::vector<double>{model->camera->eye.x, model->camera->eye.y, model->camera->eye.z}));
    EXPECT_EQ(file["camera"]["perspective"], model->camera->isPerspective);
  }

  const nlohmann::json& classic = files[0];
  EXPECT_EQ(classic["container"], "classic");
  EXPECT_EQ(classic["version"], "{17.0.18899}");
  const nlohmann::json* face = FindClass(classic, "CFace");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ((*face)["schema"], 3);
  EXPECT_EQ((*face)["objects"], classic["counts"]["faces"]);
  const nlohmann::json* viewPage = FindClass(classic, "CViewPage");  // declared, not read
  ASSERT_NE(viewPage, nullptr);
  EXPECT_TRUE((*viewPage)["schema"].is_number());
  EXPECT_TRUE(classic["counts"]["scenes"].is_null());
  EXPECT_TRUE(classic["entries"].empty());

  const nlohmann::json& modern = files[1];
  EXPECT_EQ(modern["container"], "2021+");
  EXPECT_EQ(modern["version"], "{25.0.659}");
  EXPECT_TRUE(modern["classes"].empty());
  EXPECT_NE(std::find(modern["entries"].begin(), modern["entries"].end(), "model.dat"),
            modern["entries"].end());
  EXPECT_EQ(modern["records"]["0x0DAC"], modern["counts"]["faces"]);
  EXPECT_EQ(modern["counts"]["scenes"], 4);

  // The cut file: refused where the bytes end, with what was read before.
  const nlohmann::json& cut = files[2];
  EXPECT_FALSE(cut["read"]);
  EXPECT_EQ(cut["container"], "classic");
  EXPECT_TRUE(cut["counts"].is_null());
  // Where the bytes ran out: inside the value read last.
  EXPECT_LE(cut["error"]["offset"], kCutAt);
  EXPECT_GT(cut["error"]["offset"], kCutAt - 16);
  EXPECT_NE(cut["error"]["message"].get<std::string>().find("end of data"), std::string::npos);
  const nlohmann::json* cutFace = FindClass(cut, "CFace");
  ASSERT_NE(cutFace, nullptr);
  EXPECT_GT((*cutFace)["objects"].get<std::size_t>(), 0u);
  EXPECT_LT((*cutFace)["objects"], (*face)["objects"]);
  EXPECT_EQ((*FindClass(cut, "CMaterial"))["objects"],
            (*FindClass(classic, "CMaterial"))["objects"]);
}

TEST_F(SkpInfo, TextSaysWhereARefusedFileStopped) {
  const ToolRun run = RunTool({m_cut.string()});
  EXPECT_EQ(run.status, 1);
  const std::size_t at = run.out.find("refused at offset ");
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::size_t offset = std::stoul(run.out.substr(at + 18));
  EXPECT_LE(offset, kCutAt);
  EXPECT_GT(offset, kCutAt - 16);
  EXPECT_NE(run.out.find("objects read before the failure"), std::string::npos);
  EXPECT_EQ(run.out.find("entities"), std::string::npos);

  EXPECT_EQ(RunTool({(kSamples / "no-such-file.skp").string()}).status, 1);
  EXPECT_EQ(RunTool({}).status, 2);
  EXPECT_EQ(RunTool({"--bogus", m_cut.string()}).status, 2);
}

}  // namespace
