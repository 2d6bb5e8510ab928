#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CVelmarPluginAboutDlgClass;
}

namespace Velmar {

// The modal about dialog: product icon, maker's name and address, a link to the
// maker's web site (opened in the system browser) and an OK button that closes it.
class CVelmarPluginAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // `parent` may be null.
  explicit CVelmarPluginAboutDlg(QWidget* parent);
  ~CVelmarPluginAboutDlg() override;

 private:
  std::unique_ptr<Ui::CVelmarPluginAboutDlgClass> m_ui;
};

}  // namespace Velmar
