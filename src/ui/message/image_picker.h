#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

class QWidget;

namespace pq {

// A picture chosen by the user: the file's content and its name.
struct PickedImage {
  QByteArray bytes;
  QString name;
};

// Opens the file picker for pictures, several at once, and loads the chosen
// files; cancelling or choosing nothing gives the empty list. Files that
// cannot be read are left out.
QCoro::Task<std::vector<PickedImage>> pickImages(QWidget *parent);

}  // namespace pq
