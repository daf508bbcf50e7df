/*
 * Opens the SQLite file, brings its tables up to date and runs prepared statements for the stores
 * and services. open() has to come first: it makes the connection that the other calls use, and
 * its migrations create the table in which ensureSchema keeps component versions. The core schema
 * counts its version in SQLite's user_version instead. Every step commits together with its new
 * version, so after a failure the next start resumes at the step that failed.
 */
#include "server/store/server_database.h"

#include "wire/log.h"

#include <QSqlError>
#include <QUuid>

namespace pqs {
namespace {

// Each entry moves the schema one version forward; never edit a shipped one.
const char *const kMigrations[] = {
    R"(CREATE TABLE accounts (
         person_id INTEGER PRIMARY KEY AUTOINCREMENT,
         phone TEXT NOT NULL UNIQUE,
         password_hash TEXT NOT NULL,
         account TEXT NOT NULL,
         close_date TEXT NOT NULL,
         vip INTEGER NOT NULL DEFAULT 0,
         yaoqin INTEGER NOT NULL DEFAULT 0,
         max_codes INTEGER NOT NULL DEFAULT 20,
         invited_by INTEGER,
         token_hash TEXT,
         created_at INTEGER NOT NULL))",
    R"(CREATE TABLE subscriptions (
         person_id INTEGER NOT NULL,
         code TEXT NOT NULL,
         kind TEXT NOT NULL,
         added_at INTEGER NOT NULL,
         sort_order INTEGER NOT NULL DEFAULT 0,
         pinned INTEGER NOT NULL DEFAULT 0,
         PRIMARY KEY (person_id, code)))",
    R"(CREATE TABLE schema_versions (
         component TEXT PRIMARY KEY,
         version INTEGER NOT NULL))",
};

}  // namespace

ServerDatabase::~ServerDatabase() {
  close();
}

bool ServerDatabase::open(const QString &path, QString *error) {
  // Qt registers connections by name for the whole process, and adding a name again replaces the
  // earlier one; a random name keeps several open databases apart.
  _connectionName = QStringLiteral("pqs-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
  _db.setDatabaseName(path);
  if (!_db.open()) {
    *error = _db.lastError().text();
    return false;
  }
  exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  // Set outside any transaction, where SQLite would ignore it. It holds for this connection only,
  // so each open() sets it again.
  exec(QStringLiteral("PRAGMA foreign_keys=ON"));
  return _migrate(error);
}

// The order matters: Qt wants no handle left on a connection when it is removed, so `_db` is reset
// first. Queries obtained from query() should be gone by then too. The empty name makes a second
// call, such as the destructor's, do nothing.
void ServerDatabase::close() {
  if (_connectionName.isEmpty()) return;
  _db.close();
  _db = QSqlDatabase();
  QSqlDatabase::removeDatabase(_connectionName);
  _connectionName.clear();
}

// user_version is the number of entries already applied: a file at 1 runs entries 1 and 2 and ends
// at 3. A file at or beyond the target is left as it is.
bool ServerDatabase::_migrate(QString *error) {
  auto q = query(QStringLiteral("PRAGMA user_version"));
  const int version = q.next() ? q.value(0).toInt() : 0;
  const int target = int(std::size(kMigrations));
  for (int v = version; v < target; ++v) {
    _db.transaction();
    QSqlQuery step(_db);
    if (!step.exec(QString::fromUtf8(kMigrations[v])) ||
        !step.exec(QStringLiteral("PRAGMA user_version = %1").arg(v + 1))) {
      *error = step.lastError().text();
      _db.rollback();
      return false;
    }
    _db.commit();
  }
  return true;
}

bool ServerDatabase::ensureSchema(const QString &component,
                                  std::initializer_list<const char *> steps, QString *error) {
  auto q =
      query(QStringLiteral("SELECT version FROM schema_versions WHERE component = ?"), {component});
  const int version = q.next() ? q.value(0).toInt() : 0;
  int v = 0;
  for (const char *sql : steps) {
    // Compares the zero-based index, then leaves `v` as the step's one-based number. At version 2
    // of 3 steps, indexes 0 and 1 are skipped and the third runs with v = 3, which is the version
    // recorded.
    if (v++ < version) continue;
    _db.transaction();
    QSqlQuery step(_db);
    QSqlQuery mark(_db);
    mark.prepare(
        QStringLiteral("INSERT INTO schema_versions (component, version) VALUES (?, ?) "
                       "ON CONFLICT(component) DO UPDATE SET version = excluded.version"));
    mark.addBindValue(component);
    mark.addBindValue(v);
    if (!step.exec(QString::fromUtf8(sql)) || !mark.exec()) {
      // The mark is not run after a failed step, so the step's error is looked at first.
      const QString why =
          step.lastError().isValid() ? step.lastError().text() : mark.lastError().text();
      pq::logLine(
          QStringLiteral("[db] schema %1 step %2 failed: %3").arg(component).arg(v).arg(why));
      if (error) *error = why;
      _db.rollback();
      return false;
    }
    _db.commit();
  }
  return true;
}

// Values fill the "?" marks in order. Errors are logged, not thrown: the caller gets an inactive
// query whose next() is false, which looks like an empty result unless isActive() is checked.
QSqlQuery ServerDatabase::query(const QString &sql, std::initializer_list<QVariant> values) {
  QSqlQuery q(_db);
  if (!q.prepare(sql)) {
    pq::logLine(QStringLiteral("[db] prepare failed: %1").arg(q.lastError().text()));
    return q;
  }
  for (const auto &v : values) q.addBindValue(v);
  if (!q.exec()) pq::logLine(QStringLiteral("[db] query failed: %1").arg(q.lastError().text()));
  return q;
}

bool ServerDatabase::exec(const QString &sql, std::initializer_list<QVariant> values) {
  // Active means executed without error, which also holds for statements that return no rows.
  return query(sql, values).isActive();
}

}  // namespace pqs
