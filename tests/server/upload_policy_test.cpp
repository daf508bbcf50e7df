// The upload policy and the object store's form upload on the media server:
// a good picture is stored and served back as what it is; forged, expired,
// misplaced, non-picture, absurdly sized and orphaned uploads are refused.
#include "content_helpers.h"

#include "server/net/multipart_form.h"
#include "server/services/upload_service.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageAuthenticationCode>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

using contenttest::encode;
using contenttest::Form;
using contenttest::js;
using contenttest::kBoundary;
using contenttest::text;
using pqtest::pngBytes;

namespace {

// A small PNG whose header declares width × height (the size a viewer
// allocates to decode it), with the header's checksum right or wrong.
QByteArray pngDeclaring(quint32 width, quint32 height, bool checksumRight = true) {
  // Starts from a real picture and changes only its header, so the pixel data no longer fits the
  // declared size.
  QByteArray png = pngBytes(Qt::green);
  // After the 8-byte signature: IHDR's length, type, 13 bytes of data, CRC.
  qToBigEndian(width, png.data() + 16);
  // Width starts at byte 16, after 8 bytes of signature, 4 of length and 4 of type; height follows
  // at 20.
  qToBigEndian(height, png.data() + 20);
  // A PNG checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
  // offset 12. It is stored right after them, at 12 + 17 = 29.
  const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17));
  // Flipping every bit gives a value that is certain to differ from the right one.
  qToBigEndian(checksumRight ? crc : ~crc, png.data() + 29);
  return png;
}

// Tests here take a policy from the server, build a form that would be accepted, spoil at most a
// part of it, and post it. A refusal can then be put down to the spoiled part.
class UploadPolicy : public contenttest::SignedInServer {
 protected:
  boost::json::object policy() {
    auto reply = request(QStringLiteral("GetOssUploadPolicy"), nullptr);
    EXPECT_TRUE(reply && reply->success != false);
    // EXPECT does not leave the function, so a failed request gives an empty object, and the
    // caller's first p.at() throws.
    return reply ? reply->parsedBody().as_object() : boost::json::object{};
  }
  Form goodForm(const boost::json::object &p, const QString &extension = ".png") {
    Form f;
    // The server's key has no extension; the client adds it, so the name's ending is the client's
    // claim and not the server's.
    f.key = text(p.at("key")) + extension;
    f.accessKeyId = text(p.at("accessKeyId")).toUtf8();
    f.policy = text(p.at("policy")).toUtf8();
    f.signature = text(p.at("signature")).toUtf8();
    f.file = pngBytes(Qt::blue);
    return f;
  }
  contenttest::HttpResult post(const QString &host, const Form &f) {
    // The boundary in this header must be the one encode() puts between the parts, or the server
    // could not split the body.
    return contenttest::https(host, _server->caPath(), encode(f),
                              "multipart/form-data; boundary=" + kBoundary);
  }
  // Signs a policy of the test's own making with the data directory's secret.
  QByteArray signedPolicy(const boost::json::object &policyDoc, QByteArray *signature) {
    QFile secretFile(_server->dataDir() + "/upload-policy.key");
    EXPECT_TRUE(secretFile.open(QIODevice::ReadOnly));
    // Trimmed so that white space around the stored secret does not become part of the signing
    // key.
    const QByteArray secret = secretFile.readAll().trimmed();
    // The signature is made over the base64 text, not over the JSON, so the very same bytes have
    // to be sent as the policy.
    const QByteArray base64 =
        QByteArray::fromStdString(boost::json::serialize(policyDoc)).toBase64();
    *signature =
        QMessageAuthenticationCode::hash(base64, secret, QCryptographicHash::Sha1).toBase64();
    return base64;
  }
};

TEST_F(UploadPolicy, GoodPictureIsStoredAndServedBackAtItsKey) {
  const auto p = policy();
  const QString host = text(p.at("host"));
  EXPECT_EQ(host, _server->mediaUrl() + "/oss");
  EXPECT_TRUE(text(p.at("key")).startsWith(text(p.at("dir"))));
  const Form form = goodForm(p);
  const auto stored = post(host, form);
  EXPECT_EQ(stored.status, 200) << stored.body.constData();
  // Uploads go to /oss, but the stored picture is fetched by its key directly under the media
  // address.
  const auto served = contenttest::https(_server->mediaUrl() + "/" + form.key, _server->caPath());
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, form.file);
  EXPECT_TRUE(QFile::exists(_server->dataDir() + "/" + form.key));
  // The secret stays private to the owner.
  EXPECT_EQ(QFile::permissions(_server->dataDir() + "/upload-policy.key") & 0x0077, 0);
}

