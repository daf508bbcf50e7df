#include "server/services/content_seed.h"

#include "server/market/market_universe.h"
#include "server/services/broadcast_service.h"
#include "server/services/message_service.h"
#include "server/services/upload_service.h"
#include "server/store/account_store.h"
#include "server/store/server_database.h"
#include "server/store/subscription_store.h"
#include "wire/log.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pqs {
namespace {

QByteArray png(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A small price chart: a zig-zag of strokes over a dark ground.
QImage chartPicture(int variant, const QString &caption) {
  QImage image(480, 270, QImage::Format_RGB32);
  image.fill(QColor(0x14, 0x18, 0x22));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x2a, 0x30, 0x3c), 1));
  for (int y = 30; y < 270; y += 40) p.drawLine(0, y, 480, y);
  QPainterPath path;
  for (int i = 0; i <= 12; ++i) {
    const double x = 20 + i * 36.0;
    const double y = 150 - 70 * std::sin((i + variant) * 0.9) - (i % 2 ? 25 : -25) + variant * 4;
    i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
  }
  p.setPen(QPen(variant % 2 ? QColor(0xe5, 0x39, 0x35) : QColor(0x26, 0xa6, 0x4a), 3));
  p.drawPath(path);
  p.fillRect(QRectF(140, 90, 170, 80), QColor(255, 193, 7, 50));
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(22);
  p.setFont(font);
  p.drawText(QRect(0, 220, 480, 40), Qt::AlignCenter, caption);
  return image;
}

struct SeedAccount {
  const char *name;
  int invites;
};

// The seeded accounts follow stocks and contracts the way a crowd does: the
// best-known names by nearly everyone, the rest by a varying few, so hot
// lists show real follower counts.
bool followInstruments(ServerDatabase &db, const std::vector<qint64> &people) {
  if (people.empty()) return true;
  const int crowd = int(people.size());
  const QHash<QString, int> favourites{{QStringLiteral("sh600519"), crowd},
                                       {QStringLiteral("sz300750"), crowd - 2},
                                       {QStringLiteral("sh601318"), crowd - 4},
                                       {QStringLiteral("sz000001"), crowd - 5}};
  SubscriptionStore subscriptions(db);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QDate today = QDate::currentDate();
  for (const Instrument &i : MarketUniverse::instance().instruments()) {
    if (i.isFutures() && i.expireDate.isValid() && i.expireDate < today) continue;
    // A fixed spread from the code itself, so every data folder seeds alike.
    uint spread = 0;
    for (const QChar ch : i.code) spread = spread * 31 + ch.unicode();
    const int followers =
        std::clamp(favourites.value(i.code, 1 + int(spread % uint(crowd / 2))), 0, crowd);
    const QString kind = i.isFutures() ? QStringLiteral("qh") : QStringLiteral("gp");
    for (int p = 0; p < followers; ++p) {
      // Staggered over the last weeks, as a real crowd arrived.
      const qint64 addedAt = now - qint64((p * 7 + int(spread % 5)) % 40) * 86400000;
      if (!subscriptions.add(people[size_t(p)], i.code, kind, addedAt)) return false;
    }
  }
  return true;
}

}  // namespace

