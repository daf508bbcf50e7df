/*
 * Keeps a local index of stocks and futures seen so far, together with the server's replies by
 * search text, and answers lookups from both. A text with a remembered reply gets that reply's
 * entries as an exact match. Any other text is ranked against the whole index, then topped up from
 * the reply to its longest remembered prefix. Replies hold codes rather than entries, so a lookup
 * shows the newest name.
 */
#include "data/search/code_index.h"

#include "data/store/code_forms.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pq {

CodeIndexEntry CodeIndexEntry::of(const QString &code, const QString &name) {
  CodeIndexEntry e;
  e.name = name;
  const QString trimmed = code.trimmed();
  if (trimmed.startsWith(QLatin1String("qh:"), Qt::CaseInsensitive)) {
    e.futures = true;
    e.code = trimmed;
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    // "qh:abc:x12" gets the label "x12"; with any other number of parts the label is everything
    // after the prefix.
    e.label = parts.size() == 3 ? parts[2] : trimmed.mid(3);
    return e;
  }
  e.code = ensureServerCode(trimmed);
  static const QRegularExpression marketCode(QStringLiteral("^[a-z]{2}(\\d{6})$"));
  const auto m = marketCode.match(e.code);
  e.label = m.hasMatch() ? m.captured(1) : e.code;
  return e;
}

void CodeIndex::add(const std::vector<CodeIndexEntry> &entries) {
  for (const auto &e : entries) {
    if (e.code.isEmpty()) continue;
    const QString key = e.code.toLower();
    const auto it = _byCode.constFind(key);
    if (it == _byCode.constEnd()) {
      // Items are appended and updated in place, never moved, so the positions stored in _byCode
      // stay right.
      _byCode.insert(key, int(_items.size()));
      _items.push_back({e, key, e.label.toLower()});
      continue;
    }
    Item &item = _items[size_t(*it)];
    // An entry without a name updates the rest but keeps the name already known.
    const QString name = e.name.isEmpty() ? item.entry.name : e.name;
    item.entry = e;
    item.entry.name = name;
    item.labelKey = e.label.toLower();
  }
}

void CodeIndex::remember(const QString &text, const std::vector<CodeIndexEntry> &reply) {
  // Entries are added first so that the codes kept below can be found again. An empty reply is
  // remembered too and later gives an exact match with no entries.
  add(reply);
  QStringList codes;
  codes.reserve(qsizetype(reply.size()));
  for (const auto &e : reply)
    if (!e.code.isEmpty()) codes << e.code.toLower();
  _replies.insert(_key(text), codes);
}

CodeIndexMatch CodeIndex::lookup(const QString &text, int limit) const {
  CodeIndexMatch out;
  const QString q = _key(text);
  if (q.isEmpty() || limit <= 0) return out;

  const auto entriesOf = [this](const QStringList &codes, auto &&take) {
    for (const auto &code : codes) {
      const auto it = _byCode.constFind(code);
      if (it != _byCode.constEnd()) take(*it);
    }
  };

  if (const auto reply = _replies.constFind(q); reply != _replies.constEnd()) {
    out.exact = true;
    entriesOf(*reply, [&](int i) {
      if (int(out.entries.size()) < limit) out.entries.push_back(_items[size_t(i)].entry);
    });
    return out;
  }

  // Rank 0: code typed from its start; 1: name from its start; 2: anywhere.
  std::vector<std::pair<int, int>> ranked;  // rank, index
  for (int i = 0; i < int(_items.size()); ++i) {
    const Item &item = _items[size_t(i)];
    int rank = -1;
    if (item.labelKey.startsWith(q) || item.codeKey.startsWith(q))
      rank = 0;
    else if (item.entry.name.startsWith(q, Qt::CaseInsensitive))
      rank = 1;
    else if (item.entry.name.contains(q, Qt::CaseInsensitive) || item.codeKey.contains(q))
      rank = 2;
    if (rank >= 0) ranked.emplace_back(rank, i);
  }
  // What the server matched for a shorter text: initials and other matches
  // this index cannot make itself.
  for (qsizetype n = q.size() - 1; n > 0; --n) {
    const auto reply = _replies.constFind(q.left(n));
    if (reply == _replies.constEnd()) continue;
    QSet<int> seen;
    // Keeps an item the local ranking already found from being listed twice.
    for (const auto &[rank, i] : ranked) seen.insert(i);
    entriesOf(*reply, [&](int i) {
      if (!seen.contains(i)) ranked.emplace_back(3, i);
    });
    break;
  }
  // Lower ranks come first, and equal ranks 0 to 2 go by label. Rank 3 items compare as equal, so
  // the stable sort leaves them in the order they were added.
  std::stable_sort(ranked.begin(), ranked.end(), [this](const auto &a, const auto &b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.first == 3) return false;  // the server's order
    return _items[size_t(a.second)].labelKey < _items[size_t(b.second)].labelKey;
  });
  for (const auto &[rank, i] : ranked) {
    // The limit is applied after sorting, so the best matches are kept rather than the first ones
    // in the index.
    if (int(out.entries.size()) >= limit) break;
    out.entries.push_back(_items[size_t(i)].entry);
  }
  return out;
}

}  // namespace pq
