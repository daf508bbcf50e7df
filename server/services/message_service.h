#pragma once

#include "server/net/channel_server.h"

#include <QObject>

namespace pqs {

class ServerDatabase;

// The user's conversations with the operators (upgrade requests).
class MessageService : public QObject {
  Q_OBJECT
 public:
  MessageService(ChannelServer &server, ServerDatabase &db, QObject *parent = nullptr);

  static constexpr int kMaxContentLength = 1000;
  static constexpr int kMaxPictures = 9;

  // Opens a conversation with its first message; the new id, 0 on failure.
  static qint64 openConversation(ServerDatabase &db, qint64 personId, const QString &content,
                                 const QString &imgs, int flag);
  // Adds a message to a conversation; false when the database refuses.
  static bool addReply(ServerDatabase &db, qint64 questionsId, const QString &content,
                       const QString &imgs, int flag);
  // The pictures as stored: trimmed paths joined with ","; false when one is
  // not a picture address.
  static bool normalisePictures(const QString &imgs, QString *out);

 private:
  void _getMessages(ClientConnection &c, const pq::NetSocketMessage &m);
  void _getMessageDetail(ClientConnection &c, const pq::NetSocketMessage &m);
  void _sendMessage(ClientConnection &c, const pq::NetSocketMessage &m);
  void _sendReply(ClientConnection &c, const pq::NetSocketMessage &m);
  // Content and pictures of a send; false after refusing the request.
  bool _readMessage(ClientConnection &c, const pq::NetSocketMessage &m, QString *content,
                    QString *imgs);
  bool _ownsConversation(qint64 personId, qint64 questionsId);

  ServerDatabase &_db;
};

}  // namespace pqs
