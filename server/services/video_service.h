#pragma once

#include "server/net/channel_server.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <memory>

namespace pqs {

class AccountStore;
class HttpServer;
class ServerDatabase;

// The tutorial video library: pages of videos, play addresses on the media
// server and likes. Every video plays the one small clip made with ffmpeg
// (PELLOQ_FFMPEG names another program).
class VideoService : public QObject {
  Q_OBJECT
 public:
  VideoService(ChannelServer &server, ServerDatabase &db, AccountStore &accounts, HttpServer &media,
               const QString &dataDir, QObject *parent = nullptr);
  ~VideoService() override;

  static constexpr int kDefaultPageSize = 20;
  static constexpr int kMaxPageSize = 50;
  static constexpr const char *kClipName = "tutorial.mp4";

 private:
  struct Waiter {
    QPointer<ClientConnection> connection;
    pq::NetSocketMessage request;
  };

  void _getVideos(ClientConnection &c, const pq::NetSocketMessage &m);
  void _getVideoUrl(ClientConnection &c, const pq::NetSocketMessage &m);
  void _likeVideo(ClientConnection &c, const pq::NetSocketMessage &m);
  // Starts making the clip once; every waiter is answered when it is done.
  void _makeClip();
  // Answers every waiter with the address, or with `problem` when not empty.
  void _answerWaiters(const QString &problem);
  QString _clipPath() const;

  ServerDatabase &_db;
  AccountStore &_accounts;
  HttpServer &_media;
  QString _mediaDir;
  std::unique_ptr<QProcess> _ffmpeg;
  QList<Waiter> _waiters;
};

}  // namespace pqs
