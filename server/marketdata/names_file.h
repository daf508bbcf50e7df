#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace pqs {

// One line of names.csv: a code, its name and, optionally, its pinyin
// initials for search.
struct NameEntry {
  QString code;  // server form
  QString name;
  QString initials;  // upper case; may be empty
};

// The lines of a names.csv (UTF-8 or GBK; "," or tab between the fields; a
// header row is allowed). Lines that name no code, or an unprintable or
// overlong name, are counted in `skipped`.
std::vector<NameEntry> readNames(const QByteArray &bytes, int *skipped);

}  // namespace pqs
