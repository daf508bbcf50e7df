#include "ui/widgets/pq_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace pq {
namespace {

// 24 x 24 shapes; "C" is replaced by the colour.
const char *shape(PqIconName name) {
  switch (name) {
    case PqIconName::back:
      return R"(<path d="M15 5 8 12l7 7" fill="none" stroke="C" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::refresh:
      return R"(<g fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M20 12a8 8 0 1 1-2.4-5.7"/><path d="M20 4v5h-5"/></g>)";
    case PqIconName::analysis:
      return R"(<g fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="3" width="18" height="18" rx="3.5"/><path d="M7 16.5l3.2-4 2.8 2.3L17 9"/><path d="M14.5 9H17v2.5"/></g><circle cx="18.6" cy="4.6" r="1.6" fill="C"/>)";
    case PqIconName::bolt:
      return R"(<path d="M13.5 2 4.5 13.5H11L10 22l9.5-12.5H13z" fill="C"/>)";
    case PqIconName::error:
      return R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 7v6.2" stroke="C" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="16.6" r="1.3" fill="C"/>)";
    case PqIconName::badge:
      return R"(<path d="M12 2.5 19.5 5.8v5.6c0 4.6-3.1 8.4-7.5 10.1-4.4-1.7-7.5-5.5-7.5-10.1V5.8z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><path d="m8.6 12 2.4 2.4 4.6-4.8" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::chat:
      return R"(<path d="M5 4.5h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H10l-4.5 3.5V17.5H5a2 2 0 0 1-2-2v-9a2 2 0 0 1 2-2z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/><circle cx="8" cy="11" r="1.2" fill="C"/><circle cx="12" cy="11" r="1.2" fill="C"/><circle cx="16" cy="11" r="1.2" fill="C"/>)";
    case PqIconName::supportAgent:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"><path d="M5 13v-1.5a7 7 0 0 1 14 0V13"/><path d="M19 17.5c0 2-2 3-4.5 3H13"/></g><rect x="3.5" y="12" width="4" height="6" rx="1.6" fill="C"/><rect x="16.5" y="12" width="4" height="6" rx="1.6" fill="C"/><circle cx="12" cy="11.5" r="2.6" fill="C"/>)";
    case PqIconName::person:
      return R"(<circle cx="12" cy="8.2" r="4" fill="C"/><path d="M4.5 20.5c.6-4 3.7-6.5 7.5-6.5s6.9 2.5 7.5 6.5z" fill="C"/>)";
    case PqIconName::picture:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"><rect x="3" y="4.5" width="18" height="15" rx="2.5"/><path d="m3.5 17 5-5 4 4 2.5-2.5 5 4.5"/></g><circle cx="15.8" cy="9" r="1.7" fill="C"/>)";
    case PqIconName::brokenPicture:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"><path d="M13 4.5h6a2 2 0 0 1 2 2v4.5l-3 2-3-2.5"/><path d="M11 19.5H5a2 2 0 0 1-2-2v-11a2 2 0 0 1 2-2h5l-1.5 4 3 2.5-2 3z"/><path d="M21 14v3.5a2 2 0 0 1-2 2h-4.5"/></g>)";
    case PqIconName::send:
      return R"(<path d="M3.5 11.2 20.5 3.5l-4.7 17-4.4-6.6z" fill="C"/><path d="m11.4 13.9 9.1-10.4" stroke="white" stroke-opacity=".55" stroke-width="1.2"/>)";
    case PqIconName::close:
      return R"(<path d="M7 7l10 10M17 7 7 17" stroke="C" stroke-width="2.2" stroke-linecap="round"/>)";
    case PqIconName::bell:
      return R"(<path d="M6 16v-5c0-3.4 2.3-6 6-6s6 2.6 6 6v5l2 2H4z" fill="C"/><circle cx="12" cy="4.2" r="1.5" fill="C"/><path d="M9.8 19.2a2.2 2.2 0 0 0 4.4 0z" fill="C"/>)";
    case PqIconName::sweep:
      return R"(<g fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M17.5 3 13.5 11"/><path d="M8.5 11h10l1.5 9.5H4.5z"/><path d="M9.8 15 9 20.5M13.3 15l-.8 5.5M16.8 15l-.8 5.5"/></g>)";
    case PqIconName::checkCircle:
      return R"(<circle cx="12" cy="12" r="10" fill="C"/><path d="m7.5 12.3 3.1 3.1 6.1-6.2" fill="none" stroke="white" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case PqIconName::circle:
      return R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="C" stroke-width="1.8"/>)";
  }
  return "";
}

}  // namespace

QPixmap pqIconPixmap(PqIconName name, int size, const QColor &color, qreal devicePixelRatio) {
  QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") +
                   QByteArray(shape(name)).replace("\"C\"", '"' + color.name().toLatin1() + '"') +
                   "</svg>";
  if (color.alphaF() < 1.0)
    svg.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF()) +
                             "\" ");
  const int px = qMax(1, qRound(size * devicePixelRatio));
  QPixmap pixmap(px, px);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(svg);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QIcon pqIcon(PqIconName name, const QColor &color) {
  QIcon icon;
  for (const int size : {16, 18, 20, 24, 32, 48, 64}) icon.addPixmap(pqIconPixmap(name, size, color));
  return icon;
}

}  // namespace pq

namespace pq {

PqIconView::PqIconView(PqIconName name, int size, std::function<QColor()> color, QWidget *parent)
    : QWidget(parent), _name(name), _color(std::move(color)) {
  setFixedSize(size, size);
}

void PqIconView::setIconName(PqIconName name) {
  _name = name;
  update();
}

void PqIconView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawPixmap(0, 0, pqIconPixmap(_name, width(), _color(), devicePixelRatioF()));
}

}  // namespace pq
