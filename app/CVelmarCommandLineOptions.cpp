/*
 * Declares the conversion options of the command line, supplies their help text and turns the
 * parsed options into CVelmarConversionOptions plus a report path. Declare has to be registered
 * with the parser before parsing, and Read is called afterwards. Read checks the options in a
 * fixed order and returns at the first invalid one, so only one error is ever reported. Options
 * that are not given keep the defaults of CVelmarConversionOptions.
 */
#include "app/CVelmarCommandLineOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace Velmar {

namespace {

// perInch is how many output units one SketchUp inch becomes.
struct Unit {
  const char* name;
  double perInch;
};

// Exact by definition of the inch (25.4 mm).
constexpr Unit kUnits[] = {
    {"in", 1.0}, {"ft", 1.0 / 12.0}, {"mm", 25.4}, {"cm", 2.54}, {"m", 0.0254},
};

}  // namespace

// Each entry pairs an option name with the label of its value; an empty label marks a switch that
// takes no value.
std::vector<CVelmarCommandLineParser::Option> CVelmarCommandLineOptions::Declare() {
  return {
      {{"units"}, "UNIT"},      {{"scale"}, "F"},      {{"up"}, "AXIS"}, {{"origin"}, "WHERE"},
      {{"objects"}, ""},        {{"no-textures"}, ""}, {{"hidden"}, ""}, {{"two-sided"}, ""},
      {{"edges"}, "all", true}, {{"report"}, "FILE"},
  };
}

std::string CVelmarCommandLineOptions::HelpText() {
  return std::string(
      "  --units UNIT           the output's length unit: in, ft, mm, cm or m\n"
      "                         (default: the plug-in's scale, 0.1 per inch)\n"
      "  --scale F              multiply the model's inches by F instead (not with\n"
      "                         --units)\n"
      "  --up AXIS              y (default): SketchUp's Z axis becomes Y and its Y\n"
      "                         axis -Z; z: the axes stay as drawn in SketchUp\n"
      "  --origin WHERE         plugin (default): the centre of the box around the\n"
      "                         model and its saved camera goes to 0,0,0; model: the\n"
      "                         centre of the box around the geometry only; keep:\n"
      "                         SketchUp's own origin stays the origin\n"
      "  --objects              one object (\"o NAME\") per group and component\n"
      "                         instance, named after it, else after its component (a\n"
      "                         group: \"Group\"); blanks are written as \"_\", and \"_2\",\n"
      "                         \"_3\" make names unique; the loose faces of the model\n"
      "                         are one object named after the file\n"
      "  --hidden               also write hidden faces, groups and instances, and\n"
      "                         those on hidden tags\n"
      "  --two-sided            write each face twice: the front, and the back side\n"
      "                         with the back material and the reversed winding\n"
      "  --edges                also write the edges that bound no face and are drawn\n"
      "                         (neither hidden, soft nor on a hidden tag) as line\n"
      "                         elements (\"l\")\n"
      "  --edges=all            write every drawn edge as a line element, those of\n"
      "                         faces too; with --hidden, hidden and soft edges are\n"
      "                         written as well\n"
      "  --no-textures          write no texture images and no map_Kd lines\n"
      "                         (materials keep their colours)\n"
      "  --report FILE          write a JSON report: one object per model with the\n"
      "                         input, its version and container, the files written,\n"
      "                         counts of SketchUp faces and of the triangles,\n"
      "                         lines, vertices, materials, textures and objects\n"
      "                         written,\n"
      "                         warnings, the error of a failed model and the seconds\n"
      "                         taken; written also when models fail\n");
}

