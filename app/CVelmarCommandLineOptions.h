#pragma once

#include "app/CVelmarConversionOptions.h"

#include "app/CVelmarCommandLineParser.h"

#include <string>
#include <vector>

namespace Velmar {

// The options of skp2obj that change what is written for each model (units, axes, origin,
// objects, hidden things, textures, sides) and the report, kept apart from the options that
// choose the files.
struct CVelmarCommandLineOptions {
  CVelmarConversionOptions conversion;
  // Where the JSON report goes; empty: no report.
  std::string reportPath;

  // The options to add to the parser.
  static std::vector<CVelmarCommandLineParser::Option> Declare();
  // Their lines of the help text.
  static std::string HelpText();

  struct Parsed;
  // Reads the options of Declare from a parser that has parsed the command line.
  static Parsed Read(const CVelmarCommandLineParser& parser);
};

struct CVelmarCommandLineOptions::Parsed {
  CVelmarCommandLineOptions options;
  std::string error;  // empty when every value was understood
};

}  // namespace Velmar
