#pragma once

#include "app/CVelmarConversionOptions.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace Velmar {

// The options of skp2obj that change what is written for each model (units, axes, origin,
// objects, hidden things, textures, sides) and the report, kept apart from the options that
// choose the files.
struct CVelmarCommandLineOptions {
  CVelmarConversionOptions conversion;
  // Where the JSON report goes; empty: no report.
  QString reportPath;

  // The options to add to the parser.
  static QList<QCommandLineOption> Declare();
  // Their lines of the help text.
  static QString HelpText();
  // The command line as the parser takes it (options with an optional value respelled).
  static QStringList Respell(const QStringList& arguments);

  struct Parsed;
  // Reads the options of Declare from a parser that has parsed the command line.
  static Parsed Read(const QCommandLineParser& parser);
};

struct CVelmarCommandLineOptions::Parsed {
  CVelmarCommandLineOptions options;
  QString error;  // empty when every value was understood
};

}  // namespace Velmar
