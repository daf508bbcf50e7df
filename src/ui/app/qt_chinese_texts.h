#pragma once

#include <QString>
#include <QTranslator>

#include <memory>

namespace pq {

// Qt's catalogue of its own texts in Chinese (Debian: qt6-translations-l10n).
inline const QString kQtChineseCatalogue = QStringLiteral("qtbase_zh_CN");

// Puts Qt's own texts (standard dialog buttons, the file dialog, a text
// field's context menu) in Chinese, as every other text of the client is,
// whatever the machine's language. The texts last as long as the returned
// translator; null, with a log line, when the catalogue is not in `folder`
// (default: Qt's translations folder).
std::unique_ptr<QTranslator> installQtChineseTexts(const QString &folder = {});

}  // namespace pq
