#include "convert/CVelmarCommandLineConverter.h"

#include "convert/CVelmarCommandLineOptions.h"

#include "ConversionScene.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiny_obj_loader.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Converter = Velmar::CVelmarCommandLineConverter;

struct Outcome {
  int status;
  std::string out;
  std::string error;
};

// The test folder holds "work" (the current directory), "textures", "out" and the models.
class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.isValid());
    QDir root(m_root.path());
    for (const char* folder : {"work", "textures", "out", "models"}) {
      ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
    }
    m_model = Path(QStringLiteral("models/sample.skp"));
    WriteModelFile(m_model);
  }

  QString Path(const QString& relative) const { return QDir(m_root.path()).filePath(relative); }

  Outcome Run(QStringList arguments, Converter::Progress progress = Converter::Progress::kHidden) {
    const ScopedCurrentFolder work(Path(QStringLiteral("work")));
    Outcome outcome{};
    Velmar::CVelmarTextOutput out(outcome.out);
    Velmar::CVelmarTextOutput error(outcome.error);
    Converter converter(out, error, progress);
    std::vector<std::string> utf8{"skp2obj"};
    for (const QString& argument : arguments) {
      utf8.push_back(argument.toStdString());
    }
    outcome.status = converter.Run(utf8);
    return outcome;
  }

  QStringList Entries(const QString& relative) const {
    return QDir(Path(relative)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
  }

  QTemporaryDir m_root;
  QString m_model;
};

TEST_F(CommandLine, UsageErrorsWriteNothing) {
  struct Row {
    QStringList arguments;
    int status;
    std::string out;    // start of the standard output
    std::string error;  // part of the error output
  };
  const Row rows[] = {
      {{QStringLiteral("--help")}, 0, "Usage: skp2obj [options] INPUT.skp [OUTPUT.obj]\n", ""},
      {{QStringLiteral("-h"), QStringLiteral("model.skp")}, 0, "Usage: skp2obj", ""},
      {{QStringLiteral("--version")}, 0, "skp2obj ", ""},
      {{}, 2, "", "skp2obj: no input model given (see skp2obj --help)\n"},
      {{QStringLiteral("--frobnicate"), QStringLiteral("a.skp")}, 2, "", "frobnicate"},
      {{QStringLiteral("a.skp"), QStringLiteral("-o")}, 2, "", "skp2obj: "},
      // A second model would otherwise be taken as the output and replaced.
      {{QStringLiteral("a.skp"), QStringLiteral("b.SKP")}, 2, "", "several models need -o DIR"},
      {{QStringLiteral("a.skp"), QStringLiteral("b.obj"), QStringLiteral("c.obj")},
       2,
       "",
       "several models need -o DIR"},
      {{QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("a.skp")}, 2, "", "-j needs"},
      {{QStringLiteral("--jobs=two"), QStringLiteral("a.skp")}, 2, "", "-j needs"},
      {{QStringLiteral("--portable"), QStringLiteral("a.skp"), QStringLiteral("my model.obj")},
       2,
       "",
       "cannot hold blanks"},

      {{QStringLiteral("--format=fbx"), QStringLiteral("a.skp")}, 2, "", "--format takes"},
      {{QStringLiteral("--format=gltf"), QStringLiteral("a.skp"), QStringLiteral("a.glb")},
       2,
       "",
       "does not fit --format gltf"},
      // glTF is in metres with Y up: what contradicts it is refused, not ignored.
      {{QStringLiteral("--units=ft"), QStringLiteral("a.skp"), QStringLiteral("a.glb")},
       2,
       "",
       "glTF lengths are metres"},
      {{QStringLiteral("--scale=2"), QStringLiteral("--format=gltf"), QStringLiteral("a.skp")},
       2,
       "",
       "glTF lengths are metres"},
      {{QStringLiteral("--up=z"), QStringLiteral("a.skp"), QStringLiteral("a.GLTF")},
       2,
       "",
       "glTF is Y-up"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.join(u' ').toStdString());
    const Outcome outcome = Run(row.arguments);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out.substr(0, row.out.size()), row.out);
    if (row.out.empty()) {
      EXPECT_EQ(outcome.out, "");
    }
    if (row.error.empty()) {
      EXPECT_EQ(outcome.error, "");
    } else {
      EXPECT_NE(outcome.error.find(row.error), std::string::npos) << outcome.error;
      EXPECT_EQ(outcome.error.find('\n'), outcome.error.size() - 1) << "one line";
    }
    EXPECT_TRUE(Entries(QStringLiteral("work")).isEmpty());
  }
}

