#include "app/CVelmarPluginAboutDlg.h"

#include "app/VelmarProduct.h"

#include <QDesktopServices>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Receives what the dialog asks the system browser to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }
};

TEST(CVelmarPluginAboutDlg, FormProperties) {
  Velmar::CVelmarPluginAboutDlg dialog(nullptr);
  EXPECT_EQ(dialog.objectName(), QStringLiteral("CVelmarPluginAboutDlgClass"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(dialog.size(), QSize(355, 252));
  EXPECT_EQ(dialog.parentWidget(), nullptr);
  EXPECT_FALSE(dialog.windowIcon().isNull());
  EXPECT_TRUE(dialog.windowIcon().availableSizes().contains(QSize(64, 64)));
  EXPECT_NE(dialog.findChild<QPushButton*>(QStringLiteral("OK_pushButton")), nullptr);
}

TEST(CVelmarPluginAboutDlg, LinkOpensTheMakersSiteInTheBrowser) {
  Velmar::CVelmarPluginAboutDlg dialog(nullptr);
  auto* link = dialog.findChild<QLabel*>(QStringLiteral("label_5"));
  ASSERT_NE(link, nullptr);
  const QRegularExpressionMatch href =
      QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(link->text());
  ASSERT_TRUE(href.hasMatch()) << link->text().toStdString();
  EXPECT_FALSE(link->openExternalLinks());

  const QUrl site(QString::fromUtf8(Velmar::kMakerWebSite));
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler(site.scheme(), &recorder, "Open");
  emit link->linkActivated(href.captured(1));
  QDesktopServices::unsetUrlHandler(site.scheme());
  EXPECT_EQ(recorder.opened, std::vector<QUrl>{site});
}

}  // namespace

#include "CVelmarPluginAboutDlgTest.moc"
