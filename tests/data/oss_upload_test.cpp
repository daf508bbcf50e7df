// Picture uploads under a server-issued policy and picture downloads: what
// the form carries, which addresses are ever contacted, and how refusals
// read; against a scripted object store and against the stand-in's own.
#include "socket_test_support.h"

#include "data/upload/oss_upload.h"
#include "data/upload/picture_address.h"
#include "data/upload/picture_loader.h"
#include "server/net/http_server.h"
#include "server/net/multipart_form.h"
#include "server/net/tls_material.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMessageAuthenticationCode>
#include <QTcpServer>

#include <boost/json.hpp>

namespace {

namespace bj = boost::json;
using pqtest::pngBytes;
using pqtest::runTask;

// Runs the uploader and the picture loader against local servers and checks forms, addresses,
// results and error texts. An uploader asks its policy source for a policy and posts the picture
// to the host named there; fixedPolicy supplies one made beforehand. ScriptedStore records the
// posted forms and gives a set answer, while StandInUpload uses a separate server process that
// checks policies itself. A store has to be started before its policy is taken, because the host
// in it contains the listening port.
pq::OssUploader::PolicySource fixedPolicy(bj::object policy) {
  // The captured policy lives in the lambda object, which must exist while the coroutine body
  // runs. co_return hands out a copy, so the source can be asked again.
  return [policy]() -> QCoro::Task<bj::object> { co_return policy; };
}

// An object store that records each form it is sent and answers as told.
class ScriptedStore {
 public:
  // With TLS, certificate material is created in the temporary folder and caPath is set for
  // clients to trust; without it caPath stays empty. Port 0 lets the system pick a free port.
  bool start(bool tls = true) {
    QString error;
    if (tls) {
      pqs::TlsMaterial material;
      if (!pqs::TlsMaterial::ensure(_dir.path(), &material, &error)) return false;
      _config = material.serverConfiguration(&error);
      caPath = material.caCertPath;
    }
    // The handler captures this, so the store must not move once started. A body that cannot be
    // parsed is recorded as an empty form, which keeps forms in step with the requests since
    // start.
    _http.route("/", [this](const pqs::HttpRequest &r) {
      ++requests;
      forms.push_back(pqs::parseMultipartForm(r.header("content-type"), r.body)
                          .value_or(QList<pqs::FormPart>{}));
      // Read at each request, so a test can change the answer between uploads.
      return answer;
    });
    return _http.listen(QHostAddress::LocalHost, 0, tls ? &_config : nullptr, &error);
  }
  QString url(const QString &path = QStringLiteral("/oss")) const { return _http.baseUrl() + path; }
  bj::object policy(const QString &path = QStringLiteral("/oss")) const {
    return {{"key", "uploads/7/20260101-abc"},
            {"accessKeyId", "AK"},
            {"policy", "cG9saWN5"},
            {"signature", "c2ln"},
            {"host", url(path).toStdString()}};
  }

  QString caPath;
  int requests = 0;
  std::vector<QList<pqs::FormPart>> forms;
  pqs::HttpResponse answer = pqs::HttpResponse::text(200, {});

