#include "tools/skpsample/SampleScene.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <cassert>
#include <cmath>
#include <string>

namespace skpsample {
namespace {

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::byte>*>(context);
  const auto* begin = static_cast<const std::byte*>(data);
  out->insert(out->end(), begin, begin + size);
}

}  // namespace

std::vector<std::byte> MakeCheckerPng(int size) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size * size * 3));
  const int square = size / 8 > 0 ? size / 8 : 1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const bool isDark = ((x / square) + (y / square)) % 2 == 0;
      unsigned char* p = &pixels[static_cast<std::size_t>((y * size + x) * 3)];
      p[0] = isDark ? 40 : 230;
      p[1] = isDark ? 90 : 200;
      p[2] = isDark ? 160 : 120;
    }
  }
  std::vector<std::byte> png;
  stbi_write_png_to_func(&Append, &png, size, size, 3, pixels.data(), size * 3);
  return png;
}

skp::Face& AddFace(skp::Definition& definition, const std::vector<skp::Vec3>& outer,
                   const skp::Vec3& normal, skp::ModelIndex frontMaterial,
                   const std::vector<std::vector<skp::Vec3>>& holes) {
  skp::Face face;
  face.normal = normal;
  face.frontMaterial = frontMaterial;
  std::vector<std::vector<skp::Vec3>> rings{outer};
  rings.insert(rings.end(), holes.begin(), holes.end());
  // A sample never comes near the buffers' 32-bit limits.
  const bool isAdded = skp::AddFace(definition, face, rings);
  assert(isAdded);
  (void)isAdded;
  return definition.faces.back();
}

void AddBox(skp::Definition& definition, const skp::Vec3& lo, const skp::Vec3& hi,
            skp::ModelIndex material) {
  AddFace(definition,
          {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
          {0, 0, -1}, material);
  AddFace(definition,
          {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
          {0, 0, 1}, material);
  AddFace(definition,
          {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
          {0, -1, 0}, material);
  AddFace(definition,
          {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
          {0, 1, 0}, material);
  AddFace(definition,
          {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}},
          {-1, 0, 0}, material);
  AddFace(definition,
          {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
          {1, 0, 0}, material);
}

skp::Model MakeSampleModel() {
  skp::Model model;
  model.layers.push_back({"Layer0", true});

  skp::Material checker;
  checker.name = "Checker";
  checker.kind = skp::MaterialKind::kTextured;
  checker.red = 135;
  checker.green = 145;
  checker.blue = 140;
  skp::Texture texture;
  texture.fileName = "checker.png";
  texture.imageBytes = MakeCheckerPng(64);
  texture.width = 20.0;
  texture.height = 20.0;
  checker.texture = std::move(texture);
  model.materials.push_back(std::move(checker));

  skp::Material red;
  red.name = "Red";
  red.red = 200;
  red.green = 30;
  red.blue = 30;
  model.materials.push_back(std::move(red));

  AddBox(model.root, {0, 0, 0}, {40, 40, 40}, 0);

  skp::Definition plate;
  plate.name = "Plate";
  AddFace(plate, {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}, {0, 0, 1}, 1,
          {{{5, 5, 0}, {5, 15, 0}, {15, 15, 0}, {15, 5, 0}}})
      .backMaterial = 1;
  model.definitions.push_back(std::move(plate));

  skp::Instance first;
  first.definition = 0;
  first.name = "Plate A";
  first.transform[12] = 60.0;
  model.root.instances.push_back(first);
  skp::Instance second = first;
  second.name = "Plate B";
  // A quarter turn about Z, placed beside the first.
  second.transform = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 40, 0, 1};
  model.root.instances.push_back(second);

  skp::Camera camera;
  camera.eye = {150, -150, 100};
  camera.target = {20, 20, 20};
  camera.up = {0, 0, 1};
  camera.fieldOfView = 35.0;
  model.camera = camera;
  return model;
}

skp::Model MakeGridModel(int quads) {
  skp::Model model;
  model.layers.push_back({"Layer0", true});
  int side = 1;
  while (side * side < quads) {
    ++side;
  }
  model.root.faces.reserve(static_cast<std::size_t>(quads));
  model.root.rings.reserve(static_cast<std::size_t>(quads));
  model.root.points.reserve(4 * static_cast<std::size_t>(quads));
  for (int i = 0; i < quads; ++i) {
    const double x = (i % side) * 1.0;
    const double y = (i / side) * 1.0;
    AddFace(model.root, {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}}, {0, 0, 1});
  }
  return model;
}

skp::Model MakeNestedModel(int rows) {
  constexpr int kQuadsPerCell = 500;
  constexpr int kCellsPerRow = 10;
  skp::Model model;
  model.layers.push_back({"Layer0", true});
  for (int r = 0; r < rows; ++r) {
    skp::Definition cell;
    cell.name = "Cell " + std::to_string(r);
    for (int i = 0; i < kQuadsPerCell; ++i) {
      // The small shift per row keeps the rows' cells from being identical.
      const double x = (i % 25) * 2.0 + 0.001 * r;
      const double y = (i / 25) * 2.0;
      AddFace(cell, {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}}, {0, 0, 1});
    }
    skp::Definition row;
    row.name = "Row " + std::to_string(r);
    for (int i = 0; i < kCellsPerRow; ++i) {
      skp::Instance placed;
      placed.definition = static_cast<skp::ModelIndex>(model.definitions.size());
      placed.transform[12] = 60.0 * i;
      row.instances.push_back(placed);
    }
    model.definitions.push_back(std::move(cell));
    model.definitions.push_back(std::move(row));
    skp::Instance placed;
    placed.definition = static_cast<skp::ModelIndex>(model.definitions.size() - 1);
    placed.transform[13] = 60.0 * r;
    model.root.instances.push_back(placed);
  }
  return model;
}

}  // namespace skpsample
