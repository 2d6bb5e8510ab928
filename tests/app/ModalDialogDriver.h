#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// Acts on the modal dialogs that code under test opens, one step per dialog in
// the order they appear. A 10 ms timer polls for the active modal widget, so
// the steps run inside the dialog's own event loop. A dialog that is still open
// long after its step ran, or one no step was written for, is a test failure
// and gets rejected so that a broken test fails instead of hanging.
class ModalDialogDriver : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;

  explicit ModalDialogDriver(std::vector<Step> steps) : m_steps(std::move(steps)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start();
  }

  // Window titles of the modal dialogs seen so far, in order.
  const QStringList& SeenTitles() const { return m_seenTitles; }

 private:
  static constexpr int kWatchdogTicks = 1000;  // 10 s at 10 ms

  void Poll() {
    QWidget* active = QApplication::activeModalWidget();
    if (active == nullptr) {
      return;
    }
    if (active != m_current.data()) {
      m_current = active;
      m_ticksOpen = 0;
      // A dialog that is shown again after it finished counts as a new one.
      if (auto* dialog = qobject_cast<QDialog*>(active)) {
        QObject::connect(dialog, &QDialog::finished, this, &ModalDialogDriver::Forget,
                         Qt::UniqueConnection);
      }
      m_seenTitles.append(active->windowTitle());
      if (m_next < m_steps.size()) {
        m_steps[m_next++](active);
      } else {
        ADD_FAILURE() << "unexpected modal dialog \"" << active->windowTitle().toStdString()
                      << "\"";
        Close(active);
      }
      return;
    }
    if (++m_ticksOpen == kWatchdogTicks) {
      ADD_FAILURE() << "dialog \"" << active->windowTitle().toStdString()
                    << "\" still open; closed by the watchdog";
      Close(active);
    }
  }

  void Forget() { m_current = nullptr; }

  static void Close(QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
      dialog->reject();
    } else {
      widget->close();
    }
  }

  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  QPointer<QWidget> m_current;
  int m_ticksOpen = 0;
  QStringList m_seenTitles;
  QTimer m_timer;
};

// A step for ModalDialogDriver: types `path` into the open-file dialog and accepts it, or
// cancels the dialog when `path` is empty.
inline std::function<void(QWidget*)> ChooseInFileDialog(const QString& path) {
  return [path](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();  // public in QDialog
  };
}