 private:
  QTemporaryDir _dir;
  QSslConfiguration _config;
  // Declared last and therefore destroyed first, before the members its handler writes to.
  pqs::HttpServer _http;
};

// The text after the last dot is lower-cased and kept if it is a few ASCII letters or digits;
// anything else gives ".png". For "a.png/../../x" that text is "/x", so the path part is dropped.
// "a.jpg\n" guards against a pattern whose end anchor accepts a trailing newline.
TEST(OssUpload, KeyExtensionComesOnlyFromAShortAlphanumericSuffix) {
  const struct {
    const char *name;
    const char *extension;
  } cases[] = {
      {"chart.PNG", ".png"},   {"photo.jpeg", ".jpeg"}, {"a.tar.gz", ".gz"},
      {"noextension", ".png"}, {"a.", ".png"},          {"a.png/../../x", ".png"},
      {"a.p ng", ".png"},      {"a.abcdef", ".png"},    {"a.jpg\n", ".png"},
      {"图.图片", ".png"},     {"a.j%2e", ".png"},      {"", ".png"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pq::objectKeyExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension))
        << c.name;
}

// A full web address is taken whatever the base is, with outer spaces trimmed and http allowed. A
// path is joined to the base, which must be https. "C:/pictures/a.png" reads as an address with
// the scheme "c" and is refused. "//elsewhere.example/a.png" is appended as text, because
// resolving it as a relative reference would switch to that host.
TEST(OssUpload, PictureAddressesAreWebAddressesOnTheStoreOrAsGiven) {
  const struct {
    const char *path;
    const char *base;
    const char *address;  // "" when nothing may be opened
  } cases[] = {
      {"/uploads/7/a.png", "https://media.example:8443/",
       "https://media.example:8443/uploads/7/a.png"},
      {"uploads/7/a.png", "https://media.example:8443",
       "https://media.example:8443/uploads/7/a.png"},
      {" https://cdn.example/a.png?sig=1 ", "", "https://cdn.example/a.png?sig=1"},
      {"HTTP://cdn.example/a.png", "", "http://cdn.example/a.png"},
      {"", "https://media.example", ""},
      {"file:///etc/passwd", "https://media.example", ""},
      {"javascript:alert(1)", "https://media.example", ""},
      {"ftp://cdn.example/a.png", "https://media.example", ""},
      {"C:/pictures/a.png", "https://media.example", ""},
      {"/uploads/a.png", "http://media.example", ""},  // the store must be https
      {"/uploads/a.png", "", ""},
      // A path never moves the address off the store.
      {"//elsewhere.example/a.png", "https://media.example",
       "https://media.example//elsewhere.example/a.png"},
      {"https://", "", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pq::pictureAddress(QString::fromUtf8(c.path), QString::fromUtf8(c.base)).toString(),
              QString::fromUtf8(c.address))
        << c.path << " on " << c.base;
}

TEST(OssUpload, RedactedTextsNeverCarryTheSignedQuery) {
  // Carries both user details and a signed query, and the shortened form must drop the two of
  // them.
  const QUrl signedUrl(QStringLiteral("https://u:p@cdn.example/a.png?Signature=SECRET&Expires=9"));
  EXPECT_EQ(pq::redactedAddress(signedUrl), "https://cdn.example/a.png");
  // Qt puts the full address into its network error texts, so a logged error would expose the
  // query unless the address inside it is replaced.
  const QString qtError =
      QStringLiteral("Error transferring ") + signedUrl.toString() + " - server replied: Forbidden";
  const QString safe = pq::redactAddressIn(qtError, signedUrl);
  EXPECT_FALSE(safe.contains("SECRET")) << qPrintable(safe);
  EXPECT_TRUE(safe.contains("https://cdn.example/a.png"));
}

TEST(OssUpload, SendsThePolicyFormInOrderAndGivesTheStoredPath) {
  ScriptedStore store;
  ASSERT_TRUE(store.start());
  pqtest::LogCapture log;
  pq::OssUploader uploader(fixedPolicy(store.policy()), {store.caPath});
  const QByteArray picture = pngBytes(Qt::red);
  // The odd file name supplies nothing but the ".png" fallback; the rest of the stored path comes
  // from the policy's key.
  auto out = runTask(uploader.uploadImageToOss(picture, QStringLiteral("a.png/../../x")));
  ASSERT_TRUE(out->value) << qPrintable(out->error);
  // A slash, the key "uploads/7/20260101-abc" and the extension, in that order.
  EXPECT_EQ(*out->value, "/uploads/7/20260101-abc.png");
  EXPECT_TRUE(log.contains("[oss_upload] 上传成功: /uploads/7/20260101-abc.png"));

  ASSERT_EQ(store.forms.size(), 1u);
  const auto &form = store.forms.front();
  QList<QByteArray> names;
  for (const auto &p : form) names << p.name;
  // The file has to come last, since stores with this kind of form disregard fields that follow
  // it.
  EXPECT_EQ(names, (QList<QByteArray>{"key", "OSSAccessKeyId", "policy", "signature",
                                      "success_action_status", "file"}));
  // The extension is added before sending, so the key in the form and the returned path name the
  // same object.
  EXPECT_EQ(form[0].data, "uploads/7/20260101-abc.png");
  EXPECT_EQ(form[1].data, "AK");
  EXPECT_EQ(form[2].data, "cG9saWN5");
  EXPECT_EQ(form[3].data, "c2ln");
  // Asks the store to answer 200 on success, which is why a 204 counts as a failure in the refusal
  // cases.
  EXPECT_EQ(form[4].data, "200");
  EXPECT_EQ(form[5].data, picture);
  EXPECT_EQ(form[5].contentType, "image/png");
  // No log line carries the policy or its signature.
  for (const auto &line : log.lines()) {
    EXPECT_FALSE(line.contains("cG9saWN5")) << qPrintable(line);
    EXPECT_FALSE(line.contains("c2ln")) << qPrintable(line);
  }
}

TEST(OssUpload, RefusalsReadAsUploadFailures) {
  ScriptedStore store;
  ASSERT_TRUE(store.start());
  ScriptedStore plain;
  ASSERT_TRUE(plain.start(false));

  pqs::HttpResponse refused;
  refused.status = 403;
  refused.contentType = "application/xml";
  // The body repeats the policy in StringToSign, as a store may do. The shown error is built from
  // Message and Code, and the loop checks that the policy text does not leak into it.
  refused.body =
      "<?xml version=\"1.0\"?>\n<Error>\n  <Code>AccessDenied</Code>\n  <Message>Policy "
      "expired.</Message>\n  <StringToSign>cG9saWN5</StringToSign>\n</Error>\n";
  pqs::HttpResponse noContent = pqs::HttpResponse::text(204, {});
  pqs::HttpResponse plainError = pqs::HttpResponse::text(500, QStringLiteral("store down"));

  // Works on a copy of the policy, so one case cannot affect another.
  auto withHost = [&](const char *host) {
    auto p = store.policy();
    p["host"] = host;
    return p;
  };
  auto without = [&](const char *key) {
    auto p = store.policy();
    p.erase(key);
    return p;
  };
  const struct {
    const char *name;
    pq::OssUploader::PolicySource policy;
    // Left empty where the upload must stop before any store is contacted.
    pqs::HttpResponse answer;
    QString error;
    int storeRequests;
  } cases[] = {
      {"store refusal shows its message", fixedPolicy(store.policy()), refused,
       "OSS上传失败: Policy expired. (AccessDenied)", 1},
      {"another success status", fixedPolicy(store.policy()), noContent, "OSS上传失败: HTTP 204",
       1},
      {"plain error body", fixedPolicy(store.policy()), plainError, "OSS上传失败: store down", 1},
      {"http host is never contacted",
       fixedPolicy(plain.policy()),
       {},
       "OSS上传失败: 上传地址不安全，仅支持 https",
       0},
      {"other scheme",
       fixedPolicy(withHost("ftp://127.0.0.1/oss")),
       {},
       "OSS上传失败: 上传地址不安全，仅支持 https",
       0},
      {"missing signature",
       fixedPolicy(without("signature")),
       {},
       "OSS上传失败: 上传策略缺少 signature",
       0},
      {"policy request failure passes on",
       []() -> QCoro::Task<bj::object> {
         // The exception is held in the task and rethrown to whoever awaits it. The co_return
         // after it is not reached, but it makes the lambda a coroutine; without it the throw
         // would happen in the call itself.
         throw pq::UserFacingError(QStringLiteral("获取策略失败"));
         co_return bj::object{};
       },
       {},
       "获取策略失败",
       0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Both counters restart, so their sum shows whether either store was contacted in this case.
    store.requests = plain.requests = 0;
    store.answer = c.answer;
    // The store's CA is trusted here, so a failure comes from the case and not from the
    // certificate.
    pq::OssUploader uploader(c.policy, {store.caPath});
    auto out = runTask(uploader.uploadImageToOss(pngBytes(Qt::green), QStringLiteral("a.png")));
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->value);
    EXPECT_EQ(out->error, c.error);
    EXPECT_FALSE(out->error.contains("cG9saWN5"));
    EXPECT_EQ(store.requests + plain.requests, c.storeRequests);
  }
}

TEST(OssUpload, UntrustedStoreAndSilentStoreFail) {
  ScriptedStore store;
  ASSERT_TRUE(store.start());
  // Without the store's CA the certificate is refused, never ignored.
  pq::OssUploader untrusted(fixedPolicy(store.policy()), {QString()});
  auto refused = runTask(untrusted.uploadImageToOss(pngBytes(Qt::red), QStringLiteral("a.png")));
  EXPECT_TRUE(refused->error.startsWith("OSS上传失败: ")) << qPrintable(refused->error);
  // The handshake fails before any HTTP is sent, so the route is not reached.
  EXPECT_EQ(store.requests, 0);

  // A peer that accepts the connection and never speaks: the send time-out ends it.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  auto policy = store.policy();
  policy["host"] =
      QStringLiteral("https://127.0.0.1:%1/oss").arg(silent.serverPort()).toStdString();
  // Both limits are 300 ms, far below the 5000 ms given to runTask, so the upload has to end by
  // its own limit and not by the test's.
  pq::OssUploadOptions options{store.caPath, std::chrono::milliseconds(300),
                               std::chrono::milliseconds(300)};
  pq::OssUploader uploader(fixedPolicy(policy), options);
  auto out = runTask(uploader.uploadImageToOss(pngBytes(Qt::red), QStringLiteral("a.png")), 5000);
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->error, "OSS上传失败: 上传超时");
}

// The stand-in's own object store: the policy it signs is honoured, one it
// did not sign (or signed long ago) is refused, and so is a picture too big.
class StandInUpload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One process serves the whole suite, because starting it for each test would be slow;
    // TearDownTestSuite deletes it.
    server = new pqtest::StandInProcess();
    ASSERT_TRUE(server->start()) << qPrintable(server->stderrText());
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // Every test signs in with its own session on the shared process.
  void SetUp() override { ASSERT_TRUE(session.open(*server)); }

