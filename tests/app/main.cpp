#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Dialogs run on the offscreen platform; this also covers the run at build
  // time in which the test list is discovered.
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication application(argc, argv);
  Q_INIT_RESOURCE(VelmarPlugin);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
