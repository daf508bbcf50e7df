#pragma once

#include <QLabel>
#include <QPointer>

namespace pq {

inline constexpr int kToastMs = 2000;       // every screen's messages
inline constexpr int kShellToastMs = 3000;  // the application shell's own

// A short message at the top centre of a window that goes away by itself. A
// new toast replaces the one already shown in the same window. Screens keep
// the top strip (kZoneHeight) free of controls at its centre, so a toast
// never covers what the user is filling in.
class PqToast : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kTopMargin = 8;
  static constexpr int kZoneHeight = 56;
  static constexpr int kMaxWidth = 480;
  static constexpr int kPadH = 16;
  static constexpr int kPadV = 10;

  PqToast(QWidget *window, const QString &text, int ms);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _place();
};

// Shows `text` over anchor's window for `ms` milliseconds and gives the toast
// (which deletes itself). Nothing is shown without an anchor.
QPointer<PqToast> showToast(QWidget *anchor, const QString &text, int ms = kToastMs);

}  // namespace pq
