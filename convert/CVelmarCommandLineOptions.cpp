#include "convert/CVelmarCommandLineOptions.h"

#include "export/CVelmarObjPaths.h"
#include "export/ObjNumberFormat.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace Velmar {

namespace {

using Settings = CVelmarCommandLineSettings;
using ReaderOptions = CVelmarSketchUpReader::Options;

struct Unit {
  const char* name;
  double perInch;
};

// Exact by definition of the inch (25.4 mm).
constexpr Unit kUnits[] = {
    {"in", 1.0}, {"ft", 1.0 / 12.0}, {"mm", 25.4}, {"cm", 2.54}, {"m", 0.0254},
};

// Help lines are at most this long; the help of an option starts in column kHelpColumn.
constexpr std::size_t kLineWidth = 79;
constexpr std::size_t kHelpColumn = 25;

const CVelmarCommandLineOption kOptions[] = {
    {{{"o", "output-dir"}, "DIR"},
     "write each INPUT as DIR/NAME.obj (DIR is created when missing); without it, OUTPUT "
     "defaults to NAME.obj in the current directory; an OUTPUT that is a folder (or ends in "
     "\"/\") receives NAME.obj, and \".obj\" is appended to an OUTPUT without extension",
     [](const std::string& value, Settings& settings) {
       settings.outputFolder = value;
       return std::string();
     }},
    {{{"texture-dir"}, "DIR"},
     "where the texture images are written (default: the system temporary folder, as the "
     "plug-in)",
     [](const std::string& value, Settings& settings) {
       settings.textureFolder = value;
       return std::string();
     }},
    {{{"portable"}, ""},
     "copy the textures into NAME_textures/ beside each OBJ and refer to them by relative "
     "paths; material and file names get no spaces",
     [](const std::string&, Settings& settings) {
       settings.isPortable = true;
       return std::string();
     }},
    {{{"format"}, "FORMAT"},
     "obj (default), gltf or glb: glTF 2.0 as a .gltf file with NAME.bin and the images in "
     "NAME_textures/ beside it, or as one binary .glb file that holds them; an OUTPUT ending in "
     ".gltf or .glb chooses it too. glTF keeps groups and components as nodes (one mesh per "
     "component, shared by its placements), the materials as PBR materials and the saved camera; "
     "it is in metres with Y up, so --units other than m, --scale and --up z do not apply (they "
     "are refused) and --objects is implied; with --two-sided the materials are one-sided and "
     "the backs faces of their own",
     [](const std::string& value, Settings& settings) {
       using Format = CVelmarConversionOptions::Format;
       if (value == "obj") {
         settings.format = Format::kObj;
       } else if (value == "gltf") {
         settings.format = Format::kGltf;
       } else if (value == "glb") {
         settings.format = Format::kGlb;
       } else {
         return "--format takes obj, gltf or glb, not \"" + value + "\"";
       }
       return std::string();
     }},
    {{{"j", "jobs"}, "N"},
     "convert up to N models at once, each in a process of its own (default: one per "
     "processor); the output is the same as one at a time",
     [](const std::string& value, Settings& settings) {
       int count = 0;
       if (!ParseDecimal(value, count) || count < 1) {
         return "-j needs a number of models above 0, not \"" + value + "\"";
       }
       settings.jobCount = count;
       return std::string();
     }},
    {{{"units"}, "UNIT"},
     "the output's length unit: in, ft, mm, cm or m (default: the plug-in's scale, 0.1 per "
     "inch)",
     [](const std::string& value, Settings& settings) {
       for (const Unit& unit : kUnits) {
         if (value == unit.name) {
           settings.conversion.placement.scale = unit.perInch;
           return std::string();
         }
       }
       return "--units takes in, ft, mm, cm or m, not \"" + value + "\"";
     }},
    {{{"scale"}, "F"},
     "multiply the model's inches by F instead (not with --units)",
     [](const std::string& value, Settings& settings) {
       double factor = 0.0;
       if (!ParseDecimal(value, factor) || !std::isfinite(factor) || factor <= 0.0) {
         return "--scale takes a positive number, not \"" + value + "\"";
       }
       settings.conversion.placement.scale = factor;
       return std::string();
     }},
    {{{"up"}, "AXIS"},
     "y (default): SketchUp's Z axis becomes Y and its Y axis -Z; z: the axes stay as drawn in "
     "SketchUp",
     [](const std::string& value, Settings& settings) {
       if (value == "y") {
         settings.conversion.placement.up = CVelmarPlacement::UpAxis::kY;
       } else if (value == "z") {
         settings.conversion.placement.up = CVelmarPlacement::UpAxis::kZ;
       } else {
         return "--up takes y or z, not \"" + value + "\"";
       }
       return std::string();
     }},
    {{{"origin"}, "WHERE"},
     "plugin (default): the centre of the box around the model and its saved camera goes to "
     "0,0,0; model: the centre of the box around the geometry only; keep: SketchUp's own "
     "origin stays the origin",
     [](const std::string& value, Settings& settings) {
       CVelmarPlacement::Origin& origin = settings.conversion.placement.origin;
       if (value == "plugin") {
         origin = CVelmarPlacement::Origin::kPlugin;
       } else if (value == "model") {
         origin = CVelmarPlacement::Origin::kModel;
       } else if (value == "keep") {
         origin = CVelmarPlacement::Origin::kKeep;
       } else {
         return "--origin takes plugin, model or keep, not \"" + value + "\"";
       }
       return std::string();
     }},
    {{{"objects"}, ""},
     "one object (\"o NAME\") per group and component instance, named after it, else after its "
     "component (a group: \"Group\"); blanks are written as \"_\", and \"_2\", \"_3\" make "
     "names unique; the loose faces of the model are one object named after the file",
     [](const std::string&, Settings& settings) {
       settings.conversion.import.names = ReaderOptions::Names::kFromModel;
       settings.conversion.layout.objects = CVelmarObjWriter::Options::Objects::kPerNode;
       return std::string();
     }},
    {{{"hidden"}, ""},
     "also write hidden faces, groups and instances, and those on hidden tags",
     [](const std::string&, Settings& settings) {
       settings.conversion.import.hidden = ReaderOptions::Hidden::kIncluded;
       return std::string();
     }},
    {{{"two-sided"}, ""},
     "write each face twice: the front, and the back side with the back material and the "
     "reversed winding",
     [](const std::string&, Settings& settings) {
       settings.conversion.import.sides = ReaderOptions::Sides::kBoth;
       return std::string();
     }},
    {{{"edges"}, "all", true},
     "also write the edges that bound no face and are drawn (neither hidden, soft nor on a "
     "hidden tag) as line elements (\"l\"); with =all every drawn edge, those of faces too, and "
     "with --hidden also hidden and soft edges",
     [](const std::string& value, Settings& settings) {
       if (value.empty()) {
         settings.conversion.import.edges = ReaderOptions::Edges::kLoose;
       } else if (value == "all") {
         settings.conversion.import.edges = ReaderOptions::Edges::kAll;
       } else {
         return "--edges takes no value or =all, not \"" + value + "\"";
       }
       return std::string();
     }},
    {{{"smooth"}, ""},
     "shade faces joined by smooth edges as one surface, as SketchUp does: each corner's normal "
     "is the average of those of the faces meeting there across smooth edges",
     [](const std::string&, Settings& settings) {
       settings.conversion.import.normals = ReaderOptions::Normals::kSmooth;
       return std::string();
     }},
    {{{"precision"}, "N"},
     "significant digits of positions, normals and texture coordinates, 1 to 17 (default: the "
     "plug-in's 6; a warning says when 6 leave 1 % or more of the triangles without area)",
     [](const std::string& value, Settings& settings) {
       int digits = 0;
       if (!ParseDecimal(value, digits) || digits < 1 || digits > kObjMaxPrecision) {
         return "--precision takes a number of digits from 1 to 17, not \"" + value + "\"";
       }
       settings.conversion.layout.precision = digits;
       return std::string();
     }},
    {{{"no-textures"}, ""},
     "write no texture images and no map_Kd lines (materials keep their colours)",
     [](const std::string&, Settings& settings) {
       settings.conversion.import.textures = ReaderOptions::Textures::kOmitted;
       return std::string();
     }},
    {{{"max-triangles"}, "N"},
     "refuse, before expanding it, a model that expands to more than N triangles (default: "
     "2500000), each placement of a group or component counting as 10 more",
     [](const std::string& value, Settings& settings) {
       std::int64_t limit = 0;
       if (!ParseDecimal(value, limit) || limit < 1) {
         return "--max-triangles takes a number above 0, not \"" + value + "\"";
       }
       settings.conversion.import.maxTriangles = limit;
       return std::string();
     }},
    {{{"report"}, "FILE"},
     "write a JSON report: one object per model with the input, its version and container, "
     "the format and the files written, counts of SketchUp faces and of the triangles, lines, "
     "vertices, materials, textures and objects written (for glTF also of the nodes, the "
     "distinct meshes and the nodes that show one), warnings, the error of a failed model and "
     "the seconds taken; written also when models fail",
     [](const std::string& value, Settings& settings) {
       if (value.empty()) {
         return std::string("--report needs a file name");
       }
       settings.reportPath = value;
       return std::string();
     }},
    {{{"h", "help"}, ""},
     "show this text",
     [](const std::string&, Settings& settings) {
       settings.isHelpAsked = true;
       return std::string();
     }},
    {{{"v", "version"}, ""},
     "show the version",
     [](const std::string&, Settings& settings) {
       settings.isVersionAsked = true;
       return std::string();
     }},
};

// "-o, --output-dir DIR", "--edges[=all]".
std::string Synopsis(const CVelmarCommandLineParser::Option& syntax) {
  std::string text;
  for (const std::string& name : syntax.names) {
    text += (text.empty() ? "" : ", ") + std::string(name.size() == 1 ? "-" : "--") + name;
  }
  if (!syntax.valueName.empty()) {
    text += syntax.isValueOptional ? "[=" + syntax.valueName + "]" : " " + syntax.valueName;
  }
  return text;
}

// The help of one option: its synopsis, then its text wrapped in the help column.
std::string HelpEntry(const CVelmarCommandLineOption& option) {
  std::string entry = "  " + Synopsis(option.syntax);
  std::string line;
  if (entry.size() + 1 > kHelpColumn) {
    entry += '\n';
  } else {
    line = entry;
    entry.clear();
  }
  std::string_view words = option.help;
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    if (line.size() > kHelpColumn && line.size() + 1 + word.size() > kLineWidth) {
      entry += line + '\n';
      line.clear();
    }
    if (line.size() <= kHelpColumn) {
      line.resize(kHelpColumn, ' ');
    } else {
      line += ' ';
    }
    line += word;
  }
  return entry + line + '\n';
}

}  // namespace

