#pragma once

#include <QMainWindow>

class QStackedWidget;

namespace pq {

// The application's one top-level window; the router shows its screens in
// screens().
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 800;
  static constexpr int kMinimumWidth = 960;
  static constexpr int kMinimumHeight = 640;

  explicit MainWindow(QWidget *parent = nullptr);

  QStackedWidget *screens() const { return _screens; }
  bool firstFramePainted() const { return _firstFramePainted; }

 Q_SIGNALS:
  // Once, after the window's first paint has been handed to the platform.
  void firstFrameShown();

 protected:
  bool event(QEvent *event) override;

 private:
  QStackedWidget *_screens;
  bool _firstFramePainted = false;
};

}  // namespace pq
