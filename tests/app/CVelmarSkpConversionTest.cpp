#include "convert/CVelmarSkpConversion.h"

#include "app/CVelmarPluginSketchup.h"
#include "convert/CVelmarCommandLineConverter.h"

#include "ModalDialogDriver.h"
#include "RecordingPlugin.h"
#include "tests/convert/ConversionScene.h"
#include "tests/convert/QtPrinters.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "scene/cameras/CVelmarCamera.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Velmar::CVelmar3DVertex;
using Velmar::CVelmarDocument;
using Velmar::CVelmarSkpConversion;
using Velmar::CVelmarString;

using Point = std::array<double, 3>;

// A document holding one root 3D object whose mesh is the triangle `corners`.
CVelmarDocument* TriangleDocument(const std::array<Point, 3>& points) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  Velmar::CVelmarVerticiesTable* positions = Velmar::CreateVerticiesTable(document);
  for (const Point& p : points) {
    positions->Add(p[0], p[1], p[2]);
  }
  Velmar::CVelmarGeometry* geometry = Velmar::CreateGeometry(document);
  geometry->SetVerticiesTable(positions);
  Velmar::CVelmarPolygonsTable* polygons = Velmar::CreatePolygonsTable(document);
  const std::int32_t corners[] = {0, 1, 2};
  polygons->AddPolygonFromList(corners, 3, 0, 0, 0);
  geometry->SetPolygonsTable(polygons);
  Velmar::Create3DObject(document)->SetGeometry(geometry);
  return document;
}

Point Map(const Velmar::CVelmarMatrix& matrix, const Point& p) {
  CVelmar3DVertex vertex(p[0], p[1], p[2]);
  vertex.TransformPoint(matrix);
  return {vertex.GetX(), vertex.GetY(), vertex.GetZ()};
}

TEST(CVelmarSkpConversionReorientation, CentresTurnsZUpToYUpAndScales) {
  struct Probe {
    Point point;
    Point expected;
  };
  struct Row {
    const char* name;
    std::function<CVelmarDocument*()> makeDocument;
    std::vector<Probe> probes;
    double tolerance;
  };
  const Row rows[] = {
      {"geometry box centred at (5, 10, 15)",
       [] {
         return TriangleDocument({{{0, 0, 0}, {10, 20, 30}, {10, 0, 30}}});
       },
       {{{5, 10, 15}, {0, 0, 0}},
        {{5, 10, 16}, {0, 0.1, 0}},
        {{5, 11, 15}, {0, 0, -0.1}},
        {{6, 10, 15}, {0.1, 0, 0}},
        {{0, 0, 0}, {-0.5, -1.5, 1}}},
       1e-12},
      // The empty box has no centre: only the rotation and the scale apply.
      {"empty document",
       [] { return CVelmarDocument::Create(true); },
       {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 0.1, 0}}, {{1, 2, 3}, {0.1, 0.3, -0.2}}},
       1e-12},
      // The camera's small box around its eye at x = 100 takes part in the centre.
      {"camera beside the geometry",
       [] {
         CVelmarDocument* document = TriangleDocument({{{0, -1, -1}, {10, 1, 1}, {0, 1, -1}}});
         Velmar::CVelmarCamera* camera = Velmar::CreateCamera(document);
         Velmar::CVelmarTransform* place = Velmar::CreateTransform(document);
         place->SetMatrix(Velmar::Translation(100, 0, 0));
         camera->SetTransform(place);
         return document;
       },
       {{{50, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {-5, 0, 0}}},
       1e-3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarDocument* document = row.makeDocument();
    const Velmar::CVelmarMatrix matrix = CVelmarSkpConversion::ReorientationMatrix(document);
    for (const Probe& probe : row.probes) {
      const Point mapped = Map(matrix, probe.point);
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(mapped[axis], probe.expected[axis], row.tolerance)
            << "point (" << probe.point[0] << ", " << probe.point[1] << ", " << probe.point[2]
            << "), axis " << axis;
      }
    }
  }
}

