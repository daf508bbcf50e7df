#pragma once

#include "core/storage/storage_service.h"
#include "support/theme_test_peer.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/client_theme_controller.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace pqtest {

// Preferences in a temporary folder and the dark theme, as at a first start.
// Qt's own settings (the file dialog's side bar and history) go to that
// folder too, never to the user's.
class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pq::StorageService::close();
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QCoro::waitFor(pq::StorageService::init(dir.path(), std::make_unique<pq::MemorySecretStore>()));
    pq::ClientThemeControllerTestPeer::setLight(false);
  }
  void TearDown() override {
    pq::ClientThemeControllerTestPeer::setLight(false);
    qApp->setStyleSheet({});
    pq::StorageService::close();
  }
  static void useTheme(bool light) {
    pq::ClientThemeControllerTestPeer::setLight(light);
    pq::applyAppTheme(pq::buildAppTheme(light ? pq::Brightness::light : pq::Brightness::dark));
  }

  QTemporaryDir dir;
};

}  // namespace pqtest