TEST_F(CommandLine, BatchConvertsTheGoodModelsAndNamesEachBadOne) {
  const QString broken = Path(QStringLiteral("models/not a model.skp"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a model");
  file.close();
  const QString missing = Path(QStringLiteral("models/missing.skp"));
  const QString second = Path(QStringLiteral("models/second.skp"));
  ASSERT_TRUE(QFile::copy(m_model, second));

  // A pipe would make the read wait for a writer that never comes.
  const QString pipe = Path(QStringLiteral("models/pipe.skp"));
  ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);

  const Outcome outcome =
      Run({QStringLiteral("-o"), Path(QStringLiteral("out")), QStringLiteral("--texture-dir"),
           Path(QStringLiteral("textures")), m_model, broken, pipe, missing, second});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(Entries(QStringLiteral("out")),
            (QStringList{QStringLiteral("sample.mtl"), QStringLiteral("sample.obj"),
                         QStringLiteral("second.mtl"), QStringLiteral("second.obj")}));
  const QStringList lines = QString::fromStdString(outcome.error).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << outcome.error;
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("skp2obj: ") + broken + QStringLiteral(": ")))
      << lines[0].toStdString();
  EXPECT_GT(lines[0].size(), (QStringLiteral("skp2obj: ") + broken + QStringLiteral(": ")).size());
  EXPECT_EQ(lines[1],
            QStringLiteral("skp2obj: %1: Could not read \"%1\": not a regular file").arg(pipe));
  EXPECT_EQ(lines[2], QStringLiteral("skp2obj: ") + missing +
                          QStringLiteral(": input File (.skp) couldn't be found"));
  // The reasons are on the error stream only: no log is left in the current directory.
  EXPECT_TRUE(Entries(QStringLiteral("work")).isEmpty());
  EXPECT_FALSE(Entries(QStringLiteral("textures")).isEmpty());
}

TEST_F(CommandLine, OutputNamesFollowTheArguments) {
  struct Row {
    QStringList arguments;
    const char* obj;  // relative to the test folder
  };
  const Row rows[] = {
      {{m_model}, "work/sample.obj"},
      {{m_model, QStringLiteral("named")}, "work/named.obj"},
      {{m_model, QStringLiteral("named.data")}, "work/named.data"},
      {{m_model, Path(QStringLiteral("out"))}, "out/sample.obj"},
      {{m_model, Path(QStringLiteral("out/made/"))}, "out/made/sample.obj"},
      {{QStringLiteral("-o"), Path(QStringLiteral("out/deeper/still")), m_model},
       "out/deeper/still/sample.obj"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.obj);
    QStringList arguments = row.arguments;
    arguments.prepend(Path(QStringLiteral("textures")));
    arguments.prepend(QStringLiteral("--texture-dir"));
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    const QString obj = Path(QString::fromLatin1(row.obj));
    EXPECT_TRUE(QFileInfo(obj).isFile()) << obj.toStdString();
    const QFileInfo info(obj);
    EXPECT_TRUE(
        QFileInfo(info.dir().filePath(info.completeBaseName() + QStringLiteral(".mtl"))).isFile());
  }
}

// The format comes from --format or the output's name; glTF files replace the OBJ and MTL.
TEST_F(CommandLine, GltfOutputsFollowTheFormat) {
  struct Row {
    QStringList arguments;
    QStringList files;  // in "out", sorted (the sample model is textured)
  };
  const QString out = Path(QStringLiteral("out"));
  const Row rows[] = {
      {{m_model, out + QStringLiteral("/named.glb")}, {QStringLiteral("named.glb")}},
      {{QStringLiteral("--units=m"), m_model, out + QStringLiteral("/named.gltf")},
       {QStringLiteral("named.bin"), QStringLiteral("named.gltf"),
        QStringLiteral("named_textures")}},
      {{QStringLiteral("--format=glb"), QStringLiteral("-o"), out, m_model},
       {QStringLiteral("sample.glb")}},
      {{QStringLiteral("--format=gltf"), m_model, out + QStringLiteral("/plain")},
       {QStringLiteral("plain.bin"), QStringLiteral("plain.gltf"),
        QStringLiteral("plain_textures")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.join(u' ').toStdString());
    ASSERT_TRUE(QDir(out).removeRecursively() && QDir().mkpath(out));
    QStringList arguments = row.arguments;
    arguments << QStringLiteral("--texture-dir") << Path(QStringLiteral("textures"))
              << QStringLiteral("--report") << Path(QStringLiteral("report.json"));
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(Entries(QStringLiteral("out")), row.files);
    const QString report = QString::fromUtf8(ReadBytes(Path(QStringLiteral("report.json"))));
    EXPECT_TRUE(report.contains(QStringLiteral("\"meshes\": "))) << report.toStdString();
  }
}

TEST_F(CommandLine, ProgressLineIsRewrittenInPlaceAndCleared) {
  const Outcome outcome = Run({QStringLiteral("--texture-dir"), Path(QStringLiteral("textures")),
                               m_model, Path(QStringLiteral("out/sample.obj"))},
                              Converter::Progress::kShown);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.error, "\rskp2obj: [1/1] sample.skp\x1b[K\r\x1b[K");
}

