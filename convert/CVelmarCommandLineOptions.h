#pragma once

#include "convert/CVelmarCommandLineParser.h"
#include "convert/CVelmarConversionOptions.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Velmar {

// Everything the options of skp2obj can set. A new option is one row of the table in the .cpp
// file plus its field here.
struct CVelmarCommandLineSettings {
  // What is written for each model (units, axes, origin, objects, hidden things, textures,
  // sides).
  CVelmarConversionOptions conversion;
  // Where the JSON report goes; empty: no report.
  std::string reportPath;
  // -o: every input goes into this folder, created when missing.
  std::optional<std::string> outputFolder;
  // Where the texture images are written; empty: the system temporary folder.
  std::optional<std::string> textureFolder;
  bool isPortable = false;
  // --format as given; empty: taken from the output's name, else OBJ.
  std::optional<CVelmarConversionOptions::Format> format;
  // How many models convert at once; empty: the default of the program.
  std::optional<int> jobCount;
  bool isHelpAsked = false;
  bool isVersionAsked = false;
};

// One option of skp2obj: how it is spelt, its help and what it sets.
struct CVelmarCommandLineOption {
  CVelmarCommandLineParser::Option syntax;
  // One sentence or more, without line breaks: the help text wraps it.
  const char* help;
  // Takes the value given (empty for a flag) into the settings; empty when it was understood,
  // else why not.
  std::string (*apply)(const std::string& value, CVelmarCommandLineSettings& settings);
};

// The table of every option, in the order of the help text.
std::span<const CVelmarCommandLineOption> CommandLineOptions();

// The "Options:" part of the help text: one entry per row of the table.
std::string CommandLineOptionsHelp();

struct CVelmarParsedCommandLine {
  CVelmarCommandLineSettings settings;
  std::vector<std::string> positional;
  // Empty when every option and value was understood; else the first reason. With --help or
  // --version a wrong value of another option is no error.
  std::string error;
};

// Reads a command line (arguments[0] is the program; UTF-8) into settings, and settles the
// format of the run (see SettleFormat) from --format and an OUTPUT that names a file.
CVelmarParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Settles the format of a run from --format and the output's name (empty with -o DIR or an
// output folder) and makes the conversion options fit it. Empty when they agree, else why not:
// the name and --format disagree, or an option given contradicts glTF's metres and Y-up axis.
std::string SettleFormat(CVelmarCommandLineSettings& settings, const std::string& output);

// The extension of the format's main file, with its dot.
const char* FormatExtension(CVelmarConversionOptions::Format format);

// The main file that an output path names in the format: for OBJ its ".obj" file (see
// CVelmarObjPaths), for glTF the path with the format's extension added when it has none.
std::string MainOutputFile(const std::string& output, CVelmarConversionOptions::Format format);

}  // namespace Velmar
