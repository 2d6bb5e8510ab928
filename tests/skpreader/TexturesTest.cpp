// Texture coordinates and the texture writer.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <zlib.h>

#include "ReaderApi.h"
#include "TestFiles.h"
#include "skpreader/FaceMesher.h"
#include "skpreader/TextureImage.h"
#include "skpreader/TextureWriterObject.h"
#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

namespace {

using skp::api::Status;
using skptest::Ref;

TEST(Textures, CoordinatesFollowTheFaceFrameAndPlacement) {
  struct Row {
    const char* name;
    skp::Vec3 normal;
    std::optional<skp::TexturePlacement> placement;
    skp::Vec3 point;
    skp::Vec2 uv;
  };
  auto placed = [](std::array<double, 9> matrix) {
    skp::TexturePlacement placement;
    placement.isPositioned = true;
    placement.matrix = matrix;
    return placement;
  };
  skp::TexturePlacement unpositioned = placed({2, 0, 0, 0, 2, 0, 7, 7, 1});
  unpositioned.isPositioned = false;
  // Projected from a front wall (normal -Y) onto a side wall: seen along Y.
  skp::TexturePlacement projected = placed({1, 0, 0, 0, 1, 0, 0, 0, 1});
  projected.isProjected = true;
  projected.projection = {0, -1, 0};
  skp::TexturePlacement projectedNowhere = projected;
  projectedNowhere.projection = {0, 0, 0};
  const std::vector<Row> rows = {
      {"up-facing default", {0, 0, 1}, std::nullopt, {10, 30, 0}, {0.5, 1.5}},
      {"down-facing default mirrors u", {0, 0, -1}, std::nullopt, {10, 30, 0}, {-0.5, 1.5}},
      {"almost horizontal counts as horizontal",
       {0, 9.9e-4, 1},
       std::nullopt,
       {10, 0, 0},
       {0.5, 0.0}},
      {"front wall", {0, -1, 0}, std::nullopt, {10, 0, 40}, {0.5, 2.0}},
      {"side wall", {1, 0, 0}, std::nullopt, {0, 10, 20}, {0.5, 1.0}},
      {"translated placement",
       {0, 0, 1},
       placed({1, 0, 0, 0, 1, 0, 5, 0, 1}),
       {25, 0, 0},
       {1.0, 0.0}},
      {"quarter-turn placement",
       {0, 0, 1},
       placed({0, 1, 0, -1, 0, 0, 0, 0, 1}),
       {10, 20, 0},
       {1.0, -0.5}},
      {"unpositioned side ignores its matrix", {0, 0, 1}, unpositioned, {10, 30, 0}, {0.5, 1.5}},
      {"projected side lies in its projection plane", {1, 0, 0}, projected, {0, 10, 20}, {0, 1.0}},
      {"projected side without a direction keeps the face's frame",
       {1, 0, 0},
       projectedNowhere,
       {0, 10, 20},
       {0.5, 1.0}},
      {"singular placement falls back",
       {0, 0, 1},
       placed({0, 0, 0, 0, 0, 0, 0, 0, 1}),
       {10, 30, 0},
       {0.5, 1.5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double length = std::sqrt(row.normal.x * row.normal.x + row.normal.y * row.normal.y +
                                    row.normal.z * row.normal.z);
    const skp::Vec3 n{row.normal.x / length, row.normal.y / length, row.normal.z / length};
    const skp::TexturePlacement* placement = row.placement ? &*row.placement : nullptr;
    const skp::Vec2 uv = skp::ComputeUV(
        row.point, skp::GetSideFrame(skp::GetTextureFrame(n), placement), placement, 20.0, 20.0);
    EXPECT_NEAR(uv.x, row.uv.x, 1e-9);
    EXPECT_NEAR(uv.y, row.uv.y, 1e-9);
  }
}

TEST(Textures, FileNamesAreConfinedToTheFolder) {
  struct Row {
    const char* name;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"C:\\tex\\wood.png", "wood.png"},
      {"/home/someone/wood.png", "wood.png"},
      {"../../evil.png", "evil.png"},
      {"..", "texture"},
      {"", "texture"},
      {"a:b?c*.jpg", "a_b_c_.jpg"},
      {"trailing. ", "trailing"},
      {"Überß.png", "Überß.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(skp::SanitizeFileName(row.name), row.expected);
  }
  EXPECT_LE(skp::SanitizeFileName(std::string(500, 'x') + ".png").size(), 120u);
}

TEST(Textures, WindowsDeviceNamesGetAPrefix) {
  struct Row {
    const char* name;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"CON.png", "_CON.png"},
      {"nul", "_nul"},
      {"nul.tar.png", "_nul.tar.png"},
      {"COM1 .png", "_COM1 .png"},
      {"aux. .png", "_aux. .png"},
      {"prn...", "_prn"},
      {"LpT9.jpg", "_LpT9.jpg"},
      {"com0.png", "_com0.png"},
      {"COM\xc2\xb9.png", "_COM\xc2\xb9.png"},
      {"lpt\xc2\xb3.png", "_lpt\xc2\xb3.png"},
      {"CONIN$.png", "_CONIN$.png"},
      {"conout$", "_conout$"},
      // Not devices: more after the name before the first dot, or another number.
      {"console.png", "console.png"},
      {"nul_.png", "nul_.png"},
      {"com10.png", "com10.png"},
      {"com\xc2\xb4.png", "com\xc2\xb4.png"},
      {"lpt.png", "lpt.png"},
      {"my.nul.png", "my.nul.png"},
      {"conin.png", "conin.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(skp::SanitizeFileName(row.name), row.expected);
  }
}

// A 2 x 2 uncompressed true-colour TGA.
std::vector<std::byte> SmallTga() {
  std::vector<std::byte> bytes(18 + 2 * 2 * 3, std::byte{0x80});
  for (std::size_t i = 0; i < 18; ++i) {
    bytes[i] = std::byte{0};
  }
  bytes[2] = std::byte{2};
  bytes[12] = std::byte{2};
  bytes[14] = std::byte{2};
  bytes[16] = std::byte{24};
  return bytes;
}

// Appends a textured material and a 10-inch square painted with it; the caller adjusts the
// material through the reference.
skp::Material& AddTexturedSquare(skp::Model& model, const char* name, const char* file,
                                 const std::vector<std::byte>& bytes) {
  skp::Material& material = model.materials.emplace_back();
  material.name = name;
  material.kind = skp::MaterialKind::kTextured;
  skp::Texture texture;
  texture.fileName = file;
  texture.imageBytes = bytes;
  material.texture = texture;
  const auto index = static_cast<skp::ModelIndex>(model.materials.size() - 1);
  skpsample::AddFace(model.root, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {0, 0, 1},
                     index);
  return material;
}

bool IsPng(const std::filesystem::path& path) {
  const std::vector<std::byte> bytes = skptest::ReadBytes(path);
  return bytes.size() > 8 && bytes[1] == std::byte{'P'} && bytes[2] == std::byte{'N'} &&
         bytes[3] == std::byte{'G'};
}

// Converting ahead (while the walk goes on) writes what converting at the
// write does.
TEST(Textures, WriterNamesEveryTextureUniquelyAndConvertsTga) {
  std::map<std::string, std::vector<std::byte>> writtenBefore;
  for (const bool isAhead : {false, true}) {
    SCOPED_TRACE(isAhead ? "converted when loaded" : "converted when written");
    skp::Model model;
    model.layers.push_back({"Layer0", true});
    const std::vector<std::byte> png = skpsample::MakeCheckerPng(16);
    struct Paint {
      const char* material;
      const char* file;
      std::vector<std::byte> bytes;
      skp::MaterialKind kind;
      std::uint8_t green = 255;
    };
    const std::vector<Paint> paints = {
        {"Wood", "C:\\textures\\wood.png", png, skp::MaterialKind::kTextured},
        {"Wood copy", "/other/place/Wood.png", png, skp::MaterialKind::kTextured},
        {"Tinted wood", "wood.png", png, skp::MaterialKind::kColorized},
        {"Stone", "D:\\stone.tga", SmallTga(), skp::MaterialKind::kTextured},
        {"Sneaky", "../../../etc/passwd", png, skp::MaterialKind::kTextured},
        // Colourised as "Tinted wood" is, and in another colour.
        {"Tinted wood again", "wood.png", png, skp::MaterialKind::kColorized},
        {"Green wood", "wood.png", png, skp::MaterialKind::kColorized, 120},
    };
    for (const Paint& paint : paints) {
      skp::Material& material = AddTexturedSquare(model, paint.material, paint.file, paint.bytes);
      material.kind = paint.kind;
      material.red = 200;
      material.green = paint.green;
      material.texture->width = 10.0;
      material.texture->height = 10.0;
    }
    std::string error;
    Ref<skp::api::Model> opened(skptest::OpenModelFromMemory(skpsample::WriteModel(model), &error));
    ASSERT_TRUE(opened) << error;
    Ref<skp::api::TextureWriter> writer;
    skptest::GetApplication()->CreateTextureWriter(writer.Out());
    if (isAhead) {
      auto ahead =
          skptest::Query<skp::api::TextureConversion>(writer.Get(), skp::api::kTextureConversionId);
      ASSERT_TRUE(ahead);
      EXPECT_EQ(ahead->ConvertWhenLoaded(1), Status::kInvalidArgument);
      ASSERT_EQ(ahead->ConvertWhenLoaded(0), Status::kOk);
    }
    ASSERT_TRUE(skptest::LoadRootFaceTextures(opened.Get(), writer.Get())) << skptest::LastError();

    const std::vector<std::u16string> expected = {u"wood.png",  u"Wood_2.png", u"wood_3.png",
                                                  u"stone.tga", u"passwd.png", u"wood_4.png",
                                                  u"wood_5.png"};
    std::set<std::string> files;
    for (std::int32_t index = 1; index <= 7; ++index) {
      char16_t name[64];
      std::int32_t length = 0;
      ASSERT_EQ(writer->GetFileName(index, nullptr, 0, &length), Status::kBufferTooSmall);
      ASSERT_EQ(writer->GetFileName(index, name, 64, &length), Status::kOk);
      EXPECT_EQ(std::u16string(name, static_cast<std::size_t>(length)), expected[index - 1]);
    }
    const std::filesystem::path folder = skptest::UniqueTempPath("skpreader_writer_test");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_EQ(writer->WriteAllTextures(u"", 0), Status::kOk);
    EXPECT_EQ(writer->WriteAllTextures(u"/no/such/folder/anywhere", 0), Status::kWriteFailed);
    ASSERT_EQ(writer->WriteAllTextures(folder.u16string().c_str(), 0), Status::kOk);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      files.insert(entry.path().filename().string());
      EXPECT_TRUE(IsPng(entry.path())) << entry.path();
    }
    EXPECT_EQ(files, (std::set<std::string>{"wood.png", "Wood_2.png", "wood_3.png", "stone.png",
                                            "passwd.png", "wood_4.png", "wood_5.png"}));
    // The colourised copy is baked: same size as the image, other pixels; the same colouring
    // gives the same image, another colour another.
    EXPECT_NE(skptest::ReadBytes(folder / "wood_3.png"), skptest::ReadBytes(folder / "wood.png"));
    EXPECT_EQ(skptest::ReadBytes(folder / "wood_4.png"), skptest::ReadBytes(folder / "wood_3.png"));
    EXPECT_NE(skptest::ReadBytes(folder / "wood_5.png"), skptest::ReadBytes(folder / "wood_3.png"));
    std::map<std::string, std::vector<std::byte>> written;
    for (const std::string& file : files) {
      written[file] = skptest::ReadBytes(folder / file);
    }
    if (isAhead) {
      EXPECT_TRUE(written == writtenBefore);
    }
    writtenBefore = written;
    std::filesystem::remove_all(folder);
  }
}

// A texture folder shared with others (the system temporary folder) may hold
// a folder, a link or a file of another user under a texture's name, and an
// image may not decode: those textures are left out with a warning, never
// written through the link nor under a name their bytes do not match, and
// every other texture is written.
TEST(Textures, WriterLeavesOutWhatItCannotWrite) {
  for (const bool isAhead : {false, true}) {
    SCOPED_TRACE(isAhead ? "converted when loaded" : "converted when written");
    const std::vector<std::byte> png = skpsample::MakeCheckerPng(16);
    std::vector<std::byte> notABitmap = {std::byte{'B'}, std::byte{'M'}};
    notABitmap.resize(64, std::byte{0x7F});
    struct Paint {
      const char* file;
      std::vector<std::byte> bytes;
      bool isWritten;
    };
    const std::vector<Paint> paints = {
        {"taken.png", png, false},          // a folder of that name
        {"linked.png", png, false},         // a link of that name, leading out of the folder
        {"broken.bmp", notABitmap, false},  // converted to PNG, but cannot be decoded
        {"fine.png", png, true},
    };
    skp::Model model;
    for (const Paint& paint : paints) {
      AddTexturedSquare(model, paint.file, paint.file, paint.bytes);
    }
    std::string error;
    Ref<skp::api::Model> opened(skptest::OpenModelFromMemory(skpsample::WriteModel(model), &error));
    ASSERT_TRUE(opened) << error;
    Ref<skp::api::TextureWriter> writer;
    skptest::GetApplication()->CreateTextureWriter(writer.Out());
    if (isAhead) {
      auto ahead =
          skptest::Query<skp::api::TextureConversion>(writer.Get(), skp::api::kTextureConversionId);
      ASSERT_TRUE(ahead);
      ASSERT_EQ(ahead->ConvertWhenLoaded(0), Status::kOk);
    }
    ASSERT_TRUE(skptest::LoadRootFaceTextures(opened.Get(), writer.Get())) << skptest::LastError();
    auto files = skptest::Query<skp::api::TextureFiles>(writer.Get(), skp::api::kTextureFilesId);
    ASSERT_TRUE(files);

    const std::filesystem::path base = skptest::UniqueTempPath("skpreader_writer_obstacles");
    const std::filesystem::path folder = base / "textures";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(folder / "taken.png");
    const std::filesystem::path outside = base / "outside.txt";
    { std::ofstream(outside) << "not a texture"; }
    std::filesystem::create_symlink(outside, folder / "linked.png");

    ASSERT_EQ(files->WriteTextures(folder.u16string().c_str(), 0), Status::kOk)
        << skptest::LastError();
    std::int32_t warnings = 0;
    ASSERT_EQ(files->GetWarningCount(&warnings), Status::kOk);
    EXPECT_EQ(warnings, 3);
    for (std::int32_t index = 1; index <= 4; ++index) {
      const Paint& paint = paints[static_cast<std::size_t>(index - 1)];
      SCOPED_TRACE(paint.file);
      std::int32_t written = -1;
      ASSERT_EQ(files->IsTextureWritten(index, &written), Status::kOk);
      EXPECT_EQ(written, paint.isWritten ? 1 : 0);
    }
    std::int32_t written = 0;
    EXPECT_EQ(files->IsTextureWritten(5, &written), Status::kOutOfRange);
    EXPECT_EQ(files->IsTextureWritten(0, &written), Status::kOutOfRange);
    std::vector<std::string> texts;
    for (std::int32_t index = 0; index < warnings; ++index) {
      char16_t buffer[512];
      std::int32_t length = 0;
      ASSERT_EQ(files->GetWarningText(index, buffer, 512, &length), Status::kOk);
      texts.emplace_back(buffer, buffer + length);
    }
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("\"taken.png\""), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("a folder of that name"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("a link of that name"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("\"broken.png\""), std::string::npos) << texts[2];
    EXPECT_NE(texts[2].find("cannot be decoded"), std::string::npos) << texts[2];
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.png"));
    EXPECT_EQ(skptest::ReadBytes(outside).size(), std::string("not a texture").size());
    EXPECT_FALSE(std::filesystem::exists(folder / "broken.png"));
    EXPECT_TRUE(IsPng(folder / "fine.png"));

    // The strict write of the same textures fails, after writing the rest.
    std::filesystem::remove(folder / "fine.png");
    EXPECT_EQ(writer->WriteAllTextures(folder.u16string().c_str(), 0), Status::kWriteFailed);
    EXPECT_TRUE(IsPng(folder / "fine.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "broken.png"));
    std::filesystem::remove_all(base);
  }
}

// A converted image is decoded only when its file could hold the pixels it
// declares and the model's budget has them left; the budget is taken in
// order and kept by what is refused.
TEST(Textures, ConvertedImagesAreBoundedByTheirBytesAndTheModelsBudget) {
  // A 180-byte TGA that declares 2564 x 17924 pixels (found by fuzzing: its
  // decoding took seconds, for pixels of nothing).
  std::vector<std::byte> hollow = SmallTga();
  hollow.resize(180, std::byte{0xFF});
  hollow[12] = std::byte{0x04};
  hollow[13] = std::byte{0x0A};
  hollow[14] = std::byte{0x04};
  hollow[15] = std::byte{0x46};
  skp::Material material;
  material.name = "Hollow";
  material.kind = skp::MaterialKind::kTextured;
  material.texture = skp::Texture{hollow, "hollow.tga", 10.0, 10.0};
  skp::PixelBudget budget(100);
  const skp::Status refused = skp::TakeTexturePixels(material, budget);
  EXPECT_EQ(refused.GetCode(), Status::kCorrupt);
  EXPECT_NE(refused.GetMessage().find("more than its 180 bytes can hold"), std::string::npos)
      << refused.GetMessage();
  EXPECT_EQ(skp::EncodeTexture(material).GetStatus().GetCode(), Status::kCorrupt);

  material.texture->imageBytes = SmallTga();  // 2 x 2 pixels
  EXPECT_EQ(budget.GetRemaining(), 100u);
  for (int taken = 0; taken < 25; ++taken) {
    ASSERT_TRUE(skp::TakeTexturePixels(material, budget).IsOk()) << taken;
  }
  const skp::Status spent = skp::TakeTexturePixels(material, budget);
  EXPECT_EQ(spent.GetCode(), Status::kUnsupported);
  EXPECT_NE(spent.GetMessage().find("that one model's textures may decode"), std::string::npos)
      << spent.GetMessage();
  EXPECT_EQ(budget.GetRemaining(), 0u);
  EXPECT_TRUE(skp::EncodeTexture(material).IsOk());
}

// A TGA of width x height pixels, 32-bit (with alpha) or 24-bit, top row
// first: noise in runs, so it compresses a little.
std::vector<std::byte> NoisyTga(std::uint16_t width, std::uint16_t height, bool withAlpha) {
  const std::size_t channels = withAlpha ? 4 : 3;
  std::vector<std::byte> bytes(18, std::byte{0});
  bytes[2] = std::byte{2};
  bytes[12] = static_cast<std::byte>(width & 0xFF);
  bytes[13] = static_cast<std::byte>(width >> 8);
  bytes[14] = static_cast<std::byte>(height & 0xFF);
  bytes[15] = static_cast<std::byte>(height >> 8);
  bytes[16] = static_cast<std::byte>(channels * 8);
  bytes[17] = static_cast<std::byte>(0x20 | (withAlpha ? 8 : 0));
  std::uint32_t state = 12345;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < std::size_t{width} * height * channels; ++i) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 28) < 6) {
      value = state >> 8;
    }
    bytes.push_back(static_cast<std::byte>(value >> (8 * (i % channels))));
  }
  return bytes;
}

std::uint32_t BigEndian(const std::vector<std::byte>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | std::to_integer<std::uint32_t>(bytes[at + i]);
  }
  return value;
}

