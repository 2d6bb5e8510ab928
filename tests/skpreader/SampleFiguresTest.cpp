// Every real sample model of the shared set (all but the bad-* ones), one row
// each: what the reader finds in it. A regression in either container names
// its file; a sample added to the set without a row fails until it has one.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "skpreader/ModelReader.h"

namespace {

struct Figures {
  int faces = 0;        // in the root and every definition, hidden ones included
  int definitions = 0;  // components, groups and images
  int placements = 0;   // instances, groups and images in every container
  int materials = 0;
  int textures = 0;  // materials whose texture has its image
  int layers = 0;
  int hiddenLayers = 0;  // not shown, by their own flag or a folder's
  int warnings = 0;      // what the reader recovered from

  bool operator==(const Figures&) const = default;
};

void PrintTo(const Figures& f, std::ostream* os) {
  *os << "{" << f.faces << ", " << f.definitions << ", " << f.placements << ", " << f.materials
      << ", " << f.textures << ", " << f.layers << ", " << f.hiddenLayers << ", " << f.warnings
      << "}";
}

Figures FiguresOf(const skp::Model& model) {
  Figures figures;
  const auto count = [&figures](const skp::Definition& container) {
    figures.faces += static_cast<int>(container.faces.size());
    figures.placements += static_cast<int>(container.instances.size() + container.groups.size() +
                                           container.images.size());
  };
  count(model.root);
  for (const skp::Definition& definition : model.definitions) {
    count(definition);
  }
  figures.definitions = static_cast<int>(model.definitions.size());
  figures.materials = static_cast<int>(model.materials.size());
  for (const skp::Material& material : model.materials) {
    figures.textures +=
        material.texture.has_value() && !material.texture->imageBytes.empty() ? 1 : 0;
  }
  figures.layers = static_cast<int>(model.layers.size());
  for (const skp::Layer& layer : model.layers) {
    figures.hiddenLayers += layer.isVisible ? 0 : 1;
  }
  figures.warnings = static_cast<int>(model.warnings.size());
  return figures;
}

TEST(SampleFigures, EveryRealSampleReadsWithItsFigures) {
  struct Row {
    const char* file;
    Figures expected;
    // What the reader says when it refuses the file today; null when it reads.
    const char* refusal = nullptr;
  };
  // clang-format off
  const std::vector<Row> rows = {
      // file                                              faces  defs place mats tex  lay hid warn
      {"classic-13-extruded-circle.skp",                  {    26,    0,    0,    0,   0,   1,  0,  0}},
      {"classic-13-frc-cim-bracket.skp",                  {  8609,    0,    0,    0,   0,   1,  0,  0}},
      {"classic-13-metal-workbench-dims.skp",             {  6103,   83,  113,   11,   1,   2,  0,  0}},
      {"classic-14-box-radial-dims.skp",                  {  1720,   26,   27,   10,   1,   1,  0,  0}},
      {"classic-14-cube.skp",                             {     6,    0,    0,    0,   0,   1,  0,  0}},
      {"classic-14-glued-groups.skp",                     {   644,    8,   10,    8,   1,   1,  0,  0}},
      {"classic-14-reprap-8020-printer.skp",              {  5704,   63,   73,    6,   0,   2,  0,  0}},
      {"classic-14-robot-alien.skp",                      {   978,   25,   24,    3,   0,   1,  0,  0}},
      {"classic-15-footballfield-savedown.skp",           {   752,   21,   66,   22,   9,   1,  0,  0}},
      {"classic-15-group-cube.skp",                       {     6,    1,    1,    0,   0,   1,  0,  0}},
      {"classic-15-laser-cutter-text.skp",                {   776,    8,    5,   17,   0,   1,  0,  0}},
      {"classic-15-materials.skp",                        {     4,    0,    0,    4,   3,   1,  0,  0}},
      {"classic-15-myhome-dims-section.skp",              {  2733,   10,    9,   20,   6,  10,  6,  0}},
      {"classic-15-pavilion-84-textures.skp",             {  7435,    3,    1,  159,  84,   3,  0,  0}},
      {"classic-15-shellify-section.skp",                 { 22831,    5,    5,    0,   0,   1,  0,  1}},
      {"classic-15-solidtest-section-image-scenes.skp",   {  4886,   12,   12,    2,   2,   1,  0,  0}},
      {"classic-15-test-model.skp",                       {    93,    7,    2,   10,   0,   3,  0,  0}},
      {"classic-15-townhouse-sections-text.skp",          {  7798,  135, 1344,   22,  13,   1,  0,  0}},
      {"classic-15-treaty-oak-house.skp",                 {  1185,   24,   32,   41,   4,   1,  0,  0}},
      {"classic-16-arduino-micro.skp",                    {   969,    4,   38,   35,   5,   1,  0,  0}},
      {"classic-16-deck-proposal2.skp",                   { 10034,  261,  500,   84,  29,  20,  0,  0}},
      {"classic-16-door-drawer-furniture.skp",            {   848,   24,   45,   32,   0,   3,  0,  0}},
      {"classic-16-kitchen-ceiling-image.skp",            {   105,    2,    1,   24,   1,   1,  0,  0}},
      {"classic-16-nightstand-dims-scenes.skp",           {    72,   13,   12,    5,   2,   3,  1,  0}},
      {"classic-16-textured-components.skp",              {     5,    5,    5,    1,   1,   1,  0,  0}},
      {"classic-16-Überß.skp",                            {    93,    7,    2,   10,   0,   3,  0,  0}},
      {"classic-17-apartment-3150.skp",                   {  3937,  535,  161,   44,   6,   5,  1,  0}},
      {"classic-17-blank.skp",                            {     0,    0,    0,    0,   0,   1,  0,  0}},
      {"classic-17-cbeam-gantry-plate-savedown.skp",      { 10571,    8,    9,    8,   3,   1,  0,  0}},
      {"classic-17-chapel-textured.skp",                  {   181,    2,    3,   16,   4,   1,  0,  0}},
      {"classic-17-house-location-snapshot.skp",          {  1309,   73,   85,   55,  28,  19,  4,  0}},
      {"classic-17-house1-textured.skp",                  {   977,   40,  119,   50,  33,  14,  0,  0}},
      {"classic-17-kilgour-building-image.skp",           {   124,   17,  119,    9,   1,   1,  0,  0}},
      {"classic-17-ocl-table.skp",                        {    36,    6,   15,    2,   1,   1,  0,  0}},
      {"classic-17-terrain.skp",                          {    80,    7,  203,   11,   0,   1,  0,  0}},
      {"classic-17-unused-material.skp",                  {     0,    0,    0,    1,   0,   1,  0,  0}},
      {"classic-17-wood-species-108-textures.skp",        {    54,    0,    0,   54,  54,   1,  0,  0}},
      {"classic-18-geo-location-terrain.skp",             {  5248,    3,    2,    7,   1,   2,  1,  0}},
      {"classic-18-kitchen-shelf.skp",                    {   385,   65,  136,   10,   0,   1,  0,  0}},
      {"classic-18-pdp11-image.skp",                      {  5552,   66,  269,   25,   1,   1,  0,  0}},
      {"classic-18-quadface-hexcrater.skp",               {  4690,    8,   14,    2,   0,   2,  0,  0}},
      {"classic-18-urhuette-dims.skp",                    {  6673,   21,   68,    9,   8,   3,  0,  0}},
      {"classic-19-apartment-plan-dims.skp",              {  1953,   24,   82,   11,   0,   1,  0,  0}},
      {"classic-20-apartment-plan-dims.skp",              {  4997,   51,  325,   14,   3,   1,  0,  0}},
      {"classic-20-components.skp",                       {    63,    1,    1,    8,   0,   1,  0,  0}},
      {"classic-20-draw-mesh-model.skp",                  {   232,    1,    0,   11,   1,   1,  0,  0}},
      {"classic-20-house-design.skp",                     {   563,    2,    0,   30,  15,   1,  0,  0}},
      {"classic-20-house-draft.skp",                      {  5577,  157,  223,   11,   0,   7,  0,  0}},
      {"classic-21header-live-component.skp",             {   534,   10,   10,    4,   0,   1,  0,  0}},
      {"classic-5-gate-railing.skp",                      {   636,    8,   28,   18,   7,   1,  0,  0}},
      {"classic-5-reprap-40mm-fan.skp",                   {   455,    6,   10,    1,   0,   1,  0,  0}},
      {"classic-6-face.skp",                              {     1,    0,    0,    0,   0,   1,  0,  0}},
      {"classic-6-gate-scenes.skp",                       { 11118,   61,  208,    8,   0,   5,  3,  0}},
      {"classic-6-group-cube.skp",                        {     6,    1,    1,    0,   0,   1,  0,  0}},
      {"classic-6-openstudio-newzone-icon.skp",           {    23,    2,    1,   21,   0,   2,  0,  0}},
      {"classic-6-wall-railings.skp",                     {  1340,   13,   63,    6,   5,   1,  0,  0}},
      {"classic-7-openstudio-daylighting-controls.skp",   {   229,    6,    6,    3,   0,   2,  0,  0}},
      {"classic-7-openstudio-rotate-axis-plan.skp",       {   110,   15,   14,   30,   0,   4,  0,  0}},
      {"classic-7-qubd-extruder.skp",                     { 15890,   25,   31,   14,   0,   1,  0,  0}},
      {"classic-8-bezier-surface-demo.skp",               {    28,    2,    1,    9,   1,   1,  0,  0}},
      {"classic-8-cisco-me-4924.skp",                     {  5046,   30,   44,   47,  14,   1,  0,  0}},
      {"classic-8-cnc-base-4mb.skp",                      { 12033,   18,   17,    8,   3,   1,  0,  0}},
      {"classic-8-deck-sandbox.skp",                      {  9923,  260,  494,   82,  27,  20,  0,  0}},
      {"classic-8-frc-picker-assembly-savedown.skp",      {  9563,   13,   20,    5,   0,   4,  0,  0}},
      {"classic-8-furnished-floorplan-textured.skp",      {  7605,  164,  434,  147,  60,   1,  0,  0}},
      {"classic-8-house-image.skp",                       {   182,    2,    2,    9,   1,   2,  0,  0}},
      {"classic-8-quadface-head-triangles.skp",           {  8838,    0,    0,    2,   0,   1,  0,  0}},
      {"classic-8-quadface-uv-arch-mapped.skp",           {   176,    2,    2,    2,   2,   1,  0,  0}},
      {"modern-21-apartment-plan.skp",                    {  6205,   54,  335,   22,   9,   1,  0,  0}},
      {"modern-21-components.skp",                        {  2453,   12,   12,   12,   0,   1,  0,  0}},
      {"modern-21-edges-only.skp",                        {   628,    1,    0,    7,   0,   1,  0,  0}},
      {"modern-21-house-front-elevation.skp",             {  1803,    1,    0,    7,   0,   1,  0,  0}},
      {"modern-21-jpeg-texture.skp",                      {     1,    0,    0,    2,   1,   1,  0,  0}},
      {"modern-21-missing-texture.skp",                   {     1,    1,    1,    1,   0,   1,  0,  0}},
      {"modern-21-sofa-modern-dark-gray.skp",             {  3598,   17,   44,    6,   5,   1,  0,  0}},
      {"modern-21-uv-tile-png.skp",                       {     6,    5,    0,    1,   1,   1,  0,  0}},
      {"modern-21-uv-variations.skp",                     {    24,    0,    0,    2,   1,   1,  0,  0}},
      {"modern-21-working-on-textured-scene.skp",         {  5116,  191,  381,   33,  12,  12,  1,  0}},
      {"modern-21-x58a-motherboard-large.skp",            { 18120,   59,  222,   45,   5,   2,  0,  0}},
      {"modern-22-figure.skp",                            {    69,    1,    1,    8,   0,   1,  0,  0}},
      {"modern-22-house-82-textures.skp",                 {   935,    2,    0,  163,  84,   1,  0,  0}},
      {"modern-22-nature-kit-ground.skp",                 {   405,   52,  130,   16,   0,   2,  0,  0}},
      {"modern-22-renewable-strand.skp",                  {   879,   35,  144,   44,  17,   1,  0,  0}},
      {"modern-22-untitled-44-textures.skp",              {  4425,   44,  761,   53,  47,   7,  1,  0}},
      {"modern-23-firepit.skp",                           {   255,    7,    8,   26,   0,   1,  0,  0}},
      {"modern-23-interior-room.skp",                     {  5155,   39,   43,   39,   8,   1,  0,  0}},
      {"modern-23-kitchen-large.skp",                     { 27734,   32,   36,   23,   0,   2,  1,  0}},
      {"modern-24-archisound-building.skp",               {   537,    0,    0,   12,   2,   1,  0,  0}},
      {"modern-24-assembly-manual-template.skp",          { 18775,  135,  345,   38,   7,   1,  0,  0}},
      {"modern-24-vanity-textured.skp",                   { 13245,   40,   44,   38,  13,   7,  5,  0}},
      {"modern-25-ocl-playground.skp",                    {  1016,   57,  101,   11,   3,   5,  1,  0}},
      {"modern-25-su-file.skp",                           {    32,    0,    0,    0,   0,   1,  0,  0}},
      {"modern-26-bedroom-designer.skp",                  {   477,   86,   86,  116,   0,   1,  0,  0}},
      {"modern-26-planta74-furnished.skp",                {  1926,  347,  347,  106,  12,   8,  0,  0}},
      {"modern-26-sofa-class-matrix.skp",                 {  1491,  189,  189,  188,   0,   1,  0,  0}},
      {"synthetic-17-face-with-hole.skp",                 {     1,    0,    0,    0,   0,   1,  0,  0}},
      {"synthetic-17-hidden-layer.skp",                   {     2,    0,    0,    2,   0,   3,  1,  0}},
  };
  // clang-format on
  const std::filesystem::path folder = skptest::FixturePath("");
  if (!std::filesystem::exists(folder)) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  std::set<std::string> listed;
  for (const Row& row : rows) {
    listed.insert(row.file);
    SCOPED_TRACE(row.file);
    auto model = skp::ReadModel(skptest::ReadBytes(skptest::FixturePath(row.file)));
    if (row.refusal != nullptr) {
      EXPECT_FALSE(model.IsOk());
      EXPECT_EQ(model.IsOk() ? std::string() : model.GetStatus().GetMessage(), row.refusal);
      continue;
    }
    ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
    EXPECT_EQ(FiguresOf(*model), row.expected);
    if (model->warnings.size() != static_cast<std::size_t>(row.expected.warnings)) {
      for (const std::string& warning : model->warnings) {
        ADD_FAILURE() << "warning: " << warning;
      }
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".skp" || name.rfind("bad-", 0) == 0 || listed.contains(name)) {
      continue;
    }
    auto model = skp::ReadModel(skptest::ReadBytes(entry.path()));
    if (model.IsOk()) {
      ADD_FAILURE() << "no row for " << name << "; it reads as "
                    << testing::PrintToString(FiguresOf(*model));
    } else {
      ADD_FAILURE() << "no row for " << name << ", which fails: " << model.GetStatus().GetMessage();
    }
  }
}

}  // namespace
