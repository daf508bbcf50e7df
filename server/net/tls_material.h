#pragma once

#include <QSslConfiguration>
#include <QString>

namespace pqs {

// The stand-in's own CA and a server certificate for 127.0.0.1 and localhost,
// made once in the data directory. Private keys are owner-readable only.
struct TlsMaterial {
  QString caCertPath;
  QString serverCertPath;
  QString serverKeyPath;

  // Creates the files when missing; false (and `error`) when openssl fails.
  static bool ensure(const QString &dataDir, TlsMaterial *out, QString *error);

  // A server-side configuration presenting the certificate chain.
  QSslConfiguration serverConfiguration(QString *error) const;
};

}  // namespace pqs