TEST_F(UploadPolicy, RefusesForgedExpiredMisplacedAndNonPictureUploads) {
  const auto p = policy();
  const QString host = text(p.at("host"));
  const QString dir = text(p.at("dir"));
  QByteArray expiredSignature;
  // Signed with the real secret, and its conditions allow the account's directory, so the past
  // date is what makes it unacceptable.
  const QByteArray expiredPolicy = signedPolicy(
      {{"expiration", "2020-01-01T00:00:00.000Z"},
       {"conditions", boost::json::array{boost::json::array{"content-length-range", 1, 1000000},
                                         boost::json::array{"starts-with", "$key", js(dir)}}}},
      &expiredSignature);

  struct Case {
    const char *what;
    std::function<void(Form &)> spoil;
    int status;
    QByteArray code;
  } cases[] = {
      {"bad signature", [](Form &f) { f.signature = "AAAA" + f.signature.mid(4); }, 403,
       "SignatureDoesNotMatch"},
      {"other access id", [](Form &f) { f.accessKeyId = "someone-else"; }, 403,
       "InvalidAccessKeyId"},
      {"expired policy",
       [&](Form &f) {
         // Policy and signature are replaced together; with only one of them changed, the
         // signature would no longer match and the expiry would not be what is tested.
         f.policy = expiredPolicy;
         f.signature = expiredSignature;
       },
       403, "AccessDenied"},
      {"key outside the directory", [](Form &f) { f.key = "uploads/999999/x.png"; }, 403,
       "AccessDenied"},
      {"key climbing out", [&](Form &f) { f.key = dir + "../../../escape.png"; }, 400,
       "InvalidObjectName"},
      {"not a picture extension", [&](Form &f) { f.key = dir + "x.sh"; }, 400, "InvalidObjectName"},
      {"text posing as a picture", [](Form &f) { f.file = "#!/bin/sh\necho hi\n"; }, 400,
       "InvalidArgument"},
      {"declared as text", [](Form &f) { f.fileType = "text/plain"; }, 400, "InvalidArgument"},
      {"empty file", [](Form &f) { f.file.clear(); }, 400, "EntityTooSmall"},
  };
  for (const auto &c : cases) {
    // Built anew for each row, so one row's damage does not carry over into the next.
    Form form = goodForm(p);
    c.spoil(form);
    const auto result = post(host, form);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.body.constData();
    // The code is checked along with the status, because several different refusals share 403 or
    // 400.
    EXPECT_TRUE(result.body.contains("<Code>" + c.code + "</Code>")) << c.what;
  }
  // Nothing escaped the upload folder.
  EXPECT_FALSE(QFile::exists(_server->dataDir() + "/escape.png"));
  // With a directory such as uploads/1/, three steps up lead past uploads and the data directory
  // to its parent, so that place is checked too.
  EXPECT_FALSE(QFile::exists(QDir(_server->dataDir()).absoluteFilePath("../escape.png")));
  // This path would lead from the served folder to the signing secret.
  const auto missing =
      contenttest::https(_server->mediaUrl() + "/uploads/../upload-policy.key", _server->caPath());
  EXPECT_NE(missing.status, 200);
}

TEST_F(UploadPolicy, PicturesAreJudgedByTheSizeTheirHeaderDeclares) {
  // The rows fix a longest side of 10000: 10001 x 10 is refused for its side alone. They also
  // place the pixel limit between 10000 x 4000 = 40,000,000, accepted, and 7000 x 7000 =
  // 49,000,000, refused though both sides are short enough. 60000 x 60000 is 3,600,000,000, more
  // than a signed 32-bit integer holds.
  const struct Case {
    const char *what;
    QByteArray file;
    bool accepted;
  } cases[] = {
      {"ordinary picture", pngBytes(Qt::blue, {640, 480}), true},
      {"at the limits, 10000 x 4000", pngDeclaring(10000, 4000), true},
      {"60000 x 60000", pngDeclaring(60000, 60000), false},
      {"one side too long", pngDeclaring(10001, 10), false},
      {"too many pixels, 7000 x 7000", pngDeclaring(7000, 7000), false},
      {"no width", pngDeclaring(0, 100), false},
      {"header checksum wrong", pngDeclaring(100, 100, false), false},
  };
  QTemporaryDir operatorDir;
  ASSERT_TRUE(operatorDir.isValid());
  for (const Case &c : cases) {
    // The object store's upload.
    const auto p = policy();
    Form form = goodForm(p);
    form.file = c.file;
    const auto result = post(text(p.at("host")), form);
    EXPECT_EQ(result.status, c.accepted ? 200 : 400) << c.what << ": " << result.body.constData();
    if (!c.accepted) {
      EXPECT_TRUE(result.body.contains("<Code>InvalidArgument</Code>")) << c.what;
    }
    // A refused upload must leave no file behind. The policy is fetched again for each row so that
    // a picture stored by an earlier row is not found here.
    EXPECT_EQ(QFile::exists(_server->dataDir() + "/" + form.key), c.accepted) << c.what;
    // The operator's pictures, stored by the admin command.
    QString error;
    // The same bytes go through the second way in, without a server, and must get the same
    // verdict.
    const auto key =
        pqs::UploadService::storePicture(operatorDir.path(), "operator", c.file, &error);
    EXPECT_EQ(key.has_value(), c.accepted) << c.what << ": " << qPrintable(error);
  }
}

