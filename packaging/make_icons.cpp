// Writes the application icon into DIR in the hicolor theme's layout
// (DIR/hicolor/NxN/apps/pelloq.png at each size, DIR/hicolor/scalable/apps/
// pelloq.svg), drawn by the code that draws the window icon.
//   usage: pelloq-make-icons DIR
#include "ui/widgets/pq_logo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

// The path of `name` under the theme folder, its folder made.
QString prepared(const QDir &theme, const QString &name) {
  const QString path = theme.filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  return path;
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc != 2) {
    std::fputs("usage: pelloq-make-icons DIR\n", stderr);
    return 2;
  }
  // Drawing needs a GUI application, never a screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir hicolor(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor"));
  for (const int size : pq::kPqLogoIconSizes) {
    const QString path = prepared(hicolor, QStringLiteral("%1x%1/apps/pelloq.png").arg(size));
    if (!pq::pqLogoPixmap(size).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  const QString path = prepared(hicolor, QStringLiteral("scalable/apps/pelloq.svg"));
  QFile svg(path);
  const QByteArray bytes = pq::pqLogoSvg();
  if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) || svg.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  return 0;
}
