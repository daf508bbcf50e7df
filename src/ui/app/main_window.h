#pragma once

#include <QMainWindow>

namespace pq {

// The application's one top-level window.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 800;
  static constexpr int kMinimumWidth = 960;
  static constexpr int kMinimumHeight = 640;

  explicit MainWindow(QWidget *parent = nullptr);
};

}  // namespace pq
