#include "app/CVelmarPluginAboutDlg.h"

#include "app/VelmarProduct.h"

#include "ui_CVelmarPluginAboutDlg.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace Velmar {

CVelmarPluginAboutDlg::CVelmarPluginAboutDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CVelmarPluginAboutDlgClass>()) {
  m_ui->setupUi(this);
  // The address lives in code, not in the form, so that it is kept in one place.
  const QString site = QString::fromUtf8(kMakerWebSite);
  m_ui->label_5->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(site, QUrl(site).host()));
  connect(m_ui->label_5, &QLabel::linkActivated, this,
          [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
}

CVelmarPluginAboutDlg::~CVelmarPluginAboutDlg() = default;

}  // namespace Velmar
