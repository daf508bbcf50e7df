#include "server/marketdata/names_file.h"

#include "server/marketdata/csv_format.h"
#include "server/marketdata/market_code.h"

#include <QRegularExpression>
#include <QStringList>

namespace pqs {
namespace {

constexpr qsizetype kMaxName = 32;

QString field(const QStringList &fields, int i) {
  return i < fields.size() ? QString(fields[i]).remove(QLatin1Char('"')).trimmed() : QString();
}

bool printable(const QString &s) {
  for (const QChar c : s)
    if (!c.isPrint()) return false;
  return true;
}

}  // namespace

std::vector<NameEntry> readNames(const QByteArray &bytes, int *skipped) {
  static const QRegularExpression initialsForm(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
  std::vector<NameEntry> out;
  const QStringList lines = csv::decodeText(bytes).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const QChar separator = line.contains(QLatin1Char('\t')) && !line.contains(QLatin1Char(','))
                                ? QLatin1Char('\t')
                                : QLatin1Char(',');
    const QStringList fields = line.split(separator);
    NameEntry e;
    e.code = marketcode::serverForm(field(fields, 0));
    e.name = field(fields, 1);
    const QString initials = field(fields, 2);
    if (initialsForm.match(initials).hasMatch()) e.initials = initials.toUpper();
    if (e.code.isEmpty() || e.name.isEmpty() || e.name.size() > kMaxName || !printable(e.name)) {
      if (i > 0 || !e.code.isEmpty()) ++*skipped;  // a first line naming no code is the header
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace pqs
