/*
 * Opens a small search box over a screen when the user just starts typing, and opens the chosen
 * code. An application-wide event filter catches the first letter or digit and hands it to start;
 * from then on each text change looks in the local index at once and, without an exact match, asks
 * the servers after a pause. Every text change and every close raises _serial, which is how a late
 * answer is recognised and dropped. The list widget reads the finder's own _entries through a
 * pointer, so changes to the rows or the current one go through its set.
 */
#include "ui/widgets/code_finder.h"

#include "ui/app/navigator.h"
#include "ui/app/route_location.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_icons.h"
#include "wire/log.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace pq {

// The finder's rows: code, name and kind, the current one highlighted;
// at most kMaxRows shown, scrolled to keep the current row in view.
class CodeFinderList : public QWidget {
 public:
  static constexpr int kRowHeight = 34;
  static constexpr int kMaxRows = 8;

  explicit CodeFinderList(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("codeFinderList"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
  }

  // Receives an index into the entries, not the position among the visible rows.
  std::function<void(int)> onClick;

  // Keeps the pointer, so the vector must outlive its use here. The view scrolls only as far as
  // needed: with 20 entries and the top row at 0, making row 10 current moves the top to 3. The
  // last bound pulls the top back when the new list is shorter.
  void set(const std::vector<CodeIndexEntry> *entries, int current, const QString &note) {
    _entries = entries;
    _current = current;
    _note = note;
    const int n = int(_entries->size());
    if (_current < _first) _first = qMax(0, _current);
    if (_current >= _first + kMaxRows) _first = _current - kMaxRows + 1;
    _first = qBound(0, _first, qMax(0, n - kMaxRows));
    // An empty list keeps the height of one row for the note.
    setFixedHeight(n == 0 ? kRowHeight : qMin(n, kMaxRows) * kRowHeight);
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont codeFont = PqTextStyle{14 * kFontScale, QFont::DemiBold, 0}.font();
    const QFont nameFont = PqTextStyle{13 * kFontScale, QFont::Normal, 0}.font();
    const QFont tagFont = PqTextStyle{10.5 * kFontScale, QFont::Medium, 0}.font();
    if (!_entries || _entries->empty()) {
      p.setFont(nameFont);
      p.setPen(PqColors::textMuted());
      p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, _note);
      return;
    }
    const int n = int(_entries->size());
    for (int row = _first; row < qMin(n, _first + kMaxRows); ++row) {
      const CodeIndexEntry &e = (*_entries)[size_t(row)];
      const QRect r(0, (row - _first) * kRowHeight, width(), kRowHeight);
      if (row == _current) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(33, 150, 243, 46));
        p.drawRoundedRect(QRectF(r).adjusted(4, 1, -4, -1), 6, 6);
      }
      const QString tag = e.futures ? QStringLiteral("期货") : QStringLiteral("股票");
      const QFontMetrics tm(tagFont);
      const int tagW = tm.horizontalAdvance(tag) + 10;
      const QRect tagBox(r.right() - 12 - tagW, r.center().y() - 9, tagW, 18);
      const QColor tagColour = e.futures ? QColor(0xC9, 0x9A, 0x00) : PqColors::accent();
      QColor tint = tagColour;
      tint.setAlphaF(0.15);
      p.setPen(Qt::NoPen);
      p.setBrush(tint);
      p.drawRoundedRect(QRectF(tagBox), 4, 4);
      p.setFont(tagFont);
      p.setPen(tagColour);
      p.drawText(tagBox, Qt::AlignCenter, tag);

      const QFontMetrics cm(codeFont);
      // The minimum width lines the names up for short codes; a longer label pushes its own name
      // to the right.
      const int codeW = qMax(76, cm.horizontalAdvance(e.label) + 10);
      p.setFont(codeFont);
      p.setPen(PqColors::textPrimary());
      p.drawText(QRect(r.left() + 12, r.top(), codeW, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 e.label);
      const int nameLeft = r.left() + 12 + codeW;
      // The name gets what is left between the code and the tag, and nothing when the finder is
      // too narrow.
      const int nameW = qMax(0, tagBox.left() - 8 - nameLeft);
      p.setFont(nameFont);
      p.setPen(PqColors::textSecondary());
      p.drawText(QRect(nameLeft, r.top(), nameW, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(nameFont).elidedText(e.name, Qt::ElideRight, nameW));
    }
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (!_entries || event->button() != Qt::LeftButton) return;
    // With the top row at 3, a click at y = 70 gives 3 + 70 / 34 = 5.
    const int row = _first + int(event->position().y()) / kRowHeight;
    if (row >= 0 && row < int(_entries->size()) && onClick) onClick(row);
  }

 private:
  const std::vector<CodeIndexEntry> *_entries = nullptr;
  int _current = -1;
  // Index of the top visible row, kept between calls of set so that the view does not jump.
  int _first = 0;
  QString _note;
};

