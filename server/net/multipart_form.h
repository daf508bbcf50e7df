#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace pqs {

// One part of a multipart/form-data body.
struct FormPart {
  QByteArray name;
  QByteArray fileName;     // empty for plain fields
  QByteArray contentType;  // as declared, lower-cased; may be empty
  QByteArray data;
};

// Splits a multipart/form-data body; none when the content type has no
// boundary or the body is not well formed.
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType,
                                                  const QByteArray &body);

}  // namespace pqs
