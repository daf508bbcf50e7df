#include "content_helpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace contenttest {

pqtest::StandInProcess *SignedInServer::server_ = nullptr;

HttpResult https(const QString &url, const QString &caPath, const QByteArray &body,
                 const QByteArray &contentType) {
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(url)};
  request.setSslConfiguration(pqtest::trustingConfiguration(caPath));
  QNetworkReply *reply = nullptr;
  if (body.isEmpty() && contentType.isEmpty()) {
    reply = manager.get(request);
  } else {
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    reply = manager.post(request, body);
  }
  pqtest::spinUntil([&] { return reply->isFinished(); }, 15000);
  HttpResult result;
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.body = reply->readAll();
  result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  reply->deleteLater();
  return result;
}

}  // namespace contenttest
