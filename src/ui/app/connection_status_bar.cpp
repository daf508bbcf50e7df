/*
 * Shows or hides a warning bar according to the client's own state. The connection listener, a
 * half-second timer and the reconnect button all lead to _refresh, which asks the client again and
 * ignores the state passed to the listener. The button starts a coroutine that keeps it disabled
 * until the attempt ends.
 */
#include "ui/app/connection_status_bar.h"

#include "data/quotes/exchange_time.h"
#include "data/socket/socket_client.h"
#include "data/socket/socket_connection_notifier.h"
#include "ui/theme/app_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <qcoro/qcorotask.h>

namespace pq {

ConnectionStatusBar::ConnectionStatusBar(SocketClient &client, SocketConnectionNotifier &connection,
                                         QWidget *parent)
    : QWidget(parent),
      _client(client),
      _message(new QLabel(this)),
      _reconnect(new QPushButton(QStringLiteral("立即重连"), this)) {
  setObjectName(QStringLiteral("connectionStatusBar"));
  // A QWidget subclass paints its style sheet background only with this attribute set.
  setAttribute(Qt::WA_StyledBackground);
  // Amber reads as "attention" in both themes without looking like a fall.
  setStyleSheet(QStringLiteral(
      "#connectionStatusBar { background: rgba(255, 152, 0, 46); border-bottom: 1px solid "
      "rgba(255, 152, 0, 140); }"
      "#connectionStatusBar QPushButton { background: transparent; border: 1px solid #FF9800;"
      " border-radius: 6px; color: #FF9800; padding: 2px 12px; }"
      "#connectionStatusBar QPushButton:disabled { color: palette(placeholder-text);"
      " border-color: palette(mid); }"));
  _message->setProperty(kTextStyleProperty, "bodyMedium");
  _reconnect->setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 16, 4);
  row->addStretch();
  row->addWidget(_message);
  row->addSpacing(12);
  row->addWidget(_reconnect);
  row->addStretch();
  connect(_reconnect, &QPushButton::clicked, this, &ConnectionStatusBar::_reconnectNow);

  _connectionListener =
      connection.addListener([this](const SocketConnectionState &) { _refresh(); });
  // Keeps the time of the next attempt and the grace period current.
  _ticker.setInterval(500);
  connect(&_ticker, &QTimer::timeout, this, &ConnectionStatusBar::_refresh);
  _ticker.start();
  // Hidden explicitly, because _refresh leaves the visibility alone during the grace period and
  // the bar would otherwise appear together with its parent.
  hide();
  _refresh();
}

void ConnectionStatusBar::_refresh() {
  if (!_client.connectionLost()) {
    // Forgetting the start gives the next loss a full grace period of its own.
    _lostSince = -1;
    hide();
    return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (_lostSince < 0) _lostSince = now;
  // With the default 1500 ms, a loss first seen at 10000 stays hidden at 11000 and shows from
  // 11500 on.
  if (now - _lostSince < _graceMs) return;
  QString text;
  if (const auto next = _client.nextReconnectAttempt())
    text = lostText + QStringLiteral("  下次尝试 ") +
           exchangeTimeText(*next, QStringLiteral("HH:mm:ss"));
  else
    text = unreachableText;
  _message->setText(text);
  _reconnect->setEnabled(!_reconnecting);
  _reconnect->setText(_reconnecting ? QStringLiteral("正在重连…") : QStringLiteral("立即重连"));
  show();
}

void ConnectionStatusBar::_reconnectNow() {
  if (_reconnecting) return;
  _reconnecting = true;
  _refresh();
  QPointer<ConnectionStatusBar> self(this);
  // The lambda captures nothing: its closure is gone after this statement, while parameters live
  // on in the coroutine frame.
  [](QPointer<ConnectionStatusBar> self, SocketClient &client) -> QCoro::Task<void> {
    auto attempt = client.reconnectNow();
    co_await attempt;
    // The bar may have been destroyed during the wait; the QPointer is then null and no member may
    // be touched.
    if (!self) co_return;
    self->_reconnecting = false;
    self->_refresh();
  }(self, _client);
}

}  // namespace pq