bool seedContent(ServerDatabase &db, AccountStore &accounts, const QString &dataDir,
                 const QString &demoPhone, QString *error) {
  auto done = db.query(QStringLiteral("SELECT value FROM content_meta WHERE name = 'seeded'"));
  if (done.next()) return true;

  // Pictures first: files are harmless if the rows below fail.
  QStringList broadcastPictures, covers;
  for (int i = 0; i < 3; ++i) {
    const auto key = UploadService::storePicture(
        dataDir, QStringLiteral("seed"),
        png(chartPicture(i, QStringLiteral("大盘走势示意 %1").arg(i + 1))), error);
    if (!key) return false;
    broadcastPictures << *key;
  }
  for (int i = 0; i < 4; ++i) {
    const auto key = UploadService::storePicture(
        dataDir, QStringLiteral("seed"),
        png(chartPicture(i + 3, QStringLiteral("缠论课堂 %1").arg(i + 1))), error);
    if (!key) return false;
    covers << *key;
  }

  db.db().transaction();
  bool ok = true;
  const QDate closeDate = QDate::currentDate().addYears(1);
  const auto demo = accounts.findByPhone(demoPhone);
  if (demo) ok = ok && accounts.setInviteRole(demo->personId, 1);

  // Invitation ranking: three inviters and the demo account, with invitees
  // no one can sign in to.
  const SeedAccount inviters[] = {{"趋势猎手", 6}, {"缠中说禅粉", 2}, {"价值老张", 1}};
  int phoneSerial = 0;
  auto nextPhone = [&] {
    return QStringLiteral("199%1").arg(++phoneSerial, 8, 10, QLatin1Char('0'));
  };
  std::vector<qint64> seeded;
  auto invite = [&](qint64 host, int count) {
    for (int i = 0; i < count && ok; ++i) {
      const QString phone = nextPhone();
      const qint64 id =
          accounts.createLocked(phone, QStringLiteral("用户") + phone.right(4), closeDate, host);
      ok = id > 0;
      seeded.push_back(id);
    }
  };
  for (const SeedAccount &s : inviters) {
    const qint64 id = accounts.createLocked(nextPhone(), QString::fromUtf8(s.name), closeDate);
    ok = ok && id > 0 && accounts.setInviteRole(id, 1);
    seeded.push_back(id);
    invite(id, s.invites);
  }
  if (demo) invite(demo->personId, 4);
  ok = ok && followInstruments(db, seeded);

  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const struct {
    const char *message;
    int pictures;  // from broadcastPictures
    int hoursAgo;
    int good;
  } broadcasts[] = {
      {"早盘综述：沪指低开后震荡回升，成交量较昨日略有放大，市场情绪趋于稳定。", 0, 52, 12},
      {"午间点评：创业板指在前低附近止跌，日线级别底分型初步成立，关注能否形成向上一笔。", 1, 30,
       23},
      {"收盘播报：两市成交额突破万亿，券商板块领涨，大盘 30 分钟级别中枢上移。", 2, 26, 35},
      {"盘前提示：隔夜外盘涨跌互现，今日关注 3000 点整数关口的支撑与压力。", 0, 5, 8},
      {"盘中快讯：沪指放量突破前高，5 分钟级别出现三买信号，注意量能配合。", 1, 2, 17},
  };
  int pictureIndex = 0;
  for (const auto &b : broadcasts) {
    QStringList images;
    for (int i = 0; i < b.pictures; ++i) images << broadcastPictures[pictureIndex++ % 3];
    ok = ok &&
         BroadcastService::publish(db, QStringLiteral("大盘播报"), QString::fromUtf8(b.message),
                                   images, b.good, now - b.hoursAgo * 3600) > 0;
  }

  const char *const lessons[] = {
      "分型的识别与包含处理", "笔的定义与最小间隔",   "线段与特征序列",     "中枢的形成与延伸",
      "中枢的级别与递归",     "走势类型：盘整与趋势", "背驰与 MACD 面积",   "第一类买卖点",
      "第二类买卖点",         "第三类买卖点",         "区间套定位",         "多级别联立分析",
      "缺口与网格价位",       "成交量与背驰确认",     "趋势中的中枢移动",   "小转大的识别",
      "盘整背驰的操作",       "期货夜盘的走势特点",   "止损位的设置",       "仓位管理基础",
      "实战复盘：贵州茅台",   "实战复盘：平安银行",   "实战复盘：宁德时代", "实战复盘：螺纹钢",
      "常见误区答疑（上）",   "常见误区答疑（下）",
  };
  int n = 0;
  for (const char *lesson : lessons) {
    ++n;
    ok = ok && db.exec(QStringLiteral("INSERT INTO videos (video_id, title, cover, plays, "
                                      "base_good) VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("tutorial-%1").arg(n, 2, 10, QLatin1Char('0')),
                        QStringLiteral("缠论第%1讲：%2").arg(n).arg(QString::fromUtf8(lesson)),
                        covers[(n - 1) % covers.size()], 120 + (n * 37) % 400, (n * 7) % 23});
  }

  if (demo)
    ok = ok && MessageService::openConversation(
                   db, demo->personId,
                   QStringLiteral("欢迎使用 Pelloq！如需升级 VIP、延长使用期限或增加收藏数量，"
                                  "请在这里留言，管理员会尽快与您确认。"),
                   QString(), 1) > 0;
  ok = ok && db.exec(QStringLiteral("INSERT INTO content_meta (name, value) VALUES ('seeded', ?)"),
                     {QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
  if (!ok) {
    db.db().rollback();
    *error = QStringLiteral("seeding the content failed");
    return false;
  }
  db.db().commit();
  pq::logLine(QStringLiteral("[server] content seeded"));
  return true;
}

}  // namespace pqs