// A converted image, compressed in several pieces when large and in one
// when small, is one PNG that zlib reads back, every chunk's checksum and
// the stream's right, and its bytes do not depend on the threads that
// converted it.
TEST(Textures, ConvertedImagesAreOneValidPngWhateverTheThreads) {
  struct Case {
    const char* name;
    bool withAlpha;
    skp::MaterialKind kind;
    std::size_t channels;  // written
    std::uint16_t width;
    std::uint16_t height;
    bool isInPieces;
  };
  const Case cases[] = {
      {"translucent", true, skp::MaterialKind::kTextured, 4, 700, 650, true},
      {"colourised opaque", false, skp::MaterialKind::kColorized, 3, 700, 650, true},
      {"small colourised", false, skp::MaterialKind::kColorized, 3, 230, 170, false},
      // Deflated whole, though more rows than one piece of a large image.
      {"middle-sized colourised", false, skp::MaterialKind::kColorized, 3, 500, 254, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t kWidth = c.width;
    const std::uint16_t kHeight = c.height;
    skp::Material material;
    material.name = c.name;
    material.kind = c.kind;
    material.red = 40;
    material.green = 160;
    material.blue = 90;
    material.texture = skp::Texture{NoisyTga(kWidth, kHeight, c.withAlpha), "noise.tga", 1.0, 1.0};
    auto one = skp::EncodeTexture(material, 1);
    auto four = skp::EncodeTexture(material, 4);
    ASSERT_TRUE(one.IsOk()) << one.GetStatus().GetMessage();
    ASSERT_TRUE(four.IsOk()) << four.GetStatus().GetMessage();
    EXPECT_TRUE(*one == *four);

    const std::vector<std::byte>& png = *one;
    std::vector<Bytef> idat;
    int idatChunks = 0;
    std::size_t at = 8;
    std::string last;
    while (at + 12 <= png.size()) {
      const std::uint32_t length = BigEndian(png, at);
      ASSERT_LE(at + 12 + length, png.size());
      last.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
      const auto* typeAndData = reinterpret_cast<const Bytef*>(&png[at + 4]);
      EXPECT_EQ(crc32(0L, typeAndData, length + 4), BigEndian(png, at + 8 + length)) << last;
      if (last == "IDAT") {
        idat.insert(idat.end(), typeAndData + 4, typeAndData + 4 + length);
        ++idatChunks;
      }
      at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(last, "IEND");
    EXPECT_EQ(idatChunks > 1, c.isInPieces);
    const std::size_t rowBytes = 1 + kWidth * c.channels;
    std::vector<Bytef> rows(rowBytes * kHeight + 1);
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
    ASSERT_EQ(size, rowBytes * kHeight);

    // The pixels are the source's, or for the colourised one those the
    // PNG decoder reads back.
    auto source = skp::DecodeImage(material.texture->imageBytes, skp::ImageFormat::kTga);
    auto written = skp::DecodeImage(png, skp::ImageFormat::kPng);
    ASSERT_TRUE(source.IsOk() && written.IsOk());
    const std::vector<std::uint8_t>& pixels =
        c.kind == skp::MaterialKind::kColorized ? written->rgba : source->rgba;
    std::size_t mismatches = 0;
    for (std::size_t y = 0; y < kHeight; ++y) {
      mismatches += rows[y * rowBytes] != 0 ? 1 : 0;
      for (std::size_t x = 0; x < kWidth; ++x) {
        for (std::size_t k = 0; k < c.channels; ++k) {
          mismatches +=
              rows[y * rowBytes + 1 + x * c.channels + k] != pixels[(y * kWidth + x) * 4 + k] ? 1
                                                                                              : 0;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
    if (c.kind == skp::MaterialKind::kColorized) {
      EXPECT_NE(written->rgba, source->rgba);
    }
  }
}

TEST(Textures, InheritedTextureUsesTheMapperWithItsSize) {
  // A face without material inside a group painted with the checker (20 in
  // tiles): its UVs come from the mapper of the group's texture.
  skp::Model model = skpsample::MakeSampleModel();
  skp::Definition group;
  group.kind = skp::DefinitionKind::kGroup;
  skpsample::AddFace(group, {{0, 0, 0}, {40, 0, 0}, {40, 10, 0}, {0, 10, 0}}, {0, 0, 1});
  model.definitions.push_back(group);
  skp::Instance placed;
  placed.definition = 1;
  placed.material = 0;
  model.root.faces.clear();
  model.root.instances.clear();
  model.root.groups.push_back(placed);
  std::string error;
  Ref<skp::api::Model> opened(skptest::OpenModelFromMemory(skpsample::WriteModel(model), &error));
  ASSERT_TRUE(opened) << error;
  Ref<skp::api::TextureWriter> writer;
  skptest::GetApplication()->CreateTextureWriter(writer.Out());
  auto root = skptest::Query<skp::api::EntityContainer>(opened.Get(), skp::api::kEntityContainerId);
  Ref<skp::api::Group> groupObject;
  ASSERT_EQ(root->GetGroup(0, groupObject.Out()), Status::kOk);
  ASSERT_EQ(writer->LoadGroupTexture(groupObject.Get()), Status::kOk);
  std::int32_t index = 0;
  ASSERT_EQ(writer->GetGroupTextureIndex(groupObject.Get(), &index), Status::kOk);
  ASSERT_EQ(index, 1);
  auto content =
      skptest::Query<skp::api::EntityContainer>(groupObject.Get(), skp::api::kEntityContainerId);
  Ref<skp::api::Face> face;
  ASSERT_EQ(content->GetFace(0, face.Out()), Status::kOk);
  Ref<skp::api::UVMapper> mapper;
  ASSERT_EQ(face->GetUVMapper(1, 1, writer.Get(), index, mapper.Out()), Status::kOk);
  EXPECT_EQ(face->GetUVMapper(1, 1, writer.Get(), 9, mapper.Out()), Status::kOutOfRange);
  Ref<skp::api::Mesh> mesh;
  ASSERT_EQ(face->GetMeshFromUVMapper(mapper.Get(), skp::api::kMeshAll, mesh.Out()), Status::kOk);
  std::int32_t points = 0;
  mesh->GetPointCount(&points);
  ASSERT_EQ(points, 4);
  for (std::int32_t i = 1; i <= points; ++i) {
    skp::api::Point3 p{};
    skp::api::Point3 uv{};
    skp::api::Point3 back{};
    mesh->GetPoint(i, &p);
    mesh->GetFrontUV(i, &uv);
    mesh->GetBackUV(i, &back);
    EXPECT_DOUBLE_EQ(uv.x, p.x / 20.0);
    EXPECT_DOUBLE_EQ(uv.y, p.y / 20.0);
    EXPECT_DOUBLE_EQ(uv.z, 1.0);
    EXPECT_DOUBLE_EQ(back.x, uv.x);
  }
  std::int32_t corner = 0;
  EXPECT_EQ(mesh->GetPolygonCorner(3, 1, &corner), Status::kOutOfRange);
  EXPECT_EQ(mesh->GetPoint(0, nullptr), Status::kInvalidArgument);
  EXPECT_EQ(mesh->GetPoint(5, &*std::make_unique<skp::api::Point3>()), Status::kOutOfRange);
}

}  // namespace
