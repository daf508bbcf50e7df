/*
 * Cuts a multipart/form-data body into its parts by searching for the boundary named in the
 * content type. parseMultipartForm steps from delimiter to delimiter, and headerAttribute reads
 * both the boundary and the names of each part. One malformed part rejects the whole form, and
 * only the closing delimiter ends it with success.
 */
#include "server/net/multipart_form.h"

namespace pqs {
namespace {

// The value of `attribute` in a header such as
// `form-data; name="file"; filename="a.png"`.
QByteArray headerAttribute(const QByteArray &header, const QByteArray &attribute) {
  for (QByteArray piece : header.split(';')) {
    piece = piece.trimmed();
    const int eq = piece.indexOf('=');
    if (eq < 0 || piece.left(eq).trimmed().toLower() != attribute) continue;
    QByteArray value = piece.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
      value = value.mid(1, value.size() - 2);
    return value;
  }
  return {};
}

}  // namespace

std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType,
                                                  const QByteArray &body) {
  if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) return std::nullopt;
  const QByteArray boundary = headerAttribute(contentType, "boundary");
  if (boundary.isEmpty() || boundary.size() > 200) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;

  qsizetype pos = body.indexOf(delimiter);
  if (pos < 0) return std::nullopt;
  QList<FormPart> parts;
  while (true) {
    pos += delimiter.size();
    if (body.mid(pos, 2) == "--") return parts;  // closing delimiter
    if (body.mid(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
    if (headersEnd < 0) return std::nullopt;
    // The line break before a delimiter belongs to the delimiter, not to the data. With boundary
    // "b", headers ending at 45 and data "hi", the data starts at 49 and next is 51, so the length
    // is 51 - 45 - 4 = 2.
    const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
    if (next < 0) return std::nullopt;

    FormPart part;
    for (const QByteArray &line : body.mid(pos, headersEnd - pos).split('\n')) {
      const int colon = line.indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-disposition") {
        part.name = headerAttribute(value, "name");
        part.fileName = headerAttribute(value, "filename");
      } else if (name == "content-type") {
        part.contentType = value.toLower();
      }
    }
    // A part without a name could not be matched to a form field.
    if (part.name.isEmpty()) return std::nullopt;
    part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
    parts.push_back(std::move(part));
    // Skips the line break so that pos is on the delimiter again, as the top of the loop expects:
    // 51 becomes 53.
    pos = next + 2;
  }
}

}  // namespace pqs
