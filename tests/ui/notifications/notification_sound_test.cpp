// The alert tone: shipped with the application, and played, or refused,
// without ever holding up the caller.
#include "ui/notifications/notification_sound_player.h"

#include "support/test_support.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cstdlib>

namespace {

TEST(NotificationSound, TheToneIsAShortAudiblePcmWave) {
  const QUrl url = pq::notificationSoundUrl();
  ASSERT_EQ(url.scheme(), QStringLiteral("qrc"));
  QFile file(QLatin1Char(':') + url.path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
  const QByteArray wav = file.readAll();
  ASSERT_GT(wav.size(), 44);
  ASSERT_EQ(wav.left(4), "RIFF");
  ASSERT_EQ(wav.mid(8, 8), "WAVEfmt ");
  const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
  const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
  EXPECT_EQ(u16(20), 1);   // PCM
  EXPECT_EQ(u16(22), 1);   // mono
  EXPECT_EQ(u16(34), 16);  // bits per sample
  const quint32 rate = u32(24);
  ASSERT_EQ(wav.mid(36, 4), "data");
  const quint32 bytes = u32(40);
  ASSERT_EQ(wav.size(), 44 + int(bytes));
  const double seconds = double(bytes) / 2 / rate;
  EXPECT_GT(seconds, 0.15);
  EXPECT_LT(seconds, 1.0);

  // Loud enough to hear, below clipping, and silent at both ends (no click).
  int peak = 0;
  for (quint32 i = 0; i < bytes / 2; ++i)
    peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i))));
  EXPECT_GT(peak, 8000);
  EXPECT_LT(peak, 32000);
  EXPECT_LT(std::abs(int(qFromLittleEndian<qint16>(wav.constData() + 44))), 200);
  EXPECT_LT(std::abs(int(qFromLittleEndian<qint16>(wav.constData() + wav.size() - 2))), 200);
}

TEST(NotificationSound, WithoutAnAudioDeviceReportsFailureAtOnce) {
  if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has an audio output";
  pqtest::LogCapture log;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(QCoro::waitFor(pq::playNotificationSound()));
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(log.contains(QStringLiteral("[sound] no audio output device")));
}

// Runs where there is an audio output (a desktop, or a PulseAudio null sink).
TEST(NotificationSound, WithAnAudioDeviceThePlatformTakesTheTone) {
  if (QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "no audio output here";
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(QCoro::waitFor(pq::playNotificationSound()));
  EXPECT_TRUE(QCoro::waitFor(pq::playNotificationSound()));  // loaded once, played again
  EXPECT_LT(clock.elapsed(), 2500);
}

}  // namespace
