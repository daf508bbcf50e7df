/*
 * Holds what the content handlers share: turning text and times into reply form, refusing a
 * request, reading loosely typed JSON fields, and creating the content tables. The pieces build on
 * each other: requireSignedIn answers through refuse, which uses jsonText, and fieldInteger reads
 * texts through fieldRawText. Apart from the time zone, which is worked out once, nothing is
 * remembered between calls.
 */
#include "server/services/content_common.h"

#include "server/store/server_database.h"

#include <cmath>

namespace pqs {

boost::json::string jsonText(const QString &s) {
  const QByteArray utf8 = s.toUtf8();
  return boost::json::string(utf8.constData(), size_t(utf8.size()));
}

// The zone is chosen on the first call and lives until the program ends, so the returned reference
// stays valid.
const QTimeZone &exchangeZone() {
  // China has kept UTC+8 all year since 1991; the fixed offset serves where
  // no zone database is installed.
  static const QTimeZone zone = [] {
    QTimeZone named(QByteArrayLiteral("Asia/Shanghai"));
    return named.isValid() ? named : QTimeZone(8 * 3600);
  }();
  return zone;
}

QString exchangeTimeText(const QDateTime &t, const QString &format) {
  // The conversion keeps the instant and changes only the clock reading: 00:30 UTC is written as
  // 08:30.
  return t.toTimeZone(exchangeZone()).toString(format);
}

// On false the refusal has already been sent, so the caller must return without replying again.
bool requireSignedIn(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (c.personId > 0) return true;
  refuse(c, m, QStringLiteral("请先登录"));
  return false;
}

void refuse(ClientConnection &c, const pq::NetSocketMessage &m, const QString &message) {
  c.reply(m, jsonText(message), false);
}

std::optional<qint64> fieldInteger(const boost::json::object &o, std::string_view key) {
  const auto *v = o.if_contains(key);
  if (!v) return std::nullopt;
  switch (v->kind()) {
    case boost::json::kind::int64:
      return v->get_int64();
    case boost::json::kind::uint64:
      // A larger value would not fit and would turn negative in the cast below.
      if (v->get_uint64() > uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
      return qint64(v->get_uint64());
    case boost::json::kind::double_: {
      const double d = v->get_double();
      // Whole doubles pass, so 3.0 gives 3 and 3.5 gives nothing. The bound lies just under 2^53,
      // up to which a double holds every whole number exactly.
      if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15) return std::nullopt;
      return qint64(d);
    }
    case boost::json::kind::string: {
      bool ok = false;
      // Spaces around the number are accepted: " 42 " gives 42, while "4.2" or an empty text gives
      // nothing.
      const qint64 n = fieldRawText(o, key).trimmed().toLongLong(&ok);
      return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

QString fieldRawText(const boost::json::object &o, std::string_view key) {
  const auto *v = o.if_contains(key);
  if (!v || !v->is_string()) return {};
  return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
}

// The statements are plain CREATE TABLE, which fails on a table that already exists, so they
// depend on ensureSchema not repeating them. The paired primary keys of the two like tables allow
// one row per account and item, which is what lets a repeated like be ignored on insert.
bool ensureContentSchema(ServerDatabase &db, QString *error) {
  return db.ensureSchema(QStringLiteral("content"),
                         {
                             R"(CREATE TABLE messages (
               questions_id INTEGER PRIMARY KEY AUTOINCREMENT,
               person_id INTEGER NOT NULL,
               title TEXT NOT NULL,
               created_at INTEGER NOT NULL))",
                             R"(CREATE TABLE message_replies (
               reply_id INTEGER PRIMARY KEY AUTOINCREMENT,
               questions_id INTEGER NOT NULL,
               flag INTEGER NOT NULL,
               content TEXT NOT NULL,
               imgs TEXT NOT NULL DEFAULT '',
               created_at INTEGER NOT NULL,
               seen INTEGER NOT NULL DEFAULT 0))",
                             R"(CREATE TABLE broadcasts (
               quotes_id INTEGER PRIMARY KEY AUTOINCREMENT,
               title TEXT NOT NULL,
               message TEXT NOT NULL,
               images TEXT NOT NULL DEFAULT '',
               created_at INTEGER NOT NULL,
               base_good INTEGER NOT NULL DEFAULT 0))",
                             R"(CREATE TABLE broadcast_likes (
               quotes_id INTEGER NOT NULL,
               person_id INTEGER NOT NULL,
               PRIMARY KEY (quotes_id, person_id)))",
                             R"(CREATE TABLE videos (
               vid INTEGER PRIMARY KEY AUTOINCREMENT,
               video_id TEXT NOT NULL UNIQUE,
               title TEXT NOT NULL,
               cover TEXT NOT NULL DEFAULT '',
               plays INTEGER NOT NULL DEFAULT 0,
               base_good INTEGER NOT NULL DEFAULT 0))",
                             R"(CREATE TABLE video_likes (
               vid INTEGER NOT NULL,
               person_id INTEGER NOT NULL,
               PRIMARY KEY (vid, person_id)))",
                             R"(CREATE TABLE operator_events (
               event_id INTEGER PRIMARY KEY AUTOINCREMENT,
               kind TEXT NOT NULL,
               person_id INTEGER NOT NULL DEFAULT 0,
               ref_id INTEGER NOT NULL DEFAULT 0,
               created_at INTEGER NOT NULL))",
                             R"(CREATE TABLE content_meta (
               name TEXT PRIMARY KEY,
               value TEXT NOT NULL))",
                         },
                         error);
}

}  // namespace pqs
