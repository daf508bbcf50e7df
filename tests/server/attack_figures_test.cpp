// The attacks of a hostile peer and a careless operator, replayed against the
// real stand-in with their figures printed. They take minutes and load the
// machine, so they are disabled in CI; run them with
//   test_server --gtest_also_run_disabled_tests --gtest_filter='Attack.*'
// Each still checks the target the service promises.
#include "demo_sign_in.h"
#include "raw_data_channel.h"
#include "support/stand_in_harness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

using pqtest::StandInProcess;
using pqtest::WireClient;
using servertest::demoLogin;
using servertest::newClientSignInMs;

namespace {

// Goes through UTF-8, which is what the JSON strings hold.
boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

// Flushed at once so that each figure shows while a long run is still going, even when the output
// is piped.
void figure(const char *attack, const QString &text) {
  std::printf("[attack] %s: %s\n", attack, qPrintable(text));
  std::fflush(stdout);
}

// The stand-in's process, found by the data directory on its command line.
qint64 serverPid(const StandInProcess &server) {
  // Entries that are not numbers are not processes and are skipped. Both the program name and the
  // data directory must match, since several servers may be running. With no match the result is
  // 0, for which memoryMb then finds no status file and reports zeros.
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok) continue;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    const QByteArray args = cmdline.readAll();
    if (args.contains("pelloq-server") && args.contains(server.dataDir().toUtf8())) return pid;
  }
  return 0;
}

// Resident and peak resident memory of a process, in MB.
std::pair<double, double> memoryMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return {0, 0};
  double rss = 0, peak = 0;
  for (const QByteArray &line : status.readAll().split('\n')) {
    // A line such as "VmRSS:   204800 kB" is reduced to single spaces, its second field is 204800,
    // and dividing by 1024 gives 200 MB. A missing field counts as 0.
    const auto kb = [&] { return line.simplified().split(' ').value(1).toDouble() / 1024; };
    if (line.startsWith("VmRSS:")) rss = kb();
    // The kernel's high-water mark does not drop when memory is freed, so it also shows a spike
    // that came and went between two readings.
    if (line.startsWith("VmHWM:")) peak = kb();
  }
  return {rss, peak};
}

// Takes the sign-in time on a quiet server, repeats it with a thousand silent connections held
// open, then waits for the server to drop them and signs in once more.
TEST(Attack, DISABLED_IdleAndHalfOpenConnections) {
  StandInProcess server;
  ASSERT_TRUE(server.start());
  const auto port = quint16(server.url().port());
  const qint64 quietMs = newClientSignInMs(server);  // most of it is the password hash
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 1000; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  // Ends when no socket is still connecting, or after 20 seconds. The count below is taken from
  // the sockets' real states, so the figure stays true if some did not get through.
  pqtest::spinUntil(
      [&] {
        for (const auto &s : idle)
          if (s->state() == QAbstractSocket::ConnectingState) return false;
        return true;
      },
      20000);
  int connected = 0;
  for (const auto &s : idle) connected += s->state() == QAbstractSocket::ConnectedState;
  for (int i = 0; i < 40; ++i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    s.waitForConnected(2000);
    // abort drops the connection immediately, without the orderly wait of a normal close.
    s.abort();
  }
  const qint64 ms = newClientSignInMs(server);
  figure("idle connections", QStringLiteral("%1 idle held open + 40 connect-then-close; a new "
                                            "client signed in in %2 ms (%3 ms with none)")
                                 .arg(connected)
                                 .arg(ms)
                                 .arg(quietMs));
  // A failed sign-in is reported as a negative time, which would pass the upper bound on its own.
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 2000);
  QElapsedTimer t;
  t.start();
  pqtest::spinUntil(
      [&] {
        for (const auto &s : idle)
          if (s->state() != QAbstractSocket::UnconnectedState) return false;
        return true;
      },
      20000);
  int closed = 0;
  for (const auto &s : idle) closed += s->state() == QAbstractSocket::UnconnectedState;
  // The timer started only after the sign-in, so its duration is added back: a sign-in of 500 ms
  // and a wait of 8000 ms print as 8.5 s.
  figure("idle connections", QStringLiteral("%1 of them closed by the server %2 s later")
                                 .arg(closed)
                                 .arg((t.elapsed() + ms) / 1000.0, 0, 'f', 1));
  EXPECT_EQ(closed, connected);  // each within the handshake deadline of its own
  EXPECT_GE(newClientSignInMs(server), 0);
}

