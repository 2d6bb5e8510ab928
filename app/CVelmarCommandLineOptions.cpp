#include "app/CVelmarCommandLineOptions.h"

#include <QCommandLineParser>

#include <cmath>
#include <utility>

namespace Velmar {

namespace {

struct Unit {
  const char* name;
  double perInch;
};

// Exact by definition of the inch (25.4 mm).
constexpr Unit kUnits[] = {
    {"in", 1.0}, {"ft", 1.0 / 12.0}, {"mm", 25.4}, {"cm", 2.54}, {"m", 0.0254},
};

QString Name(const char* text) {
  return QString::fromLatin1(text);
}

}  // namespace

QList<QCommandLineOption> CVelmarCommandLineOptions::Declare() {
  // Reached only through Respell.
  QCommandLineOption allEdges(Name("all-edges"), QString());
  allEdges.setFlags(QCommandLineOption::HiddenFromHelp);
  return {
      QCommandLineOption(Name("units"), QString(), Name("UNIT")),
      QCommandLineOption(Name("scale"), QString(), Name("F")),
      QCommandLineOption(Name("up"), QString(), Name("AXIS")),
      QCommandLineOption(Name("origin"), QString(), Name("WHERE")),
      QCommandLineOption(Name("objects"), QString()),
      QCommandLineOption(Name("no-textures"), QString()),
      QCommandLineOption(Name("hidden"), QString()),
      QCommandLineOption(Name("two-sided"), QString()),
      QCommandLineOption(Name("edges"), QString()),
      allEdges,
      QCommandLineOption(Name("report"), QString(), Name("FILE")),
  };
}

QStringList CVelmarCommandLineOptions::Respell(const QStringList& arguments) {
  // The parser knows no option whose value may be left out, so "--edges=all" becomes an option
  // of its own; whatever follows "--" is a file name.
  QStringList respelled = arguments;
  for (QString& argument : respelled) {
    if (argument == QLatin1String("--")) {
      break;
    }
    if (argument == QLatin1String("--edges=all")) {
      argument = QStringLiteral("--all-edges");
    }
  }
  return respelled;
}

QString CVelmarCommandLineOptions::HelpText() {
  return QStringLiteral(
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

CVelmarCommandLineOptions::Parsed CVelmarCommandLineOptions::Read(
    const QCommandLineParser& parser) {
  Parsed parsed;
  CVelmarConversionOptions& conversion = parsed.options.conversion;
  auto fail = [&parsed](QString error) {
    parsed.error = std::move(error);
    return parsed;
  };

  if (parser.isSet(Name("units")) && parser.isSet(Name("scale"))) {
    return fail(QStringLiteral("--units and --scale exclude each other"));
  }
  if (parser.isSet(Name("units"))) {
    const QString value = parser.value(Name("units"));
    for (const Unit& unit : kUnits) {
      if (value == QLatin1String(unit.name)) {
        conversion.placement.scale = unit.perInch;
      }
    }
    if (!conversion.placement.scale) {
      return fail(QStringLiteral("--units takes in, ft, mm, cm or m, not \"%1\"").arg(value));
    }
  }
  if (parser.isSet(Name("scale"))) {
    const QString value = parser.value(Name("scale"));
    bool isNumber = false;
    const double factor = value.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(factor) || factor <= 0.0) {
      return fail(QStringLiteral("--scale takes a positive number, not \"%1\"").arg(value));
    }
    conversion.placement.scale = factor;
  }
  if (parser.isSet(Name("up"))) {
    const QString value = parser.value(Name("up"));
    if (value == QLatin1String("y")) {
      conversion.placement.up = CVelmarPlacement::UpAxis::kY;
    } else if (value == QLatin1String("z")) {
      conversion.placement.up = CVelmarPlacement::UpAxis::kZ;
    } else {
      return fail(QStringLiteral("--up takes y or z, not \"%1\"").arg(value));
    }
  }
  if (parser.isSet(Name("origin"))) {
    const QString value = parser.value(Name("origin"));
    if (value == QLatin1String("plugin")) {
      conversion.placement.origin = CVelmarPlacement::Origin::kPlugin;
    } else if (value == QLatin1String("model")) {
      conversion.placement.origin = CVelmarPlacement::Origin::kModel;
    } else if (value == QLatin1String("keep")) {
      conversion.placement.origin = CVelmarPlacement::Origin::kKeep;
    } else {
      return fail(QStringLiteral("--origin takes plugin, model or keep, not \"%1\"").arg(value));
    }
  }
  if (parser.isSet(Name("objects"))) {
    conversion.import.names = CVelmarSketchUpReader::Options::Names::kFromModel;
    conversion.layout.objects = CVelmarObjWriter::Options::Objects::kPerNode;
  }
  if (parser.isSet(Name("hidden"))) {
    conversion.import.hidden = CVelmarSketchUpReader::Options::Hidden::kIncluded;
  }
  if (parser.isSet(Name("two-sided"))) {
    conversion.import.sides = CVelmarSketchUpReader::Options::Sides::kBoth;
  }
  if (parser.isSet(Name("edges"))) {
    conversion.import.edges = CVelmarSketchUpReader::Options::Edges::kLoose;
  }
  if (parser.isSet(Name("all-edges"))) {
    conversion.import.edges = CVelmarSketchUpReader::Options::Edges::kAll;
  }
  if (parser.isSet(Name("no-textures"))) {
    conversion.import.textures = CVelmarSketchUpReader::Options::Textures::kOmitted;
  }
  if (parser.isSet(Name("report"))) {
    parsed.options.reportPath = parser.value(Name("report"));
    if (parsed.options.reportPath.isEmpty()) {
      return fail(QStringLiteral("--report needs a file name"));
    }
  }
  return parsed;
}

}  // namespace Velmar