TEST(CVelmarSkpConversionReorientation, ExportWritesThroughANewTransformEntity) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  CVelmarDocument* document = TriangleDocument({{{0, 0, 0}, {10, 20, 30}, {10, 0, 30}}});
  const int transforms = document->GetEntityCount(Velmar::kKindTransform);
  const QString path = QDir(folder.path()).filePath(QStringLiteral("triangle.obj"));
  ASSERT_TRUE(CVelmarSkpConversion::Export(document, CVelmarString(path)).figures);

  ASSERT_EQ(document->GetEntityCount(Velmar::kKindTransform), transforms + 1);
  auto* added = dynamic_cast<Velmar::CVelmarTransform*>(
      document->GetEntity(Velmar::kKindTransform, transforms));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetMatrix(), CVelmarSkpConversion::ReorientationMatrix(document));
  const QStringList lines = ReadLines(path);
  QStringList positions;
  for (const QString& line : lines) {
    if (line.startsWith(QStringLiteral("v "))) {
      positions.append(line);
    }
  }
  EXPECT_EQ(positions, (QStringList{QStringLiteral("v -0.5 -1.5 1"), QStringLiteral("v 0.5 1.5 -1"),
                                    QStringLiteral("v 0.5 1.5 1")}));
}

// The real plug-in, recording only what it tells the host.
class HostPlugin : public Velmar::CVelmarPluginSketchup {
 public:
  std::vector<std::pair<QString, int>> done;
  void OnConversionDone(CVelmarString path, int mode) override {
    done.emplace_back(path.ToQString(), mode);
  }
};

// Per test: a folder with the sample model, a texture folder standing in for the system's
// temporary folder, and an output folder; the current directory is the work folder.
class ConversionWorkflow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.isValid());
    QDir root(m_root.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("textures")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("out")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("work")));
    m_model = root.filePath(QStringLiteral("sample.skp"));
    WriteModelFile(m_model);
  }

  QString Path(const QString& relative) const { return QDir(m_root.path()).filePath(relative); }

  QTemporaryDir m_root;
  QString m_model;
};

TEST_F(ConversionWorkflow, ChosenModelIsWrittenAsObjMtlAndTextures) {
  struct Row {
    const char* mode;
    const char* output;  // relative to the output folder, as given on the command line
    const char* objFile;
    const char* mtlFile;
    int flag;
  };
  const Row rows[] = {
      {"0", "model.obj", "model.obj", "model.mtl", 0},
      {"1", "scene", "scene.obj", "scene.mtl", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    const ScopedTemporaryFolder textures(Path(QStringLiteral("textures")));
    const ScopedCurrentFolder work(Path(QStringLiteral("work")));
    const std::string output = Path(QStringLiteral("out/")).toStdString() + row.output;
    HostPlugin plugin;
    ModalDialogDriver driver({ChooseInFileDialog(m_model)});
    Arguments arguments({"velmar", row.mode, output});
    EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), 0);
    ASSERT_EQ(plugin.done.size(), 1u);
    EXPECT_EQ(plugin.done[0].first, QString::fromStdString(output));
    EXPECT_EQ(plugin.done[0].second, row.flag);

    const QStringList obj = ReadLines(Path(QStringLiteral("out/")) + row.objFile);
    ASSERT_GE(obj.size(), 2);
    EXPECT_EQ(obj[0], QStringLiteral("# Generated By Corvane"));
    EXPECT_EQ(obj[1], QStringLiteral("mtllib ") + row.mtlFile);
    // The box (6 faces) and two placed plates with a hole (a front and a back side each).
    EXPECT_GT(CountPrefixed(obj, QStringLiteral("f ")), 6);
    EXPECT_EQ(CountPrefixed(obj, QStringLiteral("v ")), CountPrefixed(obj, QStringLiteral("vn ")));
    EXPECT_GT(CountPrefixed(obj, QStringLiteral("vt ")), 0);

    const QStringList mtl = ReadLines(Path(QStringLiteral("out/")) + row.mtlFile);
    EXPECT_TRUE(mtl.contains(QStringLiteral("newmtl Checker")));
    EXPECT_TRUE(mtl.contains(QStringLiteral("newmtl Red")));
    QStringList maps;
    for (const QString& line : mtl) {
      if (line.startsWith(QStringLiteral("map_Kd "))) {
        maps.append(line.mid(7));
      }
    }
    ASSERT_EQ(maps.size(), 1);
    const QFileInfo texture(maps[0]);
    EXPECT_TRUE(texture.isFile()) << maps[0].toStdString();
    EXPECT_EQ(texture.absolutePath(),
              QFileInfo(Path(QStringLiteral("textures"))).absoluteFilePath());
  }
}

