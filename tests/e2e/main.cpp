#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // The converter program is run through QProcess, which wants an application object.
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