// Each option is checked on its own, except --units against --scale. The returned options are only
// meaningful when error is empty.
CVelmarCommandLineOptions::Parsed CVelmarCommandLineOptions::Read(
    const CVelmarCommandLineParser& parser) {
  Parsed parsed;
  CVelmarConversionOptions& conversion = parsed.options.conversion;
  // Returns a copy of parsed holding the error and whatever options were already filled in; Run
  // uses only the error when it is set.
  auto fail = [&parsed](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };

  // Checked first, so a --scale value can never overwrite the scale set by --units.
  if (parser.IsSet("units") && parser.IsSet("scale")) {
    return fail("--units and --scale exclude each other");
  }
  if (parser.IsSet("units")) {
    const std::string value = parser.GetValue("units");
    // Only an exact, case-sensitive match assigns the scale, so "MM" or "meter" leaves it unset
    // and fails below. With "cm", a 10-inch edge becomes 25.4 units.
    for (const Unit& unit : kUnits) {
      if (value == unit.name) {
        conversion.placement.scale = unit.perInch;
      }
    }
    if (!conversion.placement.scale) {
      return fail("--units takes in, ft, mm, cm or m, not \"" + value + "\"");
    }
  }
  if (parser.IsSet("scale")) {
    const std::string value = parser.GetValue("scale");
    double factor = 0.0;
    // Rejects text that is not a number, infinities and NaN, and zero or negative factors, e.g.
    // "abc", "inf", "0" or "-2".
    if (!ParseDecimal(value, factor) || !std::isfinite(factor) || factor <= 0.0) {
      return fail("--scale takes a positive number, not \"" + value + "\"");
    }
    conversion.placement.scale = factor;
  }
  if (parser.IsSet("up")) {
    const std::string value = parser.GetValue("up");
    if (value == "y") {
      conversion.placement.up = CVelmarPlacement::UpAxis::kY;
    } else if (value == "z") {
      conversion.placement.up = CVelmarPlacement::UpAxis::kZ;
    } else {
      return fail("--up takes y or z, not \"" + value + "\"");
    }
  }
  if (parser.IsSet("origin")) {
    const std::string value = parser.GetValue("origin");
    if (value == "plugin") {
      conversion.placement.origin = CVelmarPlacement::Origin::kPlugin;
    } else if (value == "model") {
      conversion.placement.origin = CVelmarPlacement::Origin::kModel;
    } else if (value == "keep") {
      conversion.placement.origin = CVelmarPlacement::Origin::kKeep;
    } else {
      return fail("--origin takes plugin, model or keep, not \"" + value + "\"");
    }
  }
  // --objects changes two things at once: the reader takes names from the model, and the writer
  // starts one object per node.
  if (parser.IsSet("objects")) {
    conversion.import.names = CVelmarSketchUpReader::Options::Names::kFromModel;
    conversion.layout.objects = CVelmarObjWriter::Options::Objects::kPerNode;
  }
  if (parser.IsSet("hidden")) {
    conversion.import.hidden = CVelmarSketchUpReader::Options::Hidden::kIncluded;
  }
  if (parser.IsSet("two-sided")) {
    conversion.import.sides = CVelmarSketchUpReader::Options::Sides::kBoth;
  }
  if (parser.IsSet("edges")) {
    const std::string value = parser.GetValue("edges");
    // A bare --edges arrives with an empty value and means loose edges only; "--edges=all" means
    // every drawn edge, and any other value is refused.
    if (value.empty()) {
      conversion.import.edges = CVelmarSketchUpReader::Options::Edges::kLoose;
    } else if (value == "all") {
      conversion.import.edges = CVelmarSketchUpReader::Options::Edges::kAll;
    } else {
      return fail("--edges takes no value or =all, not \"" + value + "\"");
    }
  }
  if (parser.IsSet("no-textures")) {
    conversion.import.textures = CVelmarSketchUpReader::Options::Textures::kOmitted;
  }
  if (parser.IsSet("report")) {
    parsed.options.reportPath = parser.GetValue("report");
    // "--report=" with nothing after it is refused rather than taken as no report.
    if (parsed.options.reportPath.empty()) {
      return fail("--report needs a file name");
    }
  }
  return parsed;
}

}  // namespace Velmar