TEST_F(ConversionWorkflow, NothingIsReportedAsConvertedWhenNothingWasWritten) {
  struct Row {
    const char* name;
    bool choose;
    QString output;
    const char* log;     // the expected "error_log.txt"; null: none
    const char* logDir;  // where it is expected, in the test folder
  };
  // An OBJ whose name a folder has taken.
  ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("blocked/model.obj")));
  const Row rows[] = {
      {"cancelled", false, Path(QStringLiteral("out/model.obj")), nullptr, "work"},
      // Mended: the host used to hear of success although no file was written.
      {"output folder missing", true, Path(QStringLiteral("out/missing/model.obj")),
       "couldn't open The Supplied .obj File for writing", "work"},
      {"output taken", true, Path(QStringLiteral("blocked/model.obj")),
       "couldn't open The Supplied .obj File for writing", "blocked"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScopedTemporaryFolder textures(Path(QStringLiteral("textures")));
    const ScopedCurrentFolder work(Path(QStringLiteral("work")));
    HostPlugin plugin;
    ModalDialogDriver driver({ChooseInFileDialog(row.choose ? m_model : QString())});
    Arguments arguments({"velmar", "0", row.output.toStdString()});
    EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), -1);
    EXPECT_EQ(driver.SeenTitles(), QStringList{QStringLiteral("Import Google Sketchup File")});
    EXPECT_TRUE(plugin.done.empty());
    EXPECT_TRUE(QDir(Path(QStringLiteral("out")))
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());
    const QString log = Path(QString::fromLatin1(row.logDir) + QStringLiteral("/error_log.txt"));
    if (row.log == nullptr) {
      EXPECT_FALSE(QFileInfo::exists(log));
    } else {
      EXPECT_EQ(ReadBytes(log), QByteArray(row.log));
    }
    QFile::remove(log);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("work/error_log.txt"))));
  }
}

TEST_F(ConversionWorkflow, CommandLineWritesTheSameFilesAsThePlugin) {
  const ScopedTemporaryFolder textures(Path(QStringLiteral("textures")));
  const ScopedCurrentFolder work(Path(QStringLiteral("work")));
  ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("plugin")));
  ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("cli")));

  HostPlugin plugin;
  ModalDialogDriver driver({ChooseInFileDialog(m_model)});
  Arguments arguments({"velmar", "0", Path(QStringLiteral("plugin/model.obj")).toStdString()});
  ASSERT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), 0);

  std::string out;
  std::string error;
  Velmar::CVelmarTextOutput outText(out);
  Velmar::CVelmarTextOutput errorText(error);
  Velmar::CVelmarCommandLineConverter converter(
      outText, errorText, Velmar::CVelmarCommandLineConverter::Progress::kHidden);
  ASSERT_EQ(converter.Run({"skp2obj", m_model.toStdString(),
                           Path(QStringLiteral("cli/model.obj")).toStdString()}),
            0)
      << error;
  EXPECT_EQ(error, "");
  for (const char* file : {"model.obj", "model.mtl"}) {
    SCOPED_TRACE(file);
    const QByteArray fromPlugin = ReadBytes(Path(QStringLiteral("plugin/")) + file);
    EXPECT_FALSE(fromPlugin.isEmpty());
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("cli/")) + file), fromPlugin);
  }
}

}  // namespace