  bj::object issuedPolicy() {
    auto reply = session.control.request(QStringLiteral("GetOssUploadPolicy"), nullptr);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. The empty object below covers a missing reply.
    EXPECT_TRUE(reply && reply->success != false);
    return reply ? reply->parsedBody().as_object() : bj::object{};
  }
  // A policy of the test's making signed with the stand-in's secret.
  bj::object signedPolicy(const bj::object &issued, const char *expiration) {
    QFile secretFile(server->dataDir() + "/upload-policy.key");
    EXPECT_TRUE(secretFile.open(QIODevice::ReadOnly));
    // Allows 1 to 1,000,000 bytes and keys under the issued directory, so the issued key still
    // fits and a test can break one condition at a time.
    const bj::object doc{
        {"expiration", expiration},
        {"conditions", bj::array{bj::array{"content-length-range", 1, 1000000},
                                 bj::array{"starts-with", "$key", issued.at("dir")}}}};
    const QByteArray base64 = QByteArray::fromStdString(bj::serialize(doc)).toBase64();
    // Key, access id and host stay as issued; only the policy text and its signature are replaced.
    bj::object p = issued;
    p["policy"] = base64.toStdString();
    // The HMAC covers the base64 text and not the JSON, so the bytes signed must be exactly the
    // bytes sent. The secret is trimmed because a line end in its file would change the key.
    p["signature"] = QMessageAuthenticationCode::hash(base64, secretFile.readAll().trimmed(),
                                                      QCryptographicHash::Sha1)
                         .toBase64()
                         .toStdString();
    return p;
  }

