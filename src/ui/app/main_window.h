#pragma once

#include <QMainWindow>
#include <QPointer>

class QStackedWidget;
class QVBoxLayout;

namespace pq {

// The application's one top-level window; the router shows its screens in
// screens(). Its title names what is on screen: the topmost open overlay page
// (broadcasts, a video) or else the screen shown, by its own windowTitle
// followed by " — Pelloq", or the product name alone when it has none.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 800;
  static constexpr int kMinimumWidth = 960;
  static constexpr int kMinimumHeight = 640;

  explicit MainWindow(QWidget *parent = nullptr);

  QStackedWidget *screens() const { return _screens; }
  // A thin bar over every screen (the connection line); the window owns it.
  void setTopBar(QWidget *bar);
  bool firstFramePainted() const { return _firstFramePainted; }

  // "SCREEN — Pelloq", or "Pelloq" for an empty screen title.
  static QString titleFor(const QString &screenTitle);

 Q_SIGNALS:
  // Once, after the window's first paint has been handed to the platform.
  void firstFrameShown();

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _followScreen(int index);
  void _updateTitle();
  QWidget *_topOverlay() const;

  QStackedWidget *_screens;
  QVBoxLayout *_column;
  QPointer<QWidget> _shownScreen;
  bool _firstFramePainted = false;
};

}  // namespace pq