TEST_F(CommandLine, OutputsNeverReplaceInputs) {
  const QString objInput = Path(QStringLiteral("models/model.obj"));
  const QString mtlInput = Path(QStringLiteral("out/model.mtl"));
  const QString twin = Path(QStringLiteral("work/sample.skp"));
  for (const QString& copy : {objInput, mtlInput, twin}) {
    ASSERT_TRUE(QFile::copy(m_model, copy));
  }
  const QByteArray original = ReadBytes(m_model);
  struct Row {
    const char* name;
    QStringList arguments;
    QString reported;  // the input named in the one error line
    const char* reason;
  };
  const Row rows[] = {
      {"output is the input", {objInput, objInput}, objInput, "would replace an input"},
      {"derived MTL is an input",
       {QStringLiteral("-o"), Path(QStringLiteral("out")), mtlInput},
       mtlInput,
       "would replace an input"},
      {"two models, one output name",
       {QStringLiteral("-o"), Path(QStringLiteral("out")), m_model, twin},
       twin,
       "is also the output of"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QStringList arguments = row.arguments;
    arguments.prepend(Path(QStringLiteral("textures")));
    arguments.prepend(QStringLiteral("--texture-dir"));
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 1);
    const std::string prefix = "skp2obj: " + row.reported.toStdString() + ": ";
    EXPECT_EQ(outcome.error.substr(0, prefix.size()), prefix) << outcome.error;
    EXPECT_NE(outcome.error.find(row.reason), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.find('\n'), outcome.error.size() - 1) << "one line";
    for (const QString& copy : {objInput, mtlInput, twin}) {
      EXPECT_EQ(ReadBytes(copy), original) << copy.toStdString();
    }
  }
}

// A conversion into the folder of an earlier one replaces its image; a folder in the way of
// another image stays, and that material keeps its colour.
TEST_F(CommandLine, ImagesOfAnEarlierRunAreReplacedAndFoldersKept) {
  skp::Model model = skpsample::MakeSampleModel();
  skp::Material blocked = model.materials[0];
  blocked.name = "Blocked";
  blocked.texture->fileName = "blocked.png";
  model.materials.push_back(blocked);
  model.definitions[0].faces[0].backMaterial =
      static_cast<skp::ModelIndex>(model.materials.size() - 1);
  WriteModelFile(m_model, model);
  const QString stale =
      Path(QStringLiteral("textures/") + model.materials[0].texture->fileName.c_str());
  {
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from the run before");
  }
  ASSERT_TRUE(QDir(Path(QStringLiteral("textures"))).mkdir(QStringLiteral("blocked.png")));

  const Outcome outcome = Run({QStringLiteral("--texture-dir"), Path(QStringLiteral("textures")),
                               QStringLiteral("-o"), Path(QStringLiteral("out")), m_model});
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  QFile file(stale);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray expected(
      reinterpret_cast<const char*>(model.materials[0].texture->imageBytes.data()),
      static_cast<qsizetype>(model.materials[0].texture->imageBytes.size()));
  EXPECT_EQ(file.readAll(), expected);
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("textures/blocked.png"))).isDir());
  EXPECT_NE(outcome.error.find("blocked.png"), std::string::npos) << outcome.error;
  const QStringList mtl = ReadLines(Path(QStringLiteral("out/sample.mtl")));
  EXPECT_TRUE(mtl.filter(QStringLiteral("blocked.png")).isEmpty());
  EXPECT_EQ(mtl.filter(QStringLiteral("map_Kd")).size(), 1);
}

