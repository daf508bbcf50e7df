#pragma once

#include <QByteArray>
#include <QString>

namespace pqs {

// A picture of a short random code for the sign-in form.
struct ImageCode {
  QString code;    // what the user must type (compared without letter case)
  QByteArray png;  // the picture

  static ImageCode generate(int length = 4);
};

}  // namespace pqs
