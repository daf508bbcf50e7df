#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>

namespace pq {

// The JSON envelope of every message on both channels. Only `success` false
// means failure; a reply without "Success" counts as successful.
//
// A received body lives in the memory of the package it was parsed from;
// copies of it share that memory and keep it alive.
struct NetSocketMessage {
  QString doAction;
  std::optional<QString> code;
  boost::json::value body;  // null kind: no body
  std::optional<qint64> clientRequestID;
  std::optional<bool> success;

  // Throws JsonTypeError when a known key holds a value of the wrong type.
  static NetSocketMessage fromJson(const boost::json::object &json);
  // Same, taking the body over instead of copying it.
  static NetSocketMessage fromJson(boost::json::object &&json);

  // "DoAction", "Code" (when set), "Body", "ClientRequestID" (when set), in
  // this order; "Success" is the server's and never written.
  boost::json::object toJson() const;
  QString toJsonString() const;
  // The compact JSON text as UTF-8, the form that goes on the wire.
  QByteArray toJsonUtf8() const;
  // The server's form of the same: "Success" follows when it is set.
  QByteArray toServerJsonUtf8() const;

  // "" without a body, the text of a text body, otherwise its plain rendering.
  QString bodyString() const;
  // A text body parsed as JSON (the text itself when it is not JSON); any
  // other body unchanged.
  boost::json::value parsedBody() const;
  // The log form; never includes the body.
  QString toString() const;

  bool isFailure() const { return success == false; }
};

}  // namespace pq