std::span<const CVelmarCommandLineOption> CommandLineOptions() {
  return kOptions;
}

std::string CommandLineOptionsHelp() {
  std::string help;
  for (const CVelmarCommandLineOption& option : kOptions) {
    help += HelpEntry(option);
  }
  return help;
}

CVelmarParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CVelmarCommandLineParser parser;
  for (const CVelmarCommandLineOption& option : kOptions) {
    parser.AddOption(option.syntax);
  }
  CVelmarParsedCommandLine parsed;
  if (!parser.Parse(arguments)) {
    parsed.error = parser.GetErrorText();
    return parsed;
  }
  parsed.positional = parser.GetPositionalArguments();
  for (const CVelmarCommandLineOption& option : kOptions) {
    const std::string& name = option.syntax.names.back();
    if (parser.IsSet(name)) {
      std::string error = option.apply(parser.GetValue(name), parsed.settings);
      if (parsed.error.empty()) {
        parsed.error = std::move(error);
      }
    }
  }
  if (parsed.error.empty() && parser.IsSet("units") && parser.IsSet("scale")) {
    parsed.error = "--units and --scale exclude each other";
  }
  if (parsed.error.empty()) {
    // Only an output that names a file tells the format.
    std::string named;
    std::error_code error;
    if (!parsed.settings.outputFolder && parsed.positional.size() == 2 &&
        !parsed.positional[1].ends_with('/') &&
        !std::filesystem::is_directory(std::filesystem::path(parsed.positional[1]), error)) {
      named = parsed.positional[1];
    }
    parsed.error = SettleFormat(parsed.settings, named);
  }
  if (parsed.settings.isHelpAsked || parsed.settings.isVersionAsked) {
    parsed.error.clear();
  }
  return parsed;
}