  static pqtest::StandInProcess *server;
  pqtest::SignedInSession session;
};
pqtest::StandInProcess *StandInUpload::server = nullptr;

TEST_F(StandInUpload, StoredPictureIsServedBackWithTheSameTrust) {
  pq::OssUploader uploader(fixedPolicy(issuedPolicy()), {server->caPath()});
  // An uncommon size and colour, so the checks below recognise this very picture.
  const QByteArray picture = pngBytes(Qt::blue, {40, 30});
  auto out = runTask(uploader.uploadImageToOss(picture, QStringLiteral("截图.PNG")));
  ASSERT_TRUE(out->value) << qPrintable(out->error);
  EXPECT_TRUE(out->value->startsWith("/uploads/")) << qPrintable(*out->value);
  EXPECT_TRUE(out->value->endsWith(".png"));

  pq::PictureLoaderOptions trusted;
  trusted.caFile = server->caPath();
  pq::PictureLoader loader(trusted);
  // The upload gives a path without a host; the media address turns it into something the loader
  // can fetch.
  const QUrl address = pq::pictureAddress(*out->value, server->mediaUrl());
  auto first = runTask(loader.load(address));
  // Starts after the first load has run to its end, so the picture is already held.
  auto second = runTask(loader.load(address));
  ASSERT_TRUE(first->value) << qPrintable(first->error);
  EXPECT_EQ(first->value->size(), QSize(40, 30));
  EXPECT_EQ(first->value->pixelColor(5, 5), QColor(Qt::blue));
  ASSERT_TRUE(second->value);
  EXPECT_EQ(loader.downloads(), 1);  // the second came from memory

  // A loader without the stand-in's CA refuses its certificate.
  pq::PictureLoaderOptions bare;
  bare.caFile = QString();
  // A separate loader is needed, since the first could answer from memory without looking at the
  // certificate.
  pq::PictureLoader untrusted(bare);
  EXPECT_EQ(runTask(untrusted.load(address))->error, "图片加载失败");
}

