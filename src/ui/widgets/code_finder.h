#pragma once

#include "data/search/code_index.h"
#include "data/search/stock_search_source.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <vector>

class QLineEdit;

namespace pq {

class CodeFinderList;

struct CodeFinderOptions {
  std::chrono::milliseconds debounce{150};  // after the last key, before asking the server
  int limit = 20;                           // entries listed
};

// Type-to-open, as traders' terminals do: on the screen it is installed on,
// a letter or digit typed anywhere outside a text field opens this small
// finder at the lower right with what was typed. It lists matches from the
// code index at once and the server's stock and futures matches as they
// come (only those of the latest text); arrow keys choose, Enter opens the
// choice, Escape closes.
class CodeFinder : public QFrame {
  Q_OBJECT
 public:
  using Options = CodeFinderOptions;
  // Opens an entry; the default shows its K-line screen over the current one.
  using Open = std::function<void(const CodeIndexEntry &)>;

  static constexpr int kWidth = 340;
  static constexpr int kMargin = 16;

  // Installs the finder on `screen`; it lives as long as the screen.
  static CodeFinder *install(QWidget *screen, StockSearchSource source, CodeIndex &index,
                             Open open = {}, Options options = {});

  QLineEdit *field() const { return _field; }
  const std::vector<CodeIndexEntry> &entries() const { return _entries; }
  int currentRow() const { return _current; }
  bool isSearching() const { return _searching; }
  // Opens the finder as if `text` had been typed.
  void start(const QString &text);

 Q_SIGNALS:
  void opened(const CodeIndexEntry &entry);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  CodeFinder(QWidget *screen, StockSearchSource source, CodeIndex &index, Open open,
             Options options);

  bool _startsFinder(QObject *receiver, QEvent *event) const;
  void _onTextChanged(const QString &text);
  QCoro::Task<void> _search(QString text);
  void _show(std::vector<CodeIndexEntry> entries);
  void _openCurrent();
  void _close();
  void _place();

  QPointer<QWidget> _screen;
  StockSearchSource _source;
  CodeIndex &_index;
  Open _open;
  Options _options;
  QLineEdit *_field;
  CodeFinderList *_list;
  QTimer _debounce;
  std::vector<CodeIndexEntry> _entries;
  int _current = -1;
  bool _searching = false;
  bool _openWhenFound = false;  // Enter came before any match
  // Numbers each search; only the reply of the current one is shown.
  quint64 _serial = 0;
};

}  // namespace pq
