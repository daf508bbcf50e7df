/*
 * Builds the TLS configuration from Qt's default one, adding the certificates in the given file to
 * the default authorities rather than replacing them, and requires peer verification.
 */
#include "data/util/tls_trust.h"

#include <QSslCertificate>

namespace pq {

QSslConfiguration trustedSslConfiguration(const QString &caFile) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  if (!caFile.isEmpty()) {
    auto cas = config.caCertificates();
    cas += QSslCertificate::fromPath(caFile);
    config.setCaCertificates(cas);
  }
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return config;
}

}  // namespace pq
