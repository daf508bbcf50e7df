#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace pq {

// The application mark: a rounded blue tile with three candles and the
// stroke line joining their turning points. Drawn, so it is sharp at any size
// (window icon, logo).
QPixmap pqLogoPixmap(int size, qreal devicePixelRatio = 1.0);

// The sizes a desktop asks an application icon for, from a title bar to a
// launcher (the hicolor theme's folders).
inline constexpr int kPqLogoIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
// The mark at each of those sizes: the window icon.
QIcon pqLogoIcon();
// The same mark as an SVG document `size` units a side: the scalable icon
// the desktop's menu shows.
QByteArray pqLogoSvg(int size = 256);

// The mark at 64 x 64 with a soft shadow, the product name below it and the
// platform line. Takes no size: it always has the same layout.
class PqLogo : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMarkSize = 64;
  static inline const QString tagline = QStringLiteral("专业缠论技术分析平台");

  explicit PqLogo(QWidget *parent = nullptr);

  QLabel *nameLabel() const { return _name; }
  QLabel *taglineLabel() const { return _tagline; }

 private:
  QLabel *_name;
  QLabel *_tagline;
};

}  // namespace pq
