#pragma once

#include "ui/agreement/document_page.h"

namespace pq {

// "/privacy": the privacy policy.
class PrivacyPage : public DocumentPage {
  Q_OBJECT
 public:
  static inline const QString title = QStringLiteral("隐私政策");
  static inline const QString dateLine = QStringLiteral("更新日期：2026年8月");

  explicit PrivacyPage(QWidget *parent = nullptr);

  // `contact` is the operator's contact address (a build setting); without
  // one the policy points to the in-app messages.
  static std::vector<DocumentSection> sections(const QString &contact);
};

}  // namespace pq
