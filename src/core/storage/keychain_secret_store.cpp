#include "core/storage/keychain_secret_store.h"

#include <QFileInfo>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace pq {
namespace {

struct JobDeleter {
  void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template <typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

template <typename J>
JobPtr<J> makeJob(const QString &service, const QString &key) {
  JobPtr<J> job(new J(service));
  job->setAutoDelete(false);
  job->setInsecureFallback(false);  // its fallback writes the secret in the clear
  job->setKey(key);
  return job;
}

// The keyring speaks over the session bus. Without one, libdbus tries to
// launch a bus through X11 and the job hangs until its time-out, which would
// hold the window back for half a minute at start.
bool sessionBusReachable() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Starts the job and waits for it; the job is only read after it finished.
QCoro::Task<SecretResult> run(QKeychain::Job *job, std::chrono::milliseconds timeout) {
  if (!sessionBusReachable()) co_return SecretResult::failed(QStringLiteral("no session bus"));
  auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
  job->start();
  const auto done = co_await std::move(finished);
  if (!done) co_return SecretResult::failed(QStringLiteral("no answer from the system keyring"));
  switch (job->error()) {
    case QKeychain::NoError:
      co_return SecretResult::ok();
    case QKeychain::EntryNotFound:
      co_return SecretResult::notFound();
    default:
      co_return SecretResult::failed(job->errorString());
  }
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout) {}

QCoro::Task<SecretResult> KeychainSecretStore::read(QString key) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
  auto result = co_await run(job.get(), _timeout);
  if (result.isOk()) result.value = job->textData();
  co_return result;
}

QCoro::Task<SecretResult> KeychainSecretStore::write(QString key, QString value) {
  auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
  job->setTextData(value);
  co_return co_await run(job.get(), _timeout);
}

QCoro::Task<SecretResult> KeychainSecretStore::remove(QString key) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
  auto result = co_await run(job.get(), _timeout);
  if (result.status == SecretResult::Status::NotFound) co_return SecretResult::ok();
  co_return result;
}

}  // namespace pq
