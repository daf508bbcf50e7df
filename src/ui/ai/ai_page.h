#pragma once

#include "wire/util/listener_remover.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>
#include <boost/json/object.hpp>

#include <chrono>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace pq {

class ApiService;
class PqAppBar;

struct AiPageOptions {
  // How long a started analysis waits for its result push before the screen
  // gives up with a message (a push that comes later is still shown).
  std::chrono::milliseconds resultTimeout{90000};
};

// The AI price analysis of one stock ("/ai?code=...&name=..."): today's
// cached analysis when the server has one, else a button that starts an
// analysis whose result arrives later as a push.
class AiPage : public QWidget {
  Q_OBJECT
 public:
  enum class AiState { idle, loading, done, error };

  AiPage(ApiService &api, QString code, QString name, AiPageOptions options = {},
         QWidget *parent = nullptr);
  ~AiPage() override;

  AiState state() const { return _state; }
  const QString &errorText() const { return _errorText; }
  const std::optional<boost::json::object> &result() const { return _result; }
  const QString &stockCode() const { return _stockCode; }
  const QString &stockName() const { return _stockName; }
  QString title() const;

  // "开始分析" / "重新分析".
  QCoro::Task<void> startAnalysis();
  // A pushed AI result: taken only when it belongs to this stock.
  void _onAIResult(const boost::json::object &data);

 private:
  QCoro::Task<void> _loadCache();
  void _setState(AiState state);
  void _render();
  QWidget *_idleView();
  QWidget *_loadingView();
  QWidget *_doneView();
  QWidget *_errorView();
  bool _isThisStock(const QString &code) const;

  ApiService &_api;
  QString _stockCode;
  QString _stockName;
  AiPageOptions _options;
  AiState _state = AiState::idle;
  std::optional<boost::json::object> _result;
  QString _errorText;
  ListenerRemover _aiListener;
  ListenerRemover _themeListener;
  QTimer _resultTimer;
  PqAppBar *_bar;
  QVBoxLayout *_body;
  QPointer<QWidget> _view;
};

}  // namespace pq