TEST(Attack, DISABLED_SmsCodesAndGuessesOnOneConnection) {
  // With the resend interval at zero, the counts at the end have to be held down by the server's
  // other limits.
  StandInProcess server({"--sms-resend-seconds", "0"});  // even without the interval
  ASSERT_TRUE(server.start());
  WireClient c;
  ASSERT_TRUE(c.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  int codes = 0, guessesChecked = 0, refused = 0;
  QElapsedTimer t;
  t.start();
  // Each round asks for one code and then makes five guesses, so guesses are tried five times as
  // often as codes.
  while (t.elapsed() < 20000) {
    auto sent = c.request(QStringLiteral("SendPhoneCode"), js(QStringLiteral("13800000000")));
    if (sent && sent->success != false) ++codes;
    for (int i = 0; i < 5; ++i) {
      // The guesses are spread out and padded to six digits: i = 0 gives 000000, 1 gives 007919
      // and 4 gives 031676. Each round repeats the same five.
      auto guess = c.request(
          QStringLiteral("Reg"),
          boost::json::object{{"UserPhone", "13800000000"},
                              {"UserPass", "taken-over-1"},
                              {"UserCode", js(QStringLiteral("%1").arg(i * 7919 % 1000000, 6, 10,
                                                                       QLatin1Char('0')))},
                              {"InviteCode", ""},
                              {"Platform", "windows"}});
      if (!guess) continue;
      // This exact text means the code was compared and found wrong. Other answers count as
      // refused, and a request with no answer counts as neither.
      if (guess->bodyString() == QStringLiteral("短信验证码错误"))
        ++guessesChecked;
      else
        ++refused;
    }
  }
  figure("SMS", QStringLiteral("20 s on one connection: %1 codes sent, %2 guesses checked, %3 "
                               "refused by a limit")
                    .arg(codes)
                    .arg(guessesChecked)
                    .arg(refused));
  EXPECT_LE(codes, 5);
  EXPECT_LE(guessesChecked, 10);
}

TEST(Attack, DISABLED_FocusFloodAndColdCodes) {
  const QStringList stocks{"sh600519", "sh601318", "sz000001", "sz300750", "sh600036", "sh600000",
                           "sh601398", "sh601288", "sh600276", "sh600887", "sh601012", "sh600030",
                           "sh601888", "sh600900", "sh601166", "sh600309", "sh601899", "sh600031",
                           "sz000858", "sz000333", "sz000651", "sz002594", "sz002415", "sz000725",
                           "sz002475", "sz300059", "sz300015", "sz002714", "sz000568", "sz300760",
                           "sh688981", "sh688111"};
  StandInProcess server({"--warmup-ms", "0"});
  ASSERT_TRUE(server.start());
  const qint64 pid = serverPid(server);
  // The flooding client takes its streams without decoding them, so that
  // this process stays quick enough to time the server's heartbeats.
  struct {
    WireClient control;
    servertest::RawDataChannel data;
  } s;
  ASSERT_TRUE(
      s.control.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  // The control channel has to sign in first, because the data channel opens with the two values
  // that this returns.
  const auto session = servertest::signIn(server, s.control);
  ASSERT_TRUE(session);
  ASSERT_TRUE(s.data.open(server, session->first, session->second));
  s.data.discardEverything();
  WireClient watcher;  // another client's heartbeats, to see whether the server stalls
  ASSERT_TRUE(watcher.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  qint64 worstHeartMs = 0;
  QElapsedTimer t;
  t.start();
  // Alternates between testing done and timing one heartbeat of the watcher. The time limit is
  // looked at only between rounds, so a call can outlast it. done runs again for the return value
  // and must therefore bear being called after it has succeeded.
  const auto spinWatching = [&](const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < timeoutMs) {
      QElapsedTimer h;
      h.start();
      // The long timeout lets a stall be measured at its full length instead of being cut short.
      watcher.request(QStringLiteral("Heart"), js(QString()), std::nullopt, 60000);
      worstHeartMs = std::max(worstHeartMs, h.elapsed());
      // The condition never holds, so this just runs the event loop for 50 ms, in which the
      // flooding client's answers can be read.
      pqtest::spinUntil([] { return false; }, 50);
    }
    return done();
  };

  // 1000 focus requests at once on one connection, over every stock.
  qint64 first = 100000;
  // Sends a thousand requests without waiting between them, then collects the answers by their
  // ids. Each call uses its own block of ids, 100000 to 100999 and then 101000 to 101999, so a
  // late answer from one flood is not counted in the next.
  const auto flood = [&](const char *when) {
    worstHeartMs = 0;
    t.restart();
    const auto start = memoryMb(pid);
    for (int i = 0; i < 1000; ++i) {
      pq::NetSocketMessage m;
      m.doAction = QStringLiteral("FocusCode");
      // With 32 stocks, the first eight are asked for 32 times and the others 31 times, which
      // makes 1000.
      m.code = stocks[i % stocks.size()];
      m.body = js(QStringLiteral(R"({"levels":[]})"));
      m.clientRequestID = first + i;
      s.control.send(m);
    }
    std::set<qint64> answered;
    int streamed = 0;
    spinWatching(
        [&] {
          // Matching answers are taken out of the inbox and other messages are left there. erase
          // returns the next position, so the iterator advances by hand only when nothing was
          // removed. The set holds distinct ids, so a repeated answer cannot complete the
          // thousand.
          for (auto it = s.control.inbox().begin(); it != s.control.inbox().end();) {
            const qint64 id = it->clientRequestID.value_or(0);
            if (id >= first && id < first + 1000) {
              answered.insert(id);
              // Adds one when the body is an object, which is a streamed answer; a text body means
              // the stock is still loading.
              streamed += it->parsedBody().is_object();
              it = s.control.inbox().erase(it);
            } else {
              ++it;
            }
          }
          return answered.size() == 1000;
        },
        120000);
    const auto after = memoryMb(pid);
    figure("focus flood",
           QStringLiteral("%1: 1000 FocusCode on one connection all answered (%2) in %3 ms, %4 "
                          "streamed and the rest \"正在加载\"; another client's heartbeat waited "
                          "at most %5 ms; memory %6 -> %7 MB (peak %8)")
               .arg(QLatin1String(when))
               .arg(answered.size())
               .arg(t.elapsed())
               .arg(streamed)
               .arg(worstHeartMs)
               .arg(start.first, 0, 'f', 0)
               .arg(after.first, 0, 'f', 0)
               .arg(after.second, 0, 'f', 0));
    EXPECT_EQ(answered.size(), 1000u);
    EXPECT_LT(worstHeartMs, 2000);
    first += 1000;
  };
  flood("cold");

  // Then every stock focused until it is streamed, as a client would.
  worstHeartMs = 0;
  t.restart();
  QSet<QString> ready;
  spinWatching(
      [&] {
        for (const QString &code : stocks) {
          if (ready.contains(code)) continue;
          // Waits for each answer in turn. A stock that is still loading stays out of ready and is
          // asked for again in the next pass, with a heartbeat timed between passes.
          auto r = s.control.request(QStringLiteral("FocusCode"),
                                     js(QStringLiteral(R"({"levels":[]})")), code, 30000);
          if (r && r->parsedBody().is_object()) ready.insert(code);
        }
        return ready.size() == stocks.size();
      },
      300000);
  const auto end = memoryMb(pid);
  figure("cold codes", QStringLiteral("%1 stocks all streamed %2 ms after the flood; another "
                                      "client's heartbeat waited at most %3 ms; memory %4 MB "
                                      "(peak %5 MB)")
                           .arg(ready.size())
                           .arg(t.elapsed())
                           .arg(worstHeartMs)
                           .arg(end.first, 0, 'f', 0)
                           .arg(end.second, 0, 'f', 0));
  EXPECT_EQ(ready.size(), size_t(stocks.size()));
  EXPECT_LT(worstHeartMs, 2000);
  // Repeats the flood now that the stocks have been streamed, so the two figures compare a cold
  // server with a loaded one.
  flood("all loaded");
}

TEST(Attack, DISABLED_FiftyWrongPasswords) {
  StandInProcess server;
  ASSERT_TRUE(server.start());
  WireClient c;
  ASSERT_TRUE(c.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  int checked = 0, locked = 0;
  for (int i = 0; i < 50; ++i) {
    auto r = demoLogin(server, c, js(QStringLiteral("guess-%1").arg(i)));
    if (!r) continue;
    // The first text means the password was compared, the second that it was not. The second is
    // matched by its beginning, as more text may follow.
    if (r->bodyString() == QStringLiteral("手机号或密码错误"))
      ++checked;
    else if (r->bodyString().startsWith(QStringLiteral("密码错误次数过多")))
      ++locked;
  }
  auto right = demoLogin(server, c, js(server.demoPassword()));
  figure("passwords", QStringLiteral("50 wrong passwords: %1 checked, %2 refused by the lock; "
                                     "then the right one: %3")
                          .arg(checked)
                          .arg(locked)
                          .arg(right ? right->bodyString().left(40) : QStringLiteral("no answer")));
  // Five guesses reach the comparison; if all fifty are answered with one of the two texts, the
  // other 45 met the lock.
  EXPECT_EQ(checked, 5);
  ASSERT_TRUE(right);
  // The lock holds for the right password too, so the answer does not reveal that it was right.
  EXPECT_EQ(right->success, false);
}

TEST(Attack, DISABLED_WithheldHttpBodies) {
  // 16 MB: more than any upload may be; 10 MB: a picture's limit.
  for (const qint64 declared : {16LL * 1024 * 1024, 10LL * 1024 * 1024}) {
    // A new server for each size, since the peak of the first round would otherwise hide that of
    // the second.
    StandInProcess server;
    ASSERT_TRUE(server.start());
    const qint64 pid = serverPid(server);
    const auto before = memoryMb(pid);
    const QUrl media(server.mediaUrl());
    struct Upload {
      std::unique_ptr<QSslSocket> socket;
      qint64 sent = 0;
      QByteArray answer;
    };
    std::vector<Upload> uploads(40);
    for (Upload &u : uploads) {
      u.socket = std::make_unique<QSslSocket>();
      u.socket->setSslConfiguration(pqtest::trustingConfiguration(server.caPath()));
      u.socket->connectToHostEncrypted(media.host(), quint16(media.port()));
    }
    const QByteArray chunk(256 * 1024, 'x');
    // Everything but the last byte, no faster than the server takes it.
    QElapsedTimer t;
    t.start();
    pqtest::spinUntil(
        [&] {
          bool busy = false;
          for (Upload &u : uploads) {
            QSslSocket &s = *u.socket;
            u.answer += s.readAll();
            // A closed connection has nothing more to send and must not keep the wait going.
            if (s.state() == QAbstractSocket::UnconnectedState) continue;  // refused or closed
            // A connection still in its TLS handshake is unfinished work, but nothing may be
            // written for it yet.
            if (s.state() != QAbstractSocket::ConnectedState || !s.isEncrypted()) {
              busy = true;
              continue;
            }
            // sent counts body bytes only, and the loop below raises it in the same pass, so the
            // header goes out once.
            if (u.sent == 0) {
              s.write(
                  "POST /oss HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                  "boundary=b\r\nContent-Length: " +
                  QByteArray::number(declared) + "\r\n\r\n");
            }
            // Tops up the socket only while less than 1 MB waits in its two buffers, so the unsent
            // data stays out of this process's memory. For 16 MB that makes 63 full chunks and a
            // last one of 262143 bytes, which leaves the final byte unsent.
            while (u.sent < declared - 1 &&
                   s.bytesToWrite() + s.encryptedBytesToWrite() < (1 << 20)) {
              const qint64 n = std::min<qint64>(chunk.size(), declared - 1 - u.sent);
              s.write(chunk.left(n));
              u.sent += n;
            }
            // Bytes still in the buffers have not left this process, so the upload counts as held
            // only once both are empty.
            busy =
                busy || u.sent < declared - 1 || s.bytesToWrite() + s.encryptedBytesToWrite() > 0;
          }
          return !busy;
        },
        60000);
    // Half a second more for the server to take in what is on its way and to answer.
    pqtest::spinUntil([] { return false; }, 500);
    const auto held = memoryMb(pid);
    QMap<QString, int> outcomes;
    for (Upload &u : uploads) {
      u.answer += u.socket->readAll();
      const QString status = u.answer.isEmpty()
                                 ? QStringLiteral("no answer yet")
                                 : QString::fromLatin1(u.answer.left(u.answer.indexOf("\r\n")));
      // The shift rounds down, so an upload held one byte short of 16 MB is listed as 15 MB.
      outcomes[status + QStringLiteral(" after %1 MB").arg(u.sent >> 20)]++;
    }
    QStringList lines;
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
      lines << QStringLiteral("%1 x %2").arg(it.value()).arg(it.key());
    figure("HTTP bodies",
           QStringLiteral("40 uploads declaring %1 MB, held one byte short (%2 ms): memory %3 -> "
                          "%4 MB (peak %5); %6")
               .arg(declared >> 20)
               .arg(t.elapsed())
               .arg(before.first, 0, 'f', 0)
               .arg(held.first, 0, 'f', 0)
               .arg(held.second, 0, 'f', 0)
               .arg(lines.join(QStringLiteral("; "))));
    // Taken from the resting memory to the peak, so a buffer freed before the reading still
    // counts. Forty bodies kept whole would need about 640 MB, or 400 MB at the smaller size.
    EXPECT_LT(held.second - before.first, 200);
  }
}

}  // namespace
