/*
 * Makes a private CA and a server certificate with the openssl command, then loads them into a Qt
 * TLS configuration. ensure must succeed first, because it fills in the paths that
 * serverConfiguration reads. Files are generated in a scratch folder and renamed into the data
 * directory in a fixed order, so that a later start can tell a finished set from a partial one.
 * Failures come back through the error string.
 */
#include "server/net/tls_material.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace pqs {
namespace {

// Blocks the caller for up to 60 seconds. File names in args are relative, so they resolve inside
// workDir. The umask is set in the child process only, leaving the server's own unchanged.
bool runOpenssl(const QStringList &args, const QString &workDir, QString *error) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  // Keys must never exist with wider permissions, not even for a moment.
  p.setChildProcessModifier([] { ::umask(077); });
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *error = QStringLiteral("openssl %1 failed: %2")
                 .arg(args.value(0), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    // A program that never started has written nothing to stderr, so the message built above would
    // say nothing useful.
    if (p.error() == QProcess::FailedToStart) *error = QStringLiteral("openssl is not installed");
    return false;
  }
  return true;
}

bool writeText(const QString &path, const QByteArray &text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(text) == text.size();
}

}  // namespace

bool TlsMaterial::ensure(const QString &dataDir, TlsMaterial *out, QString *error) {
  const QString dir = dataDir + QStringLiteral("/tls");
  out->caCertPath = dir + QStringLiteral("/ca.pem");
  out->serverCertPath = dir + QStringLiteral("/server.pem");
  out->serverKeyPath = dir + QStringLiteral("/server.key");
  // All three must exist. If one is missing the whole set is made again with a new CA, and clients
  // that trusted the old one need the new ca.pem. The CA key is not checked, since running the
  // server does not need it.
  if (QFile::exists(out->caCertPath) && QFile::exists(out->serverCertPath) &&
      QFile::exists(out->serverKeyPath))
    return true;

  if (!QDir().mkpath(dir)) {
    *error = QStringLiteral("cannot create %1").arg(dir);
    return false;
  }
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // Build in a scratch folder and move into place only when complete, so an
  // interrupted first start never leaves a half-made CA behind.
  QTemporaryDir work(dir + QStringLiteral("/tmp-XXXXXX"));
  if (!work.isValid()) {
    *error = QStringLiteral("cannot create a temporary folder in %1").arg(dir);
    return false;
  }
  const QString w = work.path();
  // -nodes leaves the keys without a passphrase, so the server can load them unattended. The key
  // type has to agree with QSsl::Ec in serverConfiguration.
  const QStringList ecKey = {
      QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
      QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  if (!runOpenssl(
          QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
              QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                          QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"),
                          QStringLiteral("3650"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=Pelloq stand-in CA"), QStringLiteral("-addext"),
                          QStringLiteral("basicConstraints=critical,CA:TRUE"),
                          QStringLiteral("-addext"),
                          QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
          w, error))
    return false;
  // Produces a key and a signing request only; the certificate comes from the x509 step, signed
  // with the CA key made above.
  if (!runOpenssl(QStringList{QStringLiteral("req")} + ecKey +
                      QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                  QStringLiteral("-out"), QStringLiteral("server.csr"),
                                  QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                  w, error))
    return false;
  // Clients match the address they dialled against subjectAltName, so a host or address not listed
  // here fails their check. The IP needs its own entry type.
  if (!writeText(w + QStringLiteral("/server.ext"),
                 "basicConstraints=CA:FALSE\n"
                 "keyUsage=critical,digitalSignature,keyEncipherment\n"
                 "extendedKeyUsage=serverAuth\n"
                 "subjectAltName=IP:127.0.0.1,DNS:localhost\n")) {
    *error = QStringLiteral("cannot write the certificate extensions");
    return false;
  }
  if (!runOpenssl(
          {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
           QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
           QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
           QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
           QStringLiteral("825"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
          w, error))
    return false;

  const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
  for (const char *name : {"ca.key", "server.key"}) {
    const QString from = w + QLatin1Char('/') + QLatin1String(name);
    const QString to = dir + QLatin1Char('/') + QLatin1String(name);
    // Restricted before the move, so the key never appears under its final name with wider access.
    QFile::setPermissions(from, ownerOnly);
    // QFile::rename refuses to overwrite, so a file left from an earlier run has to go first.
    QFile::remove(to);
    if (!QFile::rename(from, to)) {
      *error = QStringLiteral("cannot move %1 into place").arg(QLatin1String(name));
      return false;
    }
  }
  // If a first run stops after server.pem is moved, ca.pem is still absent and the next ensure
  // starts over.
  for (const char *name : {"server.pem", "ca.pem"}) {  // the CA last: it marks completion
    const QString to = dir + QLatin1Char('/') + QLatin1String(name);
    QFile::remove(to);
    if (!QFile::rename(w + QLatin1Char('/') + QLatin1String(name), to)) {
      *error = QStringLiteral("cannot move %1 into place").arg(QLatin1String(name));
      return false;
    }
    // The umask left the certificates readable by the owner alone; they hold no secret, so reading
    // is opened up.
    QFile::setPermissions(to, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
  }
  return true;
}

QSslConfiguration TlsMaterial::serverConfiguration(QString *error) const {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  QFile keyFile(serverKeyPath);
  if (!keyFile.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1").arg(serverKeyPath);
    // On failure the caller gets an empty configuration and a filled error; on success error is
    // left untouched.
    return {};
  }
  const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
  // The server's own certificate has to come first, followed by its issuer. An unreadable file
  // adds nothing to the list, which the size check below detects.
  const auto chain =
      QSslCertificate::fromPath(serverCertPath) + QSslCertificate::fromPath(caCertPath);
  if (key.isNull() || chain.size() < 2) {
    *error =
        QStringLiteral("the TLS files in %1 are unreadable").arg(QFileInfo(serverKeyPath).path());
    return {};
  }
  config.setPrivateKey(key);
  config.setLocalCertificateChain(chain);
  config.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are not asked for certificates
  config.setProtocol(QSsl::TlsV1_2OrLater);
  return config;
}

}  // namespace pqs
