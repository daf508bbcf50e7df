#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace pq {

// One code a trader can open: a stock in server form ("sh600519") or a
// futures contract ("qh:SHFE:rb2705"), with what is shown for it.
struct CodeIndexEntry {
  QString code;   // what opens: server form, or the futures code
  QString name;   // may be empty
  QString label;  // the short form typed and shown: "600519", "rb2705"
  bool futures = false;

  // An entry for a code given in any form: a stock code gets its server
  // form and its six digits as label, a futures code its last part.
  static CodeIndexEntry of(const QString &code, const QString &name);
  bool operator==(const CodeIndexEntry &) const = default;
};

// What a lookup found.
struct CodeIndexMatch {
  std::vector<CodeIndexEntry> entries;
  // The server's own answer to this very text (not a local guess).
  bool exact = false;
};

// The codes this client has seen (watchlist, hot lists, search replies) and
// the server's replies per typed text, so the code finder can answer a key
// at once from memory while the server is still being asked.
class CodeIndex {
 public:
  // Adds or refreshes known codes; a known code keeps its name when the new
  // one is empty.
  void add(const std::vector<CodeIndexEntry> &entries);
  // Keeps the server's reply to `text` and learns its codes.
  void remember(const QString &text, const std::vector<CodeIndexEntry> &reply);

  // At most `limit` entries for the typed text: the server's reply to that
  // text when one is kept; otherwise known codes whose label or code starts
  // with it, then names starting with it, then names or codes containing it,
  // then the kept reply to the longest earlier prefix of the text (which
  // covers what only the server can match, such as pinyin initials).
  CodeIndexMatch lookup(const QString &text, int limit = 20) const;

  int size() const { return int(_items.size()); }

 private:
  static QString _key(const QString &text) { return text.trimmed().toLower(); }

  struct Item {
    CodeIndexEntry entry;
    QString codeKey;   // lower-cased code
    QString labelKey;  // lower-cased label
  };

  std::vector<Item> _items;
  QHash<QString, int> _byCode;           // lower-cased code -> index in _items
  QHash<QString, QStringList> _replies;  // typed text (trimmed, lower) -> lower-cased codes
};

}  // namespace pq