namespace {

bool isTextInput(const QWidget *w) {
  if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
      qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
    return true;
  const auto *combo = qobject_cast<const QComboBox *>(w);
  // A combo box without editing takes no typed text, so the finder may open over it.
  return combo && combo->isEditable();
}

CodeIndexEntry entryOf(const StockSearchResult &r) {
  return CodeIndexEntry::of(r.market + r.code, r.name);
}

CodeIndexEntry entryOf(const FuturesInstrument &f) {
  CodeIndexEntry e = CodeIndexEntry::of(f.code, f.instrumentName);
  // Only the shown label becomes the instrument ID; the entry's code stays as built from f.code.
  if (!f.instrumentID.isEmpty()) e.label = f.instrumentID;
  return e;
}

}  // namespace

CodeFinder *CodeFinder::install(QWidget *screen, StockSearchSource source, CodeIndex &index,
                                Open open, Options options) {
  // The screen becomes the finder's parent and deletes it, so the caller need not.
  if (!screen) return nullptr;
  return new CodeFinder(screen, std::move(source), index, std::move(open), options);
}

CodeFinder::CodeFinder(QWidget *screen, StockSearchSource source, CodeIndex &index, Open open,
                       Options options)
    : QFrame(screen),
      _screen(screen),
      _source(std::move(source)),
      _index(index),
      _open(std::move(open)),
      _options(options),
      _field(new QLineEdit(this)),
      _list(new CodeFinderList(this)) {
  setObjectName(QStringLiteral("codeFinder"));
  // Hidden explicitly, or it would appear together with the screen; being hidden is also what lets
  // a key press start it.
  hide();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  _field->setObjectName(QStringLiteral("codeFinderField"));
  _field->setPlaceholderText(QStringLiteral("代码 / 名称 / 拼音首字母"));
  _field->addAction(pqIcon(PqIconName::search, PqColors::textMuted()), QLineEdit::LeadingPosition);
  _field->installEventFilter(this);
  layout->addWidget(_field);
  layout->addWidget(_list);
  // A click takes the same path as Enter, so the row has to become the current one first.
  _list->onClick = [this](int row) {
    _current = row;
    _openCurrent();
  };
  connect(_field, &QLineEdit::textChanged, this, &CodeFinder::_onTextChanged);
  // Each text change stops or restarts this timer, so the servers are asked only after a pause in
  // typing.
  _debounce.setSingleShot(true);
  _debounce.setInterval(_options.debounce);
  connect(&_debounce, &QTimer::timeout, this, [this] { _search(_field->text().trimmed()); });
  screen->installEventFilter(this);
  qApp->installEventFilter(this);
}

// Runs for the application's events in general, so the cheap tests come first. Shift and the
// keypad do not count as blocking modifiers: "A" and a keypad 6 both start the finder, while a
// space, Enter or an arrow key does not.
bool CodeFinder::_startsFinder(QObject *receiver, QEvent *event) const {
  if (event->type() != QEvent::KeyPress || isVisible() || !_screen || !_screen->isVisible())
    return false;
  auto *w = qobject_cast<QWidget *>(receiver);
  // Key events also pass through the window object, which is not a QWidget; the cast skips that
  // delivery.
  if (!w || w->window() != _screen->window() || isTextInput(w)) return false;
  // Dialogs and menus keep their keys.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  const auto *key = static_cast<QKeyEvent *>(event);
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key->text();
  if (text.size() != 1) return false;
  const QChar c = text.front();
  return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// The application's filter runs before an object's own filters, so an unswallowed event for the
// field or the screen can arrive here twice. What is done for such events must therefore bear
// repeating, as _close and _place do.
bool CodeFinder::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _screen && event->type() == QEvent::Resize) {
    if (isVisible()) _place();
    return false;
  }
  if (watched == _field) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Escape) {
        _close();
        return true;
      }
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (!_entries.empty()) {
          const int n = int(_entries.size());
          // Wraps at both ends: with 5 entries, Down on row 4 gives (4 + 1 + 5) % 5 = 0 and Up on
          // row 0 gives 4.
          _current = (qMax(0, _current) + (key == Qt::Key_Down ? 1 : -1) + n) % n;
          _list->set(&_entries, _current, {});
        }
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Local matches win: Enter waits for the servers only while the list is empty.
        if (!_entries.empty() && _current >= 0)
          _openCurrent();
        else if (_searching)
          _openWhenFound = true;  // opened as soon as the server's matches arrive
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Other reasons, such as switching to another window or opening a context menu, leave the
      // finder open.
      const auto reason = static_cast<QFocusEvent *>(event)->reason();
      // Clicked or tabbed away: the user is done with it.
      if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
          reason == Qt::BacktabFocusReason)
        _close();
    }
    return false;
  }
  if (_startsFinder(watched, event)) {
    start(static_cast<QKeyEvent *>(event)->text());
    // Swallowed because start has already put the character in the field; otherwise the focused
    // widget would act on it too.
    return true;
  }
  return false;
}

