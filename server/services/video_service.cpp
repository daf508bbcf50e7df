/*
 * Answers control-channel requests to list tutorial videos, hand out a play address and record
 * likes, and serves the one clip over HTTP. A request for an address checks the account, counts a
 * play and joins the waiters, who are answered at once when the clip is on disk and otherwise when
 * the ffmpeg process ends. The waiter list and the process pointer are the shared state: while the
 * pointer is set a clip is being made, so further requests only queue.
 */
#include "server/services/video_service.h"

#include "server/net/http_server.h"
#include "server/services/content_common.h"
#include "server/services/request_body.h"
#include "server/store/account_store.h"
#include "server/store/server_database.h"
#include "wire/log.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace pqs {

VideoService::VideoService(ChannelServer &server, ServerDatabase &db, AccountStore &accounts,
                           HttpServer &media, const QString &dataDir, QObject *parent)
    : QObject(parent),
      _db(db),
      _accounts(accounts),
      _media(media),
      _mediaDir(dataDir + QStringLiteral("/media")) {
  using Kind = ClientConnection::Kind;
  server.handle(Kind::Control, QStringLiteral("UserGetVideos"),
                [this](ClientConnection &c, const auto &m) { _getVideos(c, m); });
  server.handle(Kind::Control, QStringLiteral("UserGetVideoUrl"),
                [this](ClientConnection &c, const auto &m) { _getVideoUrl(c, m); });
  server.handle(Kind::Control, QStringLiteral("UserLikeVideo"),
                [this](ClientConnection &c, const auto &m) { _likeVideo(c, m); });
  media.route("/media/", [this](const HttpRequest &r) {
    if (r.method != "GET" && r.method != "HEAD") return HttpResponse::text(405, {});
    // Only the clip itself is served; no other name reaches the file system.
    if (r.path != QByteArray("/media/") + kClipName) return HttpResponse::text(404, {});
    // Opened for each request, so the address gives 404 until the first clip has been made.
    QFile file(_clipPath());
    if (!file.open(QIODevice::ReadOnly)) return HttpResponse::text(404, {});
    HttpResponse response;
    response.contentType = "video/mp4";
    // HEAD still opens the file above, so a missing clip is a 404 for it as well.
    response.body = r.method == "HEAD" ? QByteArray() : file.readAll();
    return response;
  });
}

// Disconnecting comes first: waitForFinished() can deliver finished(), whose handler would empty
// _ffmpeg while it is still in use here.
VideoService::~VideoService() {
  if (_ffmpeg) {
    _ffmpeg->disconnect(this);
    _ffmpeg->kill();
    _ffmpeg->waitForFinished(2000);
  }
}

QString VideoService::_clipPath() const {
  return _mediaDir + QLatin1Char('/') + QLatin1String(kClipName);
}

void VideoService::_getVideos(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const auto body = bodyObject(m);
  // Pages count from 1, and missing or smaller values become 1. The size is held to
  // 1..kMaxPageSize, so page 3 with pageSize 500 reads 50 rows from offset 100.
  const qint64 page = std::max<qint64>(1, fieldInteger(body, "page").value_or(1));
  const qint64 pageSize = std::clamp<qint64>(
      fieldInteger(body, "pageSize").value_or(kDefaultPageSize), 1, kMaxPageSize);
  auto total = _db.query(QStringLiteral("SELECT COUNT(*) FROM videos"));
  // "good" is a starting figure plus the real likes: base_good 120 with 3 rows in video_likes
  // gives 123. The order by vid keeps pages from overlapping.
  auto q = _db.query(
      QStringLiteral("SELECT v.vid, v.title, v.cover, v.video_id, v.plays, v.base_good + "
                     "(SELECT COUNT(*) FROM video_likes l WHERE l.vid = v.vid) FROM videos v "
                     "ORDER BY v.vid LIMIT ? OFFSET ?"),
      {pageSize, (page - 1) * pageSize});
  const QString base = _media.baseUrl();
  boost::json::array list;
  while (q.next()) {
    boost::json::object item;
    item["vid"] = q.value(0).toLongLong();
    item["title"] = jsonText(q.value(1).toString());
    const QString cover = q.value(2).toString();
    // Without a cover the field is left out, so the client never gets the bare base address as a
    // picture.
    if (!cover.isEmpty()) item["img"] = jsonText(base + QLatin1Char('/') + cover);
    item["videoid"] = jsonText(q.value(3).toString());
    item["cs"] = q.value(4).toLongLong();
    item["good"] = q.value(5).toLongLong();
    list.push_back(std::move(item));
  }
  boost::json::object reply;
  reply["list"] = std::move(list);
  reply["page"] = page;
  reply["pageSize"] = pageSize;
  reply["total"] = total.next() ? total.value(0).toLongLong() : 0;
  c.reply(m, std::move(reply));
}