TEST_F(UploadPolicy, PicturesAreServedAsTheirContentNeverSniffed) {
  const auto p = policy();
  // A PNG with a page appended, named as a GIF.
  Form form = goodForm(p, ".gif");
  // The bytes still begin as a valid PNG, so the upload is accepted and the added page is stored
  // with it.
  form.file += "<html><script>alert(document.cookie)</script></html>";
  ASSERT_EQ(post(text(p.at("host")), form).status, 200);
  const auto served = contenttest::https(_server->mediaUrl() + "/" + form.key, _server->caPath());
  EXPECT_EQ(served.status, 200);
  // The type follows the content, not the .gif in the name; nosniff then tells browsers to keep to
  // that type rather than guess from the bytes.
  EXPECT_EQ(served.contentType, "image/png");
  EXPECT_EQ(served.noSniff, "nosniff");
  EXPECT_EQ(served.body, form.file);
}

TEST_F(UploadPolicy, ABodyBeyondAPictureAndItsFormIsRefusedAtOnce) {
  // A bare socket, because this request has to stay unfinished: it announces 16777216 bytes and
  // sends only the first boundary line. An answer can therefore rest only on the announced length.
  QSslSocket socket;
  socket.setSslConfiguration(pqtest::trustingConfiguration(_server->caPath()));
  const QUrl media(_server->mediaUrl());
  socket.connectToHostEncrypted(media.host(), quint16(media.port()));
  ASSERT_TRUE(socket.waitForEncrypted(5000));
  socket.write(
      "POST /oss HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
      "Content-Length: 16777216\r\n\r\n--b\r\n");
  QByteArray answer;
  pqtest::spinUntil(
      [&] {
        // The answer may arrive in pieces, so it is collected until the status line is complete.
        answer += socket.readAll();
        return answer.contains("\r\n");
      },
      2000);
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.constData();
}

TEST(UploadAfterDeletion, APolicyOfADeletedAccountWritesNothing) {
  pqtest::StandInProcess server;
  ASSERT_TRUE(server.start());
  pqtest::SignedInSession s;
  ASSERT_TRUE(s.open(server));
  auto reply = s.control.request(QStringLiteral("GetOssUploadPolicy"), nullptr);
  ASSERT_TRUE(reply && reply->success != false);
  const auto p = reply->parsedBody().as_object();
  // The policy was issued before the deletion and its form is sent unchanged, so the missing
  // account is the reason for the refusal.
  auto deleted = s.control.request(QStringLiteral("DeleteAccount"), nullptr);
  ASSERT_TRUE(deleted && deleted->success != false);

  Form f;
  f.key = text(p.at("key")) + ".png";
  f.accessKeyId = text(p.at("accessKeyId")).toUtf8();
  f.policy = text(p.at("policy")).toUtf8();
  f.signature = text(p.at("signature")).toUtf8();
  f.file = pngBytes(Qt::red);
  const auto result = contenttest::https(text(p.at("host")), server.caPath(), encode(f),
                                         "multipart/form-data; boundary=" + kBoundary);
  EXPECT_EQ(result.status, 403) << result.body.constData();
  EXPECT_TRUE(result.body.contains("<Code>AccessDenied</Code>"));
  EXPECT_FALSE(QFile::exists(server.dataDir() + "/" + f.key));
  // The account's directory must not be there either, neither left over from the account nor made
  // again by the late upload.
  EXPECT_FALSE(QDir(server.dataDir() + "/" + text(p.at("dir"))).exists());
}

TEST(MultipartForm, ReadsFieldsAndRefusesMalformedBodies) {
  // The boundary is quoted here but not in the body, so the parser has to take the quotes off.
  const QByteArray type = "multipart/form-data; boundary=\"b0\"";
  const auto good = pqs::parseMultipartForm(
      type,
      "--b0\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nuploads/1/a.png\r\n"
      "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: Image/PNG\r\n\r\n\x89PNG\r\n--b\r\n--b0--\r\n");
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 2);
  // The line break before the next delimiter belongs to the delimiter and is not part of the data.
  EXPECT_EQ((*good)[0].data, "uploads/1/a.png");
  EXPECT_EQ((*good)[1].fileName, "a.png");
  // Sent as Image/PNG: the type is turned to lower case.
  EXPECT_EQ((*good)[1].contentType, "image/png");
  EXPECT_EQ((*good)[1].data, "\x89PNG\r\n--b");  // a near-delimiter inside the data stays

  // Each of these must give no result at all rather than the parts read so far; the unterminated
  // one stands for a body cut off before its closing delimiter.
  struct Case {
    const char *what;
    QByteArray contentType;
    QByteArray body;
  } bad[] = {
      {"no boundary", "multipart/form-data", "--b0\r\n"},
      {"not multipart", "text/plain; boundary=b0", "--b0--\r\n"},
      {"unterminated part", type, "--b0\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv"},
      {"part without a name", type, "--b0\r\nContent-Type: text/plain\r\n\r\nv\r\n--b0--\r\n"},
  };
  for (const auto &c : bad) EXPECT_FALSE(pqs::parseMultipartForm(c.contentType, c.body)) << c.what;
}

}  // namespace