const char* FormatExtension(CVelmarConversionOptions::Format format) {
  switch (format) {
    case CVelmarConversionOptions::Format::kGltf:
      return ".gltf";
    case CVelmarConversionOptions::Format::kGlb:
      return ".glb";
    case CVelmarConversionOptions::Format::kObj:
      break;
  }
  return ".obj";
}

std::string MainOutputFile(const std::string& output, CVelmarConversionOptions::Format format) {
  if (format == CVelmarConversionOptions::Format::kObj) {
    return CVelmarObjPaths::FromOutputPath(CVelmarString(output)).obj.ToNarrow();
  }
  std::filesystem::path path(output);
  if (!path.has_extension()) {
    path += FormatExtension(format);
  }
  return path.string();
}

std::string SettleFormat(CVelmarCommandLineSettings& settings, const std::string& output) {
  using Format = CVelmarConversionOptions::Format;
  std::string extension;
  if (const std::size_t dot = output.find_last_of('.');
      dot != std::string::npos && output.find_first_of("/\\", dot) == std::string::npos) {
    extension = output.substr(dot);
    for (char& c : extension) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  const std::optional<Format> named = extension == ".gltf"  ? std::optional(Format::kGltf)
                                      : extension == ".glb" ? std::optional(Format::kGlb)
                                                            : std::nullopt;
  if (settings.format && named && *settings.format != *named) {
    return "the output \"" + output + "\" does not fit --format " +
           std::string(FormatExtension(*settings.format) + 1);
  }
  CVelmarConversionOptions& options = settings.conversion;
  options.format = settings.format.value_or(named.value_or(Format::kObj));
  if (options.format == Format::kObj) {
    return {};
  }
  const std::string name = FormatExtension(options.format) + 1;
  constexpr double kMetresPerInch = 0.0254;
  if (options.placement.scale && std::abs(*options.placement.scale - kMetresPerInch) > 1e-15) {
    return "glTF lengths are metres: --units other than m and --scale do not apply to " + name;
  }
  if (options.placement.up == CVelmarPlacement::UpAxis::kZ) {
    return "glTF is Y-up: --up z does not apply to " + name;
  }
  options.placement.scale = kMetresPerInch;
  options.import.names = ReaderOptions::Names::kFromModel;
  options.gltf.container = options.format == Format::kGlb
                               ? CVelmarGltfWriter::Options::Container::kBinary
                               : CVelmarGltfWriter::Options::Container::kSeparate;
  options.gltf.sides = options.import.sides == ReaderOptions::Sides::kBoth
                           ? CVelmarGltfWriter::Options::Sides::kBackCopies
                           : CVelmarGltfWriter::Options::Sides::kDoubleSided;
  return {};
}

}  // namespace Velmar
