/*
 * Declares the agreement screen as a thin document page: constant title and date, plus chapter
 * text available without creating a widget.
 */
#pragma once

#include "ui/agreement/document_page.h"

namespace pq {

// "/agreement": the terms of service.
class AgreementPage : public DocumentPage {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("服务协议");
  static inline const QString dateLine = QStringLiteral("更新日期：2026年7月");

  explicit AgreementPage(QWidget *parent = nullptr);

  static std::vector<DocumentSection> sections();
};

}  // namespace pq
