#pragma once

#include "wire/util/listener_remover.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace pq {

class SocketClient;
class SocketConnectionNotifier;

// A thin line over every screen while the control channel is lost: what is
// happening, when the next attempt comes, and "立即重连" to try at once. It
// appears only after the connection has been down for a moment (start-up
// and quick recoveries do not flash it) and goes as soon as it is back.
class ConnectionStatusBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGraceMs = 1500;
  static inline const QString lostText = QStringLiteral("连接已断开，正在重连…");
  static inline const QString unreachableText = QStringLiteral("连接已断开，无法连接服务器");

  ConnectionStatusBar(SocketClient &client, SocketConnectionNotifier &connection,
                      QWidget *parent = nullptr);

  QLabel *messageLabel() const { return _message; }
  QPushButton *reconnectButton() const { return _reconnect; }
  // How long the connection must be down before the bar shows (tests shorten it).
  void setGrace(int ms) { _graceMs = ms; }

 private:
  void _refresh();
  void _reconnectNow();

  SocketClient &_client;
  QLabel *_message;
  QPushButton *_reconnect;
  QTimer _ticker;
  ListenerRemover _connectionListener;
  qint64 _lostSince = -1;  // ms since epoch; -1 while connected
  int _graceMs = kGraceMs;
  bool _reconnecting = false;
};

}  // namespace pq
