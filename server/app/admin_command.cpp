/*
 * Carries out one operator subcommand directly on the database in a data directory and returns an
 * exit code. The entry point picks a handler by name; the handler parses its name and value pairs,
 * reports usage errors before it opens anything, then opens the database and makes the change.
 * Broadcast and reply store their row first and then record an operator event that carries its id,
 * so an event refers to a row that exists. The code is 0 on success, 1 when a well-formed command
 * could not be carried out and 2 for wrong usage.
 */
#include "server/app/admin_command.h"

#include "server/app/server_options.h"
#include "server/services/broadcast_service.h"
#include "server/services/content_common.h"
#include "server/services/message_service.h"
#include "server/services/operator_events.h"
#include "server/services/upload_service.h"
#include "server/store/account_store.h"
#include "server/store/server_database.h"

#include <QFile>
#include <QHash>
#include <QSqlQuery>

#include <cstdio>

namespace pqs {
namespace {

// An empty problem means the parse succeeded. Otherwise values may hold only the pairs read before
// the error, so callers check problem first.
struct Parsed {
  QHash<QString, QString> values;
  QString problem;
};

// "--name value" pairs; only the names listed are accepted, each once.
Parsed parsePairs(const QStringList &args, const QStringList &allowed) {
  Parsed p;
  for (int i = 0; i < args.size(); ++i) {
    const QString &arg = args[i];
    // A word without the leading dashes gives an empty name, which is not in the allowed list, so
    // stray words are refused by the same test as unknown options.
    const QString name = arg.startsWith(QLatin1String("--")) ? arg.mid(2) : QString();
    if (!allowed.contains(name)) {
      p.problem = QStringLiteral("unknown argument: %1").arg(arg);
      return p;
    }
    if (i + 1 >= args.size()) {
      p.problem = QStringLiteral("%1 needs a value").arg(arg);
      return p;
    }
    if (p.values.contains(name)) {
      p.problem = QStringLiteral("%1 given twice").arg(arg);
      return p;
    }
    // The increment here steps over the value and the loop's own one moves on to the next name.
    // The value is taken as it stands, even if it begins with dashes: "--content --title" sets the
    // content to "--title".
    p.values.insert(name, args[++i]);
  }
  return p;
}

// For a command that was typed wrongly, so the usage text follows the message.
int usageError(const QString &problem) {
  std::fprintf(stderr, "pelloq-server admin: %s\n\n%s", qPrintable(problem),
               qPrintable(adminUsage()));
  return 2;
}

// For a command that was typed correctly but could not be done; repeating the usage would not help
// there.
int failure(const QString &problem) {
  std::fprintf(stderr, "pelloq-server admin: %s\n", qPrintable(problem));
  return 1;
}

// Opens an existing data directory's database with the content tables.
bool openData(const QString &dataDir, ServerDatabase &db, QString *error) {
  // The existence check comes before the open because opening a missing SQLite file normally
  // creates it, and a mistyped directory would then end up with a new, empty database.
  const QString path = dataDir + QStringLiteral("/pelloq-server.sqlite");
  if (!QFile::exists(path)) {
    *error = QStringLiteral("no stand-in data in %1 (start pelloq-server on it once first)")
                 .arg(dataDir);
    return false;
  }
  return db.open(path, error) && ensureContentSchema(db, error);
}

// Runs the server's own option parser with nothing but a program name, so both commands agree on
// the default directory without a second copy of the rule.
QString defaultDataDir() {
  return parseServerOptions({QStringLiteral("pelloq-server")}).options.dataDir;
}

int broadcast(const QStringList &args) {
  const Parsed p = parsePairs(args, {QStringLiteral("data-dir"), QStringLiteral("title"),
                                     QStringLiteral("content"), QStringLiteral("picture")});
  if (!p.problem.isEmpty()) return usageError(p.problem);
  // Trimmed before the test, so a text of blanks alone counts as missing.
  const QString content = p.values.value(QStringLiteral("content")).trimmed();
  if (content.isEmpty()) return usageError(QStringLiteral("broadcast needs --content"));
  // The fallback here covers only an absent option. A title given as blanks trims to nothing and
  // gets the same default at the publish call.
  const QString title =
      p.values.value(QStringLiteral("title"), QStringLiteral("大盘播报")).trimmed();
  const QString dataDir = p.values.value(QStringLiteral("data-dir"), defaultDataDir());

  ServerDatabase db;
  QString error;
  if (!openData(dataDir, db, &error)) return failure(error);
  QStringList images;
  if (p.values.contains(QStringLiteral("picture"))) {
    QFile picture(p.values.value(QStringLiteral("picture")));
    if (!picture.open(QIODevice::ReadOnly))
      return failure(QStringLiteral("cannot read %1").arg(picture.fileName()));
    // Reads one byte more than allowed, which is enough to tell an oversized file without loading
    // all of it. A file of exactly the limit passes.
    const QByteArray bytes = picture.read(UploadService::kMaxPictureBytes + 1);
    if (bytes.size() > UploadService::kMaxPictureBytes)
      return failure(QStringLiteral("%1 is larger than 10 MB").arg(picture.fileName()));
    // The picture has to be stored before the broadcast, since the broadcast refers to it by the
    // key returned here.
    const auto key =
        UploadService::storePicture(dataDir, QStringLiteral("operator"), bytes, &error);
    if (!key) return failure(QStringLiteral("%1: %2").arg(picture.fileName(), error));
    images << *key;
  }
  const qint64 id = BroadcastService::publish(
      db, title.isEmpty() ? QStringLiteral("大盘播报") : title, content, images);
  // An id of 0 means that publishing failed, and the event is then not attempted. The message is
  // the same whichever of the two steps failed.
  if (id == 0 || !OperatorEvents::record(db, QStringLiteral("broadcast"), 0, id))
    return failure(QStringLiteral("the broadcast could not be stored"));
  std::printf("broadcast %lld published\n", static_cast<long long>(id));
  return 0;
}

int reply(const QStringList &args) {
  const Parsed p = parsePairs(
      args, {QStringLiteral("data-dir"), QStringLiteral("message"), QStringLiteral("content")});
  if (!p.problem.isEmpty()) return usageError(p.problem);
  bool ok = false;
  // A missing option yields an empty string, which does not convert, so an absent, a non-numeric
  // and a non-positive id all end in the same usage error.
  const qint64 questionsId = p.values.value(QStringLiteral("message")).toLongLong(&ok);
  if (!ok || questionsId < 1) return usageError(QStringLiteral("reply needs --message ID"));
  const QString content = p.values.value(QStringLiteral("content")).trimmed();
  if (content.isEmpty()) return usageError(QStringLiteral("reply needs --content"));

  ServerDatabase db;
  QString error;
  if (!openData(p.values.value(QStringLiteral("data-dir"), defaultDataDir()), db, &error))
    return failure(error);
  // The lookup serves two ends: it refuses an id that has no message, and it finds the person to
  // whom the event is addressed.
  auto owner = db.query(QStringLiteral("SELECT person_id FROM messages WHERE questions_id = ?"),
                        {questionsId});
  if (!owner.next()) return failure(QStringLiteral("no message %1").arg(questionsId));
  const qint64 personId = owner.value(0).toLongLong();
  if (!MessageService::addReply(db, questionsId, content, QString(), 1) ||
      !OperatorEvents::record(db, QStringLiteral("reply"), personId, questionsId))
    return failure(QStringLiteral("the reply could not be stored"));
  std::printf("reply added to message %lld\n", static_cast<long long>(questionsId));
  return 0;
}

int membership(const QStringList &args) {
  const Parsed p = parsePairs(args, {QStringLiteral("data-dir"), QStringLiteral("phone"),
                                     QStringLiteral("days"), QStringLiteral("vip")});
  if (!p.problem.isEmpty()) return usageError(p.problem);
  const QString phone = p.values.value(QStringLiteral("phone")).trimmed();
  if (phone.isEmpty()) return usageError(QStringLiteral("membership needs --phone"));
  bool ok = false;
  // An absent value fails the conversion, which makes the option mandatory. Zero is allowed and
  // gives today's date.
  const int days = p.values.value(QStringLiteral("days")).toInt(&ok);
  if (!ok || days < 0 || days > 36500)
    return usageError(QStringLiteral("membership needs --days N (0 to 36500)"));
  // Stays empty unless the option is given, so that the level the account already has can be kept.
  // An explicit 0 is a value of its own and does set the level to 0.
  std::optional<int> vip;
  if (p.values.contains(QStringLiteral("vip"))) {
    const int v = p.values.value(QStringLiteral("vip")).toInt(&ok);
    if (!ok || v < 0 || v > 9) return usageError(QStringLiteral("--vip takes 0 to 9"));
    vip = v;
  }

  ServerDatabase db;
  QString error;
  if (!openData(p.values.value(QStringLiteral("data-dir"), defaultDataDir()), db, &error))
    return failure(error);
  AccountStore accounts(db);
  const auto account = accounts.findByPhone(phone);
  if (!account) return failure(QStringLiteral("no account with phone %1").arg(phone));
  // Counts from today and not from an end date the account may already have: 30 days entered on 1
  // June gives 1 July, whatever was left before.
  const QDate until = QDate::currentDate().addDays(days);
  if (!accounts.setMembership(account->personId, until, vip.value_or(account->vip)))
    return failure(QStringLiteral("the membership could not be stored"));
  std::printf("membership of %s until %s, vip %d\n", qPrintable(phone),
              qPrintable(until.toString(Qt::ISODate)), vip.value_or(account->vip));
  return 0;
}

}  // namespace

QString adminUsage() {
  return QStringLiteral(
      "Usage:\n"
      "  pelloq-server admin broadcast [--data-dir DIR] --content TEXT [--title TEXT]"
      " [--picture FILE]\n"
      "  pelloq-server admin reply [--data-dir DIR] --message ID --content TEXT\n"
      "  pelloq-server admin membership [--data-dir DIR] --phone PHONE --days N [--vip N]\n"
      "DIR defaults to the server's default data directory; it must have been used by\n"
      "pelloq-server before. A server running on it pushes the change to its clients.\n");
}

int runAdminCommand(const QStringList &arguments) {
  if (arguments.isEmpty()) return usageError(QStringLiteral("no subcommand"));
  const QString command = arguments.first();
  const QStringList rest = arguments.mid(1);
  if (command == QLatin1String("broadcast")) return broadcast(rest);
  if (command == QLatin1String("reply")) return reply(rest);
  if (command == QLatin1String("membership")) return membership(rest);
  // Help that was asked for goes to standard output with code 0, unlike the same text after a
  // mistake, which goes to standard error with code 2.
  if (command == QLatin1String("--help") || command == QLatin1String("help")) {
    std::fputs(qPrintable(adminUsage()), stdout);
    return 0;
  }
  return usageError(QStringLiteral("unknown subcommand: %1").arg(command));
}

}  // namespace pqs