TEST_F(StandInUpload, ForgedExpiredAndOversizedUploadsAreRefused) {
  const bj::object issued = issuedPolicy();
  bj::object forged = issued;
  // Only the signature differs from the issued policy, so nothing else can cause the refusal.
  forged["signature"] = "Zm9yZ2Vk";
  // The zero bytes alone exceed the 1,000,000 allowed by signedPolicy. That case uses a distant
  // expiration, so size is the one condition broken.
  const QByteArray big = pngBytes(Qt::red) + QByteArray(1100000, '\0');
  const struct {
    const char *name;
    bj::object policy;
    QByteArray bytes;
    const char *fragment;
  } cases[] = {
      {"forged signature", forged, pngBytes(Qt::red), "SignatureDoesNotMatch"},
      {"expired policy", signedPolicy(issued, "2020-01-01T00:00:00.000Z"), pngBytes(Qt::red),
       "Policy expired"},
      {"oversized picture", signedPolicy(issued, "2099-01-01T00:00:00.000Z"), big,
       "EntityTooLarge"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    pq::OssUploader uploader(fixedPolicy(c.policy), {server->caPath()});
    auto out = runTask(uploader.uploadImageToOss(c.bytes, QStringLiteral("a.png")));
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->value);
    EXPECT_TRUE(out->error.startsWith("OSS上传失败: ")) << qPrintable(out->error);
    // The fragment ties each refusal to its own cause; the prefix alone would accept a failure for
    // another reason.
    EXPECT_TRUE(out->error.contains(c.fragment)) << qPrintable(out->error);
  }
}

TEST(PictureLoader, OtherSchemesAreNeverFetched) {
  pqtest::LogCapture log;
  pq::PictureLoader loader;
  for (const char *address : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", ""}) {
    auto out = runTask(loader.load(QUrl(QString::fromUtf8(address))));
    EXPECT_EQ(out->error, "图片加载失败") << address;
  }
  // A failed download reads the same to the user, so this count is what shows that nothing was
  // fetched.
  EXPECT_EQ(loader.downloads(), 0);
}

}  // namespace
