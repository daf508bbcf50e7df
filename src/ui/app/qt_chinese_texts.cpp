#include "ui/app/qt_chinese_texts.h"

#include "wire/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace pq {

std::unique_ptr<QTranslator> installQtChineseTexts(const QString &folder) {
  const QString dir =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(kQtChineseCatalogue, dir) ||
      !QCoreApplication::installTranslator(translator.get())) {
    logLine(QStringLiteral("[App] Qt's Chinese texts (%1) not found in %2: standard dialogs "
                           "stay in English")
                .arg(kQtChineseCatalogue, dir));
    return nullptr;
  }
  return translator;
}

}  // namespace pq