void CodeFinder::start(const QString &text) {
  if (!_screen) return;
  show();
  raise();
  _field->setFocus(Qt::OtherFocusReason);
  // Runs _onTextChanged before returning, so the list has its rows and height when _place measures
  // it. The cursor ends up behind the text and further typing appends.
  _field->setText(text);
  _place();
}

void CodeFinder::_onTextChanged(const QString &text) {
  ++_serial;
  _debounce.stop();
  // A waiting Enter was meant for the old text.
  _openWhenFound = false;
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    _close();
    return;
  }
  const CodeIndexMatch match = _index.lookup(t, _options.limit);
  // Must be set before _show, which picks the note for an empty list by it.
  _searching = !match.exact;
  _show(match.entries);
  if (_searching) _debounce.start();
}

// The text is taken by value because the coroutine still needs it after it is suspended. The
// finder can be destroyed during either wait, so no member may be touched between the first
// co_await and the check of self.
QCoro::Task<void> CodeFinder::_search(QString text) {
  QPointer<CodeFinder> self(this);
  if (text.isEmpty() || !_source.searchStocks) co_return;
  const quint64 serial = _serial;
  // Both asked at once; stocks are listed before futures.
  auto stocksTask = _source.searchStocks(text);
  std::optional<QCoro::Task<FuturesInstrumentPage>> futuresTask;
  if (_source.searchFutures) futuresTask.emplace(_source.searchFutures(text, _options.limit, 0));
  std::vector<CodeIndexEntry> found;
  int answered = 0;
  // Stocks and futures are caught separately, so that one failing still leaves the matches of the
  // other.
  try {
    for (const auto &r : co_await stocksTask) found.push_back(entryOf(r));
    ++answered;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[index] code finder stock search failed: ") +
            QString::fromUtf8(e.what()));
  }
  if (futuresTask) {
    try {
      const FuturesInstrumentPage page = co_await *futuresTask;
      for (const auto &f : page.instruments) found.push_back(entryOf(f));
      ++answered;
    } catch (const std::exception &e) {
      logLine(QStringLiteral("[index] code finder futures search failed: ") +
              QString::fromUtf8(e.what()));
    }
  }
  if (!self) co_return;
  // A failed request is not an answer worth keeping.
  if (answered == (futuresTask ? 2 : 1)) _index.remember(text, found);
  if (serial != _serial) co_return;  // the text changed meanwhile
  _searching = false;
  if (answered > 0) {
    if (int(found.size()) > _options.limit) found.resize(size_t(_options.limit));
    // Replaces the local matches, even when the servers found nothing.
    _show(std::move(found));
  } else {
    _show(_entries);  // the local matches stay; the note changes
  }
  if (_openWhenFound && !_entries.empty()) _openCurrent();
  _openWhenFound = false;
}

void CodeFinder::_show(std::vector<CodeIndexEntry> entries) {
  _entries = std::move(entries);
  // The first match is preselected, so Enter works without an arrow key.
  _current = _entries.empty() ? -1 : 0;
  _list->set(&_entries, _current,
             _searching ? QStringLiteral("搜索中…") : QStringLiteral("无匹配的代码"));
  if (isVisible()) _place();
}

void CodeFinder::_openCurrent() {
  if (_current < 0 || _current >= int(_entries.size())) return;
  // A copy, since _close empties _entries.
  const CodeIndexEntry entry = _entries[size_t(_current)];
  _close();
  // A given callback replaces the navigation to the chart page; the signal is sent either way.
  if (_open) {
    _open(entry);
  } else if (Navigator *nav = Navigator::root()) {
    nav->push(klineLocation(entry.code, entry.name));
  }
  Q_EMIT opened(entry);
}

void CodeFinder::_close() {
  // Done even when already hidden, so that no search under way can still deliver its rows.
  ++_serial;
  _debounce.stop();
  _searching = false;
  _openWhenFound = false;
  if (!isVisible()) return;
  hide();
  {
    // Without the blocker, clearing would call _onTextChanged and from there _close again. The
    // field has to be emptied because setText reports only a real change: typing the same first
    // letter next time would otherwise start no lookup.
    const QSignalBlocker quiet(_field);
    _field->clear();
  }
  _entries.clear();
  _current = -1;
  if (_screen) _screen->setFocus(Qt::OtherFocusReason);
}

void CodeFinder::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(PqColors::accent(), 1.2));
  p.setBrush(PqColors::bgContainer());
  // Inset by half the pen width, which keeps the whole border inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
}

void CodeFinder::_place() {
  if (!_screen) return;
  const int w = qMin(kWidth, _screen->width() - 2 * kMargin);
  // The list may just have changed its fixed height; activating the layout makes the size hint
  // current. The bottom right corner stays put, so the finder grows upwards.
  layout()->activate();
  const int h = layout()->sizeHint().height();
  setGeometry(_screen->width() - kMargin - w, _screen->height() - kMargin - h, w, h);
}

}  // namespace pq
