#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

namespace pqs {

// The stand-in's SQLite file. Every statement is prepared with bound values;
// nothing from a client is ever spliced into SQL text.
class ServerDatabase {
 public:
  ServerDatabase() = default;
  ~ServerDatabase();
  ServerDatabase(const ServerDatabase &) = delete;
  ServerDatabase &operator=(const ServerDatabase &) = delete;

  bool open(const QString &path, QString *error);
  void close();

  // Runs one statement with positional values; false (logged) on error.
  bool exec(const QString &sql, std::initializer_list<QVariant> values = {});
  // Prepared, executed query positioned before the first row (check isActive()).
  QSqlQuery query(const QString &sql, std::initializer_list<QVariant> values = {});

  QSqlDatabase &db() { return _db; }

  // Brings one service's own tables up to date. Each component keeps its own
  // append-only list of steps and its version in the table "schema_versions",
  // so services add tables without touching each other's history.
  bool ensureSchema(const QString &component, std::initializer_list<const char *> steps,
                    QString *error = nullptr);

 private:
  bool _migrate(QString *error);
  QString _connectionName;
  QSqlDatabase _db;
};

}  // namespace pqs