void VideoService::_getVideoUrl(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const QString videoId = fieldText(bodyObject(m), "videoId");
  auto q = _db.query(QStringLiteral("SELECT vid FROM videos WHERE video_id = ?"), {videoId});
  if (videoId.isEmpty() || !q.next()) {
    refuse(c, m, QStringLiteral("视频不存在"));
    return;
  }
  // The account is read anew, so a changed membership counts from the next request. daysLeft is 0
  // on the closing day itself: with an end on the 10th, the 9th is the last day that plays.
  const auto account = _accounts.findById(c.personId);
  if (!account || account->daysLeft(QDate::currentDate()) < 1) {
    refuse(c, m, QStringLiteral("账号服务已到期，请升级后观看"));
    return;
  }
  // Counts granted requests for an address, not finished downloads; a play stays counted even if
  // making the clip then fails.
  _db.exec(QStringLiteral("UPDATE videos SET plays = plays + 1 WHERE vid = ?"), {q.value(0)});
  // Queued before the clip is looked for, so both outcomes answer through _answerWaiters. The
  // message is kept because the reply may come long after this call returns.
  _waiters.push_back({&c, m});
  if (QFile::exists(_clipPath())) {
    _answerWaiters({});
    return;
  }
  _makeClip();
}

void VideoService::_makeClip() {
  // The caller is already among the waiters, so the running process will answer it too.
  if (_ffmpeg) return;
  QDir().mkpath(_mediaDir);
  // ffmpeg writes under another name because _getVideoUrl takes the existence of the final file as
  // proof that it is complete. The name still ends in .mp4, from which ffmpeg picks the container
  // format.
  const QString partial = _mediaDir + QStringLiteral("/making-") + QLatin1String(kClipName);
  _ffmpeg = std::make_unique<QProcess>();
  // ffmpeg reports errors on stderr; merging the channels lets readAll() below pick them up for
  // the log.
  _ffmpeg->setProcessChannelMode(QProcess::MergedChannels);
  auto finish = [this, partial](bool ok, const QString &problem) {
    // This runs inside a signal of the process itself, so it must not be deleted on the spot.
    // Emptying the pointer also lets a later request try again.
    _ffmpeg.release()->deleteLater();
    if (ok) {
      // QFile::rename does not overwrite, so a file already at the target has to go first.
      QFile::remove(_clipPath());
      ok = QFile::rename(partial, _clipPath());
    } else {
      QFile::remove(partial);
    }
    // Callers pass the problem text even on success, since a failed rename turns `ok` false and
    // then needs it.
    _answerWaiters(ok ? QString() : problem);
  };
  // A process that could not start never emits finished(), so its waiters have to be answered from
  // here.
  connect(_ffmpeg.get(), &QProcess::errorOccurred, this, [this, finish](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;  // a crash also ends in finished()
    // Logged before finish(), which empties _ffmpeg.
    pq::logLine(QStringLiteral("[server] ffmpeg not available: %1").arg(_ffmpeg->errorString()));
    finish(false, QStringLiteral("视频暂不可用：服务器未安装 ffmpeg"));
  });
  connect(
      _ffmpeg.get(), &QProcess::finished, this, [this, finish](int code, QProcess::ExitStatus s) {
        // The exit code means something only after a normal exit, so a crash counts as failure
        // whatever the code.
        const bool ok = s == QProcess::NormalExit && code == 0;
        if (!ok)
          pq::logLine(QStringLiteral("[server] ffmpeg failed (%1): %2")
                          .arg(code)
                          .arg(QString::fromLocal8Bit(_ffmpeg->readAll()).trimmed().right(300)));
        finish(ok, QStringLiteral("视频暂不可用：视频生成失败"));
      });
  const QString program = qEnvironmentVariable("PELLOQ_FFMPEG", QStringLiteral("ffmpeg"));
  // Started after both connections are made, so no signal is missed. "-y" overwrites a partial
  // file left by an interrupted run. The source is a generated test pattern, 2 seconds at 15
  // frames, so no input file is needed.
  _ffmpeg->start(program, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                           QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=duration=2:size=320x240:rate=15"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), partial});
}

void VideoService::_answerWaiters(const QString &problem) {
  const QString url = _media.baseUrl() + QStringLiteral("/media/") + QLatin1String(kClipName);
  // The list is emptied before the first reply, so each waiter is answered once and a request
  // queued meanwhile waits for the next round.
  for (const Waiter &w : std::exchange(_waiters, {})) {
    // The QPointer turns null when the connection object is destroyed while the clip is being
    // made.
    if (!w.connection) continue;
    if (problem.isEmpty())
      w.connection->reply(w.request, boost::json::object{{"url", jsonText(url)}});
    else
      w.connection->reply(w.request, jsonText(problem), false);
  }
}

void VideoService::_likeVideo(ClientConnection &c, const pq::NetSocketMessage &m) {
  if (!requireSignedIn(c, m)) return;
  const auto vid = fieldInteger(bodyObject(m), "vid");
  // A missing vid is looked up as 0 only to keep the query valid; the `!vid` test below refuses it
  // in any case.
  auto exists =
      _db.query(QStringLiteral("SELECT base_good FROM videos WHERE vid = ?"), {vid.value_or(0)});
  if (!vid || !exists.next()) {
    refuse(c, m, QStringLiteral("视频不存在"));
    return;
  }
  // One like per account and video; liking again keeps the count.
  _db.exec(QStringLiteral("INSERT OR IGNORE INTO video_likes (vid, person_id) VALUES (?, ?)"),
           {*vid, c.personId});
  // Counted after the insert, so the reply includes this like and follows the same sum as the
  // list.
  auto count = _db.query(QStringLiteral("SELECT COUNT(*) FROM video_likes WHERE vid = ?"), {*vid});
  const qint64 good =
      exists.value(0).toLongLong() + (count.next() ? count.value(0).toLongLong() : 0);
  c.reply(m, boost::json::object{{"vid", *vid}, {"good", good}});
}

}  // namespace pqs
