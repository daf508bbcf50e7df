#pragma once

#include "wire/chunk_accumulator.h"
#include "wire/net_socket_message.h"

#include <QHash>
#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pqtest {

// Runs the real stand-in server binary on free ports with its own data
// directory and reads the lines it prints.
//
// Its market clock is fixed (kFrozenMarketTime, barely moving) unless the
// arguments set --market-time or --speed themselves: a test that does not
// test live movement must not depend on the hour it runs at.
class StandInProcess {
 public:
  // A Friday after the close: no session of any market is open.
  static constexpr const char *kFrozenMarketTime = "2026-12-11T15:30:00";

  explicit StandInProcess(QStringList extraArgs = {}, QString dataDir = {});
  ~StandInProcess();

  bool start(int timeoutMs = 20000);
  // SIGTERM and wait; the exit code (-1 when it had to be killed).
  int stop(int timeoutMs = 10000);

  QUrl url() const { return _url; }
  QString caPath() const { return _caPath; }
  QString dataDir() const { return _dataDir; }
  QString quoteUrl() const { return _quoteUrl; }
  QString mediaUrl() const { return _mediaUrl; }
  QString demoPassword() const { return QStringLiteral("demo-pass-123"); }
  // The process's resident memory in kB, from /proc; 0 when that cannot be read.
  qint64 residentKb() const;

  // The next printed code line of that kind ("image", "sms") not read yet.
  QString waitForCode(const QString &kind, int timeoutMs = 5000);
  const QStringList &lines() const { return _lines; }
  QString stderrText() const { return _stderr; }
  // Waits until what it logged holds `text` `times` times at least.
  bool waitForLog(const QString &text, int times = 1, int timeoutMs = 20000);

 private:
  void readOutput();

  QStringList _extraArgs;
  std::unique_ptr<QTemporaryDir> _tempDir;
  QString _dataDir;
  QProcess _process;
  QStringList _lines;
  QHash<QString, int> _codesRead;  // per kind
  QString _stderr;
  QUrl _url;
  QString _caPath;
  QString _quoteUrl;
  QString _mediaUrl;
};

// A bare channel client speaking the wire format directly: one frame per
// message out, chunked frames in.
class WireClient {
 public:
  WireClient();
  ~WireClient();

  bool open(const QUrl &url, const QString &caPath, int timeoutMs = 10000);
  void close();
  bool isOpen() const;

  void send(const pq::NetSocketMessage &m);
  void sendRaw(const QByteArray &frame) { _socket.sendBinaryMessage(frame); }
  // Sends with a fresh request number and waits for the reply with that number.
  std::optional<pq::NetSocketMessage> request(const QString &action, boost::json::value body,
                                              std::optional<QString> code = std::nullopt,
                                              int timeoutMs = 10000);
  // Waits for (and removes) the first received message that matches.
  std::optional<pq::NetSocketMessage> waitFor(
      const std::function<bool(const pq::NetSocketMessage &)> &match, int timeoutMs = 10000);
  std::optional<pq::NetSocketMessage> waitForAction(const QString &action, int timeoutMs = 10000);
  // Everything received and not yet taken, in order.
  std::deque<pq::NetSocketMessage> &inbox() { return _inbox; }
  bool waitClosed(int timeoutMs = 10000);
  int closeCode() const { return _closeCode; }

 private:
  QWebSocket _socket;
  pq::ChunkAccumulator _accumulator;
  std::deque<pq::NetSocketMessage> _inbox;
  qint64 _nextId = 100;
  int _closeCode = 0;
};

// A signed-in control connection with an authenticated data connection,
// as the client has after sign-in.
struct SignedInSession {
  WireClient control;
  WireClient data;
  QString reloadToken;
  QString sessionId;

  bool open(StandInProcess &server, const QString &phone = QStringLiteral("13800000000"));
};

struct FocusOutcome {
  QString reply;        // "正在加载", or the sync id
  QStringList actions;  // pushes received before "SyncComplete", in order
  bool completed = false;
};

// Sends one FocusCode with `checkpoint` and, when a sync id comes back, hands
// every data-channel push to `apply` up to the matching "SyncComplete".
FocusOutcome focusAndApply(SignedInSession &s, const QString &code, const QString &checkpoint,
                           const std::function<void(const pq::NetSocketMessage &)> &apply,
                           int timeoutMs = 20000);

// focusAndApply, asked again `pauseMs` after each "正在加载" answer (its
// structures are still being computed), as the client does; `loading`
// counts those answers.
FocusOutcome focusWhenLoaded(SignedInSession &s, const QString &code, const QString &checkpoint,
                             const std::function<void(const pq::NetSocketMessage &)> &apply,
                             int *loading = nullptr, int timeoutMs = 30000, int pauseMs = 100);

// Spins the event loop until `done` or the time is up.
bool spinUntil(const std::function<bool()> &done, int timeoutMs);

QSslConfiguration trustingConfiguration(const QString &caPath);

}  // namespace pqtest