TEST_F(CommandLine, PortableOutputTravelsWithItsTextures) {
  skp::Model model = skpsample::MakeSampleModel();
  model.materials[0].name = "Dark Checker";
  model.materials[0].texture->fileName = "my checker.png";
  const QString input = Path(QStringLiteral("models/my model.skp"));
  WriteModelFile(input, model);

  // Without --portable the plug-in's names and absolute texture paths are kept.
  Outcome outcome = Run({QStringLiteral("--texture-dir"), Path(QStringLiteral("textures")), input,
                         Path(QStringLiteral("work/plain.obj"))});
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  const QStringList plain = ReadLines(Path(QStringLiteral("work/plain.mtl")));
  EXPECT_TRUE(plain.contains(QStringLiteral("newmtl Dark Checker")));

  outcome = Run({QStringLiteral("--portable"), QStringLiteral("--texture-dir"),
                 Path(QStringLiteral("textures")), QStringLiteral("-o"),
                 Path(QStringLiteral("out")), input});
  ASSERT_EQ(outcome.status, 0) << outcome.error;
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(Entries(QStringLiteral("out")),
            (QStringList{QStringLiteral("my_model.mtl"), QStringLiteral("my_model.obj"),
                         QStringLiteral("my_model_textures")}));
  const QStringList mtl = ReadLines(Path(QStringLiteral("out/my_model.mtl")));
  EXPECT_TRUE(mtl.contains(QStringLiteral("newmtl Dark_Checker")));
  const QStringList obj = ReadLines(Path(QStringLiteral("out/my_model.obj")));
  EXPECT_EQ(obj.value(1), QStringLiteral("mtllib my_model.mtl"));
  for (const QString& line : mtl + obj) {
    if (line.startsWith(QStringLiteral("newmtl ")) || line.startsWith(QStringLiteral("usemtl ")) ||
        line.startsWith(QStringLiteral("map_Kd "))) {
      EXPECT_FALSE(line.mid(7).contains(u' ')) << line.toStdString();
    }
  }

  // Moved elsewhere, the model still finds its textures.
  const QString moved = Path(QStringLiteral("moved"));
  ASSERT_TRUE(QDir().rename(Path(QStringLiteral("out")), moved));
  tinyobj::ObjReaderConfig config;
  config.mtl_search_path = moved.toStdString();
  tinyobj::ObjReader reader;
  ASSERT_TRUE(reader.ParseFromFile(
      QDir(moved).filePath(QStringLiteral("my_model.obj")).toStdString(), config))
      << reader.Error();
  int textured = 0;
  for (const tinyobj::material_t& material : reader.GetMaterials()) {
    EXPECT_EQ(material.name.find(' '), std::string::npos);
    if (!material.diffuse_texname.empty()) {
      ++textured;
      EXPECT_FALSE(QFileInfo(material.diffuse_texname.c_str()).isAbsolute());
      EXPECT_TRUE(QFileInfo(QDir(moved).filePath(QString::fromStdString(material.diffuse_texname)))
                      .isFile())
          << material.diffuse_texname;
    }
  }
  EXPECT_EQ(textured, 1);
  EXPECT_FALSE(reader.GetShapes().empty());
}

}  // namespace

namespace {

// The names of every entry of the help's option list ("-o", "--output-dir", "--edges").
std::set<std::string> OptionNamesInHelp(const std::string& help) {
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  -")) {
      continue;
    }
    // The synopsis ends where the two blanks before the help start, or with the line.
    std::istringstream synopsis(line.substr(2, line.find("  ", 2) - 2));
    for (std::string word; synopsis >> word;) {
      if (word.starts_with('-')) {
        names.insert(word.substr(0, word.find_first_of(",[=")));
      }
    }
  }
  return names;
}

std::string Spelt(const std::string& name) {
  return (name.size() == 1 ? "-" : "--") + name;
}

TEST(CommandLineHelp, ListsExactlyTheOptionsTheCommandLineAccepts) {
  std::set<std::string> declared;
  for (const Velmar::CVelmarCommandLineOption& option : Velmar::CommandLineOptions()) {
    for (const std::string& name : option.syntax.names) {
      declared.insert(Spelt(name));
    }
  }
  // Every name the help shows is accepted by the real command line, and no other.
  const std::string help = Converter::HelpText();
  EXPECT_EQ(OptionNamesInHelp(help), declared);
  for (const Velmar::CVelmarCommandLineOption& option : Velmar::CommandLineOptions()) {
    for (const std::string& name : option.syntax.names) {
      SCOPED_TRACE(name);
      std::vector<std::string> arguments{"skp2obj", Spelt(name)};
      if (!option.syntax.valueName.empty() && !option.syntax.isValueOptional) {
        arguments.push_back("1");
      }
      arguments.push_back("--help");
      std::string out;
      std::string error;
      Velmar::CVelmarTextOutput outText(out);
      Velmar::CVelmarTextOutput errorText(error);
      EXPECT_EQ(Converter(outText, errorText, Converter::Progress::kHidden).Run(arguments), 0)
          << error;
      EXPECT_EQ(out, help);
    }
  }
  const Velmar::CVelmarParsedCommandLine unknown =
      Velmar::ParseCommandLine({"skp2obj", "--not-an-option"});
  EXPECT_EQ(unknown.error, "Unknown option 'not-an-option'.");
  // The entries fit a terminal of 80 columns.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
  }
}

}  // namespace
