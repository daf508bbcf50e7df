#pragma once

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <boost/json/object.hpp>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pq {

class SocketClient;

// Asks the server for a code's profile (the "GetStockProfile" object).
using StockProfileFetch = std::function<QCoro::Task<boost::json::object>(QString code)>;
// The client's getStockProfile; the client must outlive the function.
StockProfileFetch stockProfileFetch(SocketClient &client);

// A number key of the profile; a missing key or one that is not a number
// counts as 0.
double stockProfileNumber(const boost::json::object &profile, const char *key);
// A text key, trimmed; empty when missing or not a text.
QString stockProfileText(const boost::json::object &profile, const char *key);
// "concepts": the text entries, trimmed, empty ones dropped.
QStringList stockProfileConcepts(const boost::json::object &profile);

// The strip's content: industry, region, concepts; empty when all are.
struct StockProfileSummary {
  static constexpr int kMaxTags = 6;
  QString industry;
  QString region;
  QStringList concepts;

  static StockProfileSummary fromProfile(const boost::json::object &profile);
  bool isEmpty() const { return industry.isEmpty() && region.isEmpty() && concepts.isEmpty(); }
};

// The background profile load of the screen: the profile, or none after a
// failure, which is logged ("[kline] fetchStockProfile error: ...") and
// nothing more. The caller checks it still shows the same code.
QCoro::Task<std::optional<boost::json::object>> fetchStockProfileSummary(StockProfileFetch fetch,
                                                                         QString code);

// The profile strip under the chart: "行业：", "地域：", "概念：" with up to six
// concept tags and "更多(N)" beyond. Hidden without a profile or when the
// profile has none of the three. A click emits clicked (opens the dialog).
class KLineStockProfileStrip : public QWidget {
  Q_OBJECT
 public:
  explicit KLineStockProfileStrip(QWidget *parent = nullptr);

  void setProfile(const std::optional<boost::json::object> &profile);
  // The screen's background load: asks for `code`'s profile and shows it,
  // unless another code was loaded or the strip destroyed meanwhile; a
  // failure is only logged and leaves the strip as it was.
  QCoro::Task<void> load(StockProfileFetch fetch, QString code);

  // The profile shown (for the dialog to reuse), none before one arrived.
  const std::optional<boost::json::object> &profile() const { return _profile; }
  const StockProfileSummary &summary() const { return _summary; }
  // The texts shown, in order (labels, values, tags, "更多(N)").
  QStringList shownTexts() const;

 Q_SIGNALS:
  void clicked();
  // A profile arrived through load (e.g. for a title still without a name).
  void profileLoaded();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void _rebuild();

  std::optional<boost::json::object> _profile;
  StockProfileSummary _summary;
  QString _loadingCode;
};

// The profile dialog: title "NAME  CODE" (the profile's, else the given
// ones), rows 行业, 地域, 总股本, 流通股本, 总市值, 流通市值 ("--" when empty),
// 概念 tags or "暂无", "数据来源：" and one "关闭". Deletes itself on close.
class StockProfileDialog : public QDialog {
  Q_OBJECT
 public:
  StockProfileDialog(QWidget *parent, const boost::json::object &profile,
                     const QString &fallbackName, const QString &fallbackCode);

  // Label -> value text of the rows, in order, for what is shown.
  QList<QPair<QString, QString>> rows() const { return _rows; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QList<QPair<QString, QString>> _rows;
};

// The failure text of the dialog flow: "股票详情获取失败：" + the error
// without a leading "Exception: ".
QString stockProfileFailureText(const QString &error);

// Opens the profile dialog over `context`. Without `profile` it first shows
// the waiting dialog "正在获取股票详情…" (not dismissible) while `fetch`
// asks for it; a failure closes it and shows the failure text as a toast.
// Completes once the dialog is open with the profile it shows (given or
// fetched, for the caller to keep); none after a failure or when `context`
// went away meanwhile. `opened` is told of each dialog opened (the waiting
// one, the profile).
QCoro::Task<std::optional<boost::json::object>> showStockProfile(
    QWidget *context, std::optional<boost::json::object> profile, StockProfileFetch fetch,
    QString code, QString stockName, std::function<void(QDialog *)> opened = {});

}  // namespace pq
